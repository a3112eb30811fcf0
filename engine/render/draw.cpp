// The fast draw paths: per-draw set-up, then per-row spans handed to the active kernels.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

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
        if (const Kernels* k = simd128Kernels()) return ActiveSet{k, KernelSet::Simd128};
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

// Splits row spans into the parts that later draws do not cover. The uncovered runs of a
// tile row are worked out once for its eight pixel rows.
class Uncovered {
public:
    explicit Uncovered(const Surface& target) {
        const CoveredTiles* c = target.covered();
        constexpr int k = CoveredTiles::kTile;
        if (c && c->columns == (target.width() + k - 1) / k &&
            c->rows == (target.height() + k - 1) / k)
            cover_ = c;
    }

    // Calls `f(from, to)` for the uncovered parts of row j's span [x0, x1).
    template <class F>
    void row(int j, int x0, int x1, F&& f) {
        if (!cover_) return f(x0, x1);
        constexpr int k = CoveredTiles::kTile;
        if (j / k != tileRow_) scan(j / k);
        for (const auto& [a, b] : runs_) {
            const int from = std::max(a * k, x0), to = std::min(b * k, x1);
            if (from < to) f(from, to);
        }
    }

private:
    void scan(int ty) {
        tileRow_ = ty;
        runs_.clear();
        for (int tx = 0; tx < cover_->columns;) {
            if (cover_->skips(tx, ty)) {
                ++tx;
                continue;
            }
            int end = tx + 1;
            while (end < cover_->columns && !cover_->skips(end, ty)) ++end;
            runs_.emplace_back(tx, end);
            tx = end;
        }
    }

    const CoveredTiles* cover_ = nullptr;
    int tileRow_ = -1;
    std::vector<std::pair<int, int>> runs_;  // tiles [first, end)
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

// Flat areas of a picture under a bilinear walk along its rows: where all the texels a
// pixel's sample can touch are one colour (opaque, unless the blend replaces), the result
// is that texel exactly, so those pixels are written as a solid run. Full-window masks
// and backdrops are mostly such areas; sampling them costs several times a fill.
class FlatRuns {
public:
    // Whether the draw's walk and blend allow it: rows of the surface along rows of the
    // picture, left to right, the texel result unchanged by tint or blend.
    static bool applies(const TexturedSetup& st) {
        const BlendSpec& p = st.plan;
        if (st.nearest || st.perPixel || p.modulated || p.keep != 0 ||
            p.srcFactor != BlendFactor::One)
            return false;
        if (p.dstFactor != BlendFactor::OneMinusSrcAlpha && p.dstFactor != BlendFactor::Zero)
            return false;
        // Only clearly magnified walks: each scan then serves several rows of many pixels.
        return std::fabs(st.map.b) < 1e-9 && st.map.a > 1e-6 && st.map.a <= 0.75;
    }

    explicit FlatRuns(const TexturedSetup& st)
        : st_(st), needOpaque_(st.plan.dstFactor != BlendFactor::Zero) {}

