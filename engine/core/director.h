// The director: design resolution, the frame, and the running scene.
//
// One frame (stepFrame), in this order; comments elsewhere refer to these steps:
//   1. the work posted to the main-thread queue runs (host callbacks arrive this way);
//   2. input: touches, keys, then background and foreground;
//   3. unless paused, the scheduler pass: every running action steps (nodes in the order
//      their first action started), then the per-frame callbacks, then the timers (each in
//      the order they were scheduled; what is scheduled during the pass waits for the next);
//   4. scene replacement, when one was requested;
//   5. draw, when a draw hook is set and drawing is on (headless runs skip it);
//   6. the autorelease pool drains: what nothing retained by now is destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/math.h"
#include "base/ref.h"
#include "core/action.h"
#include "core/application.h"
#include "core/event.h"
#include "core/node.h"
#include "core/scheduler.h"

namespace moor {

class Transition;
class Renderer;

class Director {
public:
    static Director& instance();
    // False once the process-wide director is gone (objects outliving it skip unregistering).
    static bool exists();

    // Frame size in pixels (injectable for tests, set by the platform).
    void setFrameSize(Size pixels);
    Size frameSize() const { return frameSize_; }
    // Exact fit: the design rectangle is stretched to the frame; no border, no crop.
    void setDesignResolution(Size design);
    bool hasDesignResolution() const { return hasDesign_; }
    // Before a design resolution is set, the frame size; afterwards the design size.
    Size winSize() const;
    Size visibleSize() const { return winSize(); }
    Vec2 visibleOrigin() const { return {}; }
    // Frame pixel (y down) to view coordinates (design points, y down).
    Vec2 frameToView(Vec2 framePixels) const;

    void setAnimationInterval(double seconds) { interval_ = seconds; }
    double animationInterval() const { return interval_; }
    void setDisplayStats(bool on) { stats_ = on; }
    bool displayStats() const { return stats_; }

    // Presents the first scene at once (its timers count from the next pass); with a
    // scene already running it is a replaceScene.
    void runWithScene(Scene* scene);
    // Takes effect at step 4 of the frame; the last request of a frame wins, and the
    // others are cleaned up and released unentered. A Transition runs as one; a
    // request made while a transition runs waits for its end.
    void replaceScene(Scene* scene);
    Scene* runningScene() const { return running_; }
    // The scene last handed to the director (for `expect scene`).
    Scene* lastRequestedScene() const;
    bool isInTransition() const;

    void pause();
    void resume();

    // Drops the cached textures and sprite frames nothing else holds; what is on screen
    // or in a running animation stays.
    void purgeCachedData();
    bool isPaused() const { return paused_; }

    Scheduler& scheduler() { return *scheduler_; }
    ActionManager& actionManager() { return *actions_; }
    EventDispatcher& eventDispatcher() { return *events_; }

    // Input from the platform, delivered in the next frame.
    void queueInput(InputEvent event);
    // Application hooks for lifecycle events.
    void setApplication(Application* app) { app_ = app; }
    Application* application() const { return app_; }

    // One whole frame, in the order at the top of this file. The draw hook is called with
    // the running scene at step 5 (the compositor installs it).
    void stepFrame();
    void setDrawHook(std::function<void(Scene*)> hook) { drawHook_ = std::move(hook); }
    bool drawEnabled() const { return drawEnabled_; }
    void setDrawEnabled(bool on) { drawEnabled_ = on; }
    // The game clock: frames stepped so far and seconds (frames * interval). Both move at
    // the start of stepFrame, so during frame N they read N and N * interval.
    uint64_t frameCount() const { return frames_; }
    double time() const { return time_; }

    // Called when a scene is handed over (the runner traces it): the incoming scene, the
    // transition's short name (null without one) and its duration.
    std::function<void(Scene* scene, const char* transition, float duration)> onSceneRequested;

    // Tears down the running scene and every pending one (end of run, tests), drains the
    // autorelease pool, and puts every setting and hook back to its default.
    void reset();

private:
    Director();
    ~Director();

    void applyPendingScene();
    void dispatchInput();
    void dispatchTouchEvent(const InputEvent& event);
    void completeTransition();
    void discard(Scene* scene, const Scene* keep);
    Touch* activeTouch(int id) const;
    void endTouch(Touch* touch);

    Size frameSize_{768, 1024};
    Size design_{};
    bool hasDesign_ = false;
    double interval_ = 1.0 / 60.0;
    bool stats_ = false;
    bool paused_ = false;
    bool drawEnabled_ = false;

    Scene* running_ = nullptr;  // retained
    Scene* next_ = nullptr;     // retained
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ActionManager> actions_;
    std::unique_ptr<EventDispatcher> events_;
    std::vector<InputEvent> input_;
    std::vector<Touch*> activeTouches_;
    Application* app_ = nullptr;
    std::function<void(Scene*)> drawHook_;
    uint64_t frames_ = 0;
    double time_ = 0;

    RefPtr<Scene> lastRequested_;
    Transition* transition_ = nullptr;  // also running_ while it runs
    std::vector<int> ignoredTouches_;   // began while input was off: never delivered
};

}  // namespace moor
