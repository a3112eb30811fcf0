// The gym's cardio routines: cycling, the treadmill and the skipping rope.
#include "Gym_View.h"
#include "platform/audio.h"

using namespace moor;

namespace {
constexpr float kCharX = 384, kCharY = 580;
}  // namespace

// --- cycling (button 1): tap L or R to pedal

void Gym_View::func_cycling_animation(float) {
    skipping_image->stopAllActions();
    skipping_image->setVisible(false);
    char_image->stopAllActions();
    showAt(char_image, kCharX, kCharY, {0, 50});
    playCharacter("char-1_%d.png", 90, 102, 0.5f);
    // Fires before the first 0.5 s frame is over, which is why stopping the animation there leaves
    // frame 90 showing.
    scheduleOnce(&Gym_View::func_cycling_sit_animation, 0.2f);
    audio().playEffect("Lets do cycling.mp3");
}

void Gym_View::func_cycling_sit_animation(float) {
    audio().playEffect("he he huh hun.mp3");
    // The character keeps the intro's first frame: he sits on the bike.
    char_image->stopAllActions();
    char_image->setVisible(true);
    button_left->stopAllActions();
    showAt(button_left, 115, 350);
    button_right->stopAllActions();
    showAt(button_right, 650, 350);
    scheduleOnce(&Gym_View::func_flag_false, 0.5f);
}

// Each tap restarts the pedalling from frame 0 and plays it once: 71 frames at 0.05 s last 3.55 s.
void Gym_View::func_cycling_left_animation() {
    audio().playEffect("Ex_9.mp3");
    audio().playEffect("Cycle less.mp3");
    playCharacter("Cycling-Run_%d.png", 0, 70, 0.05f);
    // The two enums number the exercises differently (cycling is effort slot 0 but hurt slot 2),
    // so each argument needs its own enum's constant.
    effortStep(kEffortCycling, kHurtCycling, true);
}

// Both buttons do the same work and count the same effort; nothing here requires left and right to
// alternate.
void Gym_View::func_cycling_right_animation() { func_cycling_left_animation(); }

// --- treadmill (button 2): swipe left to walk, fast to run

void Gym_View::func_walker_animation(float) {
    commonIntro({kCharX, kCharY}, 50);
    playCharacter("tride mill-Idle_EB_%d.png", 0, 40, 0.1f);
    func_go_on_walker();
    audio().playEffect("Its cardio time.mp3");
}

void Gym_View::func_go_on_walker() {
    arrow_left->setRotation(90);
    showAt(arrow_left, 384, 270, {0, 80});
    // Reuses the height showAt has just given the arrow, so showAt has to run first.
    arrowLoop(arrow_left, {designPoint(184, 0).x, arrow_left->position().y},
              &Gym_View::func_walker_reset_left_arrow);
    showAt(swipe_hint_left, 450, 270, {0, 80});
    blink(swipe_hint_left);
    scheduleOnce(&Gym_View::func_flag_false, 0.5f);
}

// Called at the end of each arrow pass. Without the return to the start, the next move would begin
// at its own target and the arrow would stand still.
void Gym_View::func_walker_reset_left_arrow() {
    const Vec2 p = designPoint(384, 270);
    arrow_left->setPosition(p.x, p.y + 80);
}

void Gym_View::func_walk() {
    audio().playEffect("Breathing at intervals.mp3");
    audio().playEffect("Tread mill.mp3");
    playCharacter("tride mill-Run_%d.png", 0, 24, 0.03f);
    // Restarts the 0.4 s wait, so swipes in quick succession put the release off until they pause.
    unschedule(&Gym_View::removeallmemory);
    scheduleOnce(&Gym_View::removeallmemory, 0.4f);
    effortStep(kEffortTreadmill, kHurtTreadmill, true);
}

// Differs from func_walk only in the breathing sound; a run adds the same effort per swipe as a
// walk.
void Gym_View::func_run() {
    audio().playEffect("Breathing fast.mp3");
    audio().playEffect("Tread mill.mp3");
    playCharacter("tride mill-Run_%d.png", 0, 24, 0.03f);
    unschedule(&Gym_View::removeallmemory);
    scheduleOnce(&Gym_View::removeallmemory, 0.4f);
    effortStep(kEffortTreadmill, kHurtTreadmill, true);
}

// --- skipping rope (button 4): swipe up to jump

void Gym_View::func_rope_vocal(float) { func_rope_animation(); }

void Gym_View::func_rope_animation() {
    // Stopping the actions ends any arrow loop left from another exercise, which would otherwise
    // go on moving the hidden arrow.
    for (QorImage* arrow : {arrow_left, arrow_right}) {
        arrow->stopAllActions();
        arrow->setVisible(false);
    }
    // Still hidden: the rope picture stands in until the first jump.
    const Vec2 p = designPoint(kCharX, kCharY);
    char_image->setPosition(p.x, p.y + 50);
    emptyPictureCaches();

    // Above the rows built with order 0, yet below the injury picture at 600.
    arrow_middle->setLocalZOrder(200);
    arrow_middle->setRotation(180);
    showAt(arrow_middle, 384, 300, {0, 80});
    arrowLoop(arrow_middle, designPoint(384, 500), &Gym_View::func_rope_reset_down_arrow);
    swipe_hint_left->setLocalZOrder(200);
    showAt(swipe_hint_left, 384, 250, {0, 80});
    blink(swipe_hint_left);
    audio().playEffect("Jumping rope.mp3");
}

void Gym_View::func_rope_reset_down_arrow() {
    // The same spot where func_rope_animation first shows the arrow: design height 300 plus 80
    // points.
    const Vec2 p = designPoint(384, 300);
    arrow_middle->setPosition(p.x, p.y + 80);
}

void Gym_View::func_rope_exercise() {
    audio().playEffect("Ex_10.mp3");
    audio().playEffect("jump.mp3");
    skipping_image->stopAllActions();
    skipping_image->setVisible(false);
    showAt(char_image, kCharX, kCharY, {0, 70});
    // 21 frames at 0.03 s take 0.63 s, so the jump is over before the 0.8 s callback.
    playCharacter("char_skipping-1_%d.png", 269, 289, 0.03f);
    scheduleOnce(&Gym_View::func_show_rope_still, 0.8f);
    // Passes false because func_show_rope_still schedules func_flag_false itself, 0.8 + 1.5 = 2.3
    // s after the jump instead of the usual 1.5 s.
    effortStep(kEffortRope, kHurtRope, false);
}

// Changes no picture: the character stays visible and the rope picture stays hidden after a jump.
void Gym_View::func_show_rope_still(float) { scheduleOnce(&Gym_View::func_flag_false, 1.5f); }
