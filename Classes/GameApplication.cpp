// Start-up: settings keys, layout globals, design resolution, splash; lifecycle handlers.
#include "GameApplication.h"

#include <string>

#include "AppGlobals.h"
#include "SplashScreen.h"
#include "base/log.h"
#include "host/demoClass.h"
#include "platform/audio.h"
#include "platform/platform.h"
#include "platform/settings.h"

using namespace moor;

namespace {
GLContextAttrs g_contextAttrs;

// Accepts only bytes 0x20 to 0x7e. An empty string passes, and a character that UTF-8 stores in
// several bytes fails.
bool isPrintableAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}
}  // namespace

const GLContextAttrs& requestedGLContextAttrs() { return g_contextAttrs; }

GameApplication::GameApplication() = default;
GameApplication::~GameApplication() = default;

void GameApplication::initGLContextAttrs() { g_contextAttrs = GLContextAttrs{}; }

// Keys run from 1000 up to and including the stored count: 1000 handles one key, 1002 three,
// anything below 1000 none. The iteration limit makes 2098 the last key that can be reached.
void GameApplication::resetSpineData() {
    SettingsStore& store = settings();
    // The count and keys come from a store the host shares: count in 64 bits, bound the
    // loop, and never let a stored string shape a format.
    const int64_t stored = store.getInt("SpineResetData", 0);
    int64_t iterations = 0;
    for (int64_t i = 1000; stored >= i && iterations < kMaxResetIterations; ++i, ++iterations) {
        const std::string value = store.getString(std::to_string(i), "");
        // Exactly 200 bytes still passes. A skipped entry uses up an iteration too, since continue
        // still runs the loop's increments.
        if (value.size() > kMaxResetValueBytes || !isPrintableAscii(value)) {
            logLine("launch: skipped the reset entry under key " + std::to_string(i) +
                    " (longer than 200 bytes or not printable ASCII)");
            continue;
        }
        store.setBool("SpineDataFlag_" + value, false);
        store.flush();
    }
}

bool GameApplication::applicationDidFinishLaunching() {
    Director& director = Director::instance();
    initGLContextAttrs();
    // No GL view to set up: the compositor draws without one.

    resetSpineData();

    SettingsStore& store = settings();
    store.setInt("SpineIndex", 1);
    store.flush();
    store.setBool("IsAppOpenFirsTime_Spine", false);
    store.flush();
    // Must come after resetSpineData, which reads the previous count. With 1000 stored, the next
    // launch's loop handles key 1000 alone unless the count changes in between.
    store.setInt("SpineResetData", 1000);
    store.flush();

    const Size window = director.winSize();
    GlobalSizeX = window.width;
    GlobalSizeY = window.height;

    store.setFloat("AdScaleRatio", 1.0f);
    store.flush();
    store.setFloat("Scale_Ratio", 1.0f);
    store.flush();
    store.setBool("Ad_Gravity_Bottom", true);
    store.flush();

    // These replace the load values before the first scene is built. Gym_View::init, for one,
    // lifts its menus by 3 * 44 = 132 points.
    isIphone5 = true;
    BtnScaleY = 0.8f;
    I5_Height = 44;

    demoClass::My_LanguageCodeIs(13);

    director.setDisplayStats(false);
    director.setAnimationInterval(double(1.0f / 60));

    // A 1920 by 1080 window gets 1024 by 768; a 1080 by 1920 or square one gets 768 by 1024.
    if (GlobalSizeX > GlobalSizeY)
        director.setDesignResolution({1024, 768});
    else
        director.setDesignResolution({768, 1024});

    director.runWithScene(SplashScreen::createScene());

    demoClass::Small_Ad_Succesfully_Loaded(false);
    return true;
}

void GameApplication::applicationDidEnterBackground() {
    Director::instance().pause();
    audio().pauseMusic();
    audio().pauseAllEffects();
    isAppBackground = true;
}

void GameApplication::applicationWillEnterForeground() {
    Director::instance().resume();
    // The flag is cleared right after, so a second foreground call without a trip to the
    // background shows no advert.
    if (isAppBackground) demoClass::show_chartboost();
    isAppBackground = false;
    // Resumes only what the background handler paused, not loops paused on purpose.
    audio().resumeAllEffects();
    audio().resumeMusic();
    // With sound off the volumes stay as they were, so coming back does not turn them up.
    if (music == 1) {
        audio().setMusicVolume(1.0f);
        audio().setEffectsVolume(1.0f);
    }
}

void GameApplication::ShowFullScreenAd() { demoClass::showInterstitialAd(); }
