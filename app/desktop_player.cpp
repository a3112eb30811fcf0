// The window player: set-up like the headless runner's, then a real-time frame loop.
#include "desktop_player.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

#include "base/log.h"
#include "base/random.h"
#include "base/registry.h"
#include "core/node.h"
#include "desktop/desktop_audio.h"
#include "desktop/desktop_platform.h"
#include "desktop/input.h"
#include "desktop/pacer.h"
#include "desktop/recorder.h"
#include "desktop/window.h"
#include "game_entry.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "platform/trace.h"

#ifdef BRINDLEMOOR_HAVE_COMPOSITOR
#include "render_hooks.h"
#endif

using brindlemoor::runner::Command;
using brindlemoor::runner::Op;
using moor::Director;
using moor::InputEvent;
using moor::Vec2;
namespace runner = brindlemoor::runner;

int runDesktopPlayer(const runner::RunnerOptions& options, const runner::Script& script,
                     const std::string& scriptName) {
    auto app = brindlemoor::createApplication();
    brindlemoor::desktop::DesktopSession session(options, script, scriptName);
#ifdef BRINDLEMOOR_HAVE_COMPOSITOR
    session.setFrameGrabber(makeFrameGrabber());
#endif
    if (const int status = session.start(*app); status != runner::kOk) {
        session.finish();
        return status;
    }
    while (session.iterate()) session.pace();
    const int status = session.finish();
    SDL_Quit();
    return status;
}

