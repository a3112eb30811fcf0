// The process-wide game state shared across scenes (main thread only, no locks).
#pragma once

#include <cstdint>

// Counts title-screen builds for the every-third-time interstitial.
struct UiCounter {
    int32_t count = 0;
};

extern int32_t music;          // 1 = sound on, 0 = sound off
extern int32_t exercise_tag;   // exercise in progress (1 to 10), 0 for none
extern int32_t exercise_pain;  // last injury kind: 1 hands or face, 2 legs
extern int32_t cycle_pain;     // the legs need treatment
extern int32_t dumbel_pain;    // the hands need treatment
extern int32_t punch_pain;     // the face needs treatment
extern int32_t xray_tag;       // the hospital's x-ray state flag
extern int32_t I5_Height;      // vertical layout offset in window points
extern bool isIphone5;         // tall-screen layout values
extern float BtnScaleY;        // extra vertical scale of some buttons
extern float GlobalSizeX, GlobalSizeY;  // window size at launch
extern bool isAppBackground;   // went to the background, no advert or share since
extern UiCounter uiCounter;
extern float ScalePixels;      // banner height reported by the host

// Puts every global back to its value at load (tests, and a fresh run).
void resetAppGlobals();
// Makes the globals readable by name for the runner's `expect global`.
void registerAppGlobals();
