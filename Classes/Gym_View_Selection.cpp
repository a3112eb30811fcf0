// The gym's control layer: choosing an exercise, routing taps, swipes and pinches to its
// step, the hints' common handling and the idle loop.
#include <algorithm>

#include "AppGlobals.h"
#include "Gym_View.h"
#include "core/animation.h"
#include "core/director.h"
#include "core/texture.h"
#include "platform/audio.h"

using namespace moor;

namespace {
// What each button starts: buttons and exercise tags do not share one numbering.
struct ExerciseChoice {
    // The value stored in exercise_tag, by which the touch and swipe handlers pick the step to
    // run.
    int tag;
    // Takes a float because it is handed to scheduleOnce as a timed callback.
    void (Gym_View::*start)(float);
    // Seconds between the button press and the call of start.
    float delay;
};
}  // namespace

// Switches from whatever exercise was running to the chosen one. Old timers are cancelled first,
// then the shared state (tag, danger count, effort bar, hints) is reset, and last the routine's
// start is scheduled. The order matters: a timer set before the blanket cancel would be lost with
// the old ones.
void Gym_View::func_exercise_animation(Ref* sender) {
    auto* item = static_cast<MenuItem*>(sender);
    // Stopped again at once by the buttons' disable below, so it never shows.
    const float f = scaleFactors().f;
    pressPulse(item, f, f);

    // Drops delayed steps and sounds of the previous exercise, which would otherwise act on the
    // new one.
    unscheduleAllCallbacks();
    // The blanket cancel also drops a pending EnableTouch of a pedal tap; without this the
    // gym's own touches would stay off for the rest of the visit.
    touch_listener->setEnabled(true);

    // The flag is still set when the previous choice has not yet reached func_flag_false; then
    // cheers play every 5 s until that callback stops them. Otherwise this choice just arms the
    // flag for the next one.
    if (appreciation_armed) schedule(&Gym_View::func_Random_Appreciation_Sounds, 5.0f);
    appreciation_armed = true;

    scroller->offScrolling(true);
    schedule(&Gym_View::func_scrolling_enabled, 2.5f);

    audio().playEffect("other button.mp3");

    // Indexed by the button's own tag, so the order of the rows matters and row 0 is a filler.
    // Button 3, for example, starts func_dumbel_vocal and sets exercise_tag to 2, while button 5
    // starts the ball with tag 6.
    static const ExerciseChoice kChoices[kExerciseCount + 1] = {
        {0, nullptr, 0},
        {1, &Gym_View::func_cycling_animation, 0.2f},
        {3, &Gym_View::func_walker_animation, 0.2f},
        {2, &Gym_View::func_dumbel_vocal, 0.2f},
        {4, &Gym_View::func_rope_vocal, 0.2f},
        {6, &Gym_View::func_ball_vocal, 0.2f},
        {5, &Gym_View::func_punch_vocal, 1.0f},
        {7, &Gym_View::func_dumbel2_vocal, 1.0f},
        {8, &Gym_View::func_gym1_vocal, 1.0f},
        {9, &Gym_View::func_gym2_vocal, 1.0f},
        {10, &Gym_View::func_pushup_vocal, 1.0f},
    };
    const int button = item->tag();
    // Checked before the table is read, since a tag outside 1 to kExerciseCount has no row.
    if (button < 1 || button > kExerciseCount) return;
    const ExerciseChoice& choice = kChoices[button];

    func_Exercise_Button_Disable();
    // The 2 s lock is longer than the largest start delay in the table, 1 s, so the chosen routine
    // has begun before another button can be pressed.
    scheduleOnce(&Gym_View::func_Exercise_Button_Enable, 2.0f);
    exercise_tag = choice.tag;
    danger_count = 0;
    effort_bar->stopAllActions();
    // Bar and head are reset together because they show the same effort; their running actions are
    // stopped first so that neither is moved again after the reset.
    effort_bar->setPercentage(0);
    effort_head->stopAllActions();
    effort_head->setPosition(designPoint(125, 450));
    func_stop_dumbel2_schedulers();
    func_hide_arrow_swipe_tap_press();

    switch (button) {
    case 2:
        // Left swipes are ignored until func_swipeThreshold_dec sets this to 1, 2 s after the
        // press.
        treadmill_ready = 0;
        scheduleOnce(&Gym_View::func_swipeThreshold_dec, 2.0f);
        break;
    case 4:
        // The rope routine shows skipping_image in place of char_image; commonIntro and
        // func_ball_animation swap them back for other exercises.
        char_image->setVisible(false);
        char_image->stopAllActions();
        skipping_image->stopAllActions();
        skipping_image->setVisible(true);
        break;
    case 8:
        arrow_middle->stopAllActions();
        arrow_middle->setRotation(0);
        break;
    default:
        break;
    }
    scheduleOnce(choice.start, choice.delay);
}