namespace brindlemoor::desktop {
namespace {

using K = InputEvent::Kind;

// While minimised the loop sleeps in SDL's event wait, waking this often at least.
constexpr int kHiddenWaitMs = 100;

double rounded(double v) { return std::round(v * 1000) / 1000; }

const char* touchKindName(K k) {
    switch (k) {
        case K::TouchDown: return "down";
        case K::TouchMove: return "move";
        case K::TouchUp: return "up";
        case K::TouchCancel: return "cancel";
        default: return "?";
    }
}

bool isTouch(K k) {
    return k == K::TouchDown || k == K::TouchMove || k == K::TouchUp || k == K::TouchCancel;
}

// Design points (y up) to frame pixels (y down), and back, through the exact fit.
Vec2 designToFrame(Vec2 design) {
    const Director& d = Director::instance();
    const moor::Size win = d.winSize(), frame = d.frameSize();
    return {design.x * frame.width / win.width, (win.height - design.y) * frame.height / win.height};
}

Vec2 frameToDesign(Vec2 pixels) {
    const Director& d = Director::instance();
    const Vec2 view = d.frameToView(pixels);
    return {view.x, d.winSize().height - view.y};
}

uint64_t seedFromClock() {
    using namespace std::chrono;
    return uint64_t(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace

DesktopSession::DesktopSession(runner::RunnerOptions options, runner::Script script,
                               std::string scriptName)
    : options_(std::move(options)), script_(std::move(script)), scriptName_(std::move(scriptName)) {}

DesktopSession::~DesktopSession() {
    if (started_) finish();
}

int DesktopSession::start(moor::Application& app) {
    std::string error;
    moor::desktop::WindowConfig wc;
    if (options_.windowGiven) {
        wc.width = options_.windowWidth;
        wc.height = options_.windowHeight;
    }
    window_ = moor::desktop::DesktopWindow::open(wc, &error);
    if (!window_) {
        std::fprintf(stderr, "brindlemoor: no display: %s\n", error.c_str());
        return runner::kCannotStart;
    }
    started_ = true;
    if (!trace_.open(options_.tracePath, &error)) {
        std::fprintf(stderr, "brindlemoor: %s\n", error.c_str());
        return runner::kCannotStart;
    }
    moor::setTraceSink(&trace_);
    // The player reads log lines on the terminal; the trace keeps them as well.
    previousLog_ = moor::setLogSink([](std::string_view line) {
        std::fprintf(stderr, "brindlemoor: %.*s\n", int(line.size()), line.data());
        moor::trace("log", {{"text", std::string(line)}});
    });

    moor::setPlatform(std::make_unique<moor::desktop::DesktopPlatform>());
    auto audio = std::make_unique<moor::desktop::DesktopAudio>(true);
    audio_ = audio.get();
    moor::setAudio(std::move(audio));
    moor::desktop::DesktopAudio* sound = audio_;
    checker_ = std::make_unique<runner::Checker>(
        scriptName_, runner::SoundQuery{[sound](const std::string& f) { return sound->takeStarted(f); },
                                        [sound] { return sound->startedSinceCursor(); },
                                        [sound] { return sound->musicFile(); },
                                        [sound] { return sound->isMusicPlaying(); }});

    if (!options_.seedGiven) options_.seed = seedFromClock();
    moor::random().reseed(options_.seed);

    std::error_code ec;
    std::filesystem::create_directories(options_.dataDir, ec);
    moor::files().setWritablePath(options_.dataDir);
    moor::setSettings(moor::SettingsStore::open(options_.dataDir));
    if (!options_.assetsDir.empty()) moor::files().setSearchPaths({options_.assetsDir});

    input_ = std::make_unique<moor::desktop::InputTranslator>();
    pacer_ = std::make_unique<moor::desktop::FramePacer>(
        std::max<int64_t>(1, int64_t(std::llround(1e6 / options_.fps))));
    if (!options_.recordPath.empty()) {
        recorder_ = std::make_unique<moor::desktop::InputRecorder>(std::vector<std::string>{
            "a window session of brindlemoor, seed " + std::to_string(options_.seed),
            "replay: brindlemoor --headless --seed " + std::to_string(options_.seed) +
                " --fps " + std::to_string(options_.fps) + " --script THIS_FILE"});
    }

    Director& d = Director::instance();
    const moor::desktop::WindowGeometry g = window_->geometry();
    d.setFrameSize({float(g.drawableWidth), float(g.drawableHeight)});
    d.setAnimationInterval(1.0 / options_.fps);
    d.setDrawEnabled(options_.draw);
    d.onSceneRequested = [](moor::Scene* scene, const char* transition, float duration) {
        nlohmann::json f;
        f["name"] = runner::sceneDisplayName(scene);
        f["transition"] = transition ? nlohmann::json(transition) : nlohmann::json(nullptr);
        f["duration"] = duration;
        moor::trace("scene", std::move(f));
    };
    for (const Command& c : script_.commands) {
        if (c.op == Op::Host && !moor::Registry::instance().callback(c.text)) {
            std::fprintf(stderr, "%s:%d: unknown host callback '%s'\n", scriptName_.c_str(), c.line,
                         c.text.c_str());
            return runner::kBadInput;
        }
    }
    trace_.setClock(0, 0);
    moor::trace("start", {{"version", BRINDLEMOOR_VERSION},
                          {"seed", options_.seed},
                          {"fps", options_.fps},
                          {"window", {g.drawableWidth, g.drawableHeight}},
                          {"headless", false}});
    app_ = &app;
    d.setApplication(&app);
    if (!app.applicationDidFinishLaunching()) {
        std::fprintf(stderr, "brindlemoor: the game could not start\n");
        return runner::kCannotStart;
    }
    pacer_->restart(moor::platform().nowMicros());
    running_ = true;
    return runner::kOk;
}

void DesktopSession::end(int status) {
    if (ended_) return;
    ended_ = true;
    status_ = status;
}

// ---- the loop

bool DesktopSession::iterate() {
    steppedThisIteration_ = false;
    if (ended_ || !running_) return false;
    pollEvents();
    if (!ended_) runScript();
    if (ended_) return false;
    if (hidden_ && !deliverBackground_) {
        // Minimised: no frames (the game clock stands still), just wait for the window.
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, kHiddenWaitMs)) waited_ = e;
        return true;
    }
    deliverBackground_ = false;
    stepFrame();
    present();
    steppedThisIteration_ = true;
    if (options_.frames && Director::instance().frameCount() >= *options_.frames) end(status_);
    return !ended_;
}

void DesktopSession::pace() {
    if (!steppedThisIteration_) return;
    const int64_t wait = pacer_->frameDone(moor::platform().nowMicros());
    if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait));
}

