// Progress timers: the visible geometry and drawing.
#include "core/progress.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/renderer.h"

namespace moor {
namespace {

// Turns a percentage into the visible part of a sprite's picture and draws it. The setters clamp
// their input. From that state visiblePolygons works out convex pieces in fractions of the
// picture, then maps each corner to a node-local point and a texture pixel. draw calls it afresh,
// so nothing is cached between frames, and passes the pieces to the renderer with the timer's and
// sprite's colours combined. The actions at the end only write the timer's percentage.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kEpsilon = 1e-9;

Vec2 clamp01(Vec2 v) {
    // Infinities become 0 like NaN, not the nearer bound; std::clamp alone would let NaN through.
    auto c = [](float f) { return std::isfinite(f) ? std::clamp(f, 0.f, 1.f) : 0.f; };
    return {c(v.x), c(v.y)};
}

// Angle of `v` measured clockwise from straight up, in [0, 2pi).
double clockwiseAngle(double x, double y) {
    // The arguments are swapped from the usual (y, x), so zero is straight up and angles grow
    // towards +x: (1, 0) gives pi/2, while (-1, 0) gives -pi/2 and is wrapped to 3pi/2.
    double a = std::atan2(x, y);
    return a < 0 ? a + kTwoPi : a;
}

// Where the ray from `m` (inside the unit square) at clockwise angle `a` leaves the square.
Vec2 exitPoint(Vec2 m, double a) {
    const double dx = std::sin(a), dy = std::cos(a);
    double t = 1e30;
    // The nearest edge ahead wins. A direction almost parallel to an edge skips that edge,
    // avoiding a division by nearly zero; sine and cosine are never both that small, so some edge
    // always replaces 1e30. From (0.5, 0.5) at pi/4 both edges give t = 0.707 and the point is (1,
    // 1).
    if (dx > kEpsilon) t = std::min(t, (1.0 - m.x) / dx);
    if (dx < -kEpsilon) t = std::min(t, -double(m.x) / dx);
    if (dy > kEpsilon) t = std::min(t, (1.0 - m.y) / dy);
    if (dy < -kEpsilon) t = std::min(t, -double(m.y) / dy);
    return clamp01({float(m.x + dx * t), float(m.y + dy * t)});
}

// One wedge [a0, a1] (at most half a turn, so the piece is convex), in fractions,
// clockwise from the centre.
std::vector<Vec2> wedge(Vec2 m, double a0, double a1) {
    std::vector<Vec2> pts{m, exitPoint(m, a0)};
    // Seen from a point of the square, these corners already come in clockwise order.
    for (Vec2 c : {Vec2{1, 1}, Vec2{1, 0}, Vec2{0, 0}, Vec2{0, 1}}) {
        // A corner on the midpoint has no direction, and the midpoint is already the first vertex.
        if (c == m) continue;
        const double a = clockwiseAngle(double(c.x) - m.x, double(c.y) - m.y);
        // Strictly between the two rays, so a corner that a ray hits is not added twice, once here
        // and once as an exit point.
        if (a > a0 + kEpsilon && a < a1 - kEpsilon) pts.push_back(c);
    }
    pts.push_back(exitPoint(m, a1));
    return pts;
}

}  // namespace

ProgressTimer::ProgressTimer() { setAnchorPoint({0.5f, 0.5f}); }

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    return createAutoreleased<ProgressTimer>(sprite);
}

bool ProgressTimer::init(Sprite* sprite) {
    setSprite(sprite);
    return true;
}

void ProgressTimer::setSprite(Sprite* sprite) {
    sprite_ = sprite;
    setContentSize(sprite ? sprite->textureRect().size : Size{});
}

void ProgressTimer::setPercentage(float percent) {
    // Infinities clamp to 0 or 100, but NaN would pass through std::clamp and has to be caught
    // first.
    percentage_ = std::isnan(percent) ? 0.f : std::clamp(percent, 0.f, 100.f);
}

void ProgressTimer::setMidpoint(Vec2 m) { midpoint_ = clamp01(m); }

void ProgressTimer::setBarChangeRate(Vec2 rate) { rate_ = clamp01(rate); }

