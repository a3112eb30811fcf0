// Headless runner: set-up and the frame loop; the script player does the commands.
#include "runner/runner.h"

#include <cstdio>

#include "base/log.h"
#include "core/director.h"
#include "core/engine_setup.h"
#include "platform/audio_recording.h"
#include "platform/headless.h"

namespace brindlemoor::runner {

using moor::Director;

HeadlessRunner::HeadlessRunner(RunnerOptions options, Script script, std::string scriptName)
    : player_(std::move(options), std::move(script), std::move(scriptName)) {}

HeadlessRunner::~HeadlessRunner() {
    moor::setTraceSink(nullptr);
    moor::setLogSink(std::move(previousLog_));
}

bool HeadlessRunner::setUp(std::string* error) {
    if (!player_.openTrace(error)) return false;
    previousLog_ = moor::routeLogToTrace();

    moor::EngineSetup setup = player_.engineSetup();
    moor::useHeadless(setup, platform_, audio_);
    moor::setUpEngine(std::move(setup));
    player_.attach(soundQueryOf(audio_));
    return true;
}

bool HeadlessRunner::frameLimitReached() const {
    const auto& frames = player_.options().frames;
    return frames && Director::instance().frameCount() >= *frames;
}

void HeadlessRunner::stepFrames(uint64_t n) {
    Director& d = Director::instance();
    const int fps = player_.options().fps;
    for (uint64_t i = 0; i < n && !frameLimitReached(); ++i) {
        const uint64_t next = d.frameCount() + 1;
        player_.trace().setClock(next, traceSeconds(next, fps));
        platform_->setFrame(int64_t(next), fps);
        d.stepFrame();
        audio_->tick(1.0 / fps);
    }
}

int HeadlessRunner::run(moor::Application& app) {
    std::string error;
    if (!setUp(&error)) {
        std::fprintf(stderr, "brindlemoor: %s\n", error.c_str());
        return kCannotStart;
    }
    // Host callbacks named by the script must exist before anything runs.
    if (const int status = player_.checkHostCallbacks(); status != kOk) return status;
    const RunnerOptions& o = player_.options();
    int status = player_.launch(app, o.windowWidth, o.windowHeight, true);
    const std::vector<Command>& commands = player_.script().commands;
    std::vector<PlayStep> steps;
    for (std::size_t i = 0; status == kOk && i < commands.size() && !player_.quitRequested(); ++i) {
        if (frameLimitReached()) break;
        steps.clear();
        status = player_.execute(commands[i], steps);
        for (const PlayStep& s : steps) {
            if (s.frames > 0) stepFrames(s.frames);
            else player_.deliver(s);
        }
    }
    if (status == kOk && commands.empty() && o.frames) stepFrames(*o.frames);
    player_.finish(status);
    return status;
}

}  // namespace brindlemoor::runner
