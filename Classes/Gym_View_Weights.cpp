// The gym's weight routines: the small dumbbells, the big dumbbell and the two machines.
#include "Gym_View.h"
#include "PinchDetector.h"
#include "host/demoClass.h"
#include "platform/audio.h"

using namespace moor;

namespace {
// Runs the four weight exercises, each as an intro followed by a repeatable step. An intro goes
// through commonIntro, plays an idle animation and then shows looping arrows and hints; swipes or
// pinches lead to the step, which plays one stroke, its sounds and effortStep. Delayed sounds are
// separate timers, so a step that can be repeated quickly cancels the pending ones before it sets
// new ones. The arrows are shared between exercises, so each routine sets rotation and position
// anew.
constexpr float kCharX = 384, kCharY = 580;
}  // namespace

// --- small dumbbells (button 3): drag across a dumbbell, then swipe up

void Gym_View::func_dumbel_vocal(float) { func_dumbel1_animation(); }

void Gym_View::func_dumbel1_animation() {
    commonIntro({kCharX, kCharY}, 50);
    playCharacter("char-1_%d.png", 0, 14, 0.5f);
    audio().playEffect("Dumbles.mp3");
    // Together with the waits in the sequence it starts, the hints appear about 2.35 s after this
    // intro: 0.1 + 0.75 + 1.5.
    scheduleOnce(&Gym_View::func_dumbel1_take_animation, 0.1f);
}

void Gym_View::func_dumbel1_take_animation(float) {
    audio().playEffect("he he huh hun.mp3");
    // Runs on char_image beside the animation already playing there. Since choosing another
    // exercise stops char_image's actions, these callbacks are then dropped too, and old hints
    // cannot appear late.
    char_image->runAction(Sequence::create(
        DelayTime::create(0.75f), CallFunc::create(this, &Gym_View::func_taking_dumble_sound),
        DelayTime::create(1.5f), CallFunc::create(this, &Gym_View::func_dumbel1_ready_animation)));
}

void Gym_View::func_taking_dumble_sound() { audio().playEffect("Lifting small dumbel.mp3"); }

void Gym_View::func_dumbel1_ready_animation() {
    playCharacter("char-1_%d.png", 0, 14, 0.5f);
    arrow_left->setRotation(180);
    showAt(arrow_left, 100, 250, {150, 50});
    // The target keeps the arrow's own x, so the arrow moves straight up. showAt has to come
    // first, because it sets the x that is read here.
    arrowLoop(arrow_left, {arrow_left->position().x, designPoint(0, 500).y},
              &Gym_View::func_reset_left_arrow);
    arrow_right->setRotation(180);
    showAt(arrow_right, 650, 250, {0, 50});
    arrowLoop(arrow_right, {arrow_right->position().x, designPoint(0, 500).y},
              &Gym_View::func_reset_right_arrow);
    showAt(swipe_hint_left, 120, 200, {100, 120});
    blink(swipe_hint_left);
    swipe_hint_right->setVisible(true);
    blink(swipe_hint_right);
    scheduleOnce(&Gym_View::func_flag_false, 0.5f);
}

// Only y is restored, as the loop changes nothing else. The first round starts at 50 above the
// converted point, later ones at 120.
void Gym_View::func_reset_left_arrow() { arrow_left->setPositionY(designPoint(0, 250).y + 120); }
void Gym_View::func_reset_right_arrow() { arrow_right->setPositionY(designPoint(0, 250).y + 120); }

void Gym_View::func_dumbel1_left_hand_animation() {
    audio().playEffect("Lifting small dumbel.mp3");
    // Pictures 16 to 42 are the left hand's stroke and last 0.81 s at 0.03 s each; the right hand
    // continues from 43.
    playCharacter("char-1_%d.png", 16, 42, 0.03f);
    char_image->setVisible(true);
    effortStep(kEffortSmallDumbbells, kHurtSmallDumbbells, false);
}

// When one swipe uses both hands this runs directly after the left hand, so its animation is the
// one seen.
void Gym_View::func_dumbel1_right_hand_animation() {
    audio().playEffect("Lifting small dumbel.mp3");
    playCharacter("char-1_%d.png", 43, 68, 0.03f);
    char_image->setVisible(true);
    effortStep(kEffortSmallDumbbells, kHurtSmallDumbbells, false);
}

// --- big dumbbell (button 7): swipe up to lift; the drop comes 3 s after the last lift

void Gym_View::func_dumbel2_vocal(float) { func_dumbel2_animation(); }

