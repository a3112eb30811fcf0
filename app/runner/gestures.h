// The timed gestures of a script (tap, drag, pinch) as touch events with frame waits, so the
// headless runner and the window player play them alike.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/math.h"
#include "core/director.h"
#include "runner/script.h"

namespace brindlemoor::runner {

// Whole frames covering `seconds` (rounded up).
uint64_t framesFor(double seconds, int fps);

struct GestureStep {
    uint64_t waitFrames = 0;  // frames to advance before queueing the event
    moor::InputEvent::Kind kind = moor::InputEvent::Kind::TouchDown;
    std::vector<std::pair<int, moor::Vec2>> points;  // touch id and design point (y up)
};

// A tap, drag or pinch with its points already resolved (tap: one, drag: two, pinch: none),
// made one step at a time: a day-long drag holds no more memory than a short one.
class GestureCursor {
public:
    GestureCursor(const Command& c, const std::vector<moor::Vec2>& points, int fps);
    std::optional<GestureStep> next();

private:
    std::vector<std::pair<int, moor::Vec2>> at(float f) const;

    Op op_;
    moor::Vec2 a_{}, b_{};
    float d1_ = 0, d2_ = 0;
    uint64_t moves_ = 0;  // drag and pinch: one move per frame; tap: the hold in frames
    uint64_t index_ = 0;  // steps made so far
};

// Every step at once (for short gestures and tests).
std::vector<GestureStep> expandGesture(const Command& c, const std::vector<moor::Vec2>& points,
                                       int fps);

}  // namespace brindlemoor::runner
