// Polygon coverage by edge functions with a top-left tie rule, and the inverse mapping.
#include "render/raster.h"

#include <algorithm>
#include <cmath>

namespace moor::detail {
namespace {

// Beyond this, double pixel positions lose the precision coverage needs.
constexpr double kMaxCoordinate = 1e15;

int clampToInt(double v, int lo, int hi) {
    if (!(v > lo)) return lo;  // also catches NaN
    if (v >= hi) return hi;
    return int(v);
}

// ceil(v) clamped to [lo, hi], without a library call on every row.
int ceilClamped(double v, int lo, int hi) {
    if (!(v > lo)) return lo;
    if (v >= hi) return hi;
    const int i = int(v);
    return i < v ? i + 1 : i;
}

}  // namespace

bool Shape::build(std::span<const Point2d> pts, const IntRect& clip) {
    count_ = 0;
    const int n = int(pts.size());
    if (n < 3 || clip.empty() || n > ConvexPolygon::kMaxPoints) return false;
    double area = 0, minY = pts[0].y, maxY = pts[0].y, minX = pts[0].x, maxX = pts[0].x;
    for (int k = 0; k < n; ++k) {
        const Point2d& p = pts[k];
        const Point2d& q = pts[(k + 1) % n];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > kMaxCoordinate ||
            std::fabs(p.y) > kMaxCoordinate)
            return false;
        area += p.x * q.y - q.x * p.y;
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    }
    if (!(area != 0) || !std::isfinite(area)) return false;
    const bool reversed = area < 0;  // make the polygon run clockwise on screen (y down)
    for (int k = 0; k < n; ++k) {
        Point2d p = pts[k], q = pts[(k + 1) % n];
        if (reversed) p = pts[n - 1 - k], q = pts[(2 * n - 2 - k) % n];
        const double pdx = q.x - p.x, pdy = q.y - p.y;
        if (pdx == 0 && pdy == 0) continue;
        Edge& e = edges_[count_++];
        const bool canonical = p.y < q.y || (p.y == q.y && p.x < q.x);
        const Point2d& a = canonical ? p : q;
        const Point2d& b = canonical ? q : p;
        e.ax = a.x, e.ay = a.y, e.dx = b.x - a.x, e.dy = b.y - a.y;
        e.sign = canonical ? 1 : -1;
        e.horizontal = e.dy == 0;
        // Top-left rule: an edge running up the screen is a left edge, a horizontal edge
        // running right is a top edge; centres on those belong to the shape.
        e.horizontalInside = e.horizontal && pdx > 0;
        e.leftBound = !e.horizontal && pdy < 0;
    }
    if (count_ < 3) return false;
    rowBegin_ = std::max(clip.y, clampToInt(std::floor(minY - 0.5), clip.y, clip.bottom()));
    rowEnd_ = std::min(clip.bottom(), clampToInt(std::ceil(maxY - 0.5) + 1, clip.y, clip.bottom()));
    colBegin_ = std::max(clip.x, clampToInt(std::floor(minX - 0.5), clip.x, clip.right()));
    colEnd_ = std::min(clip.right(), clampToInt(std::ceil(maxX - 0.5) + 1, clip.x, clip.right()));
    if (rowBegin_ >= rowEnd_ || colBegin_ >= colEnd_) return false;
    for (int k = 0; k < count_; ++k) {
        Edge& e = edges_[k];
        // dx == 0 makes the row term exactly 0 on every row.
        e.vertical = !e.horizontal && e.dx == 0;
        e.invDy = e.horizontal ? 0 : 1 / e.dy;
        e.yEnd = e.ay + e.dy;
        if (e.vertical) e.cut = settleCut(e, 0.0, e.ax, colBegin_, colEnd_);
    }
    return true;
}

// The first column on the far side of the edge: inside from it on for a left bound,
// inside before it otherwise. `root` estimates it; the exact per-pixel rule settles it, so
// span() and covers() never disagree.
int Shape::settleCut(const Edge& e, double t, double root, int lo, int hi) const {
    int cut = ceilClamped(root - 0.5, lo, hi);
    auto inside = [&](int i) { return e.insideFrom(t, i + 0.5); };
    if (e.leftBound) {
        while (cut > lo && inside(cut - 1)) --cut;
        while (cut < hi && !inside(cut)) ++cut;
    } else {
        while (cut > lo && !inside(cut - 1)) --cut;
        while (cut < hi && inside(cut)) ++cut;
    }
    return cut;
}