void Gym_View::func_dumbel2_animation() {
    // Sounds of an earlier lift must not play over the intro.
    unschedule(&Gym_View::func_taking_big_dumble_sound1);
    unschedule(&Gym_View::func_taking_big_dumble_sound2);
    unschedule(&Gym_View::func_taking_big_dumble_sound3);
    unschedule(&Gym_View::func_taking_big_dumble_sound4);
    commonIntro({kCharX, kCharY}, 0);
    playCharacter("dumble 2-Idle_EB_%d.png", 0, 16, 0.4f, true);
    char_image->setVisible(true);
    // Runs from the scheduler instead of inside this call, so the rest of the intro is finished
    // first.
    scheduleOnce(&Gym_View::func_dumbel2_ready, 0);
    audio().playEffect("Weight Lifting.mp3");
}

void Gym_View::func_dumbel2_ready(float) {
    arrow_lift->stopAllActions();
    showAt(arrow_lift, 384, 380);
    arrowLoop(arrow_lift, designPoint(384, 500), &Gym_View::func_dumbel2_reset_up_arrow);
    swipe_hint_left->stopAllActions();
    showAt(swipe_hint_left, 384, 320);
    blink(swipe_hint_left);
    scheduleOnce(&Gym_View::func_flag_false, 0.5f);
}

// Must match the start point given in func_dumbel2_ready, or the arrow would jump after its first
// round.
void Gym_View::func_dumbel2_reset_up_arrow() { arrow_lift->setPosition(designPoint(384, 380)); }

// One lift: 56 pictures at 0.01 s take 0.56 s, while its sounds stretch over 2 s and the drop
// comes at 3 s. If a second lift follows 1 s after the first, the first one's last sound and drop
// are cancelled, and the drop is heard 4 s after the first lift began.
void Gym_View::func_dumbel2_exercise() {
    playCharacter("dumble 2-Tap_%d.png", 0, 55, 0.01f);
    // A new lift restarts the whole sound schedule, so the drop follows the last lift.
    unschedule(&Gym_View::func_taking_big_dumble_sound1);
    unschedule(&Gym_View::func_taking_big_dumble_sound2);
    unschedule(&Gym_View::func_taking_big_dumble_sound3);
    unschedule(&Gym_View::func_taking_big_dumble_sound4);
    unschedule(&Gym_View::func_dumbel2_done);
    scheduleOnce(&Gym_View::func_taking_big_dumble_sound1, 0.2f);
    scheduleOnce(&Gym_View::func_taking_big_dumble_sound2, 0.5f);
    scheduleOnce(&Gym_View::func_taking_big_dumble_sound3, 0.95f);
    scheduleOnce(&Gym_View::func_taking_big_dumble_sound4, 2.0f);
    scheduleOnce(&Gym_View::func_dumbel2_done, 3.0f);
    effortStep(kEffortBigDumbbell, kHurtBigDumbbell, true);
}

void Gym_View::func_taking_big_dumble_sound1(float) { audio().playEffect("Lifting big dumbel.mp3"); }
void Gym_View::func_taking_big_dumble_sound2(float) { audio().playEffect("Long uunhhh.mp3"); }
void Gym_View::func_taking_big_dumble_sound3(float) { audio().playEffect("ohh.mp3"); }
void Gym_View::func_taking_big_dumble_sound4(float) { audio().playEffect("whoouuhh.mp3"); }

void Gym_View::func_dumbel2_done(float) {
    // Ends the stroke, if it is still playing, as the weight lands.
    char_image->stopAllActions();
    audio().playEffect("Ex_10.mp3");
    audio().playEffect("Big Dumble drop.mp3");
}

// --- gym machine 1 (button 8): swipe down to pull

void Gym_View::func_gym1_vocal(float) { func_gym1_animation(); }

void Gym_View::func_gym1_animation() {
    // Shown before commonIntro, which hides just the left and right arrows, so this one stays.
    // func_gym1_sit relies on this position when it reads the arrow's x.
    showAt(arrow_middle, 382, 812);
    commonIntro({kCharX, kCharY}, 0);
    playCharacter("Back_Workout-Idle_EB_%d.png", 25, 36, 0.8f, true);
    char_image->setVisible(true);
    // The callback leads the sequence, so the arrow and hint start without waiting for the 0.7 s.
    runAction(Sequence::create(CallFunc::create(this, &Gym_View::func_gym1_sit), DelayTime::create(0.7f)));
    audio().playEffect("Arms Excercise.mp3");
}

