// Composing whole frames: the game's busiest frame (the title screen when the game and its
// pictures are built), an engine-only stand-in scene, and a transition between two.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/random.h"
#include "compositor/compositor.h"
#include "core/director.h"
#include "core/layer.h"
#include "core/menu.h"
#include "core/particle_node.h"
#include "core/progress.h"
#include "core/render_texture.h"
#include "core/sprite.h"
#include "core/texture.h"
#include "core/transition.h"
#include "platform/audio_recording.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/settings.h"

#ifdef MOOR_BENCH_HAVE_GAME
#include "AppGlobals.h"
#include "Gym_View.h"
#include "Hospital_View.h"
#include "RoundFade.h"
#include "core/application.h"
#include "game_bench.h"
#endif

namespace {

using namespace moor;

using bench::headlessEngine;
using bench::sceneBuild;
constexpr int kFrameW = bench::kGameFrameW, kFrameH = bench::kGameFrameH;
constexpr int kStandInSprites = 60;
constexpr int kStandInParticleSystems = 3;

uint8_t premul(int c, int a) { return uint8_t((c * a + 127) / 255); }

Image picture(int w, int h, Color3B c, bool soft) {
    Image im;
    im.width = w, im.height = h;
    im.pixels.assign(std::size_t(w) * h * 4, 0);
    const double cx = w / 2.0, cy = h / 2.0, r = std::min(w, h) / 2.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
            const int a = !soft ? 255 : d < 0.7 ? 255 : d < 1.0 ? int(255 * (1 - d) / 0.3) : 0;
            uint8_t* p = im.row(y) + 4 * x;
            p[0] = premul(c.r * (x + 1) / w, a), p[1] = premul(c.g, a);
            p[2] = premul(c.b * (h - y) / h, a), p[3] = uint8_t(a);
        }
    return im;
}

