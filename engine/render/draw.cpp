// The fast draw paths: per-draw set-up, then per-row spans handed to the active kernels.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "render/kernels.h"
#include "render/raster.h"
#include "render/render.h"

namespace moor {
namespace detail {
namespace {

// Steps larger than this (texels per pixel) are walked pixel by pixel in double, so the
// fixed-point walk can never overflow.
constexpr double kMaxFixedStep = double(1 << 20);

struct ActiveSet {
    const Kernels* kernels;
    KernelSet set;
};

ActiveSet& active() {
    static ActiveSet a = [] {
        if (const Kernels* k = avx2Kernels()) return ActiveSet{k, KernelSet::Avx2};
        return ActiveSet{&portableKernels(), KernelSet::Portable};
    }();
    return a;
}

FactorTerms termsOf(BlendFactor f) {
    switch (f) {
    case BlendFactor::Zero: return {};
    case BlendFactor::One: return {1, 0, 0, 0, 0};
    case BlendFactor::SrcColor: return {0, 1, 0, 0, 0};
    case BlendFactor::OneMinusSrcColor: return {1, -1, 0, 0, 0};
    case BlendFactor::SrcAlpha: return {0, 0, 1, 0, 0};
    case BlendFactor::OneMinusSrcAlpha: return {1, 0, -1, 0, 0};
    case BlendFactor::DstAlpha: return {0, 0, 0, 0, 1};
    case BlendFactor::OneMinusDstAlpha: return {1, 0, 0, 0, -1};
    case BlendFactor::DstColor: return {0, 0, 0, 1, 0};
    case BlendFactor::OneMinusDstColor: return {1, 0, 0, -1, 0};
    }
    return {};
}

uint32_t keepBits(ColorMask m) {
    return (m.r ? 0u : 0xffu) | (m.g ? 0u : 0xff00u) | (m.b ? 0u : 0xff0000u) |
           (m.a ? 0u : 0xff000000u);
}

// False when the draw cannot change the destination.
bool makeSpec(BlendFunc blend, ColorMask mask, BlendSpec& sp) {
    if (mask.writesNone() || blend == BlendFunc{BlendFactor::Zero, BlendFactor::One}) return false;
    sp.srcFactor = blend.src, sp.dstFactor = blend.dst;
    sp.src = termsOf(blend.src);
    sp.dst = termsOf(blend.dst);
    sp.skipClear = blend.dst == BlendFactor::One || blend.dst == BlendFactor::OneMinusSrcAlpha ||
                   blend.dst == BlendFactor::OneMinusSrcColor;
    sp.keep = keepBits(mask);
    sp.op = BlendOp::Generic;
    return true;
}

void chooseTexturedOp(BlendFunc blend, bool opaqueSource, BlendSpec& sp) {
    if (sp.keep != 0) return;
    if (blend == BlendFunc::premultiplied())
        sp.op = opaqueSource && !sp.modulated ? BlendOp::Copy : BlendOp::Over;
    else if (blend == BlendFunc::replace() && !sp.modulated)
        sp.op = BlendOp::Copy;
    else if (blend == BlendFunc::additive() && !sp.modulated)
        sp.op = BlendOp::Add;
}

// 32.32 fixed point, saturated; truncation is fine at 2^-32 of a texel and avoids a
// library call per row.
int64_t toFixed(double v) {
    constexpr double kLimit = 4.0e18;
    const double s = v * 4294967296.0;
    if (!(s > -kLimit)) return int64_t(-kLimit);
    if (s > kLimit) return int64_t(kLimit);
    return int64_t(s);
}

// floor for values already known to be small.
double floorSmall(double v) {
    const double t = double(int64_t(v));
    return t > v ? t - 1 : t;
}

struct TexturedSetup {
    const ImageDraw* draw;
    Shape shape;
    Mapping map;
    BlendSpec plan;
    bool nearest = false, direct = false, perPixel = false;
    SampleRow row;  // the fields that stay the same on every row
    double bias = 0;
};

bool setUp(const Surface& target, const ImageDraw& dr, std::span<const Vec2> local,
           TexturedSetup& st) {
    if (target.empty() || !sourceInside(dr.image, dr.source)) return false;
    Point2d pts[ConvexPolygon::kMaxPoints];
    if (local.size() > std::size(pts)) return false;
    const int n = transformPoints(dr.transform, local, pts, int(std::size(pts)));
    if (!st.shape.build({pts, std::size_t(n)}, target.clip()) || !st.map.invert(dr.transform))
        return false;
    if (!makeSpec(dr.blend, dr.mask, st.plan)) return false;
    const uint32_t op = dr.opacity;
    st.plan.modulated = op != 255 || !(dr.tint == Color3B{});
    st.plan.mod[0] = float(dr.tint.r * op) / 65025.0f;
    st.plan.mod[1] = float(dr.tint.g * op) / 65025.0f;
    st.plan.mod[2] = float(dr.tint.b * op) / 65025.0f;
    st.plan.mod[3] = float(op) / 255.0f;
    chooseTexturedOp(dr.blend, dr.image.opaque, st.plan);
    st.draw = &dr;
    const bool aligned = pixelAligned(dr.transform);
    st.nearest = dr.filter == Filter::Nearest || aligned;
    st.direct = aligned && dr.transform.a == 1;  // rows in either order, texels in order
    st.perPixel = !(std::fabs(st.map.a) < kMaxFixedStep && std::fabs(st.map.b) < kMaxFixedStep);
    const IntRect& src = dr.source;
    st.row.pixels = dr.image.pixels;
    st.row.stride = dr.image.stride;
    st.row.minX = src.x, st.row.maxX = src.right() - 1;
    st.row.minY = src.y, st.row.maxY = src.bottom() - 1;
    if (!st.perPixel) st.row.du = toFixed(st.map.a), st.row.dv = toFixed(st.map.b);
    st.row.rowDu = toFixed(st.map.c), st.row.rowDv = toFixed(st.map.d);
    st.bias = st.nearest ? 0.0 : 0.5;
    const ClearTiles* tiles = dr.image.clearTiles;
    if (tiles && st.plan.skipClear && st.plan.op != BlendOp::Copy &&
        tiles->fits(dr.image.width, dr.image.height)) {
        st.row.clearTiles = tiles->clear.data();
        st.row.tileColumns = tiles->columns;
    }
    return true;
}

void drawRow(Surface& target, const TexturedSetup& st, const Kernels& k, int j, int x0, int x1) {
    const ImageDraw& dr = *st.draw;
    const IntRect& src = dr.source;
    uint8_t* out = target.row(j) + std::size_t(x0) * 4;
    int n = x1 - x0;
    const double y = j + 0.5, x = x0 + 0.5;
    const double u = st.map.u(x, y) + src.x, v = st.map.v(x, y) + src.y;
    if (st.direct && std::fabs(u) < 1e9 && std::fabs(v) < 1e9) {
        const double fu = floorSmall(u), fv = floorSmall(v);
        if (fu >= src.x && fu + n <= src.right() && fv >= src.y && fv < src.bottom()) {
            const uint8_t* in = dr.image.row(int(fv)) + std::size_t(fu) * 4;
            if (!st.row.clearTiles) {
                k.blendU8(out, in, n, st.plan);
                return;
            }
            // Clear tiles at either end of the row are not read at all. Those between are
            // left to the kernels, which skip clear texels cheaply: walking every tile
            // cost about as much as blending sprite rows.
            constexpr int kTile = ClearTiles::kTile;
            const uint8_t* tiles = st.row.clearTiles + std::size_t(int(fv) / kTile) * st.row.tileColumns;
            const int first = int(fu);
            int t0 = first / kTile, t1 = (first + n - 1) / kTile;
            while (t0 <= t1 && tiles[t0]) ++t0;
            if (t0 > t1) return;
            while (tiles[t1]) --t1;
            const int from = std::max(t0 * kTile - first, 0), to = std::min((t1 + 1) * kTile - first, n);
            k.blendU8(out + std::size_t(from) * 4, in + std::size_t(from) * 4, to - from, st.plan);
            return;
        }
    }
    if (st.perPixel && n > 1) {
        for (int i = x0; i < x1; ++i) drawRow(target, st, k, j, i, i + 1);
        return;
    }
    SampleRow row = st.row;
    row.u = toFixed(u - st.bias), row.v = toFixed(v - st.bias);
    if (st.perPixel) row.du = toFixed(st.map.a), row.dv = toFixed(st.map.b);
    while (n > 0) {
        const int m = std::min(n, kChunk);
        if (st.nearest) {
            uint32_t texels[kChunk];
            k.sampleNearest(texels, m, row);
            k.blendU8(out, reinterpret_cast<const uint8_t*>(texels), m, st.plan);
        } else if (!k.bilinearBlend || !k.bilinearBlend(out, m, row, st.plan)) {
            float texels[4 * kChunk];
            k.sampleBilinear(texels, m, row);
            k.blendF(out, texels, m, st.plan);
        }
        row.u += m * row.du, row.v += m * row.dv;
        out += std::size_t(m) * 4, n -= m;
    }
}

// Bilinear draws whose whole walk the kernel set takes at once: rows are gathered in
// batches, so its set-up is paid once per draw rather than once per row. False when the
// kernels cannot take this draw (nothing is drawn then).
bool drawBilinearRows(Surface& target, const TexturedSetup& st, const Kernels& k) {
    // A call without rows only asks whether the kernels take the draw.
    if (!k.bilinearRows || st.nearest || st.perPixel || !k.bilinearRows(nullptr, 0, st.row, st.plan))
        return false;
    constexpr int kBatch = 64;
    RowRun runs[kBatch];
    int count = 0;
    const IntRect& src = st.draw->source;
    const int width = target.width();
    for (int j = st.shape.rowBegin(); j < st.shape.rowEnd(); ++j) {
        int x0, x1;
        if (!st.shape.span(j, x0, x1)) continue;
        // The same walk drawRow would start, to the bit.
        const double y = j + 0.5, x = x0 + 0.5;
        const double u = st.map.u(x, y) + src.x, v = st.map.v(x, y) + src.y;
        runs[count++] = {target.row(j) + std::size_t(x0) * 4, x1 - x0, width - x1,
                         toFixed(u - st.bias), toFixed(v - st.bias)};
        if (count == kBatch) {
            if (!k.bilinearRows(runs, count, st.row, st.plan)) return false;
            count = 0;
        }
    }
    return count == 0 || k.bilinearRows(runs, count, st.row, st.plan);
}

void drawTextured(Surface& target, const ImageDraw& dr, std::span<const Vec2> local) {
    TexturedSetup st;
    if (!setUp(target, dr, local, st)) return;
    const Kernels& k = *active().kernels;
    // The kernels' answer depends on the draw alone, never on its rows, so a refusal
    // comes before anything is drawn.
    if (drawBilinearRows(target, st, k)) return;
    for (int j = st.shape.rowBegin(); j < st.shape.rowEnd(); ++j) {
        int x0, x1;
        if (st.shape.span(j, x0, x1)) drawRow(target, st, k, j, x0, x1);
    }
}

}  // namespace
}  // namespace detail

void drawImage(Surface& target, const ImageDraw& draw) {
    const float w = float(draw.source.width), h = float(draw.source.height);
    const Vec2 corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    detail::drawTextured(target, draw, corners);
}

void drawImagePolygon(Surface& target, const ImageDraw& draw, std::span<const Vec2> local) {
    assert(local.size() <= std::size_t(ConvexPolygon::kMaxPoints));
    detail::drawTextured(target, draw, local);
}

void fill(Surface& target, const FillDraw& dr) {
    using namespace detail;
    if (target.empty()) return;
    const Vec2 corners[4] = {{0, 0}, {dr.size.width, 0}, {dr.size.width, dr.size.height},
                             {0, dr.size.height}};
    Point2d pts[4];
    transformPoints(dr.transform, corners, pts, 4);
    Shape shape;
    BlendSpec sp;
    if (!shape.build(pts, target.clip()) || !makeSpec(dr.blend, dr.mask, sp)) return;
    const uint32_t op = dr.opacity;
    const uint32_t num[4] = {dr.color.r * op, dr.color.g * op, dr.color.b * op, 255 * op};
    for (int c = 0; c < 4; ++c) {
        sp.fillNum[c] = num[c];
        sp.fill[c] = float(num[c]) / 255.0f;
        const uint32_t t = num[c] + 128;
        sp.fillPixel |= ((t + (t >> 8)) >> 8) << (8 * c);
    }
    if (sp.keep == 0) {
        if (dr.blend == BlendFunc::replace() || (dr.blend == BlendFunc::premultiplied() && op == 255))
            sp.op = BlendOp::Copy;
        else if (dr.blend == BlendFunc::premultiplied())
            sp.op = BlendOp::Over;
    }
    const Kernels& k = *active().kernels;
    for (int j = shape.rowBegin(); j < shape.rowEnd(); ++j) {
        int x0, x1;
        if (shape.span(j, x0, x1)) k.fillRow(target.row(j) + std::size_t(x0) * 4, x1 - x0, sp);
    }
}

std::span<const KernelSet> availableKernelSets() {
    static const KernelSet both[] = {KernelSet::Portable, KernelSet::Avx2};
    return detail::avx2Kernels() ? std::span<const KernelSet>(both, 2)
                                 : std::span<const KernelSet>(both, 1);
}

KernelSet kernelSet() { return detail::active().set; }

void setKernelSet(KernelSet k) {
    if (k == KernelSet::Avx2) {
        const detail::Kernels* avx = detail::avx2Kernels();
        assert(avx && "AVX2 kernels are not available here");
        if (!avx) return;
        detail::active() = {avx, k};
    } else {
        detail::active() = {&detail::portableKernels(), k};
    }
}

std::string_view kernelSetName(KernelSet k) {
    return k == KernelSet::Avx2 ? "avx2" : "portable";
}

namespace detail {
const Kernels& activeKernels() { return *active().kernels; }
}  // namespace detail

}  // namespace moor