void DesktopSession::pollEvents() {
    moor::desktop::TranslatedInput in;
    auto handle = [&](const SDL_Event& e) {
        if (e.type == SDL_AUDIODEVICEREMOVED && !e.adevice.iscapture) audio_->deviceRemoved(e.adevice.which);
        in.events.clear();
        input_->translate(e, window_->geometry(), in);
        for (InputEvent& ev : in.events) deliver(std::move(ev), nullptr, {});
    };
    if (waited_) handle(*std::exchange(waited_, std::nullopt));
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    // The frame's motions, every finger that moved in one event (a pinch needs both).
    in.events.clear();
    input_->flush(in);
    for (InputEvent& ev : in.events) deliver(std::move(ev), nullptr, {});
    if (in.resized) resizeFrame();
    if (in.toggleFullscreen) {
        window_->toggleFullscreen();
        resizeFrame();
    }
    if (in.hidden) {
        hidden_ = true;
        deliverBackground_ = true;  // one more frame, so the game hears about it
    }
    if (in.shown) {
        hidden_ = false;
        // Back from the background: the next frame is due now, not long ago.
        pacer_->restart(moor::platform().nowMicros());
    }
    if (in.quit) end(status_);
}

void DesktopSession::resizeFrame() {
    const moor::desktop::WindowGeometry g = window_->geometry();
    if (g.drawableWidth > 0 && g.drawableHeight > 0)
        Director::instance().setFrameSize({float(g.drawableWidth), float(g.drawableHeight)});
}

void DesktopSession::stepFrame() {
    Director& d = Director::instance();
    const uint64_t next = d.frameCount() + 1;
    trace_.setClock(next, runner::traceSeconds(next, options_.fps));
    d.stepFrame();
    audio_->tick(1.0 / options_.fps);
    if (waitFrames_ > 0) --waitFrames_;
}

void DesktopSession::present() {
    std::optional<moor::Image> composed;
    if (grabber_) composed = grabber_();
    const moor::Size size = Director::instance().frameSize();
    if (composed && composed->width > 0 && composed->height > 0) {
        frame_ = std::move(*composed);
    } else if (frame_.width != int(size.width) || frame_.height != int(size.height)) {
        // Without a compositor the window shows an opaque black frame, as the runner's shots do.
        frame_.width = std::max(1, int(size.width));
        frame_.height = std::max(1, int(size.height));
        frame_.pixels.assign(std::size_t(frame_.width) * std::size_t(frame_.height) * 4, 0);
        for (std::size_t i = 3; i < frame_.pixels.size(); i += 4) frame_.pixels[i] = 255;
    }
    std::string error;
    moor::desktop::FramePresenter& p = window_->presenter();
    if (!p.upload(frame_, &error)) {
        moor::logLine("window: cannot show the frame: " + error);
        return;
    }
    p.draw();
    p.present();
    ++presented_;
}

// ---- input

void DesktopSession::deliver(InputEvent e, const std::vector<Vec2>* design, const std::string& keyName) {
    const uint64_t frame = Director::instance().frameCount();
    if (isTouch(e.kind)) {
        std::vector<std::pair<int, Vec2>> recorded;
        for (std::size_t i = 0; i < e.points.size(); ++i) {
            const InputEvent::Point& p = e.points[i];
            const Vec2 at = design ? (*design)[i] : frameToDesign(p.framePixels);
            if (e.kind == K::TouchCancel) {
                moor::trace("input", {{"kind", "cancel"}, {"id", p.id}, {"x", nullptr}, {"y", nullptr}});
            } else {
                moor::trace("input", {{"kind", touchKindName(e.kind)}, {"id", p.id},
                                      {"x", rounded(at.x)}, {"y", rounded(at.y)}});
            }
            recorded.push_back({p.id, at});
        }
        if (recorder_) recorder_->touches(frame, e.kind, recorded);  // one line, one event
    } else if (e.kind == K::KeyReleased) {
        const std::string name = !keyName.empty() ? keyName : e.key == moor::KeyCode::Back ? "back" : "menu";
        moor::trace("input", {{"kind", "key"}, {"id", name}, {"x", nullptr}, {"y", nullptr}});
        if (recorder_) recorder_->key(frame, e.key);
    } else {
        const bool bg = e.kind == K::Background;
        moor::trace("input", {{"kind", bg ? "background" : "foreground"},
                              {"id", nullptr}, {"x", nullptr}, {"y", nullptr}});
        if (recorder_) recorder_->lifecycle(frame, bg);
    }
    Director::instance().queueInput(std::move(e));
}

