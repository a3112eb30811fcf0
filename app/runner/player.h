// The script player: what each script command does, written once for both clocks. The
// headless runner plays a command's steps at once on the simulated clock; the window
// player queues them and plays them frame by frame. Either way the player writes the
// trace's start, input, scene, shot and end events.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/math.h"
#include "core/application.h"
#include "core/engine_setup.h"
#include "render/image.h"
#include "runner/checks.h"
#include "runner/options.h"
#include "runner/scene_queries.h"
#include "runner/script.h"
#include "runner/trace_writer.h"

namespace moor {
class Scene;
}

namespace brindlemoor::runner {

struct PlayStep;

// --frame-times: each frame's wall time on the main thread (headless from the end of the
// frame before, in a window from the start of the loop's turn) as one CSV line, with what
// the frame did that may explain a long one. It reads the clock and writes its own file
// only, so the trace and the game run the same with it as without.
class FrameTimes {
public:
    FrameTimes() = default;
    FrameTimes(const FrameTimes&) = delete;
    FrameTimes& operator=(const FrameTimes&) = delete;
    ~FrameTimes();

    // An empty path records nothing. Writes the header line.
    bool open(const std::string& path, std::string* error);
    bool enabled() const { return out_ != nullptr; }
    // The frame's work begins now.
    void begin();
    void sceneRequested(const std::string& name, const char* transition);
    void shotTaken() { ++shots_; }
    // The frame is over: its line is written and the next frame begins now.
    void end(uint64_t frame, bool drawn);
    // False when what was written did not all reach the file.
    bool close(std::string* error);

private:
    std::FILE* out_ = nullptr;
    std::string path_;
    std::vector<char> buffer_;
    std::chrono::steady_clock::time_point begun_;
    const moor::Scene* sceneAtBegin_ = nullptr;
    long long texturesAtBegin_ = 0;
    const moor::Scene* named_ = nullptr;  // whose name `name_` is
    std::string name_;
    std::string requested_, transition_;
    int shots_ = 0;
};

// Steps made one at a time (a drag's or a pinch's moves), so a long gesture is never
// built whole.
class StepSource {
public:
    virtual ~StepSource() = default;
    // The next step into `out`; false when there are no more.
    virtual bool next(PlayStep& out) = 0;
};

// One step of a command: a wait of whole frames, or one input event to deliver, or a
// source that makes such steps one at a time.
struct PlayStep {
    uint64_t frames = 0;  // > 0: wait this many frames; else deliver `event`
    moor::InputEvent event;
    std::vector<moor::Vec2> design;      // per touch point, as the script gave it (y up)
    std::string keyName;                 // a key as the script named it
    std::shared_ptr<StepSource> source;  // set: play what it makes instead of this step
};

// What `expect sound` and `expect music` read from a backend that keeps a started list
// (the recording backend, the desktop player).
template <class Audio>
SoundQuery soundQueryOf(Audio* audio) {
    return {[audio](const std::string& f) { return audio->takeStarted(f); },
            [audio] {
                std::vector<std::string> files;
                for (const auto& e : audio->startedSinceCursor()) {
                    if constexpr (std::is_convertible_v<decltype(e), std::string>)
                        files.push_back(e);
                    else
                        files.push_back(e.file);
                }
                return files;
            },
            [audio] { return audio->musicFile(); }, [audio] { return audio->isMusicPlaying(); }};
}

class ScriptPlayer {
public:
    ScriptPlayer(RunnerOptions options, Script script, std::string scriptName);
    ~ScriptPlayer();
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;

    const RunnerOptions& options() const { return options_; }
    const Script& script() const { return script_; }
    // The seed when none was given (the window player draws one from the clock).
    void setSeed(uint64_t seed) { options_.seed = seed; }

    // Opens the trace file and makes it the trace sink (the log is the caller's), and
    // the frame times file when one is asked for.
    bool openTrace(std::string* error);
    JsonLinesTrace& trace() { return trace_; }
    FrameTimes& frameTimes() { return *frameTimes_; }
    // The engine as the options describe it: seed, fps, drawing, the data directory
    // (writable, holding the settings) and the asset directory; platform, audio and
    // frame size are the caller's.
    moor::EngineSetup engineSetup() const;
    // Sets the checker's sound source and traces every scene handed to the director.
    void attach(SoundQuery sound);
    // Every host callback the script names is registered: kOk, else kBadInput.
    int checkHostCallbacks() const;
    // The trace's start event, the application handed to the director and launched:
    // kOk, else kCannotStart.
    int launch(moor::Application& app, int frameWidth, int frameHeight, bool headless);

    // The picture a `shot` saves (default: a blank frame of the window's size).
    void setPicture(std::function<std::optional<moor::Image>()> picture) {
        picture_ = std::move(picture);
    }
    bool hasPicture() const { return bool(picture_); }
    // Sees every input event as it is queued, with its points in design space.
    void setInputObserver(
        std::function<void(const moor::InputEvent&, const std::vector<moor::Vec2>&)> f) {
        inputObserver_ = std::move(f);
    }
    // Called after a `host` command's callback has run.
    void setHostObserver(std::function<void(const Command&)> f) { hostObserver_ = std::move(f); }

    // Plays one command: what takes frames or input is appended to `steps`, the rest
    // happens now. kOk to go on, else the run's final status.
    int execute(const Command& c, std::vector<PlayStep>& steps);
    bool quitRequested() const { return quit_; }
    // Hands an input step to the director; its frame pixels are worked out now, since
    // the window may have changed since the step was made.
    void deliver(const PlayStep& step);
    // Input that did not come from the script (the window's mouse and fingers).
    void deliver(moor::InputEvent event);

    const std::vector<ShotRecord>& shots() const { return shots_; }
    // The end event; the director is reset and lets go of the application.
    void finish(int status);

private:
    std::optional<moor::Vec2> resolve(const PointArg& p, const Command& c) const;
    void deliver(moor::InputEvent event, const std::vector<moor::Vec2>* design,
                 const std::string& keyName);
    int shot(const Command& c);

    RunnerOptions options_;
    Script script_;
    std::string scriptName_;
    JsonLinesTrace trace_;
    // Shared with the director's scene hook, which may outlive the player.
    std::shared_ptr<FrameTimes> frameTimes_ = std::make_shared<FrameTimes>();
    std::unique_ptr<Checker> checker_;
    std::function<std::optional<moor::Image>()> picture_;
    std::function<void(const moor::InputEvent&, const std::vector<moor::Vec2>&)> inputObserver_;
    std::function<void(const Command&)> hostObserver_;
    std::vector<ShotRecord> shots_;
    bool quit_ = false;
};

}  // namespace brindlemoor::runner
