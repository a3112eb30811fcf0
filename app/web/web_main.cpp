// brindlemoor in a web page: the game on the browser's animation frames at the fixed
// 1/60 s step, its frames put into the canvas. The page's query may give `seed=N`,
// `trace=1` (trace events on the console) and `manual=1` (frames only when the page
// steps them, for tests that compare pictures frame for frame).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/log.h"
#include "base/registry.h"
#include "compositor/compositor.h"
#include "core/application.h"
#include "core/director.h"
#include "core/engine_setup.h"
#include "platform/files.h"
#include "platform/trace.h"
#include "render/render.h"
#include "runner/scene_queries.h"
#include "web/web_audio.h"
#include "web/web_page.h"
#include "web/web_platform.h"

extern "C" {
int moor_web_audio_open();
char* moor_web_query(const char* name);
}

namespace {

using moor::Director;

constexpr int kFps = 60;
constexpr double kStepMs = 1000.0 / kFps;
// After a stall (a slow frame, a tab switch) the game skips ahead rather than racing.
constexpr int kMaxStepsPerFrame = 4;

struct Page {
    std::unique_ptr<moor::Application> app;
    std::unique_ptr<moor::web::PageTrace> trace;
    moor::web::WebAudio* audio = nullptr;
    bool manual = false;
    double owedMs = 0, lastMs = -1;
    double lastFrameMs = 0;  // compose and put of the last frame shown
    double lastPutMs = 0;    // the put alone
};
Page page;

std::string query(const char* name) {
    char* v = moor_web_query(name);
    if (!v) return {};
    std::string s(v);
    std::free(v);
    return s;
}

void step() {
    Director& d = Director::instance();
    const uint64_t next = d.frameCount() + 1;
    page.trace->setClock(next, std::round(double(next) / kFps * 1e6) / 1e6);
    d.stepFrame();
    page.audio->tick();
}

void show() {
    const double start = emscripten_get_now();
    auto frame = moor::compositor().grabFrame();
    const double composed = emscripten_get_now();
    if (frame) moor::web::putFrame(*frame);
    const double end = emscripten_get_now();
    page.lastFrameMs = end - start;
    page.lastPutMs = end - composed;
}

EM_BOOL onAnimationFrame(double nowMs, void*) {
    if (page.manual) return EM_TRUE;
    if (page.lastMs < 0) page.lastMs = nowMs - kStepMs;
    double elapsed = nowMs - page.lastMs;
    page.lastMs = nowMs;
    // Back from a hidden page (no animation frames meanwhile): go on from now.
    if (elapsed > kMaxStepsPerFrame * kStepMs) elapsed = kStepMs;
    page.owedMs += elapsed;
    int steps = 0;
    while (page.owedMs >= kStepMs - 0.5 && steps < kMaxStepsPerFrame) {
        step();
        page.owedMs -= kStepMs;
        ++steps;
    }
    if (page.owedMs > kStepMs) page.owedMs = 0;
    if (steps > 0) show();
    return EM_TRUE;
}

// Every sound of the pack is decoded while the title shows, so the first touch hears them.
void decodePackSounds(const std::string& root) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".mp3" || ext == ".m4a" || ext == ".wav" || ext == ".ogg")
            page.audio->request(entry.path().string());
    }
}

uint64_t seedOf(const std::string& text) {
    if (!text.empty()) {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
        if (end && *end == 0) return v;
        moor::logLine("seed '" + text + "' is not a number; a seed from the clock is used");
    }
    return uint64_t(emscripten_get_now() * 1000.0) ^ uint64_t(std::time(nullptr));
}

}  // namespace

