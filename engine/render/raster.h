// Shape coverage and surface-to-texel mapping, shared by the fast and the reference paths
// so that both agree on exactly which pixels a draw touches.
#pragma once

#include <cstdint>
#include <span>

#include "render/render.h"

namespace moor::detail {

struct Point2d {
    double x = 0, y = 0;
};

// One polygon edge, stored with its end points in a canonical order (smaller y first)
// so that two shapes sharing the edge compute bit-identical edge values.
struct Edge {
    double ax = 0, ay = 0;   // canonical start
    double dx = 0, dy = 0;   // canonical direction, dy >= 0
    bool leftBound = false;  // pixels with value <= 0 are inside (else value > 0)
    bool horizontal = false;
    bool vertical = false;  // its cut is the same on every row; Shape keeps it
    int cut = 0;
    double invDy = 0;  // for estimating where the edge crosses a row
    double yEnd = 0;   // ay + dy: rows outside [ay, yEnd] meet the edge's line only beyond it
    bool horizontalInside = false;  // for horizontal edges: a value of 0 counts as inside
    int sign = 1;                   // +1 when the polygon runs along the canonical direction

    double rowTerm(double y) const { return dx * (y - ay); }
    double value(double rowTermAtY, double x) const { return rowTermAtY - dy * (x - ax); }
    bool insideFrom(double rowTermAtY, double x) const {
        const double g = value(rowTermAtY, x);
        if (horizontal) return sign * g > 0 || (g == 0 && horizontalInside);
        return leftBound ? g <= 0 : g > 0;
    }
};

// A convex polygon in surface pixels, limited to a clip rectangle.
class Shape {
public:
    // False when nothing can be covered (degenerate, not finite, outside the clip).
    bool build(std::span<const Point2d> points, const IntRect& clip);

    int rowBegin() const { return rowBegin_; }
    int rowEnd() const { return rowEnd_; }
    // Covered pixels of row j as [x0, x1); false when none.
    bool span(int j, int& x0, int& x1) const;
    // The per-pixel rule that span() reproduces.
    bool covers(int i, int j) const;

private:
    int settleCut(const Edge& e, double rowTerm, double root, int lo, int hi) const;
    bool spanAllEdges(int j, int& x0, int& x1) const;

    Edge edges_[ConvexPolygon::kMaxPoints];
    int count_ = 0;
    int rowBegin_ = 0, rowEnd_ = 0, colBegin_ = 0, colEnd_ = 0;
};

// Surface pixel centre -> source-local coordinates (the draw transform's inverse).
struct Mapping {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    // False for a singular or non-finite transform.
    bool invert(const Affine& m);
    double u(double x, double y) const { return a * x + c * y + tx; }
    double v(double x, double y) const { return b * x + d * y + ty; }
};

// Transforms local points to surface pixels in double precision.
int transformPoints(const Affine& m, std::span<const Vec2> local, Point2d* out, int capacity);

// True when texel centres land on pixel centres, so bilinear equals nearest.
bool pixelAligned(const Affine& m);
bool sourceInside(const ImageView& image, const IntRect& source);

}  // namespace moor::detail