void Gym_View::func_gym1_sit() {
    arrow_middle->stopAllActions();
    arrow_middle->setVisible(true);
    arrow_middle->setRotation(0);
    // Moves straight down from 812 to 500 in design height, keeping the x set in the intro.
    arrowLoop(arrow_middle, {arrow_middle->position().x, designPoint(0, 500).y},
              &Gym_View::func_reset_down_arrow);
    swipe_hint_left->stopAllActions();
    showAt(swipe_hint_left, 384, 870);
    blink(swipe_hint_left);
    scheduleOnce(&Gym_View::func_flag_false, 0.5f);
}

// Only y needs restoring; 812 repeats the height given in func_gym1_animation and must change with
// it.
void Gym_View::func_reset_down_arrow() { arrow_middle->setPositionY(designPoint(0, 812).y); }

void Gym_View::func_gym1_loop() {
    playCharacter("Back_Workout-Tap_EB_%d.png", 0, 40, 0.01f);
    audio().playEffect("Ex_9.mp3");
    audio().playEffect("Gym MAchine Butterfly.mp3");
    effortStep(kEffortMachine1, kHurtMachine1, true);
}

// --- gym machine 2 (button 9): pinch with two fingers

void Gym_View::func_gym2_vocal(float) { func_gym2_animation(); }

void Gym_View::func_gym2_animation() {
    // The pinch needs two fingers to be reported at once.
    demoClass::setMultiTouchOn(true);
    // One more detector per start; each calls the step, which checks the exercise itself.
    bg_image->addChild(PinchDetector::create(this, &Gym_View::func_gym2_loop));
    commonIntro({kCharX, kCharY}, 0);
    playCharacter("Machine_2-Idle_2_EB_%d.png", 0, 16, 0.3f, true);
    char_image->setVisible(true);
    scheduleOnce(&Gym_View::func_gym2_sit, 0);
    audio().playEffect("Shoulder Stretching.mp3");
}

void Gym_View::func_gym2_sit(float) {
    pinch_hint_left->setLocalZOrder(500);
    showAt(pinch_hint_left, 110, 450);
    showAt(pinch_hint_right, 650, 450);
    arrow_left->setLocalZOrder(500);
    // The arrows are turned a quarter in opposite directions and move towards each other, from 75
    // to 200 and from 680 to 580, to show the pinch closing.
    arrow_left->setRotation(-90);
    showAt(arrow_left, 75, 400);
    arrowLoop(arrow_left, designPoint(200, 400), &Gym_View::func_gym2_reset_left_arrow);
    arrow_right->setRotation(90);
    showAt(arrow_right, 680, 400);
    arrowLoop(arrow_right, designPoint(580, 400), &Gym_View::func_gym2_reset_right_arrow);
    scheduleOnce(&Gym_View::func_flag_false, 0.5f);
}

// This and the right arrow's reset repeat the start points of func_gym2_sit, so a change there
// must be made here too.
void Gym_View::func_gym2_reset_left_arrow() { arrow_left->setPosition(designPoint(75, 400)); }
void Gym_View::func_gym2_reset_right_arrow() { arrow_right->setPosition(designPoint(680, 400)); }

void Gym_View::func_gym2_loop(Ref*) {
    // The detectors stay on bg_image after another exercise is chosen, so a pinch made then must
    // be ignored here.
    if (exercise_tag != 9) return;
    restartCheer();
    playCharacter("Machine_2-Open_To_Close_%d.png", 0, 81, 0.03f);
    func_hide_arrow_swipe_tap_press();
    // A new pinch restarts the 0.5 s wait, so pinches in quick succession give one sound after the
    // last of them.
    unschedule(&Gym_View::func_gym2_sound);
    scheduleOnce(&Gym_View::func_gym2_sound, 0.5f);
    effortStep(kEffortMachine2, kHurtMachine2, true);
}

void Gym_View::func_gym2_sound(float) {
    audio().playEffect("Ex_9.mp3");
    // The second sound follows 0.4 s after the first, about 0.9 s after the pinch. One still
    // waiting from an earlier pinch is cancelled so that they do not overlap.
    unschedule(&Gym_View::func_gym2_sound_1);
    scheduleOnce(&Gym_View::func_gym2_sound_1, 0.4f);
}

void Gym_View::func_gym2_sound_1(float) { audio().playEffect("Gym Machine 1 Going Down.mp3"); }