// Returning true claims the touch, so that its move and end events arrive as well.
bool Gym_View::onTouchBeganGym(Touch* touch, Event*) {
    touch_point = convertToNodeSpace(touch->location());
    return true;
}

void Gym_View::onTouchMovedGym(Touch* touch, Event*) {
    touch_point = convertToNodeSpace(touch->location());
    // Dragging over a zone only notes that it was crossed. The note outlasts the touch and is
    // cleared when an upward swipe uses it in xtSwipeGesture.
    if (exercise_tag == 2) {
        // Hidden, but still hit-tested.
        if (dumbbell_zone_left->boundingBox().containsPoint(touch_point)) dumbbell_left_crossed = 1;
        if (dumbbell_zone_right->boundingBox().containsPoint(touch_point)) dumbbell_right_crossed = 1;
    }
}

// Handles the exercises driven by taps: the ball (6), cycling (1) and boxing (5). The tag check is
// needed because cycling and boxing share button_left and button_right but run different steps.
void Gym_View::onTouchEndedGym(Touch* touch, Event*) {
    touch_point = convertToNodeSpace(touch->location());
    const ScaleFactors s = scaleFactors();

    if (tap_hint->boundingBox().containsPoint(touch_point) && exercise_tag == 6) {
        audio().playEffect("other button.mp3");
        // The pulse ends at an absolute scale, so an earlier pulse still running must be stopped
        // first or the two would pull the target in different directions.
        tap_hint->stopAllActions();
        pressPulse(tap_hint, s.fx, s.fy);
        func_ball_loop();
    }
    if (exercise_tag == 1) {
        if (button_left->boundingBox().containsPoint(touch_point)) {
            // Touches are off for 0.2 s after a pedal tap, which limits how fast pedal steps can
            // follow each other.
            DisableTouch();
            scheduleOnce(&Gym_View::EnableTouch, 0.2f);
            restartCheer();
            TapSound();
            button_left->stopAllActions();
            pressPulse(button_left, s.fx, s.fy);
            func_cycling_left_animation();
        }
        if (button_right->boundingBox().containsPoint(touch_point)) {
            TapSound();
            DisableTouch();
            scheduleOnce(&Gym_View::EnableTouch, 0.2f);
            button_right->stopAllActions();
            pressPulse(button_right, s.fx, s.fy);
            func_cycling_right_animation();
        }
    }
    if (exercise_tag == 5) {
        if (button_left->boundingBox().containsPoint(touch_point)) {
            restartCheer();
            audio().playEffect("other button.mp3");
            button_left->stopAllActions();
            pressPulse(button_left, s.fx, s.fy);
            func_punch_boxing_left();
        }
        if (button_right->boundingBox().containsPoint(touch_point)) {
            restartCheer();
            audio().playEffect("other button.mp3");
            button_right->stopAllActions();
            pressPulse(button_right, s.fx, s.fy);
            func_punch_boxing_right();
        }
    }
    // A flag of 1 stands for an effort not yet followed by a decrease. The decrease is scheduled
    // once, however many flags are set, and the flags are cleared so that a later touch without
    // new effort does not schedule it again.
    if (std::any_of(effort_flags.begin(), effort_flags.end(), [](int32_t v) { return v == 1; })) {
        scheduleOnce(&Gym_View::func_decrease_progressBar, 0.5f);
        effort_flags.fill(0);
    }
}

void Gym_View::xtTapGesture(Vec2) {}
void Gym_View::xtLongTapGesture(Vec2) {}

