// The application object: launch, background and foreground handlers.
#pragma once

#include "core/director.h"

class GameApplication : public moor::Application {
public:
    GameApplication();
    ~GameApplication() override;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void initGLContextAttrs() override;

    // The host's other interstitial (after an advert network failed).
    static void ShowFullScreenAd();

    // The reset loop's bounds: stored strings are skipped when longer than this or not
    // printable ASCII, and the loop stops after this many keys however large the stored count.
    static constexpr std::size_t kMaxResetValueBytes = 200;
    static constexpr int64_t kMaxResetIterations = 1099;
    // Runs the launch's reset loop over "SpineResetData" (exposed for tests).
    static void resetSpineData();
};

// The GL context the game asks for (recorded; the CPU compositor needs none).
struct GLContextAttrs {
    int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8;
};
const GLContextAttrs& requestedGLContextAttrs();