void DesktopSession::queueTouch(K kind, std::vector<std::pair<int, Vec2>> points) {
    Step s;
    s.event.kind = kind;
    for (auto& [id, design] : points) {
        s.event.points.push_back({id, designToFrame(design)});
        s.design.push_back(design);
    }
    steps_.push_back(std::move(s));
}

// ---- the script

void DesktopSession::step(const Step& s) {
    if (s.frames > 0) {
        waitFrames_ = s.frames;
        return;
    }
    // Frame pixels are worked out when the step is played: the window may have changed.
    InputEvent e = s.event;
    for (std::size_t i = 0; i < e.points.size() && i < s.design.size(); ++i)
        e.points[i].framePixels = designToFrame(s.design[i]);
    deliver(std::move(e), s.design.empty() ? nullptr : &s.design, s.keyName);
}

void DesktopSession::runScript() {
    while (!ended_ && waitFrames_ == 0) {
        if (!steps_.empty()) {
            Step s = std::move(steps_.front());
            steps_.pop_front();
            step(s);
            continue;
        }
        if (next_ >= script_.commands.size()) return;  // the player goes on by hand
        const int status = execute(script_.commands[next_++]);
        if (status != runner::kOk) end(status);
    }
}

std::optional<Vec2> DesktopSession::resolve(const runner::PointArg& p, const Command& c) {
    if (!p.byName) return Vec2{float(p.x), float(p.y)};
    moor::Scene* scene = Director::instance().runningScene();
    moor::Node* node = runner::findNode(scene, p.name);
    if (!node) {
        std::fprintf(stderr, "%s:%d: no node named %s in %s\n", scriptName_.c_str(), c.line,
                     p.name.c_str(), runner::sceneDisplayName(scene).c_str());
        return std::nullopt;
    }
    const moor::Rect box = runner::screenBox(node);
    return Vec2{box.midX() + float(p.x), box.midY() + float(p.y)};
}

