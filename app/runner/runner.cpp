// Headless runner: set-up and the frame loop; the script player does the commands.
#include "runner/runner.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>

#include "base/log.h"
#include "core/action.h"
#include "core/director.h"
#include "core/engine_setup.h"
#include "core/node.h"
#include "core/scheduler.h"
#include "core/texture.h"
#include "platform/audio_recording.h"
#include "platform/headless.h"
#include "platform/trace.h"
#include "runner/gestures.h"
#include "runner/monkey.h"

namespace brindlemoor::runner {

using moor::Director;

namespace {

// Every this many simulated seconds the monkey traces a `stats` event.
constexpr int kStatsSeconds = 5;

volatile std::sig_atomic_t g_stopSignal = 0;

void onStopSignal(int sig) { g_stopSignal = sig; }

// SIGTERM and SIGINT end the run between frames, so the trace gets its `end` event;
// the previous handlers come back with the run.
class StopSignals {
public:
    StopSignals() {
        g_stopSignal = 0;
        struct sigaction sa = {};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, &term_);
        sigaction(SIGINT, &sa, &interrupt_);
    }
    ~StopSignals() {
        sigaction(SIGTERM, &term_, nullptr);
        sigaction(SIGINT, &interrupt_, nullptr);
    }

private:
    struct sigaction term_ = {}, interrupt_ = {};
};

std::size_t nodeCount(const moor::Node* n) {
    std::size_t count = 1;
    for (const moor::Node* child : n->children()) count += nodeCount(child);
    return count;
}

// Resident memory in KiB, 0 when the system does not say.
uint64_t residentKiB() {
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return resident * uint64_t(::sysconf(_SC_PAGESIZE)) / 1024;
}

}  // namespace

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

bool HeadlessRunner::stopped() const { return g_stopSignal != 0 || frameLimitReached(); }

bool HeadlessRunner::frameLimitReached() const {
    const auto& frames = player_.options().frames;
    return frames && Director::instance().frameCount() >= *frames;
}

void HeadlessRunner::stepFrames(uint64_t n) {
    Director& d = Director::instance();
    const int fps = player_.options().fps;
    for (uint64_t i = 0; i < n && !stopped(); ++i) {
        const uint64_t next = d.frameCount() + 1;
        player_.trace().setClock(next, traceSeconds(next, fps));
        platform_->setFrame(int64_t(next), fps);
        d.stepFrame();
        audio_->tick(1.0 / fps);
        if (monkeyRunning_ && next % uint64_t(kStatsSeconds * fps) == 0) traceStats();
        // A run killed from outside keeps every frame it finished.
        player_.trace().flush();
        // Drawn at the frame's draw step: drawing on, a compositor and a scene to draw.
        player_.frameTimes().end(next, d.drawEnabled() && player_.hasPicture() && d.runningScene());
    }
}

void HeadlessRunner::play(const PlayStep& s) {
    if (s.source) {
        PlayStep made;
        while (!stopped() && s.source->next(made)) play(made);
    } else if (s.frames > 0) {
        stepFrames(s.frames);
    } else if (!stopped()) {
        player_.deliver(s);
    }
}

void HeadlessRunner::traceStats() {
    Director& d = Director::instance();
    moor::Scene* scene = d.runningScene();
    moor::trace("stats", {{"scene", sceneDisplayName(scene)},
                          {"nodes", scene ? nodeCount(scene) : 0},
                          {"actions", d.actionManager().totalRunningActions()},
                          {"timers", d.scheduler().timerCount()},
                          {"listeners", d.eventDispatcher().listenerCount()},
                          {"textures", moor::textureCache().count()},
                          {"texture_bytes", moor::textureCache().bytes()},
                          {"voices", audio_->activeEffects().size()},
                          {"rss_kb", residentKiB()}});
}

