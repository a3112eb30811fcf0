// Progress-timer shapes: the visible part of a picture as convex polygons.
#include <algorithm>
#include <cmath>

#include "render/render.h"

namespace moor {
namespace {

float clampPercentage(float p) { return std::isnan(p) ? 0.0f : std::clamp(p, 0.0f, 100.0f); }
float clampUnit(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// Direction of the hand at `degrees` clockwise from 12 o'clock, y down; exact on the
// quarter turns so that pieces meeting there share bit-identical points.
void hand(double degrees, double& dx, double& dy) {
    if (degrees == 0) {
        dx = 0, dy = -1;
        return;
    }
    if (degrees == 90) {
        dx = 1, dy = 0;
        return;
    }
    if (degrees == 180) {
        dx = 0, dy = 1;
        return;
    }
    if (degrees == 270) {
        dx = -1, dy = 0;
        return;
    }
    const double r = degrees * 3.14159265358979323846 / 180.0;
    dx = std::sin(r), dy = -std::cos(r);
}

// Where the hand leaves the rectangle (0, 0)-(w, h).
Vec2 boundaryPoint(double w, double h, double cx, double cy, double degrees) {
    double dx, dy;
    hand(degrees, dx, dy);
    double t = INFINITY;
    if (dx > 0) t = std::min(t, (w - cx) / dx);
    if (dx < 0) t = std::min(t, -cx / dx);
    if (dy > 0) t = std::min(t, (h - cy) / dy);
    if (dy < 0) t = std::min(t, -cy / dy);
    if (!std::isfinite(t)) t = 0;
    return {float(std::clamp(cx + t * dx, 0.0, w)), float(std::clamp(cy + t * dy, 0.0, h))};
}

// The rectangle seen from the centre between two hand angles at most half a turn apart.
ConvexPolygon wedge(double w, double h, double cx, double cy, double from, double to) {
    ConvexPolygon poly;
    poly.add({float(cx), float(cy)});
    poly.add(boundaryPoint(w, h, cx, cy, from));
    struct Corner {
        double angle;
        Vec2 p;
    } corners[4];
    int n = 0;
    const Vec2 rect[4] = {{0, 0}, {float(w), 0}, {float(w), float(h)}, {0, float(h)}};
    for (const Vec2& p : rect) {
        const double vx = p.x - cx, vy = p.y - cy;
        if (vx == 0 && vy == 0) continue;
        double a = std::atan2(vx, -vy) * 180.0 / 3.14159265358979323846;
        if (a < 0) a += 360;
        if (a > from && a < to) corners[n++] = {a, p};
    }
    for (int k = 1; k < n; ++k) {  // at most four corners
        for (int m = k; m > 0 && corners[m].angle < corners[m - 1].angle; --m)
            std::swap(corners[m], corners[m - 1]);
    }
    for (int k = 0; k < n; ++k) poly.add(corners[k].p);
    poly.add(boundaryPoint(w, h, cx, cy, to));
    return poly;
}

ConvexPolygon rectangle(float x0, float y0, float x1, float y1) {
    ConvexPolygon poly;
    poly.add({x0, y0}), poly.add({x1, y0}), poly.add({x1, y1}), poly.add({x0, y1});
    return poly;
}

}  // namespace

ProgressShape radialProgressShape(Size size, float percentage, Vec2 midpoint) {
    ProgressShape shape;
    const float p = clampPercentage(percentage);
    const double w = size.width, h = size.height;
    if (p <= 0 || !(w > 0) || !(h > 0)) return shape;
    if (p >= 100) {
        shape.pieces[shape.count++] = rectangle(0, 0, float(w), float(h));
        return shape;
    }
    const double cx = clampUnit(midpoint.x) * w, cy = (1.0 - clampUnit(midpoint.y)) * h;
    const double sweep = 360.0 * p / 100.0;
    shape.pieces[shape.count++] = wedge(w, h, cx, cy, 0, std::min(sweep, 180.0));
    if (sweep > 180) shape.pieces[shape.count++] = wedge(w, h, cx, cy, 180, sweep);
    return shape;
}

ProgressShape barProgressShape(Size size, float percentage, Vec2 midpoint, Vec2 rate) {
    ProgressShape shape;
    const float f = clampPercentage(percentage) / 100.0f;
    if (!(size.width > 0) || !(size.height > 0)) return shape;
    // Along each axis the visible fraction grows from the midpoint towards both ends in
    // proportion to their distances; an axis with rate 0 stays whole.
    auto extent = [f](float mid, float r, float& lo, float& hi) {
        mid = clampUnit(mid), r = clampUnit(r);
        const float visible = (1 - r) + r * f;
        lo = mid - visible * mid;
        hi = mid + visible * (1 - mid);
    };
    float x0, x1, y0, y1;
    extent(midpoint.x, rate.x, x0, x1);
    extent(midpoint.y, rate.y, y0, y1);
    if (!(x1 > x0) || !(y1 > y0)) return shape;
    // Fractions count from the bottom; local coordinates run down from the top.
    shape.pieces[shape.count++] =
        rectangle(x0 * size.width, (1 - y1) * size.height, x1 * size.width, (1 - y0) * size.height);
    return shape;
}

}  // namespace moor