int DesktopSession::execute(const Command& c) {
    Director& d = Director::instance();
    const int fps = options_.fps;
    auto wait = [this](uint64_t n) {
        if (n == 0) return;
        Step s;
        s.frames = n;
        steps_.push_back(std::move(s));
    };
    switch (c.op) {
        case Op::Wait: wait(runner::framesFor(c.numbers[0], fps)); break;
        case Op::Frames: wait(uint64_t(c.numbers[0])); break;
        case Op::Down:
        case Op::Move:
        case Op::Up: {
            std::vector<std::pair<int, Vec2>> touches;
            for (std::size_t i = 0; i < c.points.size(); ++i) {
                auto p = resolve(c.points[i], c);
                if (!p) return runner::kExpectFailed;
                touches.push_back({c.touchIds[i], *p});
            }
            queueTouch(c.op == Op::Down ? K::TouchDown : c.op == Op::Move ? K::TouchMove : K::TouchUp,
                       std::move(touches));
            break;
        }
        case Op::Cancel: {
            Step s;
            s.event.kind = K::TouchCancel;
            for (int id : c.touchIds) {
                s.event.points.push_back({id, {}});
                s.design.push_back({});
            }
            steps_.push_back(std::move(s));
            break;
        }
        case Op::Tap:
        case Op::Drag:
        case Op::Pinch: {
            std::vector<Vec2> points;
            for (const runner::PointArg& arg : c.points) {
                auto p = resolve(arg, c);
                if (!p) return runner::kExpectFailed;
                points.push_back(*p);
            }
            for (const runner::GestureStep& step : runner::expandGesture(c, points, fps)) {
                wait(step.waitFrames);
                queueTouch(step.kind, step.points);
            }
            break;
        }
        case Op::Key: {
            Step s;
            s.event.kind = K::KeyReleased;
            s.event.key = c.text == "back" ? moor::KeyCode::Back : moor::KeyCode::Menu;
            s.keyName = c.text;
            steps_.push_back(std::move(s));
            break;
        }
        case Op::Background:
        case Op::Foreground: {
            Step s;
            s.event.kind = c.op == Op::Background ? K::Background : K::Foreground;
            steps_.push_back(std::move(s));
            break;
        }
        case Op::Host: {
            const auto* cb = moor::Registry::instance().callback(c.text);
            // Checked at start; the host calls from a thread of its own.
            std::thread caller([cb, arg = c.arg] { (*cb)(arg); });
            caller.join();
            if (recorder_) recorder_->raw(d.frameCount(), "host " + c.text + (c.arg ? " " + *c.arg : ""));
            break;
        }
        case Op::Shot: return shot(c);
        case Op::Dump: checker_->dump(); break;
        case Op::Quit: end(runner::kOk); break;
        case Op::ExpectScene:
        case Op::ExpectVisible:
        case Op::ExpectHidden:
        case Op::ExpectSound:
        case Op::ExpectMusic:
        case Op::ExpectGlobal:
        case Op::ExpectSetting:
            return checker_->expect(c);
    }
    return runner::kOk;
}

int DesktopSession::shot(const Command& c) {
    const std::string label = c.text.empty() ? "shot" : c.text;
    char num[16];
    std::snprintf(num, sizeof num, "%04zu", shots_.size() + 1);
    const std::string path = options_.shotsDir + "/" + num + "-" + label + ".png";
    // What the window shows, read back from it; the composed frame if that fails.
    std::optional<moor::Image> picture = window_->presenter().hasFrame() ? window_->presenter().readBack()
                                                                        : std::nullopt;
    if (!picture) picture = frame_;
    std::error_code ec;
    std::filesystem::create_directories(options_.shotsDir, ec);
    std::string error;
    if (!moor::savePngFile(*picture, path, moor::PngChannels::Rgba, &error)) {
        std::fprintf(stderr, "%s:%d: cannot write shot %s: %s\n", scriptName_.c_str(), c.line,
                     path.c_str(), error.c_str());
        return runner::kCannotStart;
    }
    shots_.push_back({path, label, runner::traceSeconds(Director::instance().frameCount(), options_.fps)});
    moor::trace("shot", {{"path", path}});
    return runner::kOk;
}

// ---- the end

int DesktopSession::finish() {
    if (!started_) return status_;
    started_ = running_ = false;
    Director& d = Director::instance();
    if (app_) {
        moor::settings().flush();
        if (recorder_) {
            std::string error;
            if (!recorder_->writeTo(options_.recordPath, d.frameCount(), &error)) {
                std::fprintf(stderr, "brindlemoor: cannot write the recording %s: %s\n",
                             options_.recordPath.c_str(), error.c_str());
                if (status_ == runner::kOk) status_ = runner::kCannotStart;
            }
        }
        moor::trace("end", {{"status", status_}});
        d.reset();
        d.setApplication(nullptr);
        app_ = nullptr;
    }
    audio_ = nullptr;
    moor::setAudio(nullptr);  // closes the device
    moor::setPlatform(nullptr);
    window_.reset();
    moor::setTraceSink(nullptr);
    if (previousLog_) moor::setLogSink(std::move(previousLog_));
    else moor::setLogSink(nullptr);
    return status_;
}

}  // namespace brindlemoor::desktop
