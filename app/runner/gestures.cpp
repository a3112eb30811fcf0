// Expanding timed gestures into touch events.
#include "runner/gestures.h"

#include <algorithm>
#include <cmath>

namespace brindlemoor::runner {

using K = moor::InputEvent::Kind;
using moor::Vec2;

uint64_t framesFor(double seconds, int fps) { return uint64_t(std::ceil(seconds * fps - 1e-9)); }

GestureCursor::GestureCursor(const Command& c, const std::vector<Vec2>& points, int fps)
    : op_(c.op) {
    switch (op_) {
        case Op::Tap:
            a_ = points.at(0);
            moves_ = std::max<uint64_t>(1, framesFor(c.numbers[0], fps));
            break;
        case Op::Drag:
            a_ = points.at(0);
            b_ = points.at(1);
            moves_ = std::max<uint64_t>(1, framesFor(c.numbers[0], fps));
            break;
        case Op::Pinch:
            a_ = {float(c.numbers[0]), float(c.numbers[1])};
            d1_ = float(c.numbers[2]);
            d2_ = float(c.numbers[3]);
            moves_ = std::max<uint64_t>(1, framesFor(c.numbers[4], fps));
            break;
        default:
            index_ = UINT64_MAX;  // not a gesture: no steps
            break;
    }
}

// The touches at fraction f of the way: the drag's one finger, the pinch's two.
std::vector<std::pair<int, Vec2>> GestureCursor::at(float f) const {
    if (op_ == Op::Pinch) {
        const float dist = d1_ + (d2_ - d1_) * f;
        return {{0, a_ - Vec2{dist / 2, 0}}, {1, a_ + Vec2{dist / 2, 0}}};
    }
    return {{0, a_ + (b_ - a_) * f}};
}

std::optional<GestureStep> GestureCursor::next() {
    if (index_ == UINT64_MAX) return std::nullopt;
    const uint64_t i = index_++;
    if (op_ == Op::Tap) {
        if (i == 0) return GestureStep{0, K::TouchDown, {{0, a_}}};
        if (i == 1) return GestureStep{moves_, K::TouchUp, {{0, a_}}};
        index_ = UINT64_MAX;
        return std::nullopt;
    }
    // Down, one move per frame, up at the end point.
    if (i == 0) return GestureStep{0, K::TouchDown, at(0)};
    if (i <= moves_) return GestureStep{1, K::TouchMove, at(float(i) / float(moves_))};
    if (i == moves_ + 1) {
        // Up exactly at the end, not where the interpolation rounds to.
        if (op_ == Op::Pinch)
            return GestureStep{
                0, K::TouchUp, {{0, a_ - Vec2{d2_ / 2, 0}}, {1, a_ + Vec2{d2_ / 2, 0}}}};
        return GestureStep{0, K::TouchUp, {{0, b_}}};
    }
    index_ = UINT64_MAX;
    return std::nullopt;
}

std::vector<GestureStep> expandGesture(const Command& c, const std::vector<Vec2>& points, int fps) {
    std::vector<GestureStep> steps;
    GestureCursor cursor(c, points, fps);
    while (auto s = cursor.next()) steps.push_back(std::move(*s));
    return steps;
}

}  // namespace brindlemoor::runner
