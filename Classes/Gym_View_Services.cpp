// The gym's small services: home and sound buttons, the back key, the voices, the switches
// of buttons and listeners, and the cache clean-up.
#include "AppGlobals.h"
#include "Gym_View.h"
#include "HelloWorld.h"
#include "base/random.h"
#include "core/director.h"
#include "core/texture.h"
#include "platform/audio.h"

using namespace moor;

// Gathers the small handlers that buttons, timers and the exercise routines call. Most change one
// piece of shared state, such as a menu, a listener or the scroller, and come in pairs, so code
// that switches something off must also arrange for it to be switched on again. The cheers take
// two steps: the timed callback draws a number, and this lookup turns it into a voice or into null
// for silence.
const char* Gym_View::cheerVoice(int r) {
    static const char* const kVoices[] = {
        "Bring it on.mp3",  "Doing great.mp3",     "Dont Give up.mp3", "Feeling Fresh.mp3",
        "Give your best.mp3", "Great Job.mp3",     "I feel good now.mp3", "I feel great.mp3",
        "Keep doing it.mp3", "Phenomenal Work.mp3",
    };
    if (r < 1 || r > int(std::size(kVoices))) return nullptr;  // the eleventh draw is silent
    return kVoices[r - 1];
}

void Gym_View::play_tap_sound(Ref*) {
    audio().playEffect("other button.mp3");
    // The 0.2 s wait lets the tap be heard before the screen starts to change.
    scheduleOnce(&Gym_View::func_Home_Action, 0.2f);
}

void Gym_View::func_Home_Action(float) {
    audio().playEffect("other button.mp3");
    const float f = scaleFactors().f;
    home_item->stopAllActions();
    pressPulse(home_item, f, f);
    QorNavigation::presentView(HelloWorld::scene(), QorTransition::Fade, 1.0f);
}

void Gym_View::func_Sound_Action(Ref*) {
    // Before the toggle, so switching sound off is still heard.
    audio().playEffect("other button.mp3");
    const float f = scaleFactors().f;
    sound_menu->stopAllActions();
    pressPulse(sound_item, f, f);
    // toggleSound both flips the setting and returns the matching picture, so it must be called
    // exactly once per tap.
    sound_item->setNormalImage(Sprite::create(toggleSound()));
}

void Gym_View::func_title_sound(float) { audio().playEffect("Welcome to the fitness centre.mp3"); }

void Gym_View::func_Random_Appreciation_Sounds(float) {
    // The remainder is taken on the unsigned draw, so it cannot be negative, and 1 is added
    // because cheerVoice counts from 1. Remainder 0 gives "Bring it on.mp3", 9 gives "Phenomenal
    // Work.mp3", and 10 gives number 11, which has no voice.
    const int r = int(moor::random().next() % uint32_t(kCheerDraws)) + 1;
    if (const char* voice = cheerVoice(r)) audio().playEffect(voice);
}

// The repeating cheer and the single one from restartCheer use the same callback, so this cancels
// either.
void Gym_View::func_stop_random_sounds() { unschedule(&Gym_View::func_Random_Appreciation_Sounds); }

void Gym_View::func_Button_Disable() {
    home_menu->setEnabled(false);
    sound_menu->setEnabled(false);
}

void Gym_View::func_Button_Enable() {
    home_menu->setEnabled(true);
    sound_menu->setEnabled(true);
}

void Gym_View::func_Exercise_Button_Disable() {
    // Starts at 1 because the array is indexed by button tag and the tags begin there.
    for (int k = 1; k <= kExerciseCount; ++k) {
        // Ends the press pulse that func_exercise_animation has just started.
        exercise_button[std::size_t(k)]->stopAllActions();
        exercise_button[std::size_t(k)]->setEnabled(false);
    }
}

void Gym_View::func_Exercise_Button_Enable(float) {
    for (int k = 1; k <= kExerciseCount; ++k) {
        exercise_button[std::size_t(k)]->stopAllActions();
        exercise_button[std::size_t(k)]->setEnabled(true);
    }
}

// The argument says whether scrolling is off, so false allows it again.
void Gym_View::func_scrolling_enabled(float) { scroller->offScrolling(false); }

// Does not restore itself: the caller has to schedule EnableTouch.
void Gym_View::DisableTouch() { touch_listener->setEnabled(false); }
void Gym_View::EnableTouch(float) { touch_listener->setEnabled(true); }
void Gym_View::EnableKeyBack(float) { key_listener->setEnabled(true); }

void Gym_View::onKeyReleased(KeyCode code, Event*) {
    if (code == KeyCode::Back) QorNavigation::presentView(HelloWorld::scene());
}

void Gym_View::removeallmemory(float) {
    // Pictures on screen keep their textures; later animations load their frames again.
    spriteFrameCache().removeUnusedSpriteFrames();
    textureCache().removeUnusedTextures();
    spriteFrameCache().removeSpriteFrames();
    spriteFrameCache().removeSpriteFrames();
}