// A private asset directory for the stand-in's particle files.
class ScratchAssets {
public:
    ScratchAssets() {
        path_ = std::filesystem::temp_directory_path() / ("moor-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path_);
        auto png = encodePng(picture(16, 16, {255, 255, 255}, true), PngChannels::Rgba);
        std::ofstream(path_ / "spark.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        std::ofstream(path_ / "sparkle.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>maxParticles</key><real>80</real><key>duration</key><real>-1</real>
<key>particleLifespan</key><real>1.2</real><key>particleLifespanVariance</key><real>0.4</real>
<key>angle</key><real>90</real><key>angleVariance</key><real>180</real>
<key>speed</key><real>90</real><key>speedVariance</key><real>30</real>
<key>gravityx</key><real>0</real><key>gravityy</key><real>-60</real>
<key>startParticleSize</key><real>24</real><key>startParticleSizeVariance</key><real>8</real>
<key>finishParticleSize</key><real>6</real><key>rotationEnd</key><real>180</real>
<key>startColorRed</key><real>1</real><key>startColorGreen</key><real>0.8</real>
<key>startColorBlue</key><real>0.3</real><key>startColorAlpha</key><real>1</real>
<key>finishColorRed</key><real>1</real><key>finishColorGreen</key><real>0.3</real>
<key>finishColorBlue</key><real>0.1</real><key>finishColorAlpha</key><real>0</real>
<key>blendFuncSource</key><integer>770</integer><key>blendFuncDestination</key><integer>1</integer>
<key>textureFileName</key><string>spark.png</string>
</dict></plist>
)";
        files().setSearchPaths({path_.string()});
    }
    ~ScratchAssets() {
        files().setSearchPaths({});
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

private:
    std::filesystem::path path_;
};


// A full-window background, sprites (opaque, soft, scaled, rotated, translucent), three
// particle systems and a render texture shown over the scene.
Scene* standInScene(Color3B tone) {
    Director& d = Director::instance();
    d.setDesignResolution({768, 1024});
    Scene* scene = Scene::create();
    Sprite* background = Sprite::createWithTexture(Texture2D::create(picture(768, 1024, tone, false)));
    background->setPosition(384, 512);
    scene->addChild(background, -1);
    Texture2D* soft = Texture2D::create(picture(96, 96, {250, 120, 60}, true));
    Texture2D* solid = Texture2D::create(picture(120, 80, {60, 160, 240}, false));
    for (int i = 0; i < kStandInSprites; ++i) {
        Sprite* s = Sprite::createWithTexture(i % 2 ? soft : solid);
        s->setPosition(float(60 + (i * 97) % 650), float(80 + (i * 151) % 880));
        if (i % 5 == 1) s->setScale(1.3f);
        if (i % 7 == 2) s->setRotation(float(i * 13));
        if (i % 4 == 3) s->setOpacity(180);
        scene->addChild(s, i % 3);
    }
    for (int i = 0; i < kStandInParticleSystems; ++i) {
        ParticleNode* p = ParticleNode::create("sparkle.plist");
        p->setPosition(float(150 + i * 230), 300);
        scene->addChild(p, 5);
    }
    RenderTexture* canvas = RenderTexture::create(320, 480);
    canvas->setPosition(384, 512);
    canvas->beginWithClear(0.2f, 0.3f, 0.5f, 0.8f);
    canvas->visit(Sprite::createWithTexture(soft));
    canvas->end();
    scene->addChild(canvas, 4);
    return scene;
}

// Lets the particle systems fill up.
void settle(int frames) {
    for (int i = 0; i < frames; ++i) Director::instance().stepFrame();
}

void composeLoop(benchmark::State& state) {
    Compositor& c = compositor();
    for (auto _ : state) {
        const Surface& frame = c.composeFrame();
        benchmark::DoNotOptimize(frame.row(0));
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void frame_standin(benchmark::State& state) {
    headlessEngine();
    installCompositor();
    ScratchAssets assets;
    Director::instance().runWithScene(standInScene({90, 170, 230}));
    settle(90);
    composeLoop(state);
    Director::instance().reset();
}

#ifdef MOOR_BENCH_HAVE_GAME
// The title screen after its drop-in, as the game builds it.
bool startGame() { return bench::launchGame(); }
#endif

void frame_busiest(benchmark::State& state) {
#ifdef MOOR_BENCH_HAVE_GAME
    if (startGame()) {
        state.SetLabel("title screen");
        composeLoop(state);
        Director::instance().reset();
        return;
    }
#endif
    state.SetLabel("engine stand-in (the game is not built)");
    frame_standin(state);
}

#ifdef MOOR_BENCH_HAVE_GAME
// The game's own round fade from the title to the gym, its mask closing over the title.
void frame_round_fade(benchmark::State& state) {
    if (!startGame()) {
        state.SkipWithError("the game's pictures are not built");
        return;
    }
    // A 2-s fade 0.9 s in: the mask is at about scale 2.6, covering most of the window.
    Director::instance().replaceScene(RoundFade::create(2.0f, Gym_View::scene()));
    settle(54);
    state.SetLabel("round fade, title to gym");
    composeLoop(state);
    Director::instance().reset();
}
BENCHMARK(frame_round_fade)->Unit(benchmark::kMicrosecond);

Node* gymNode(const std::string& name) {
    Scene* s = Director::instance().runningScene();
    return s ? s->findByName(name) : nullptr;
}

// One exercise of the gym in its ready phase, its hints showing, with the bar half full
// and the head half way up: the argument is the exercise button.
void frame_gym_busiest(benchmark::State& state) {
    if (!startGame()) {
        state.SkipWithError("the game's pictures are not built");
        return;
    }
    Director::instance().replaceScene(Gym_View::scene());
    settle(220);  // the buttons come on 3.5 s after the build
    const int button = int(state.range(0));
    auto* item = dynamic_cast<MenuItem*>(gymNode("exercise_button_" + std::to_string(button)));
    if (!item) {
        state.SkipWithError("no such exercise button");
        return;
    }
    item->activate();
    settle(200);
    if (auto* bar = dynamic_cast<ProgressTimer*>(gymNode("effort_bar"))) bar->setPercentage(60);
    if (Node* head = gymNode("effort_head")) head->setPositionY(650);
    settle(1);
    state.SetLabel("gym, exercise button " + std::to_string(button));
    composeLoop(state);
    Director::instance().reset();
}
BENCHMARK(frame_gym_busiest)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);

void scene_build_gym(benchmark::State& state) {
    sceneBuild<Gym_View>(state, [] {});
}
BENCHMARK(scene_build_gym)->Unit(benchmark::kMillisecond);

// The hospital's ordinary frame after the arrival, an arms injury, its tools grown in.
void frame_hospital(benchmark::State& state) {
    if (!startGame()) {
        state.SkipWithError("the game's pictures are not built");
        return;
    }
    dumbel_pain = 1;
    Director::instance().replaceScene(Hospital_View::scene());
    settle(120);
    state.SetLabel("hospital, arrival settled");
    composeLoop(state);
    Director::instance().reset();
}
BENCHMARK(frame_hospital)->Unit(benchmark::kMicrosecond);

// The hospital during the x-ray, an arms injury, its tools grown in: in every frame the head
// steps and the lens is redrawn (the scene drawn into the window-sized canvas, the hole cut).
void frame_hospital_xray(benchmark::State& state) {
    if (!startGame()) {
        state.SkipWithError("the game's pictures are not built");
        return;
    }
    dumbel_pain = 1;
    Director::instance().replaceScene(Hospital_View::scene());
    settle(120);
    auto* hospital = dynamic_cast<Hospital_View*>(Director::instance().runningScene()->children().front());
    Node* head = gymNode("xray_tool");
    if (!hospital || !head) {
        state.SkipWithError("no hospital");
        return;
    }
    if (Node* notepad = gymNode("notepad_menu")) notepad->setPosition(10000, 170);
    gymNode("char_broken")->setVisible(true);
    Node* mask = gymNode("xray_mask");
    Compositor& c = compositor();
    int step = 0;
    for (auto _ : state) {
        const float x = 550 + float(step++ % 40) * 5;
        head->setPosition(x, 400);
        mask->setPosition(x - 180, 385);
        hospital->ClearTexture();
        hospital->drawTexture();
        const Surface& frame = c.composeFrame();
        benchmark::DoNotOptimize(frame.row(0));
    }
    state.SetLabel("hospital, x-ray lens redrawn");
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    Director::instance().reset();
}
BENCHMARK(frame_hospital_xray)->Unit(benchmark::kMicrosecond);

// An arms injury, so the scene builds its wounds and x-ray as after the gym.
void scene_build_hospital(benchmark::State& state) {
    sceneBuild<Hospital_View>(state, [] { dumbel_pain = 1; });
}
BENCHMARK(scene_build_hospital)->Unit(benchmark::kMillisecond);
#endif

// Both stand-in scenes drawn off screen and cross-faded: the cost of a transition frame.
void frame_transition(benchmark::State& state) {
    headlessEngine();
    installCompositor();
    ScratchAssets assets;
    Director& d = Director::instance();
    d.runWithScene(standInScene({90, 170, 230}));
    settle(60);
    d.replaceScene(Transition::create(TransitionKind(state.range(0)), 1000, standInScene({230, 170, 90})));
    settle(30);
    state.SetLabel(transitionKindName(TransitionKind(state.range(0))));
    composeLoop(state);
    d.reset();
}

}  // namespace

BENCHMARK(frame_busiest)->Unit(benchmark::kMicrosecond);
BENCHMARK(frame_standin)->Unit(benchmark::kMicrosecond);
BENCHMARK(frame_transition)
    ->Arg(int(TransitionKind::CrossFade))
    ->Arg(int(TransitionKind::FadeThroughColor))
    ->Arg(int(TransitionKind::SlideInFromLeft))
    ->Arg(int(TransitionKind::ProgressRadialClockwise))
    ->Unit(benchmark::kMicrosecond);