int main() {
    moor::setLogSink([](std::string_view line) {
        moor::web::consoleLine(line);
        moor::trace("log", {{"text", std::string(line)}});
    });
    page.manual = query("manual") == "1";
    page.trace = std::make_unique<moor::web::PageTrace>(query("trace") == "1");
    moor::setTraceSink(page.trace.get());

    const std::string pack = "/assets";
    moor::files().setBuiltinRoot(pack);
    moor::EngineSetup setup;
    setup.platform = std::make_unique<moor::web::WebPlatform>();
    auto audio = std::make_unique<moor::web::WebAudio>(moor_web_audio_open());
    page.audio = audio.get();
    setup.audio = std::move(audio);
    setup.settingsRoot = "/data";
    setup.writableDir = "/data";
    const uint64_t seed = seedOf(query("seed"));
    setup.seed = seed;
    setup.frameSize = {768, 1024};
    setup.fps = kFps;
    moor::setUpEngine(std::move(setup));
    moor::web::setPageAudio(page.audio);
    decodePackSounds(pack);
    moor::installCompositor();

    moor::trace("start",
                {{"seed", seed}, {"fps", kFps}, {"window", {768, 1024}}, {"headless", false}});
    Director::instance().onSceneRequested = [](moor::Scene* scene, const char* transition,
                                               float duration) {
        moor::trace("scene", {{"name", brindlemoor::runner::sceneDisplayName(scene)},
                              {"transition",
                               transition ? nlohmann::json(transition) : nlohmann::json(nullptr)},
                              {"duration", duration}});
    };
    page.app = moor::createApplication();
    Director::instance().setApplication(page.app.get());
    if (!page.app->applicationDidFinishLaunching()) {
        moor::logLine("the game could not start");
        return 3;
    }
    moor::web::listenForInput(
        [](moor::InputEvent e) { Director::instance().queueInput(std::move(e)); });
    show();
    emscripten_request_animation_frame_loop(onAnimationFrame, nullptr);
    return 0;
}

// ---- what the page (and its tests) may ask

extern "C" {

// Steps `frames` frames and shows the last (the manual mode's clock).
EMSCRIPTEN_KEEPALIVE void moor_web_step(int frames) {
    for (int i = 0; i < frames; ++i) step();
    show();
}

EMSCRIPTEN_KEEPALIVE double moor_web_last_frame_ms() { return page.lastFrameMs; }
EMSCRIPTEN_KEEPALIVE double moor_web_last_put_ms() { return page.lastPutMs; }
// The compositor's kernel set by index of those available (0: portable); false when
// there is no such set. For measuring the sets against each other.
EMSCRIPTEN_KEEPALIVE int moor_web_use_kernels(int index) {
    const auto sets = moor::availableKernelSets();
    if (index < 0 || std::size_t(index) >= sets.size()) return 0;
    moor::setKernelSet(sets[std::size_t(index)]);
    return 1;
}

EMSCRIPTEN_KEEPALIVE double moor_web_frame_count() {
    return double(Director::instance().frameCount());
}

// A global of the game as a number; NaN when there is none.
EMSCRIPTEN_KEEPALIVE double moor_web_global(const char* name) {
    const auto v = moor::Registry::instance().global(name);
    return v ? *v : std::nan("");
}

// The centre of the running scene's node `name` in the canvas's pixels: x and y written
// to `out`; 0 when there is no such node.
EMSCRIPTEN_KEEPALIVE int moor_web_node_point(const char* name, float* out) {
    const auto centre = brindlemoor::runner::nodeCentre(name);
    if (!centre) return 0;
    const moor::Vec2 p = brindlemoor::runner::designToFrame(*centre);
    out[0] = p.x;
    out[1] = p.y;
    return 1;
}

// A design point (y up) in the canvas's pixels, written to `out`.
EMSCRIPTEN_KEEPALIVE void moor_web_design_to_frame(float x, float y, float* out) {
    const moor::Vec2 p = brindlemoor::runner::designToFrame({x, y});
    out[0] = p.x;
    out[1] = p.y;
}

// The running scene's name, as the trace writes it.
EMSCRIPTEN_KEEPALIVE const char* moor_web_scene() {
    static std::string name;
    name = brindlemoor::runner::sceneDisplayName(Director::instance().runningScene());
    return name.c_str();
}

}  // extern "C"