bool Shape::covers(int i, int j) const {
    if (i < colBegin_ || i >= colEnd_ || j < rowBegin_ || j >= rowEnd_) return false;
    const double x = i + 0.5, y = j + 0.5;
    for (int k = 0; k < count_; ++k) {
        if (!edges_[k].insideFrom(edges_[k].rowTerm(y), x)) return false;
    }
    return true;
}

// Only the edges that the row's centre line crosses are settled; each other edge is
// asked about the two end pixels alone. That is exact: along a row every edge's value
// falls monotonically (in floating point too), so the pixels inside one edge are a
// prefix or a suffix of the row, and one holding both ends holds all between. When an
// end fails (thin slivers, rounding near a vertex), every edge is settled instead.
bool Shape::span(int j, int& x0, int& x1) const {
    if (j < rowBegin_ || j >= rowEnd_) return false;
    const double y = j + 0.5;
    int lo = colBegin_, hi = colEnd_;
    unsigned skipped = 0;
    for (int k = 0; k < count_; ++k) {
        const Edge& e = edges_[k];
        if (e.horizontal) {
            if (!e.insideFrom(e.rowTerm(y), 0)) return false;
            continue;
        }
        if (!e.vertical && (y < e.ay || y > e.yEnd)) {
            skipped |= 1u << k;
            continue;
        }
        const double t = e.rowTerm(y);
        const int cut =
            e.vertical ? e.cut : settleCut(e, t, e.ax + t * e.invDy, colBegin_, colEnd_);
        if (e.leftBound)
            lo = std::max(lo, cut);
        else
            hi = std::min(hi, cut);
    }
    if (lo >= hi) return false;
    const double first = lo + 0.5, last = hi - 0.5;
    for (int k = 0; skipped != 0; ++k, skipped >>= 1) {
        if (!(skipped & 1)) continue;
        const Edge& e = edges_[k];
        const double t = e.rowTerm(y);
        if (!e.insideFrom(t, first) || !e.insideFrom(t, last)) return spanAllEdges(j, x0, x1);
    }
    x0 = lo, x1 = hi;
    return true;
}

bool Shape::spanAllEdges(int j, int& x0, int& x1) const {
    const double y = j + 0.5;
    int lo = colBegin_, hi = colEnd_;
    for (int k = 0; k < count_ && lo < hi; ++k) {
        const Edge& e = edges_[k];
        const double t = e.rowTerm(y);
        if (e.horizontal) {
            if (!e.insideFrom(t, 0)) return false;
            continue;
        }
        // The edge value falls as x grows; its zero is at the root.
        const int cut =
            e.vertical ? e.cut : settleCut(e, t, e.ax + t * e.invDy, colBegin_, colEnd_);
        if (e.leftBound)
            lo = std::max(lo, cut);
        else
            hi = std::min(hi, cut);
    }
    if (lo >= hi) return false;
    x0 = lo, x1 = hi;
    return true;
}

bool Mapping::invert(const Affine& m) {
    const double ma = m.a, mb = m.b, mc = m.c, md = m.d, mtx = m.tx, mty = m.ty;
    const double det = ma * md - mb * mc;
    if (det == 0 || !std::isfinite(det)) return false;
    a = md / det, b = -mb / det, c = -mc / det, d = ma / det;
    tx = -(a * mtx + c * mty), ty = -(b * mtx + d * mty);
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
           std::isfinite(tx) && std::isfinite(ty);
}

int transformPoints(const Affine& m, std::span<const Vec2> local, Point2d* out, int capacity) {
    int n = 0;
    for (const Vec2& p : local) {
        if (n == capacity) break;
        out[n++] = {double(m.a) * p.x + double(m.c) * p.y + double(m.tx),
                    double(m.b) * p.x + double(m.d) * p.y + double(m.ty)};
    }
    return n;
}

bool pixelAligned(const Affine& m) {
    return (m.a == 1 || m.a == -1) && (m.d == 1 || m.d == -1) && m.b == 0 && m.c == 0 &&
           std::isfinite(m.tx) && std::isfinite(m.ty) && m.tx == std::floor(m.tx) &&
           m.ty == std::floor(m.ty);
}

bool sourceInside(const ImageView& image, const IntRect& s) {
    return !image.empty() && !s.empty() && s.x >= 0 && s.y >= 0 && s.x <= image.width - s.width &&
           s.y <= image.height - s.height;
}

}  // namespace moor::detail
