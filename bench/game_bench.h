// The game as the benchmarks start it: launched headless on its own pictures with the
// title shown, and its scenes built from cold caches.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/random.h"
#include "compositor/compositor.h"
#include "core/application.h"
#include "core/director.h"
#include "core/picture_loader.h"
#include "core/sprite.h"
#include "core/texture.h"
#include "platform/audio_recording.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/settings.h"

namespace moor::bench {

inline constexpr int kGameFrameW = 768, kGameFrameH = 1024;

// A fresh headless engine: no scene, recorded sound, settings in memory, seed 1.
inline void headlessEngine() {
    Director::instance().reset();
    setPlatform(std::make_unique<HeadlessPlatform>());
    setAudio(std::make_unique<RecordingAudio>());
    setSettings(SettingsStore::inMemory());
    moor::random().reseed(1);
    Director::instance().setFrameSize({float(kGameFrameW), float(kGameFrameH)});
}

// The game launched on its generated pictures and run 150 frames, past the splash to the
// title; `writable` (when given) is its data directory. False without the pictures.
inline bool launchGame(const std::string& writable = {}) {
    headlessEngine();
    std::error_code ec;
    if (!std::filesystem::is_directory(MOOR_BENCH_ASSET_PACK, ec)) return false;
    files().setBuiltinRoot(MOOR_BENCH_ASSET_PACK);
    files().setSearchPaths({});
    if (!writable.empty()) files().setWritablePath(writable);
    static std::unique_ptr<Application> app;
    app = moor::createApplication();
    Director::instance().setApplication(app.get());
    installCompositor();
    if (!app->applicationDidFinishLaunching()) return false;
    for (int i = 0; i < 150; ++i) Director::instance().stepFrame();
    return Director::instance().runningScene() != nullptr;
}

inline void emptyCaches() {
    textureCache().removeAllTextures();
    spriteFrameCache().removeSpriteFrames();
}

// Building `SceneClass` with empty caches, timed until its first frame can be drawn;
// `prepare` sets the globals the scene reads at build. With `ahead`, its pictures are
// first decoded on the workers, as the scene before it has them decoded during its wait.
template <class SceneClass>
void sceneBuild(benchmark::State& state, void (*prepare)(), bool ahead = false) {
    if (!launchGame()) {
        state.SkipWithError("the game's pictures are not built");
        return;
    }
    Director& d = Director::instance();
    for (auto _ : state) {
        state.PauseTiming();
        d.replaceScene(Scene::create());
        d.stepFrame();
        emptyCaches();
        prepare();
        RefPtr<TexturePrefetch> prefetch;
        if (ahead) {
            prefetch = TexturePrefetch::create(SceneClass::pictures());
            pictureLoader().waitIdle();
        }
        state.ResumeTiming();
        d.replaceScene(SceneClass::scene());
        d.stepFrame();
        state.PauseTiming();
        prefetch.reset();
        state.ResumeTiming();
    }
    d.reset();
}

}  // namespace moor::bench
