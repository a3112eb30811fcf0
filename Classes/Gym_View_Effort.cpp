// The effort bar and its climbing face, the danger warning, the injury and the hand-over
// to the hospital.
#include "AppGlobals.h"
#include "Gym_View.h"
#include "Hospital_View.h"
#include "base/random.h"
#include "core/director.h"
#include "core/texture.h"
#include "platform/audio.h"

using namespace moor;

namespace {
// The head's marks on its y scale (design units, compared with fy times the value).
constexpr float kHeadStart = 450;
constexpr float kHeadRest = 480;
constexpr float kSinkLimit = 845;   // above it the head stays put
constexpr float kStep = 20;         // percent per effort step
constexpr float kClimbTime = 2.0f;
constexpr float kDrainTime = 10.0f;
constexpr float kDangerPercent = 55;
constexpr float kCalmPercent = 60;

struct Injury {
    HurtSlot slot;
    int pain;          // exercise_pain: 1 hands or face, 2 legs
    int32_t* part;     // the body-part global set to 1
    const char* picture;
    const char* voice;
};
// In the order the flags are examined.
const Injury kInjuries[] = {
    {kHurtCycling, 2, &cycle_pain, "exercise_pain_2.png", "Oh my legs.mp3"},
    {kHurtTreadmill, 2, &cycle_pain, "exercise_pain_4.png", "Oh my legs.mp3"},
    {kHurtSmallDumbbells, 1, &dumbel_pain, "exercise_pain_1.png", "Aah my hands.mp3"},
    {kHurtRope, 2, &cycle_pain, "exercise_pain_4.png", "Oh my legs.mp3"},
    {kHurtBoxing, 1, &punch_pain, "exercise_pain_3.png", "My face is hurting.mp3"},
    {kHurtBall, 1, &punch_pain, "exercise_pain_3.png", "My face is hurting.mp3"},
    {kHurtBigDumbbell, 1, &dumbel_pain, "exercise_pain_1.png", "Aah my hands.mp3"},
    {kHurtMachine1, 2, &cycle_pain, "exercise_pain_4.png", "Oh my legs.mp3"},
    {kHurtMachine2, 1, &dumbel_pain, "exercise_pain_1.png", "Aah my hands.mp3"},
    {kHurtPushUps, 1, &punch_pain, "exercise_pain_3.png", "My face is hurting.mp3"},
};
const char* const kWarnings[] = {"be carefull.m4a", "Slow Down.m4a", "you are doing it too fast.m4a"};
}  // namespace

float Gym_View::headReturnTime(float designY) {
    if (designY > 700 && designY <= 850) return 10.5f;
    if (designY > 600 && designY <= 700) return 7.0f;
    if (designY > 500 && designY <= 600) return 4.0f;
    return 2.0f;
}

void Gym_View::effortStep(EffortSlot effort, HurtSlot hurt, bool flagFalse) {
    effort_flags[effort] = 1;
    // Choosing the exercise emptied the texture cache; the injury shows its picture at once.
    for (const Injury& injury : kInjuries) {
        if (injury.slot != hurt || pain_picture_name == injury.picture) continue;
        pain_picture_name = injury.picture;
        pain_picture = TexturePrefetch::create({injury.picture});
    }
    unschedule(&Gym_View::func_decrease_progressBar);
    // Rescheduling would restart its delay, so a continuous pinch would never let it run.
    if (!isScheduled(&Gym_View::func_increase_progressBar))
        scheduleOnce(&Gym_View::func_increase_progressBar, 0.1f);
    if (flagFalse) scheduleOnce(&Gym_View::func_flag_false, 1.5f);

    // Read before this step's increase moves the head: only earlier steps can hurt.
    const float fy = scaleFactors().fy;
    if (effort_head->position().y > fy * kTopMark) {
        hurt_flags[hurt] = true;
        if (hurt == kHurtMachine2) exercise_tag = 0;
        unschedule(&Gym_View::func_increase_progressBar);
        unschedule(&Gym_View::func_decrease_progressBar);
        effort_head->stopAllActions();
        effort_head->setPositionY(fy * kTopMark);
        effort_bar->stopAllActions();
        effort_bar->setPercentage(100);
        func_show_ouch_image();
        effort_head->setVisible(false);
    }
}

void Gym_View::func_increase_progressBar(float) {
    const float p = effort_bar->percentage();
    // Older progress actions keep running; the newest one started shows.
    effort_bar->runAction(ProgressFromTo::create(kClimbTime, p, p + kStep));
    effort_head->stopAllActions();
    const float fy = scaleFactors().fy;
    if (effort_head->position().y > fy * kTopMark) return;
    effort_head->runAction(MoveTo::create(kClimbTime, designPoint(125, kHeadStart + 5 * p)));

    const bool inDanger =
        effort_head->boundingBox().intersectsRect(danger_marker->boundingBox()) && p > kDangerPercent;
    if (inDanger) {
        danger_count += 1;
        if (danger_count == 1) {
            audio().playEffect(kWarnings[moor::random().next() % 3]);
            func_stop_random_sounds();
        }
    } else if (p < kCalmPercent) {
        schedule(&Gym_View::func_Random_Appreciation_Sounds, 5.0f);
        danger_count = 0;
    }
}

void Gym_View::func_decrease_progressBar(float) {
    // A full bar means an injury is under way; only a new choice empties it.
    if (effort_bar->percentage() == 100) return;
    effort_bar->runAction(ProgressFromTo::create(kDrainTime, effort_bar->percentage(), 0));
    const float fy = scaleFactors().fy;
    const float y = effort_head->position().y;
    head_return_time = headReturnTime(y / fy);
    if (y <= fy * kSinkLimit) {
        effort_head->stopAllActions();
        effort_head->runAction(MoveTo::create(head_return_time, designPoint(125, kHeadRest)));
    }
}

void Gym_View::func_show_ouch_image() {
    DisableTouch();
    scheduleOnce(&Gym_View::EnableTouch, 10.0f);
    spriteFrameCache().removeUnusedSpriteFrames();
    spriteFrameCache().removeUnusedSpriteFrames();
    Director::instance().purgeCachedData();
    if (!hospital_pictures) hospital_pictures = TexturePrefetch::create(Hospital_View::pictures());
    unschedule(&Gym_View::func_scrolling_enabled);
    scroller->offScrolling(true);
    func_stop_random_sounds();
    audio().playEffect("Title Pop up.mp3");

    for (const Injury& injury : kInjuries) {
        if (!hurt_flags[injury.slot]) continue;
        exercise_pain = injury.pain;
        *injury.part = 1;
        ouch_image->imageChange(injury.picture);
        audio().playEffect(injury.voice);
        hurt_flags[injury.slot] = false;
        break;
    }
    pain_picture = nullptr;  // in the cache now
    pain_picture_name.clear();

    const ScaleFactors s = scaleFactors();
    ouch_image->setPosition(designPoint(384, 512));
    ouch_image->setScale(s.fx, s.fy);
    ouch_image->runAction(Sequence::create(DelayTime::create(3.0f),
                                           CallFunc::create(this, &Gym_View::func_goto_Hospital)));
    func_Button_Disable();
    func_Exercise_Button_Disable();
}

void Gym_View::func_goto_Hospital() {
    // A second injury within the 3 s started its own countdown: one trip is enough.
    ouch_image->stopAllActions();
    textureCache().removeUnusedTextures();
    QorNavigation::presentView(Hospital_View::scene(), QorTransition::Fade, 0.1f);
}