    // Splits the span [x0, x1) of row j into solid runs (filled here) and the rest, which
    // goes to `rest(from, to)`.
    template <class Rest>
    void row(Surface& target, const Kernels& k, int j, int x0, int x1, Rest&& rest) {
        const double y = j + 0.5;
        const IntRect& src = st_.draw->source;
        // Texel space less half a texel, as the walk starts; the margin covers rounding of
        // the fixed-point walk and of the reference's positions.
        constexpr double kMargin = 1.0 / 64;
        const double v = st_.map.v(x0 + 0.5, y) + src.y - 0.5;
        // Pictures without flat areas are not scanned past their first rows.
        if (!(std::fabs(v) < 1e9) || !worthIt()) return rest(x0, x1);
        const int r0 = std::clamp(int(floorSmall(v - kMargin)), src.y, src.bottom() - 1);
        const int r1 = std::clamp(int(floorSmall(v + kMargin)) + 1, src.y, src.bottom() - 1);
        if (r0 != row0_ || r1 != row1_) scan(r0, r1);
        const double u0 = st_.map.u(x0 + 0.5, y) + src.x - 0.5, du = st_.map.a;
        int at = x0;
        BlendSpec solid;
        solid.op = BlendOp::Copy;
        for (const Run& r : runs_) {
            // Pixels whose taps, floor(u) and floor(u) + 1, lie in [first, last].
            const double lo = std::ceil((r.first + kMargin - u0) / du);
            const double hi = std::ceil((r.last - kMargin - u0) / du);
            const double a = std::max<double>(lo + x0, at), b = std::min<double>(hi + x0, x1);
            if (!(b - a >= kMinPixels)) continue;
            const int from = int(a), to = int(b);
            if (from > at) rest(at, from);
            filled_ += to - from;
            solid.fillPixel = r.texel;
            k.fillRow(target.row(j) + std::size_t(from) * 4, to - from, solid);
            at = to;
        }
        if (at < x1) rest(at, x1);
    }

private:
    // Shorter solid runs are left to the sampling kernels.
    static constexpr int kMinPixels = 16;
    static constexpr int kMinTexels = 4;
    static constexpr int kTrialScans = 8;
    // Scanning costs about as much per texel as filling a few pixels: past the first
    // rows, pictures whose flat runs fill too little for their scans are sampled as usual.
    bool worthIt() const { return scans_ < kTrialScans || 2 * filled_ >= 3 * scanned_; }
    struct Run {
        int first, last;  // texels, inclusive
        uint32_t texel;
    };

    // Runs of one texel value down rows r0..r1 of the source rectangle.
    void scan(int r0, int r1) {
        const ImageView& im = st_.draw->image;
        const IntRect& src = st_.draw->source;
        row0_ = r0, row1_ = r1;
        ++scans_;
        scanned_ += src.width;
        runs_.clear();
        const uint8_t* rows[3] = {im.row(r0), im.row(std::min(r0 + 1, r1)), im.row(r1)};
        auto texel = [&](int r, int x) {
            uint32_t t;
            std::memcpy(&t, rows[r] + std::size_t(x) * 4, 4);
            return t;
        };
        const uint32_t alphaNeeded = needOpaque_ ? 0xff000000u : 0u;
        int start = -1;
        uint32_t value = 0;
        auto close = [&](int end) {
            if (start >= 0 && end - start + 1 >= kMinTexels) runs_.push_back({start, end, value});
            start = -1;
        };
        for (int x = src.x; x < src.right(); ++x) {
            const uint32_t t = texel(0, x);
            const bool flat =
                (t & alphaNeeded) == alphaNeeded && texel(1, x) == t && texel(2, x) == t;
            if (flat && start >= 0 && t == value) continue;
            close(x - 1);
            if (flat) start = x, value = t;
        }
        close(src.right() - 1);
    }

    const TexturedSetup& st_;
    const bool needOpaque_;
    int row0_ = -1, row1_ = -1, scans_ = 0;
    int64_t scanned_ = 0, filled_ = 0;  // texels read by scans, pixels written as runs
    std::vector<Run> runs_;
};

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
            const uint8_t* tiles =
                st.row.clearTiles + std::size_t(int(fv) / kTile) * st.row.tileColumns;
            const int first = int(fu);
            int t0 = first / kTile, t1 = (first + n - 1) / kTile;
            while (t0 <= t1 && tiles[t0]) ++t0;
            if (t0 > t1) return;
            while (tiles[t1]) --t1;
            const int from = std::max(t0 * kTile - first, 0),
                      to = std::min((t1 + 1) * kTile - first, n);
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
    if (!k.bilinearRows || st.nearest || st.perPixel ||
        !k.bilinearRows(nullptr, 0, st.row, st.plan))
        return false;
    constexpr int kBatch = 64;
    RowRun runs[kBatch];
    int count = 0;
    const IntRect& src = st.draw->source;
    const int width = target.width();
    bool ok = true;
    auto add = [&](int j, int x0, int x1) {
        // The same walk drawRow would start, to the bit.
        const double y = j + 0.5, x = x0 + 0.5;
        const double u = st.map.u(x, y) + src.x, v = st.map.v(x, y) + src.y;
        runs[count++] = {target.row(j) + std::size_t(x0) * 4, x1 - x0, width - x1,
                         toFixed(u - st.bias), toFixed(v - st.bias)};
        if (count == kBatch) {
            ok = ok && k.bilinearRows(runs, count, st.row, st.plan);
            count = 0;
        }
    };
    std::optional<FlatRuns> flat;
    if (FlatRuns::applies(st)) flat.emplace(st);
    Uncovered uncovered(target);
    for (int j = st.shape.rowBegin(); j < st.shape.rowEnd() && ok; ++j) {
        int x0, x1;
        if (!st.shape.span(j, x0, x1)) continue;
        uncovered.row(j, x0, x1, [&](int from, int to) {
            if (flat)
                flat->row(target, k, j, from, to, [&](int a, int b) { add(j, a, b); });
            else
                add(j, from, to);
        });
    }
    return ok && (count == 0 || k.bilinearRows(runs, count, st.row, st.plan));
}

