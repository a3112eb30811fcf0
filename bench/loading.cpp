// Loading: the title's cold build, the longest exercise animation's first use, and saving a
// window-sized picture as the share screenshot and the workshop photo are saved.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "AppGlobals.h"
#include "Gym_View.h"
#include "HelloWorld.h"
#include "Hospital_View.h"
#include "base/random.h"
#include "compositor/compositor.h"
#include "core/animation.h"
#include "core/application.h"
#include "core/director.h"
#include "core/picture_loader.h"
#include "core/sprite.h"
#include "core/texture.h"
#include "game_bench.h"
#include "platform/audio_recording.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/settings.h"
#include "render/image.h"

namespace {

using namespace moor;

// The gym's 82 frames of machine 2 closing: the longest animation an exercise plays.
constexpr const char* kLongestAnimation = "Machine_2-Open_To_Close_%d.png";
constexpr int kLongestFirst = 0, kLongestLast = 81;
constexpr float kLongestDelay = 0.03f;

using bench::emptyCaches;
using bench::launchGame;
using bench::sceneBuild;

// The title built with cold caches until its first frame can be drawn, as the splash
// builds it.
void scene_build_title(benchmark::State& state) {
    sceneBuild<HelloWorld>(state, [] {});
}
BENCHMARK(scene_build_title)->Unit(benchmark::kMillisecond);

// A build as the game makes it: after the scene before has had its pictures decoded during
// its wait (the splash's half second, the tap on Play, the injury's three seconds).
void scene_build_title_prefetched(benchmark::State& state) {
    sceneBuild<HelloWorld>(
        state, [] {}, true);
}
void scene_build_gym_prefetched(benchmark::State& state) {
    sceneBuild<Gym_View>(
        state, [] {}, true);
}
void scene_build_hospital_prefetched(benchmark::State& state) {
    sceneBuild<Hospital_View>(
        state, [] { dumbel_pain = 1; }, true);
}
BENCHMARK(scene_build_title_prefetched)->Unit(benchmark::kMillisecond);
BENCHMARK(scene_build_gym_prefetched)->Unit(benchmark::kMillisecond);
BENCHMARK(scene_build_hospital_prefetched)->Unit(benchmark::kMillisecond);

// The longest exercise animation's first use with cold caches: built, started on a sprite
// of the running scene, and its first frame shown.
void animation_cold(benchmark::State& state) {
    if (!launchGame()) {
        state.SkipWithError("the game's pictures are not built");
        return;
    }
    Director& d = Director::instance();
    for (auto _ : state) {
        state.PauseTiming();
        Scene* scene = Scene::create();
        Sprite* sprite = Sprite::create();
        scene->addChild(sprite);
        d.replaceScene(scene);
        d.stepFrame();
        emptyCaches();
        state.ResumeTiming();
        sprite->runAction(Animate::create(Animation::createWithFilePattern(
            kLongestAnimation, kLongestFirst, kLongestLast, kLongestDelay)));
        d.stepFrame();
    }
    d.reset();
}
BENCHMARK(animation_cold)->Unit(benchmark::kMillisecond);

// The title as composed: what the share screenshot holds.
std::optional<Image> titlePicture() {
    if (!launchGame()) return std::nullopt;
    auto picture = compositor().grabFrame();
    Director::instance().reset();
    return picture;
}

// A 768 x 1024 save through a temporary file and a rename, as the game saves: the share
// screenshot (RGB, kept), the workshop photo (RGBA, read back at once).
void png_save(benchmark::State& state) {
    const auto picture = titlePicture();
    if (!picture) {
        state.SkipWithError("the game's pictures are not built");
        return;
    }
    const bool photo = state.range(0) == 1;
    const PngChannels channels = photo ? PngChannels::Rgba : PngChannels::Rgb;
    const PngCompression compression = photo ? PngCompression::Fast : PngCompression::Small;
    const auto dir =
        std::filesystem::temp_directory_path() / ("moor-bench-save-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "picture.png").string();
    for (auto _ : state) {
        std::string error;
        if (!savePngFile(*picture, path, channels, &error, compression)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::error_code ec;
    state.counters["bytes"] = double(std::filesystem::file_size(path, ec));
    state.SetLabel(photo ? "workshop photo" : "share screenshot");
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(png_save)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Decoding the title's background (768 x 1024), the largest kind of picture the game has.
void png_decode(benchmark::State& state) {
    const auto bytes =
        files().readResolvedFile(std::string(MOOR_BENCH_ASSET_PACK) + "/blue-bg.png");
    if (!bytes) {
        state.SkipWithError("the game's pictures are not built");
        return;
    }
    for (auto _ : state) {
        auto image = decodePng(*bytes);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(png_decode)->Unit(benchmark::kMillisecond);

}  // namespace
