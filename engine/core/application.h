// The contract between the engine and the program around it: the application object the
// platform starts, the input the platform queues for it, and the one function that
// creates it, defined by whatever is being run (the game, or the engine demo).
#pragma once

#include <memory>
#include <vector>

#include "base/math.h"
#include "core/event.h"

namespace moor {

// Queued platform input, delivered at step 2 of the next frame (the order is in director.h).
struct InputEvent {
    enum class Kind {
        TouchDown,
        TouchMove,
        TouchUp,
        TouchCancel,
        KeyReleased,
        Background,
        Foreground
    };
    Kind kind = Kind::TouchDown;
    // Touches of this platform event: id and location in the frame's pixels (y down).
    struct Point {
        int id = 0;
        Vec2 framePixels;
    };
    std::vector<Point> points;
    KeyCode key = KeyCode::None;
};

// The application object the platform starts; background and foreground reach it with
// the frame's input.
class Application {
public:
    virtual ~Application() = default;
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    virtual void initGLContextAttrs() {}
};

// Creates the application and registers what it offers the runner and the host (its
// globals, its host callbacks). Each program links exactly one definition.
std::unique_ptr<Application> createApplication();

}  // namespace moor
