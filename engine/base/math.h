// Geometry and colour value types shared by every engine module.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace moor {

struct Vec2 {
    float x = 0, y = 0;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    Vec2& operator+=(Vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(Vec2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    // Exact comparison with no tolerance: two results that differ by rounding are unequal, and a
    // NaN coordinate makes a vector unequal even to itself.
    constexpr bool operator==(const Vec2&) const = default;

    // hypot avoids the overflow or underflow that squaring very large or very small components in
    // float could cause.
    float length() const { return std::hypot(x, y); }
    float distance(Vec2 o) const { return (*this - o).length(); }
};

struct Size {
    float width = 0, height = 0;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr Size operator*(float s) const { return {width * s, height * s}; }
    constexpr bool operator==(const Size&) const = default;
};

// Axis-aligned rectangle; containment and overlap tests are closed (edges count).
struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(Vec2 o, Size s) : origin(o), size(s) {}

    constexpr float minX() const { return origin.x; }
    constexpr float minY() const { return origin.y; }
    constexpr float maxX() const { return origin.x + size.width; }
    constexpr float maxY() const { return origin.y + size.height; }
    constexpr float midX() const { return origin.x + size.width * 0.5f; }
    constexpr float midY() const { return origin.y + size.height * 0.5f; }
    constexpr Vec2 center() const { return {midX(), midY()}; }

    // With edges included, (10, 10) lies inside the rectangle (0, 0, 10, 10), and a zero-sized
    // rectangle still contains its origin. NaN coordinates fail every comparison and give false.
    constexpr bool containsPoint(Vec2 p) const {
        return p.x >= minX() && p.x <= maxX() && p.y >= minY() && p.y <= maxY();
    }
    constexpr bool intersectsRect(const Rect& o) const {
        // Negates the four ways of being apart. The strict `<` lets touching edges overlap: x
        // spans 0..10 and 10..20 meet because 10 < 10 is false.
        return !(maxX() < o.minX() || o.maxX() < minX() || maxY() < o.minY() || o.maxY() < minY());
    }
    constexpr bool operator==(const Rect&) const = default;
};

// Defaults to white, unlike the four-channel colours below, which default to transparent black.
struct Color3B {
    uint8_t r = 255, g = 255, b = 255;
    constexpr bool operator==(const Color3B&) const = default;
};

struct Color4B {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr bool operator==(const Color4B&) const = default;
};

struct Color4F {
    float r = 0, g = 0, b = 0, a = 0;
    constexpr bool operator==(const Color4F&) const = default;
};

// 2D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
// `p * q` applies q first, then p (column-vector convention).
struct Affine {
    // The defaults form the identity. Field order matters, since the code here fills transforms by
    // position: (a, b) is where the x axis goes, (c, d) where the y axis goes.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr Affine identity() { return {}; }
    static constexpr Affine translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static constexpr Affine scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Positive degrees turn clockwise on screen (y up), as nodes rotate.
    static Affine rotationClockwise(float degrees) {
        // Negated because a positive angle in this matrix turns anticlockwise with y up. For 90
        // degrees, cs is about 0 and sn is -1, so (1, 0) lands on (0, -1).
        const double r = -double(degrees) * 3.14159265358979323846 / 180.0;
        const float cs = float(std::cos(r)), sn = float(std::sin(r));
        return {cs, sn, -sn, cs, 0, 0};
    }

    constexpr Affine operator*(const Affine& q) const {
        // The order of factors matters: translation(10, 0) * scaling(2, 2) takes (1, 1) to (12,
        // 2), while the swapped product takes it to (22, 2).
        return {a * q.a + c * q.b, b * q.a + d * q.b,        a * q.c + c * q.d,
                b * q.c + d * q.d, a * q.tx + c * q.ty + tx, b * q.tx + d * q.ty + ty};
    }
    constexpr Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The signed area scale: 0 when the plane collapses to a line or point, negative when the
    // transform mirrors, as scaling(-1, 1) does.
    constexpr float determinant() const { return a * d - b * c; }
    constexpr bool operator==(const Affine&) const = default;

    // The inverse; false (and identity) when the transform is singular or not finite.
    bool inverse(Affine& out) const {
        // Widened before multiplying, so a small but valid scale is not taken for singular: 1e-30
        // on both axes gives 1e-60, which float would round to 0.
        const double det = double(a) * d - double(b) * c;
        if (det == 0.0 || !std::isfinite(det)) {
            out = {};
            return false;
        }
        const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        // The translation is undone through the inverted linear part. Scaling by 2 with tx = 10
        // gives ia = 0.5 and a new tx of -5, so 12 maps back to 1.
        out = {float(ia),
               float(ib),
               float(ic),
               float(id),
               float(-(ia * tx + ic * ty)),
               float(-(ib * tx + id * ty))};
        return std::isfinite(out.tx) && std::isfinite(out.ty) && std::isfinite(out.a) &&
               std::isfinite(out.d);
    }

    // The axis-aligned bounds of a rectangle after this transform.
    Rect applyToRect(const Rect& r) const {
        // All four corners are needed, since rotation, skew or mirroring can make a different
        // corner the extreme one. Turning (0, 0, 4, 2) by 90 degrees clockwise gives about (0, -4,
        // 2, 4).
        const Vec2 p[4] = {apply({r.minX(), r.minY()}), apply({r.maxX(), r.minY()}),
                           apply({r.minX(), r.maxY()}), apply({r.maxX(), r.maxY()})};
        float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (const Vec2& q : p) {
            x0 = std::min(x0, q.x);
            x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y);
            y1 = std::max(y1, q.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
};

}  // namespace moor
