// The timed gestures of a script (tap, drag, pinch) as touch events with frame waits, so the
// headless runner and the window player play them alike.
#pragma once

#include <cstdint>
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

// A tap, drag or pinch with its points already resolved (tap: one, drag: two, pinch: none).
std::vector<GestureStep> expandGesture(const Command& c, const std::vector<moor::Vec2>& points,
                                       int fps);

}  // namespace brindlemoor::runner
