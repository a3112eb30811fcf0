// The reference draws: the GL formula per pixel in double precision, no shortcuts.
#include <algorithm>
#include <cmath>

#include "render/raster.h"
#include "render/render.h"

namespace moor::reference {
namespace {

using detail::Mapping;
using detail::Point2d;
using detail::Shape;

// Both colours are RGBA on 0..1. Colour factors read channel c, while alpha factors read index 3
// whichever channel is being blended, so for c = 3 SrcColor and SrcAlpha give the same number.
double factor(BlendFactor f, int c, const double s[4], const double d[4]) {
    switch (f) {
        case BlendFactor::Zero: return 0;
        case BlendFactor::One: return 1;
        case BlendFactor::SrcColor: return s[c];
        case BlendFactor::OneMinusSrcColor: return 1 - s[c];
        case BlendFactor::SrcAlpha: return s[3];
        case BlendFactor::OneMinusSrcAlpha: return 1 - s[3];
        case BlendFactor::DstAlpha: return d[3];
        case BlendFactor::OneMinusDstAlpha: return 1 - d[3];
        case BlendFactor::DstColor: return d[c];
        case BlendFactor::OneMinusDstColor: return 1 - d[c];
    }
    // Reached only by a value outside the enumerators, which then weighs its term by 0.
    return 0;
}

// `s` is the premultiplied source colour on 0..1.
void blendPixel(uint8_t* p, const double s[4], BlendFunc blend, ColorMask mask) {
    // All four channels are read before any is written, so each factor sees the pixel as it was
    // before this blend.
    const double d[4] = {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
    const bool write[4] = {mask.r, mask.g, mask.b, mask.a};
    for (int c = 0; c < 4; ++c) {
        if (!write[c]) continue;
        double v = s[c] * factor(blend.src, c, s, d) + d[c] * factor(blend.dst, c, s, d);
        // The sum can leave the range: additive 0.8 + 0.6 gives 1.4, which must become 1 because a
        // double too large for a byte has no defined conversion.
        v = std::clamp(v, 0.0, 1.0);
        // Halves round up: 0.5 * 255 = 127.5 becomes 128.
        p[c] = uint8_t(std::floor(v * 255.0 + 0.5));
    }
}

void texel(const ImageView& im, int x, int y, double out[4]) {
    const uint8_t* p = im.row(y) + std::size_t(x) * 4;
    for (int c = 0; c < 4; ++c) out[c] = p[c] / 255.0;
}

// Both bounds are inclusive. The negated test sends NaN to lo, and comparing as double keeps
// values too large for an int away from the cast.
int clampTexel(double t, int lo, int hi) {
    if (!(t > lo)) return lo;
    if (t >= hi) return hi;
    return int(t);
}

// Here u and v count texels of the whole image, with the source rectangle's origin already added.
void sample(const ImageDraw& dr, bool nearest, double u, double v, double out[4]) {
    const IntRect& s = dr.source;
    if (nearest) {
        texel(dr.image, clampTexel(std::floor(u), s.x, s.right() - 1),
              clampTexel(std::floor(v), s.y, s.bottom() - 1), out);
        return;
    }
    // Texel centres lie at halves, so this shift puts them on whole numbers. For u = 3.25 it gives
    // 2.75: texels 2 and 3, weighted 0.25 and 0.75.
    u -= 0.5, v -= 0.5;
    const double fu = std::floor(u), fv = std::floor(v);
    const double fx = u - fu, fy = v - fv;
    // Each neighbour is clamped on its own. With s.x = 0 and u = 0.2, the pair -1 and 0 becomes 0
    // and 0, so the edge texel comes back unmixed whatever the weight.
    const int x0 = clampTexel(fu, s.x, s.right() - 1), x1 = clampTexel(fu + 1, s.x, s.right() - 1);
    const int y0 = clampTexel(fv, s.y, s.bottom() - 1),
              y1 = clampTexel(fv + 1, s.y, s.bottom() - 1);
    double t00[4], t10[4], t01[4], t11[4];
    texel(dr.image, x0, y0, t00), texel(dr.image, x1, y0, t10);
    texel(dr.image, x0, y1, t01), texel(dr.image, x1, y1, t11);
    for (int c = 0; c < 4; ++c) {
        const double top = t00[c] * (1 - fx) + t10[c] * fx;
        const double bottom = t01[c] * (1 - fx) + t11[c] * fx;
        out[c] = top * (1 - fy) + bottom * fy;
    }
}

void drawTextured(Surface& target, const ImageDraw& dr, std::span<const Vec2> local) {
    if (target.empty() || !detail::sourceInside(dr.image, dr.source) || dr.mask.writesNone())
        return;
    Point2d pts[ConvexPolygon::kMaxPoints];
    // Too many points draw nothing, rather than a polygon cut short to fit pts.
    if (local.size() > std::size(pts)) return;
    const int n = detail::transformPoints(dr.transform, local, pts, int(std::size(pts)));
    Shape shape;
    Mapping map;
    // The points go forward through the transform to find the covered pixels; the inverse then
    // leads each pixel back to its texel.
    if (!shape.build({pts, std::size_t(n)}, target.clip()) || !map.invert(dr.transform)) return;
    const bool nearest = dr.filter == Filter::Nearest || detail::pixelAligned(dr.transform);
    const double op = dr.opacity;
    // Tint and opacity both run 0..255, so their product is divided by 255 * 255 = 65025. Alpha
    // carries opacity alone.
    const double mod[4] = {dr.tint.r * op / 65025.0, dr.tint.g * op / 65025.0,
                           dr.tint.b * op / 65025.0, op / 255.0};
    const IntRect& clip = target.clip();
    // Rows outside the shape's range are never covered; every pixel of the others is asked.
    for (int j = shape.rowBegin(); j < shape.rowEnd(); ++j) {
        for (int i = clip.x; i < clip.right(); ++i) {
            if (!shape.covers(i, j)) continue;
            const double x = i + 0.5, y = j + 0.5;
            double s[4];
            // The mapping yields rectangle-local coordinates, so the source origin is added to
            // reach image texels.
            sample(dr, nearest, map.u(x, y) + dr.source.x, map.v(x, y) + dr.source.y, s);
            for (int c = 0; c < 4; ++c) s[c] *= mod[c];
            blendPixel(target.row(j) + std::size_t(i) * 4, s, dr.blend, dr.mask);
        }
    }
}

}  // namespace

// The whole rectangle is treated as a four-point polygon, so both image draws share one coverage
// and sampling path.
void drawImage(Surface& target, const ImageDraw& draw) {
    const float w = float(draw.source.width), h = float(draw.source.height);
    const Vec2 corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    drawTextured(target, draw, corners);
}

void drawImagePolygon(Surface& target, const ImageDraw& draw, std::span<const Vec2> local) {
    drawTextured(target, draw, local);
}

void fill(Surface& target, const FillDraw& dr) {
    if (target.empty() || dr.mask.writesNone()) return;
    const Vec2 corners[4] = {
        {0, 0}, {dr.size.width, 0}, {dr.size.width, dr.size.height}, {0, dr.size.height}};
    Point2d pts[4];
    detail::transformPoints(dr.transform, corners, pts, 4);
    Shape shape;
    if (!shape.build(pts, target.clip())) return;
    const double op = dr.opacity;
    // The colour is the same for every pixel, so it is premultiplied once and no inverse mapping
    // is needed.
    const double s[4] = {dr.color.r * op / 65025.0, dr.color.g * op / 65025.0,
                         dr.color.b * op / 65025.0, op / 255.0};
    const IntRect& clip = target.clip();
    for (int j = shape.rowBegin(); j < shape.rowEnd(); ++j) {
        for (int i = clip.x; i < clip.right(); ++i) {
            if (shape.covers(i, j))
                blendPixel(target.row(j) + std::size_t(i) * 4, s, dr.blend, dr.mask);
        }
    }
}

}  // namespace moor::reference