// Routes a swipe by direction first and by exercise_tag second; a direction the current exercise
// does not use runs no step. Each step follows the same order: restart the cheer, hide the hints,
// then play the stroke.
void Gym_View::xtSwipeGesture(XTTouchDirection direction, float, float speed) {
    switch (direction) {
    case Down:
        if (exercise_tag == 8) {
            restartCheer();
            func_hide_arrow_swipe_tap_press();
            func_gym1_loop();
        } else if (exercise_tag == 10) {
            restartCheer();
            func_hide_arrow_swipe_tap_press();
            func_pushup_exercise();
        }
        scheduleOnce(&Gym_View::func_decrease_progressBar, 1.0f);
        break;
    case Up:
        if (exercise_tag == 2) {
            // One hand per zone the stroke crossed, left first.
            if (dumbbell_left_crossed == 1) {
                restartCheer();
                func_hide_arrow_swipe_tap_press();
                func_dumbel1_left_hand_animation();
                dumbbell_left_crossed = 0;
            }
            if (dumbbell_right_crossed == 1) {
                restartCheer();
                func_hide_arrow_swipe_tap_press();
                func_dumbel1_right_hand_animation();
                dumbbell_right_crossed = 0;
            }
            scheduleOnce(&Gym_View::func_decrease_progressBar, 1.0f);
        } else if (exercise_tag == 4) {
            restartCheer();
            func_hide_arrow_swipe_tap_press();
            func_rope_exercise();
        } else if (exercise_tag == 7) {
            restartCheer();
            func_hide_arrow_swipe_tap_press();
            func_dumbel2_exercise();
        }
        scheduleOnce(&Gym_View::func_decrease_progressBar, 1.0f);
        break;
    case Left:
        if (treadmill_ready == 1 && exercise_tag == 3) {
            restartCheer();
            func_hide_arrow_swipe_tap_press();
            // A speed equal to kFastStride already counts as running.
            if (speed < kFastStride) func_walk();
            else func_run();
            // Replaces the 2.5 s repeat set when the exercise was chosen with one of 0.1 s, so
            // scrolling comes back sooner after a stride.
            unschedule(&Gym_View::func_scrolling_enabled);
            schedule(&Gym_View::func_scrolling_enabled, 0.1f);
            scheduleOnce(&Gym_View::func_decrease_progressBar, 1.0f);
        }
        break;
    case Right:
        break;
    }
}

// Clears the hints and targets of one exercise so that the next can show its own. The loops must
// be stopped as well as hidden, since arrowLoop and blink repeat forever. A tap target hidden here
// needs showAt again, because being made visible would not bring it back from its parked position.
void Gym_View::func_hide_arrow_swipe_tap_press() {
    for (QorImage* hint : {arrow_lift, arrow_middle, arrow_left, arrow_right, swipe_hint_left,
                           swipe_hint_right}) {
        hint->stopAllActions();
        hint->setVisible(false);
    }
    // Hidden targets are still hit-tested, so the tap targets are parked far away too.
    const Vec2 parked = designPoint(10000, 10000);
    for (QorImage* target : {tap_hint, button_left, button_right}) {
        target->stopAllActions();
        target->setPosition(parked);
        target->setVisible(false);
    }
    for (QorImage* hint : {pinch_hint_left, pinch_hint_right}) {
        hint->stopAllActions();
        hint->setVisible(false);
    }
}

void Gym_View::func_swipeThreshold_dec(float) { treadmill_ready = 1; }

void Gym_View::func_idle_animation(float) {
    // Pictures 311 to 335 at 0.2 s each give a round of 5 s.
    Animation* idle = Animation::createWithFilePattern("char-1_%d.png", 311, 335, 0.2f);
    char_image->stopAllActions();
    char_image->runAction(RepeatForever::create(Animate::create(idle)));
}

// Ends the cheers that ran while an exercise was being introduced. Clearing the flag also means
// that the next choice will not start the 5 s cheers.
void Gym_View::func_flag_false(float) {
    appreciation_armed = false;
    func_stop_random_sounds();
}

