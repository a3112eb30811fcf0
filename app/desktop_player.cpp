// The window player: the script player on a real-time frame loop, in an SDL window.
#include "desktop_player.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <utility>

#include "base/log.h"
#include "core/application.h"
#include "core/engine_setup.h"
#include "desktop/desktop_audio.h"
#include "desktop/desktop_platform.h"
#include "desktop/input.h"
#include "desktop/pacer.h"
#include "desktop/recorder.h"
#include "desktop/window.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "platform/trace.h"

#ifdef BRINDLEMOOR_HAVE_COMPOSITOR
#include "render_hooks.h"
#endif

using moor::Director;
using moor::InputEvent;
using moor::Vec2;
namespace runner = brindlemoor::runner;

int runDesktopPlayer(const runner::RunnerOptions& options, const runner::Script& script,
                     const std::string& scriptName) {
    auto app = moor::createApplication();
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

// The window can be made as small as this share of the default size on each side.
constexpr int kMinimumWindowShare = 4;

// The window manager's picture of the game, from the asset pack.
constexpr const char* kIconPicture = "icon.png";

uint64_t seedFromClock() {
    using namespace std::chrono;
    return uint64_t(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace

DesktopSession::DesktopSession(runner::RunnerOptions options, runner::Script script,
                               std::string scriptName)
    : player_(std::move(options), std::move(script), std::move(scriptName)) {}

DesktopSession::~DesktopSession() {
    if (started_) finish();
}

int DesktopSession::start(moor::Application& app) {
    const runner::RunnerOptions& options = player_.options();
    std::string error;
    // A recording that cannot be written is found now, not after a whole session's play.
    if (!options.recordPath.empty() &&
        !moor::desktop::InputRecorder().writeTo(options.recordPath, 0, &error)) {
        std::fprintf(stderr, "brindlemoor: cannot write the recording %s: %s\n",
                     options.recordPath.c_str(), error.c_str());
        return runner::kBadInput;
    }
    moor::desktop::WindowConfig wc;
    if (options.windowGiven) {
        wc.width = options.windowWidth;
        wc.height = options.windowHeight;
    }
    const runner::RunnerOptions defaults;
    wc.minWidth = defaults.windowWidth / kMinimumWindowShare;
    wc.minHeight = defaults.windowHeight / kMinimumWindowShare;
    wc.stretch = options.stretch;
    window_ = moor::desktop::DesktopWindow::open(wc, &error);
    if (!window_) {
        std::fprintf(stderr, "brindlemoor: no display: %s\n", error.c_str());
        return runner::kCannotStart;
    }
    started_ = true;
    if (auto icon = moor::loadPngFile(moor::files().fullPathFor(kIconPicture)))
        window_->setIcon(*icon);
    if (!player_.openTrace(&error)) {
        std::fprintf(stderr, "brindlemoor: %s\n", error.c_str());
        return runner::kCannotStart;
    }
    // The player reads log lines on the terminal; the trace keeps them as well.
    previousLog_ = moor::setLogSink([](std::string_view line) {
        std::fprintf(stderr, "brindlemoor: %.*s\n", int(line.size()), line.data());
        moor::trace("log", {{"text", std::string(line)}});
    });

    if (!options.seedGiven) player_.setSeed(seedFromClock());
    const moor::desktop::WindowGeometry g = window_->geometry();
    moor::EngineSetup setup = player_.engineSetup();
    setup.platform = std::make_unique<moor::desktop::DesktopPlatform>();
    auto audio = std::make_unique<moor::desktop::DesktopAudio>(true);
    audio_ = audio.get();
    setup.audio = std::move(audio);
    const moor::desktop::PixelRect frame = moor::desktop::frameOf(g);
    window_->presenter().setFrameRect(frame.x, frame.y, frame.width, frame.height);
    // The renderer's first present is slow; it happens now, with the window showing black.
    window_->presenter().prepare(frame.width, frame.height);
    setup.frameSize = {float(frame.width), float(frame.height)};
    moor::setUpEngine(std::move(setup));
    player_.attach(runner::soundQueryOf(audio_));
    player_.setPicture([this]() -> std::optional<moor::Image> {
        // What the window shows, read back from it; the composed frame if that fails.
        std::optional<moor::Image> shown =
            window_->presenter().hasFrame() ? window_->presenter().readBack() : std::nullopt;
        return shown ? shown : frame_;
    });
    player_.setInputObserver(
        [this](const InputEvent& e, const std::vector<Vec2>& design) { record(e, design); });

    input_ = std::make_unique<moor::desktop::InputTranslator>();
    pacer_ = std::make_unique<moor::desktop::FramePacer>(
        std::max<int64_t>(1, int64_t(std::llround(1e6 / options.fps))));
    if (!options.recordPath.empty()) {
        recorder_ = std::make_unique<moor::desktop::InputRecorder>(std::vector<std::string>{
            "a window session of brindlemoor, seed " + std::to_string(options.seed),
            "replay: brindlemoor --headless --seed " + std::to_string(options.seed) + " --fps " +
                std::to_string(options.fps) + " --script THIS_FILE"});
        player_.setHostObserver([this](const runner::Command& c) {
            recorder_->raw(Director::instance().frameCount(),
                           "host " + c.text + (c.arg ? " " + *c.arg : ""));
        });
    }

    if (const int status = player_.checkHostCallbacks(); status != runner::kOk) return status;
    app_ = &app;
    if (const int status = player_.launch(app, frame.width, frame.height, false);
        status != runner::kOk)
        return status;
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
    // Pacing's sleep is not the frame's: the clock starts with the iteration.
    player_.frameTimes().begin();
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
    resizeFrame();  // every frame: some size changes send no event
    stepFrame();
    present();
    steppedThisIteration_ = true;
    // With a compositor every frame is composed, presented or not (a still one is not).
    player_.frameTimes().end(Director::instance().frameCount(),
                             grabber_ || Director::instance().drawEnabled());
    const auto& frames = player_.options().frames;
    if (frames && Director::instance().frameCount() >= *frames) end(status_);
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
        if (e.type == SDL_AUDIODEVICEREMOVED && !e.adevice.iscapture)
            audio_->deviceRemoved(e.adevice.which);
        in.events.clear();
        input_->translate(e, window_->geometry(), in);
        for (InputEvent& ev : in.events) player_.deliver(std::move(ev));
    };
    if (waited_) handle(*std::exchange(waited_, std::nullopt));
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    // The frame's motions, every finger that moved in one event (a pinch needs both).
    in.events.clear();
    input_->flush(in);
    for (InputEvent& ev : in.events) player_.deliver(std::move(ev));
    if (in.resized || in.exposed) redraw_ = true;
    if (in.toggleFullscreen) window_->toggleFullscreen();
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
    const moor::desktop::PixelRect frame = moor::desktop::frameOf(g);
    if (frame.width <= 0 || frame.height <= 0) return;
    if (frame != shownRect_) {
        shownRect_ = frame;
        window_->presenter().setFrameRect(frame.x, frame.y, frame.width, frame.height);
        redraw_ = true;
    }
    const moor::Size size = Director::instance().frameSize();
    if (size.width != float(frame.width) || size.height != float(frame.height))
        Director::instance().setFrameSize({float(frame.width), float(frame.height)});
}

void DesktopSession::stepFrame() {
    Director& d = Director::instance();
    const uint64_t next = d.frameCount() + 1;
    const int fps = player_.options().fps;
    player_.trace().setClock(next, runner::traceSeconds(next, fps));
    d.stepFrame();
    audio_->tick(1.0 / fps);
    if (waitFrames_ > 0) --waitFrames_;
    // As headless: a session ended from outside keeps every frame it finished.
    player_.trace().flush();
}

void DesktopSession::present() {
    std::optional<moor::Image> composed;
    if (grabber_) composed = grabber_();
    const moor::Size size = Director::instance().frameSize();
    moor::desktop::FramePresenter& p = window_->presenter();
    if (composed && composed->width > 0 && composed->height > 0) {
        // A still screen costs no upload and no present: the window already shows it.
        if (!redraw_ && p.hasFrame() && composed->width == frame_.width &&
            composed->height == frame_.height && composed->pixels == frame_.pixels) {
            ++unchanged_;
            return;
        }
        frame_ = std::move(*composed);
    } else if (frame_.width != int(size.width) || frame_.height != int(size.height)) {
        // Without a compositor the window shows an opaque black frame, as the runner's shots do.
        frame_.width = std::max(1, int(size.width));
        frame_.height = std::max(1, int(size.height));
        frame_.pixels.assign(std::size_t(frame_.width) * std::size_t(frame_.height) * 4, 0);
        for (std::size_t i = 3; i < frame_.pixels.size(); i += 4) frame_.pixels[i] = 255;
    }
    std::string error;
    if (!p.upload(frame_, &error)) {
        moor::logLine("window: cannot show the frame: " + error);
        return;
    }
    p.draw();
    p.present();
    redraw_ = false;
    ++presented_;
}

// ---- input

void DesktopSession::record(const InputEvent& e, const std::vector<Vec2>& design) {
    if (!recorder_) return;
    const uint64_t frame = Director::instance().frameCount();
    if (e.kind == K::KeyReleased) {
        recorder_->key(frame, e.key);
    } else if (e.kind == K::Background || e.kind == K::Foreground) {
        recorder_->lifecycle(frame, e.kind == K::Background);
    } else {
        std::vector<std::pair<int, Vec2>> touches;
        for (std::size_t i = 0; i < e.points.size(); ++i)
            touches.push_back({e.points[i].id, design[i]});
        recorder_->touches(frame, e.kind, touches);  // one line, one event
    }
}

// ---- the script

void DesktopSession::step(const runner::PlayStep& s) {
    if (s.frames > 0) {
        waitFrames_ = s.frames;
        return;
    }
    player_.deliver(s);
}

void DesktopSession::runScript() {
    const std::vector<runner::Command>& commands = player_.script().commands;
    while (!ended_ && waitFrames_ == 0) {
        if (!steps_.empty() && steps_.front().source) {  // a gesture, one step at a time
            runner::PlayStep s;
            if (steps_.front().source->next(s))
                step(s);
            else
                steps_.pop_front();
            continue;
        }
        if (!steps_.empty()) {
            runner::PlayStep s = std::move(steps_.front());
            steps_.pop_front();
            step(s);
            continue;
        }
        if (next_ >= commands.size()) return;  // the player goes on by hand
        made_.clear();
        const int status = player_.execute(commands[next_++], made_);
        for (runner::PlayStep& s : made_) steps_.push_back(std::move(s));
        if (status != runner::kOk)
            end(status);
        else if (player_.quitRequested())
            end(runner::kOk);
    }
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
            const std::string& path = player_.options().recordPath;
            if (!recorder_->writeTo(path, d.frameCount(), &error)) {
                std::fprintf(stderr, "brindlemoor: cannot write the recording %s: %s\n",
                             path.c_str(), error.c_str());
                if (status_ == runner::kOk) status_ = runner::kCannotStart;
            }
        }
        player_.finish(status_);
        player_.trace().flush();
        app_ = nullptr;
    }
    audio_ = nullptr;
    moor::setAudio(nullptr);  // closes the device
    moor::setPlatform(nullptr);
    window_.reset();
    moor::setTraceSink(nullptr);
    if (previousLog_)
        moor::setLogSink(std::move(previousLog_));
    else
        moor::setLogSink(nullptr);
    return status_;
}

}  // namespace brindlemoor::desktop
