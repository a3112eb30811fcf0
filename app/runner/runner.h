// The headless runner: plays a checked script against the game on a simulated clock.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/math.h"
#include "render/image.h"
#include "runner/checks.h"
#include "runner/options.h"
#include "runner/script.h"
#include "runner/trace_writer.h"

namespace moor {
class Application;
class Node;
class Scene;
class HeadlessPlatform;
class RecordingAudio;
}  // namespace moor

namespace brindlemoor::runner {

enum ExitStatus { kOk = 0, kExpectFailed = 1, kBadInput = 2, kCannotStart = 3 };

// Composes the frame the player sees (installed by the compositor); null: no pictures.
using FrameGrabber = std::function<std::optional<moor::Image>()>;

struct ShotRecord {
    std::string path, label;
    double seconds = 0;
};

class HeadlessRunner {
public:
    HeadlessRunner(RunnerOptions options, Script script, std::string scriptName);
    ~HeadlessRunner();

    // Sets up the platform, starts the application and plays the script; returns the
    // exit status. `app` is owned by the caller and outlives the run.
    int run(moor::Application& app);

    void setFrameGrabber(FrameGrabber grabber) { grabber_ = std::move(grabber); }
    const std::vector<ShotRecord>& shots() const { return shots_; }

private:
    bool setUp(std::string* error);
    int execute(const Command& c);  // kOk to go on, else the final status
    void stepFrames(uint64_t n);
    bool frameLimitReached() const;

    void queueTouch(int kind, const std::vector<std::pair<int, moor::Vec2>>& points);
    std::optional<moor::Vec2> resolve(const PointArg& p, const Command& c);
    int shot(const Command& c);

    RunnerOptions options_;
    Script script_;
    std::string scriptName_;
    JsonLinesTrace trace_;
    moor::HeadlessPlatform* platform_ = nullptr;  // owned by the platform seam
    moor::RecordingAudio* audio_ = nullptr;       // owned by the audio seam
    FrameGrabber grabber_;
    std::unique_ptr<Checker> checker_;
    std::vector<ShotRecord> shots_;
    bool quit_ = false;
};

// Node helpers shared with tests.
std::string sceneDisplayName(const moor::Scene* scene);
moor::Node* findNode(moor::Scene* scene, const std::string& name);
bool isNodeVisible(const moor::Node* node);
moor::Rect screenBox(const moor::Node* node);

}  // namespace brindlemoor::runner