// Cancels a big dumbbell lift in progress, including its delayed drop. It also stops whatever
// char_image is playing, whichever exercise that belongs to.
void Gym_View::func_stop_dumbel2_schedulers() {
    char_image->stopAllActions();
    unschedule(&Gym_View::func_taking_big_dumble_sound1);
    unschedule(&Gym_View::func_taking_big_dumble_sound2);
    unschedule(&Gym_View::func_taking_big_dumble_sound3);
    unschedule(&Gym_View::func_taking_big_dumble_sound4);
    unschedule(&Gym_View::func_dumbel2_done);
}

// --- shared helpers of the routines

void Gym_View::restartCheer() {
    // Drops both the 5 s repeat and a cheer still waiting from the last step. Steps less than 0.5
    // s apart therefore keep putting the cheer off, and it is heard once they pause.
    unschedule(&Gym_View::func_Random_Appreciation_Sounds);
    scheduleOnce(&Gym_View::func_Random_Appreciation_Sounds, 0.5f);
}

// Squeezes the node for 0.4 s and leaves it at scale (a, b), so callers must pass its resting
// scale. With a = b = 1 the steps are (1.1, 1), (1, 1.1), (1.1, 1) and (1, 1).
void Gym_View::pressPulse(Node* node, float a, float b) {
    node->runAction(Sequence::create(ScaleTo::create(0.1f, 1.1f * a, b), ScaleTo::create(0.1f, a, 1.1f * b),
                                     ScaleTo::create(0.1f, 1.1f * a, b), ScaleTo::create(0.1f, a, b)));
}

void Gym_View::playCharacter(const char* pattern, int first, int last, float delay, bool loop) {
    Animate* animate = Animate::create(Animation::createWithFilePattern(pattern, first, last, delay));
    // Stops everything on char_image, not just its last animation: a sequence of callbacks running
    // there, such as that of func_dumbel1_take_animation, ends too and its remaining steps are not
    // called.
    char_image->stopAllActions();
    if (loop) char_image->runAction(RepeatForever::create(animate));
    else char_image->runAction(animate);
}

// Each round waits 0.5 s, moves for 1 s and calls reset, which must put the arrow back at its
// start. The loop has no end of its own, so a caller that reuses an arrow has to stop the earlier
// loop first.
void Gym_View::arrowLoop(QorImage* arrow, Vec2 to, void (Gym_View::*reset)()) {
    // An ease-out of rate 1 is linear; it stays for the shape of the loop.
    arrow->runAction(RepeatForever::create(
        Sequence::create(DelayTime::create(0.5f), EaseOut::create(MoveTo::create(1.0f, to), 1.0f),
                         CallFunc::create(this, reset))));
}

void Gym_View::blink(QorImage* hint) { hint->runAction(RepeatForever::create(FadeIn::create(1.0f))); }

void Gym_View::showAt(QorImage* node, float x, float y, Vec2 offset) {
    const Vec2 p = designPoint(x, y);
    // The offset is added after designPoint has converted the point, so it is not in design units.
    // For button_left at (115, 340) with offset (0, 12), the converted point is raised by 12.
    node->setPosition(p.x + offset.x, p.y + offset.y);
    node->setVisible(true);
}

// Empties the frame cache before the texture cache, since frames refer to textures. Call it before
// an animation is built, not after, or the pictures just loaded leave the caches again.
void Gym_View::emptyPictureCaches() {
    spriteFrameCache().removeUnusedSpriteFrames();
    spriteFrameCache().removeSpriteFrames();
    textureCache().removeAllTextures();
    spriteFrameCache().removeUnusedSpriteFrames();
    Director::instance().purgeCachedData();
}

// Common start of most routines: puts skipping_image and the side arrows away, shows the character
// and frees the previous exercise's pictures. With place false, at and lift are ignored and the
// character stays where the caller put it. arrow_middle is left alone, which func_gym1_animation
// relies on.
void Gym_View::commonIntro(Vec2 at, float lift, bool place) {
    skipping_image->stopAllActions();
    skipping_image->setVisible(false);
    for (QorImage* arrow : {arrow_left, arrow_right}) {
        arrow->stopAllActions();
        arrow->setVisible(false);
    }
    if (place) showAt(char_image, at.x, at.y, {0, lift});
    char_image->setVisible(true);
    emptyPictureCaches();
}