bool HeadlessRunner::openRecording(std::string* error) {
    const RunnerOptions& o = player_.options();
    if (o.monkeySeconds <= 0 || o.recordPath.empty()) return true;
    recording_ = std::fopen(o.recordPath.c_str(), "wb");
    if (!recording_) {
        *error = "cannot write the recording " + o.recordPath;
        return false;
    }
    // The script played first comes along, its lines where they were, so the recording
    // replays the whole run.
    std::string head = player_.script().source;
    if (!head.empty() && head.back() != '\n') head += '\n';
    head += "# monkey: brindlemoor --headless --seed " + std::to_string(o.seed) + " --fps " +
            std::to_string(o.fps) + " --window " + std::to_string(o.windowWidth) + "x" +
            std::to_string(o.windowHeight) + " --script THIS_FILE replays this run\n";
    std::fputs(head.c_str(), recording_);
    std::fflush(recording_);
    return true;
}

int HeadlessRunner::runMonkey() {
    const RunnerOptions& o = player_.options();
    Director& d = Director::instance();
    // Numbered as in the recording: after the script's lines and the monkey's comment.
    const std::string& lead = player_.script().source;
    int line = 2 + int(std::count(lead.begin(), lead.end(), '\n'));
    if (!lead.empty() && lead.back() != '\n') ++line;
    Monkey monkey(o.seed);
    const uint64_t end = d.frameCount() + framesFor(o.monkeySeconds, o.fps);
    monkeyRunning_ = true;
    traceStats();
    std::vector<PlayStep> steps;
    int status = kOk;
    while (status == kOk && d.frameCount() < end && !stopped()) {
        const std::string text = monkey.nextLine();
        if (recording_) {
            // Written before it runs: a crash still leaves the line that caused it.
            std::fprintf(recording_, "%s\n", text.c_str());
            std::fflush(recording_);
        }
        auto parsed = parseScript(text);
        auto* script = std::get_if<Script>(&parsed);
        if (!script || script->commands.size() != 1) {
            std::fprintf(stderr,
                         "brindlemoor: the monkey made a line the script language refuses: %s\n",
                         text.c_str());
            status = kBadInput;
            break;
        }
        Command c = std::move(script->commands.front());
        c.line = line++;
        steps.clear();
        status = player_.execute(c, steps);
        for (const PlayStep& s : steps) play(s);
    }
    traceStats();
    monkeyRunning_ = false;
    return status;
}

int HeadlessRunner::run(moor::Application& app) {
    // Host callbacks named by the script must exist before anything runs: before the
    // trace is opened or a settings file is looked at.
    if (const int status = player_.checkHostCallbacks(); status != kOk) return status;
    std::string error;
    if (!setUp(&error) || !openRecording(&error)) {
        std::fprintf(stderr, "brindlemoor: %s\n", error.c_str());
        return kCannotStart;
    }
    StopSignals signals;
    const RunnerOptions& o = player_.options();
    int status = player_.launch(app, o.windowWidth, o.windowHeight, true);
    // The launch is measured whole by the launch benchmark, not as a frame.
    player_.frameTimes().begin();
    const std::vector<Command>& commands = player_.script().commands;
    std::vector<PlayStep> steps;
    for (std::size_t i = 0; status == kOk && i < commands.size() && !player_.quitRequested(); ++i) {
        if (stopped()) break;
        steps.clear();
        status = player_.execute(commands[i], steps);
        for (const PlayStep& s : steps) play(s);
    }
    if (status == kOk && !player_.quitRequested() && o.monkeySeconds > 0)
        status = runMonkey();
    else if (status == kOk && commands.empty() && o.frames)
        stepFrames(*o.frames);
    if (recording_) std::fclose(recording_);
    recording_ = nullptr;
    // Ended from outside: the conventional 128 + signal, in the trace and as the status.
    if (g_stopSignal != 0) status = 128 + int(g_stopSignal);
    player_.finish(status);
    // The end event is on disk when the run returns, not only when the runner goes away.
    player_.trace().flush();
    return status;
}

}  // namespace brindlemoor::runner
