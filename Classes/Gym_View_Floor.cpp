// The gym's floor routines: boxing, the stretching ball and the push-ups.
#include "Gym_View.h"
#include "platform/audio.h"

using namespace moor;

namespace {
// Each routine here has an intro and a step. The intro is started by a delayed callback; it
// empties the picture caches, sets up the character, puts up the touch targets or hints and
// schedules func_flag_false 0.5 s later to silence the cheers. The step answers a tap or a swipe:
// it plays one stroke on char_image, adds sounds and ends in effortStep with that exercise's own
// constants. char_image holds one animation at a time, so a quick second stroke cuts off the
// first.
constexpr float kCharX = 384, kCharY = 580;
}  // namespace

// --- boxing (button 6): tap L or R to punch the bag

void Gym_View::func_punch_vocal(float) { func_punching_animation(); }

void Gym_View::func_punching_animation() {
    commonIntro({kCharX, kCharY}, 50);
    playCharacter("char_1_boxing_%d.png", 1, 10, 0.9f, true);
    char_image->setPosition(designPoint(384, 740));
    // The callback comes first in the sequence, so the targets appear without waiting for the 0.7
    // s.
    runAction(Sequence::create(CallFunc::create(this, &Gym_View::func_punch_start), DelayTime::create(0.7f)));
    audio().playEffect("Boxing time.mp3");
}

void Gym_View::func_punch_start() {
    audio().playEffect("Boxing coming Down.mp3");
    // Choosing an exercise parks both targets far away, so they must be placed again here before a
    // tap can hit them.
    showAt(button_left, 115, 340, {0, 12});
    showAt(button_right, 650, 340, {0, 12});
    scheduleOnce(&Gym_View::func_flag_false, 0.5f);
    audio().playEffect("Boxing bag boming down.mp3");
}

void Gym_View::func_punch_boxing_left() {
    // Pictures 20 to 44 at 0.03 s each make a punch of 0.75 s; the right punch continues the
    // numbering from 45.
    playCharacter("boxing-Punching_Bag_%d.png", 20, 44, 0.03f);
    audio().playEffect("Ex_10.mp3");
    audio().playEffect("boxing 1.mp3");
    effortStep(kEffortBoxing, kHurtBoxing, false);
}

void Gym_View::func_punch_boxing_right() {
    playCharacter("boxing-Punching_Bag_%d.png", 45, 68, 0.03f);
    char_image->setVisible(true);
    audio().playEffect("Ex_10.mp3");
    audio().playEffect("boxing 1.mp3");
    effortStep(kEffortBoxing, kHurtBoxing, true);
}

// --- stretching ball (button 5): tap the target to bounce

void Gym_View::func_ball_vocal(float) { func_ball_animation(); }

void Gym_View::func_ball_animation() {
    func_hide_arrow_swipe_tap_press();
    skipping_image->stopAllActions();
    skipping_image->setVisible(false);
    const Vec2 p = designPoint(kCharX, kCharY);
    char_image->setPosition(p.x, p.y + 50);
    // This intro does not go through commonIntro, so it empties the caches and hides
    // skipping_image itself.
    emptyPictureCaches();
    char_image->stopAllActions();
    char_image->setVisible(true);
    scheduleOnce(&Gym_View::func_fall_on_ball, 0);
    audio().playEffect("Stretching Ball.mp3");
}

void Gym_View::func_fall_on_ball(float) {
    // A single picture holds the pose until the first tap; func_ball_loop goes on from picture 2.
    playCharacter("char_ball-%d.png", 1, 1, 0.3f);
    tap_hint->stopAllActions();
    showAt(tap_hint, 115, 340);
    scheduleOnce(&Gym_View::func_fall_on_ball_sound, 0.9f);
    scheduleOnce(&Gym_View::func_flag_false, 0.5f);
}

void Gym_View::func_fall_on_ball_sound(float) { audio().playEffect("Going on ball.mp3"); }

void Gym_View::func_ball_loop() {
    audio().playEffect("Ex_9.mp3");
    playCharacter("char_ball-%d.png", 2, 30, 0.1f);
    effortStep(kEffortBall, kHurtBall, false);
}

// --- push-ups (button 10): swipe down to dip

void Gym_View::func_pushup_vocal(float) {
    const Vec2 p = designPoint(kCharX, kCharY);
    // Placed before the intro, which passes false for commonIntro's place argument and so leaves
    // this position alone.
    char_image->setPosition(p.x + 70, p.y - 80);
    func_pushup_animation();
}

void Gym_View::func_pushup_animation() {
    commonIntro({}, 0, false);
    playCharacter("dips-Idle_EB_%d.png", 0, 19, 0.8f, true);
    char_image->setVisible(true);
    runAction(CallFunc::create(this, &Gym_View::func_pushup_down));
    audio().playEffect("Time to do the push up.mp3");
}

void Gym_View::func_pushup_down() {
    arrow_middle->stopAllActions();
    arrow_middle->setRotation(0);
    showAt(arrow_middle, 384, 512);
    arrowLoop(arrow_middle, designPoint(384, 312), &Gym_View::func_pushup_reset_down_arrow);
    swipe_hint_left->stopAllActions();
    showAt(swipe_hint_left, 384, 700);
    blink(swipe_hint_left);
    scheduleOnce(&Gym_View::func_flag_false, 0.5f);
}

// Puts the arrow back at the start of its path; without this the loop's next move would begin at
// its own target and show nothing.
void Gym_View::func_pushup_reset_down_arrow() { arrow_middle->setPosition(designPoint(384, 512)); }

void Gym_View::func_pushup_exercise() {
    playCharacter("dips-Dip_%d.png", 0, 40, 0.03f);
    audio().playEffect("whoouuhh.mp3");
    effortStep(kEffortPushUps, kHurtPushUps, true);
}