void drawTextured(Surface& target, const ImageDraw& dr, std::span<const Vec2> local) {
    TexturedSetup st;
    if (!setUp(target, dr, local, st)) return;
    const Kernels& k = *active().kernels;
    // The kernels' answer depends on the draw alone, never on its rows, so a refusal
    // comes before anything is drawn.
    if (drawBilinearRows(target, st, k)) return;
    std::optional<FlatRuns> flat;
    if (FlatRuns::applies(st)) flat.emplace(st);
    Uncovered uncovered(target);
    for (int j = st.shape.rowBegin(); j < st.shape.rowEnd(); ++j) {
        int x0, x1;
        if (!st.shape.span(j, x0, x1)) continue;
        uncovered.row(j, x0, x1, [&](int from, int to) {
            if (flat)
                flat->row(target, k, j, from, to,
                          [&](int a, int b) { drawRow(target, st, k, j, a, b); });
            else
                drawRow(target, st, k, j, from, to);
        });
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
    const Vec2 corners[4] = {
        {0, 0}, {dr.size.width, 0}, {dr.size.width, dr.size.height}, {0, dr.size.height}};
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
        if (dr.blend == BlendFunc::replace() ||
            (dr.blend == BlendFunc::premultiplied() && op == 255))
            sp.op = BlendOp::Copy;
        else if (dr.blend == BlendFunc::premultiplied())
            sp.op = BlendOp::Over;
    }
    const Kernels& k = *active().kernels;
    Uncovered uncovered(target);
    for (int j = shape.rowBegin(); j < shape.rowEnd(); ++j) {
        int x0, x1;
        if (!shape.span(j, x0, x1)) continue;
        uncovered.row(j, x0, x1, [&](int from, int to) {
            k.fillRow(target.row(j) + std::size_t(from) * 4, to - from, sp);
        });
    }
}

std::span<const KernelSet> availableKernelSets() {
    // The portable set first, then whichever of the others this build and processor have.
    static const std::vector<KernelSet> sets = [] {
        std::vector<KernelSet> v{KernelSet::Portable};
        if (detail::avx2Kernels()) v.push_back(KernelSet::Avx2);
        if (detail::simd128Kernels()) v.push_back(KernelSet::Simd128);
        return v;
    }();
    return sets;
}

KernelSet kernelSet() { return detail::active().set; }

void setKernelSet(KernelSet k) {
    const detail::Kernels* kernels = &detail::portableKernels();
    if (k == KernelSet::Avx2) kernels = detail::avx2Kernels();
    if (k == KernelSet::Simd128) kernels = detail::simd128Kernels();
    assert(kernels && "this kernel set is not available here");
    if (!kernels) return;
    detail::active() = {kernels, k};
}

std::string_view kernelSetName(KernelSet k) {
    switch (k) {
        case KernelSet::Avx2: return "avx2";
        case KernelSet::Simd128: return "simd128";
        case KernelSet::Portable: break;
    }
    return "portable";
}

namespace detail {
const Kernels& activeKernels() { return *active().kernels; }
}  // namespace detail

}  // namespace moor