std::vector<ProgressPolygon> ProgressTimer::visiblePolygons() const {
    std::vector<ProgressPolygon> out;
    // Zero shows nothing even for a bar whose change rate is 0 on both axes, which is whole at any
    // percentage above that.
    if (!sprite_ || !sprite_->texture() || percentage_ <= 0) return out;
    const Rect tex = sprite_->textureRect();
    if (tex.size.width <= 0 || tex.size.height <= 0) return out;
    const bool flipX = sprite_->isFlippedX(), flipY = sprite_->isFlippedY();

    // Fractions are of the picture, y up; texture pixels count from the top-left.
    auto vertex = [&](Vec2 f) {
        const float u = flipX ? 1 - f.x : f.x;
        // Unflipped, v is turned over because fractions run upwards and texture rows downwards:
        // the top-left fraction (0, 1) lands on the rectangle's first row.
        const float v = flipY ? f.y : 1 - f.y;
        return ProgressVertex{{f.x * tex.size.width, f.y * tex.size.height},
                              {tex.minX() + u * tex.size.width, tex.minY() + v * tex.size.height}};
    };
    auto emit = [&](const std::vector<Vec2>& fractions, bool reverse) {
        ProgressPolygon poly;
        for (Vec2 f : fractions) poly.push_back(vertex(f));
        if (reverse) std::reverse(poly.begin(), poly.end());
        out.push_back(std::move(poly));
    };
    const double p = percentage_ / 100.0;

    if (type_ == ProgressType::Bar) {
        // Each axis shows a span of length (1 - rate) + rate * p around the midpoint,
        // shifted back inside the picture where it would stick out.
        float lo[2], hi[2];
        const float mid[2] = {midpoint_.x, midpoint_.y}, rate[2] = {rate_.x, rate_.y};
        for (int axis = 0; axis < 2; ++axis) {
            // With midpoint 0.25, rate 1 and p = 0.8 the span runs from -0.15 to 0.65, and the
            // shift below makes it 0 to 0.8, keeping its length.
            const float span = float((1 - rate[axis]) + rate[axis] * p);
            lo[axis] = mid[axis] - span / 2;
            hi[axis] = mid[axis] + span / 2;
            if (lo[axis] < 0) {
                hi[axis] -= lo[axis];
                lo[axis] = 0;
            }
            if (hi[axis] > 1) {
                lo[axis] -= hi[axis] - 1;
                hi[axis] = 1;
            }
            lo[axis] = std::max(lo[axis], 0.f);
            // A tiny percentage can vanish in float rounding and leave both ends equal; no
            // degenerate piece is emitted then.
            if (hi[axis] - lo[axis] <= 0) return out;
        }
        emit({{lo[0], lo[1]}, {hi[0], lo[1]}, {hi[0], hi[1]}, {lo[0], hi[1]}}, false);
        return out;
    }

    // A full sweep is one rectangle, with no seam between two halves.
    if (p >= 1) {
        emit({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false);
        return out;
    }
    // Wedges of at most half a turn, so each piece stays convex.
    const double sweep = p * kTwoPi;
    // wedge answers clockwise points, hence the reversal. At 75% around the centre the sweep is
    // 1.5 pi: the first piece covers the right half, the second the lower left quarter.
    emit(wedge(midpoint_, 0, std::min(sweep, kTwoPi / 2)), true);
    if (sweep > kTwoPi / 2) emit(wedge(midpoint_, kTwoPi / 2, sweep), true);
    return out;
}

void ProgressTimer::draw(Renderer& renderer, const Affine& worldTransform) {
    const std::vector<ProgressPolygon> pieces = visiblePolygons();
    // Pieces exist only when there is a sprite with a texture, which the dereferences below rely
    // on.
    if (pieces.empty()) return;
    DrawState state;
    state.world = worldTransform;
    const Color3B own = displayedColor(), pic = sprite_->color();
    // Each product is scaled back by 255 and truncated: 200 tinted by 128 gives 100.
    state.color = {uint8_t(own.r * pic.r / 255), uint8_t(own.g * pic.g / 255),
                   uint8_t(own.b * pic.b / 255)};
    state.opacity = uint8_t(displayedOpacity() * sprite_->opacity() / 255);
    state.blend = sprite_->blendFunc();
    std::vector<Vec2> local, texPixels;
    for (const ProgressPolygon& poly : pieces) {
        local.clear();
        texPixels.clear();
        for (const ProgressVertex& v : poly) {
            local.push_back(v.local);
            texPixels.push_back(v.texPixel);
        }
        renderer.drawTexturedPolygon(*sprite_->texture(), local, texPixels, state);
    }
}

// --- progress actions ---------------------------------------------------------------

ProgressTo* ProgressTo::create(float duration, float percent) {
    return createAutoreleased<ProgressTo>(duration, percent);
}

bool ProgressTo::init(float duration, float percent) {
    to_ = percent;
    return ActionInterval::init(duration);
}

void ProgressTo::readStartValues() {
    if (auto* timer = dynamic_cast<ProgressTimer*>(target())) from_ = timer->percentage();
}

void ProgressTo::update(float t) {
    // At t = 1 the target is written as given, since the interpolation could miss it by a rounding
    // error. Values outside 0 to 100 are clamped by the timer.
    if (auto* timer = dynamic_cast<ProgressTimer*>(target()))
        timer->setPercentage(t == 1.f ? to_ : from_ + (to_ - from_) * t);
}

// The start value is not copied; a clone reads its own from its timer.
ProgressTo* ProgressTo::clone() const { return create(duration(), to_); }

ProgressFromTo* ProgressFromTo::create(float duration, float fromPercent, float toPercent) {
    return createAutoreleased<ProgressFromTo>(duration, fromPercent, toPercent);
}

bool ProgressFromTo::init(float duration, float fromPercent, float toPercent) {
    // Stays as set here, because this class overrides readStartValues to do nothing.
    from_ = fromPercent;
    return ProgressTo::init(duration, toPercent);
}

ProgressFromTo* ProgressFromTo::clone() const { return create(duration(), from_, to_); }

ProgressFromTo* ProgressFromTo::reverse() const { return create(duration(), to_, from_); }

}  // namespace moor
