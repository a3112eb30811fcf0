// Expanding timed gestures into touch events.
#include "runner/gestures.h"

#include <algorithm>
#include <cmath>

namespace brindlemoor::runner {

using K = moor::InputEvent::Kind;
using moor::Vec2;

uint64_t framesFor(double seconds, int fps) { return uint64_t(std::ceil(seconds * fps - 1e-9)); }

std::vector<GestureStep> expandGesture(const Command& c, const std::vector<Vec2>& points, int fps) {
    std::vector<GestureStep> steps;
    switch (c.op) {
        case Op::Tap: {
            const Vec2 p = points.at(0);
            steps.push_back({0, K::TouchDown, {{0, p}}});
            steps.push_back({std::max<uint64_t>(1, framesFor(c.numbers[0], fps)), K::TouchUp, {{0, p}}});
            break;
        }
        case Op::Drag: {
            const Vec2 a = points.at(0), b = points.at(1);
            const uint64_t n = std::max<uint64_t>(1, framesFor(c.numbers[0], fps));
            steps.push_back({0, K::TouchDown, {{0, a}}});
            for (uint64_t i = 1; i <= n; ++i)
                steps.push_back({1, K::TouchMove, {{0, a + (b - a) * (float(i) / float(n))}}});
            steps.push_back({0, K::TouchUp, {{0, b}}});
            break;
        }
        case Op::Pinch: {
            const Vec2 centre{float(c.numbers[0]), float(c.numbers[1])};
            const float d1 = float(c.numbers[2]), d2 = float(c.numbers[3]);
            const uint64_t n = std::max<uint64_t>(1, framesFor(c.numbers[4], fps));
            auto at = [&](float dist) {
                return std::vector<std::pair<int, Vec2>>{{0, centre - Vec2{dist / 2, 0}},
                                                        {1, centre + Vec2{dist / 2, 0}}};
            };
            steps.push_back({0, K::TouchDown, at(d1)});
            for (uint64_t i = 1; i <= n; ++i)
                steps.push_back({1, K::TouchMove, at(d1 + (d2 - d1) * float(i) / float(n))});
            steps.push_back({0, K::TouchUp, at(d2)});
            break;
        }
        default:
            break;
    }
    return steps;
}

}  // namespace brindlemoor::runner
