// The headless runner: plays a checked script against the game on a simulated clock.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "render/image.h"
#include "runner/options.h"
#include "runner/player.h"
#include "runner/scene_queries.h"
#include "runner/script.h"

namespace moor {
class Application;
class HeadlessPlatform;
class RecordingAudio;
}  // namespace moor

namespace brindlemoor::runner {

// Composes the frame the player sees (installed by the compositor); null: no pictures.
using FrameGrabber = std::function<std::optional<moor::Image>()>;

class HeadlessRunner {
public:
    HeadlessRunner(RunnerOptions options, Script script, std::string scriptName);
    ~HeadlessRunner();

    // Sets up the platform, starts the application and plays the script; returns the
    // exit status. `app` is owned by the caller and outlives the run.
    int run(moor::Application& app);

    void setFrameGrabber(FrameGrabber grabber) { player_.setPicture(std::move(grabber)); }
    const std::vector<ShotRecord>& shots() const { return player_.shots(); }

private:
    bool setUp(std::string* error);
    void stepFrames(uint64_t n);
    bool frameLimitReached() const;
    // The frame limit is reached or a signal asked the run to end.
    bool stopped() const;
    void play(const PlayStep& step);
    int runMonkey();
    bool openRecording(std::string* error);
    void traceStats();

    ScriptPlayer player_;
    moor::LogSink previousLog_;                   // put back when the run is over
    moor::HeadlessPlatform* platform_ = nullptr;  // owned by the platform seam
    moor::RecordingAudio* audio_ = nullptr;       // owned by the audio seam
    bool monkeyRunning_ = false;
    std::FILE* recording_ = nullptr;  // the monkey's script, written line by line
};

}  // namespace brindlemoor::runner
