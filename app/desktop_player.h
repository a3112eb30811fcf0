// The window player: the game in an SDL window, played with the mouse, a touch screen
// and the back key, with sound, and optionally recorded as a replayable script.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include <SDL.h>

#include "base/log.h"
#include "core/director.h"
#include "desktop/input.h"
#include "render/image.h"
#include "runner/options.h"
#include "runner/player.h"
#include "runner/runner.h"
#include "runner/script.h"

namespace moor::desktop {
class DesktopAudio;
class DesktopWindow;
class FramePacer;
class InputRecorder;
class InputTranslator;
}  // namespace moor::desktop

// Plays the game in a window until it is closed, the script quits or --frames is
// reached; returns the program's exit status (3 when there is no display).
int runDesktopPlayer(const brindlemoor::runner::RunnerOptions& options,
                     const brindlemoor::runner::Script& script, const std::string& scriptName);

namespace brindlemoor::desktop {

// One window session, stepped an iteration at a time: runDesktopPlayer's loop, and what
// tests drive directly.
class DesktopSession {
public:
    DesktopSession(runner::RunnerOptions options, runner::Script script, std::string scriptName);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Composes the frame to show (the compositor's); without one the window shows black.
    void setFrameGrabber(runner::FrameGrabber grabber) { grabber_ = std::move(grabber); }

    // Opens the window and the audio, installs the platform and launches `app` (owned
    // by the caller, outliving the session). kOk, or the exit status to end with.
    int start(moor::Application& app);
    // Reads the window's events, plays the script up to its next wait, then steps one
    // frame and presents it (none while the window is minimised). False once over.
    bool iterate();
    // Waits for the next frame's time (the real-time loop; tests go without).
    void pace();
    // Flushes the settings, writes the recording, closes audio and window.
    int finish();

    moor::desktop::DesktopWindow& window() { return *window_; }
    moor::desktop::DesktopAudio& audio() { return *audio_; }
    uint64_t framesPresented() const { return presented_; }
    // Frames composed the same as the one on screen, so not presented again.
    uint64_t framesUnchanged() const { return unchanged_; }
    // The composed frame last handed to the window.
    const moor::Image& lastFrame() const { return frame_; }
    bool hidden() const { return hidden_; }

private:
    void pollEvents();
    void runScript();
    void step(const runner::PlayStep& s);
    void stepFrame();
    void present();
    void resizeFrame();
    void end(int status);
    void record(const moor::InputEvent& e, const std::vector<moor::Vec2>& design);

    runner::ScriptPlayer player_;
    runner::FrameGrabber grabber_;
    moor::LogSink previousLog_;

    std::unique_ptr<moor::desktop::DesktopWindow> window_;
    moor::desktop::DesktopAudio* audio_ = nullptr;  // owned by the audio seam
    std::unique_ptr<moor::desktop::InputTranslator> input_;
    std::unique_ptr<moor::desktop::FramePacer> pacer_;
    std::unique_ptr<moor::desktop::InputRecorder> recorder_;
    moor::Application* app_ = nullptr;

    std::size_t next_ = 0;                // next script command
    std::deque<runner::PlayStep> steps_;  // of the command being played
    std::vector<runner::PlayStep> made_;  // what the command being started makes
    uint64_t waitFrames_ = 0;             // frames to step before the script goes on
    bool started_ = false, running_ = false, ended_ = false, steppedThisIteration_ = false;
    bool hidden_ = false, deliverBackground_ = false;
    std::optional<SDL_Event> waited_;  // taken while minimised, handled first next time
    int status_ = runner::kOk;
    uint64_t presented_ = 0, unchanged_ = 0;
    bool redraw_ = true;                  // the window needs the frame again, changed or not
    moor::desktop::PixelRect shownRect_;  // where the frame is shown in the drawable
    moor::Image frame_;
};

}  // namespace brindlemoor::desktop
