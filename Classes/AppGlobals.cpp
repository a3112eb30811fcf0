// The globals' storage, load values and registration.
#include "AppGlobals.h"

#include "base/registry.h"

int32_t music = 1;
int32_t exercise_tag = 0;
int32_t exercise_pain = 0;
int32_t cycle_pain = 0;
int32_t dumbel_pain = 0;
int32_t punch_pain = 0;
int32_t xray_tag = 0;
int32_t I5_Height = 0;
bool isIphone5 = false;
float BtnScaleY = 1.0f;
float GlobalSizeX = 0, GlobalSizeY = 0;
bool isAppBackground = false;
UiCounter uiCounter;
float ScalePixels = 100.0f;

void resetAppGlobals() {
    music = 1;
    exercise_tag = exercise_pain = cycle_pain = dumbel_pain = punch_pain = xray_tag = 0;
    I5_Height = 0;
    isIphone5 = false;
    BtnScaleY = 1.0f;
    GlobalSizeX = GlobalSizeY = 0;
    isAppBackground = false;
    uiCounter = {};
    ScalePixels = 100.0f;
}

void registerAppGlobals() {
    auto& r = moor::Registry::instance();
    r.addGlobal("music", [] { return double(music); });
    r.addGlobal("exercise_tag", [] { return double(exercise_tag); });
    r.addGlobal("exercise_pain", [] { return double(exercise_pain); });
    r.addGlobal("cycle_pain", [] { return double(cycle_pain); });
    r.addGlobal("dumbel_pain", [] { return double(dumbel_pain); });
    r.addGlobal("punch_pain", [] { return double(punch_pain); });
    r.addGlobal("xray_tag", [] { return double(xray_tag); });
    r.addGlobal("I5_Height", [] { return double(I5_Height); });
    r.addGlobal("isIphone5", [] { return isIphone5 ? 1.0 : 0.0; });
    r.addGlobal("BtnScaleY", [] { return double(BtnScaleY); });
    r.addGlobal("GlobalSizeX", [] { return double(GlobalSizeX); });
    r.addGlobal("GlobalSizeY", [] { return double(GlobalSizeY); });
    r.addGlobal("isAppBackground", [] { return isAppBackground ? 1.0 : 0.0; });
    r.addGlobal("uiCounter", [] { return double(uiCounter.count); });
    r.addGlobal("ScalePixels", [] { return double(ScalePixels); });
}
