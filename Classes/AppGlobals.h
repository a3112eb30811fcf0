// The process-wide game state shared across scenes (main thread only, no locks).
#pragma once

#include <cstdint>

// Counts title-screen builds for the every-third-time interstitial.
struct UiCounter {
    int32_t count = 0;
};

// Every global once, as X(type, name, value at load). The declarations below, and the
// definitions, resetAppGlobals and registerAppGlobals in AppGlobals.cpp, are made from it.
#define APP_GLOBALS(X)                                                                            \
    X(int32_t, music, 1)            /* 1 = sound on, 0 = sound off */                             \
    X(int32_t, exercise_tag, 0)     /* exercise in progress (1 to 10), 0 for none */              \
    X(int32_t, exercise_pain, 0)    /* last injury kind: 1 hands or face, 2 legs */               \
    X(int32_t, cycle_pain, 0)       /* the legs need treatment */                                 \
    X(int32_t, dumbel_pain, 0)      /* the hands need treatment */                                \
    X(int32_t, punch_pain, 0)       /* the face needs treatment */                                \
    X(int32_t, xray_tag, 0)         /* the hospital's x-ray state flag */                         \
    X(int32_t, I5_Height, 0)        /* vertical layout offset in window points */                 \
    X(bool, isIphone5, false)       /* tall-screen layout values */                               \
    X(float, BtnScaleY, 1.0f)       /* extra vertical scale of some buttons */                    \
    X(float, GlobalSizeX, 0.0f)     /* window size at launch */                                   \
    X(float, GlobalSizeY, 0.0f)                                                                   \
    X(bool, isAppBackground, false) /* went to the background, no advert or share since */        \
    X(UiCounter, uiCounter, {})     /* the runner reads its count */                              \
    X(float, ScalePixels, 100.0f)   /* banner height reported by the host */

#define APP_GLOBAL_DECLARE(type, name, value) extern type name;
APP_GLOBALS(APP_GLOBAL_DECLARE)
#undef APP_GLOBAL_DECLARE

// Puts every global back to its value at load (tests, and a fresh run).
void resetAppGlobals();
// Makes the globals readable by name for the runner's `expect global`.
void registerAppGlobals();
