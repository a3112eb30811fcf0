// Progress timers: a sprite shown in part, as a growing bar or a clockwise sweep.
#pragma once

#include <vector>

#include "base/math.h"
#include "core/actions.h"
#include "core/node.h"
#include "core/sprite.h"

namespace moor {

enum class ProgressType { Radial, Bar };

// A corner of a visible piece: a node-local point (y up) and its texture pixel.
struct ProgressVertex {
    Vec2 local;
    Vec2 texPixel;
};
// One convex piece, counter-clockwise.
using ProgressPolygon = std::vector<ProgressVertex>;

class ProgressTimer : public Node {
public:
    // Never null; a null sprite gives a timer that shows nothing.
    static ProgressTimer* create(Sprite* sprite);
    ProgressTimer();
    using Node::init;
    bool init(Sprite* sprite);
    const char* typeName() const override { return "ProgressTimer"; }

    // The picture shown; its own position, anchor and scale are ignored, its texture,
    // rectangle, flip, colour, opacity and blend are used. The content size follows it.
    void setSprite(Sprite* sprite);
    Sprite* sprite() const { return sprite_.get(); }

    void setType(ProgressType type) { type_ = type; }
    ProgressType type() const { return type_; }

    // Clamped to [0, 100]; the bound is stored exactly.
    void setPercentage(float percent);
    float percentage() const { return percentage_; }

    // Fractions of the picture. Bar: where the bar grows from; radial: the sweep's centre.
    void setMidpoint(Vec2 m);
    Vec2 midpoint() const { return midpoint_; }
    // Bar only: how much each axis follows the percentage (1 grows, 0 stays whole).
    void setBarChangeRate(Vec2 rate);
    Vec2 barChangeRate() const { return rate_; }

    // The visible part, cropped (never squashed), as convex pieces.
    std::vector<ProgressPolygon> visiblePolygons() const;

    void draw(Renderer& renderer, const Affine& worldTransform) override;

private:
    RefPtr<Sprite> sprite_;
    ProgressType type_ = ProgressType::Radial;
    float percentage_ = 0;
    Vec2 midpoint_{0.5f, 0.5f};
    Vec2 rate_{1, 1};
};

// Percentage from the one read at the start to `to`, written absolutely, so of two running
// on one timer the later-started one shows. On other nodes it does nothing.
class ProgressTo : public ActionInterval {
public:
    static ProgressTo* create(float duration, float percent);
    bool init(float duration, float percent);
    void update(float t) override;
    ProgressTo* clone() const override;

protected:
    void readStartValues() override;

    float from_ = 0, to_ = 0;
};

// Percentage from `from` to `to`.
class ProgressFromTo : public ProgressTo {
public:
    static ProgressFromTo* create(float duration, float fromPercent, float toPercent);
    bool init(float duration, float fromPercent, float toPercent);
    ProgressFromTo* clone() const override;
    ProgressFromTo* reverse() const override;

protected:
    void readStartValues() override {}
};

}  // namespace moor
