// The CPU compositor: surfaces, GL-style blending, textured and solid draws, progress shapes.
//
// Coordinates. A surface's pixels run x right, y down, row 0 at the top of its memory;
// pixel (i, j) has its centre at (i + 0.5, j + 0.5). A draw's Affine maps the source
// rectangle's local coordinates (0..w, 0..h, y down, (0, 0) at the rectangle's first
// texel) to surface pixel coordinates. The scene drawer folds node transforms, anchor,
// flips and the frame's y flip into that one Affine. A render texture is a surface drawn
// with world y running down its rows, so its memory holds the picture bottom row first,
// as GL keeps it; readUpright() turns it back.
//
// Coverage. A pixel is drawn when its centre lies inside the transformed quad or polygon.
// A centre exactly on an edge belongs to the shape when that edge is a top edge or a
// left edge (in surface space), so shapes sharing an edge never blend a pixel twice.
//
// Sampling. Nearest when the texture asks for it, or when the transform maps texel
// centres onto pixel centres (a = ±1, d = ±1, b = c = 0, integral offsets; bilinear would
// return the texels unchanged there). Otherwise bilinear at the pixel centre, clamped to
// the edge texels of the source rectangle (never reading outside it).
//
// Colour. Everything is premultiplied. A draw's source colour is the texel times
// (tint * opacity, opacity) / 255, exactly (not rounded to bytes first); it is then
// blended per channel as GL does, result = src * F_src + dst * F_dst, clamped to [0, 1],
// rounded to the nearest byte, and written only to the channels the mask allows.
// Fast paths stay within 1/255 of that formula; the reference namespace computes it
// per pixel in double precision.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/math.h"
#include "render/image.h"

namespace moor {

// Integer pixel rectangle, half-open: x .. x + width - 1.
struct IntRect {
    int x = 0, y = 0, width = 0, height = 0;

    constexpr bool empty() const { return width <= 0 || height <= 0; }
    constexpr int right() const { return x + width; }
    constexpr int bottom() const { return y + height; }
    IntRect intersect(const IntRect& o) const;
    // The smallest rectangle holding both (an empty one adds nothing).
    IntRect unite(const IntRect& o) const;
    constexpr bool operator==(const IntRect&) const = default;
};

// Blend factors, numbered as GL numbers them (particle files store these integers).
enum class BlendFactor : uint16_t {
    Zero = 0,
    One = 1,
    SrcColor = 0x0300,
    OneMinusSrcColor = 0x0301,
    SrcAlpha = 0x0302,
    OneMinusSrcAlpha = 0x0303,
    DstAlpha = 0x0304,
    OneMinusDstAlpha = 0x0305,
    DstColor = 0x0306,
    OneMinusDstColor = 0x0307,
};
inline constexpr BlendFactor kAllBlendFactors[] = {
    BlendFactor::Zero,        BlendFactor::One,
    BlendFactor::SrcColor,    BlendFactor::OneMinusSrcColor,
    BlendFactor::SrcAlpha,    BlendFactor::OneMinusSrcAlpha,
    BlendFactor::DstAlpha,    BlendFactor::OneMinusDstAlpha,
    BlendFactor::DstColor,    BlendFactor::OneMinusDstColor,
};

// nullopt for a number that is none of the ten factors.
std::optional<BlendFactor> blendFactorFromGl(int64_t value);
std::string_view blendFactorName(BlendFactor f);

struct BlendFunc {
    BlendFactor src = BlendFactor::One;
    BlendFactor dst = BlendFactor::OneMinusSrcAlpha;

    // The default for premultiplied textures.
    static constexpr BlendFunc premultiplied() { return {}; }
    static constexpr BlendFunc replace() { return {BlendFactor::One, BlendFactor::Zero}; }
    static constexpr BlendFunc additive() { return {BlendFactor::One, BlendFactor::One}; }
    constexpr bool operator==(const BlendFunc&) const = default;
};

// Which channels a draw may write (mask and erase passes write only alpha).
struct ColorMask {
    bool r = true, g = true, b = true, a = true;

    static constexpr ColorMask all() { return {}; }
    static constexpr ColorMask alphaOnly() { return {false, false, false, true}; }
    constexpr bool writesAll() const { return r && g && b && a; }
    constexpr bool writesNone() const { return !r && !g && !b && !a; }
    constexpr bool operator==(const ColorMask&) const = default;
};

enum class Filter : uint8_t { Nearest, Linear };

// The 8x8 tiles of a surface that later draws of a frame write without reading what lies
// below: a draw skips the tiles whose last such writer comes after it. Nothing else
// changes for the pixels it draws.
struct CoveredTiles {
    static constexpr int kTile = 8;
    int columns = 0, rows = 0;
    const uint32_t* lastWriter = nullptr;  // per tile: 1 + index of its last covering draw, or 0
    uint32_t current = 0;                  // 1 + index of the draw being made

    bool skips(int tileX, int tileY) const {
        return lastWriter[std::size_t(tileY) * std::size_t(columns) + std::size_t(tileX)] > current;
    }
};

// Premultiplied RGBA8 render target: the frame or a render texture.
class Surface {
public:
    Surface() = default;
    // Transparent black. `strideBytes` 0 means width * 4.
    Surface(int width, int height, std::size_t strideBytes = 0);
    // Draws straight into a picture's packed rows, without a copy: the pixels are taken
    // and handed back by release(). Sizes that do not match give an empty surface.
    static Surface adopt(std::vector<uint8_t>&& pixels, int width, int height);
    std::vector<uint8_t> release();

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t stride() const { return stride_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }
    uint8_t* row(int y) { return (viewed_ ? viewed_ : data_.data()) + std::size_t(y) * stride_; }
    const uint8_t* row(int y) const {
        return (viewed_ ? viewed_ : data_.data()) + std::size_t(y) * stride_;
    }
    Color4B pixel(int x, int y) const;

    // Draws are limited to the clip rectangle (GL's scissor); it is kept inside the surface.
    void setClip(const IntRect& r);
    void resetClip() { clip_ = {0, 0, width_, height_}; }
    const IntRect& clip() const { return clip_; }

    // Tiles the draws made from now on leave alone (null: none); not owned, and ignored
    // unless it has this surface's tile grid.
    void setCovered(const CoveredTiles* covered) { covered_ = covered; }
    const CoveredTiles* covered() const { return covered_; }

    // A surface drawing into `of`'s pixels (which must outlive it) with a clip and cover
    // of its own, so that threads may each draw their own rows of one frame.
    static Surface view(Surface& of);
    // The same over a picture's packed rows.
    static Surface view(Image& of);

    // Writes the bytes as given (no premultiplication), inside the clip and the mask, as
    // GL's clear does.
    void clear(Color4B c, ColorMask mask = ColorMask::all());
    void clear(const Color4F& c, ColorMask mask = ColorMask::all());

private:
    int width_ = 0, height_ = 0;
    std::size_t stride_ = 0;
    std::vector<uint8_t> data_;
    uint8_t* viewed_ = nullptr;  // the pixels of the surface viewed, not owned
    IntRect clip_;
    const CoveredTiles* covered_ = nullptr;
    static Surface view(uint8_t* pixels, int width, int height, std::size_t stride);
};

enum class RowOrder { TopFirst, BottomFirst };
// The surface as a picture, top row first; `stored` says how the surface keeps its rows
// (BottomFirst for render textures).
Image readUpright(const Surface& s, RowOrder stored);

// Which 8x8 tiles of a picture (counted from its first texel) hold only clear texels
// (all four bytes 0). Draws whose blend leaves the destination alone under a clear source
// skip those tiles without reading them. Computed once per picture, like opaqueness(), and
// recomputed by whoever changes the pixels; a map of the wrong size is ignored.
struct ClearTiles {
    static constexpr int kTile = 8;
    int width = 0, height = 0;   // of the picture, in texels
    int columns = 0, rows = 0;   // tiles across and down
    std::vector<uint8_t> clear;   // one byte per tile, row by row: 1 when clear
    std::vector<uint8_t> opaque;  // likewise: 1 when every alpha byte is 255

    bool fits(int w, int h) const {
        return w == width && h == height && columns == (w + kTile - 1) / kTile &&
               rows == (h + kTile - 1) / kTile &&
               clear.size() == std::size_t(columns) * std::size_t(rows) &&
               opaque.size() == clear.size();
    }
};


// Texels to sample: premultiplied RGBA8 rows, not owned. `opaque` promises alpha 255
// everywhere (opaqueness() computes it once at load), which lets an over draw copy.
// A stride of 0 reads every row from the first (for pictures whose rows are all alike).
// `clearTiles`, when given, must describe these pixels as they are at draw time.
struct ImageView {
    const uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    std::size_t stride = 0;
    bool opaque = false;
    const ClearTiles* clearTiles = nullptr;

    ImageView() = default;
    ImageView(const uint8_t* p, int w, int h, std::size_t strideBytes, bool isOpaque = false)
        : pixels(p), width(w), height(h), stride(strideBytes), opaque(isOpaque) {}
    explicit ImageView(const Image& im, bool isOpaque = false)
        : ImageView(im.pixels.data(), im.width, im.height, std::size_t(im.width) * 4, isOpaque) {}
    explicit ImageView(const Surface& s, bool isOpaque = false)
        : ImageView(s.row(0), s.width(), s.height(), s.stride(), isOpaque) {}
    bool empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
    const uint8_t* row(int y) const { return pixels + std::size_t(y) * stride; }
};

// True when every alpha byte is 255.
bool opaqueness(const Image& image);
// True when every byte is 0.
bool clearness(const Image& image);
// The clear-tile map of the pixels as they are now.
ClearTiles clearTiles(const ImageView& image);
// Brings the tiles that `changed` touches up to date with the pixels (a map of another
// size is computed whole).
void rescanClearTiles(ClearTiles& tiles, const ImageView& image, const IntRect& changed);

// One textured draw. `source` must lie inside the image; otherwise nothing is drawn.
struct ImageDraw {
    ImageView image;
    IntRect source;
    Affine transform;  // source-local -> surface pixels
    Color3B tint;
    uint8_t opacity = 255;
    Filter filter = Filter::Linear;
    BlendFunc blend;
    ColorMask mask;

    ImageDraw() = default;
    explicit ImageDraw(const ImageView& v) : image(v), source{0, 0, v.width, v.height} {}
};

// A solid colour over the local rectangle (0, 0)-(size) mapped through `transform`; the
// source colour is (color * opacity, opacity) / 255, premultiplied like a textured draw.
struct FillDraw {
    Size size;
    Affine transform;
    Color3B color;
    uint8_t opacity = 255;
    BlendFunc blend;
    ColorMask mask;
};

// A convex polygon of up to kMaxPoints points (progress shapes use at most seven).
struct ConvexPolygon {
    static constexpr int kMaxPoints = 12;
    Vec2 points[kMaxPoints];
    int count = 0;

    void add(Vec2 p) { if (count < kMaxPoints) points[count++] = p; }
    std::span<const Vec2> view() const { return {points, std::size_t(count)}; }
};

void drawImage(Surface& target, const ImageDraw& draw);
// A convex polygon of at most ConvexPolygon::kMaxPoints points in the source rectangle's
// local coordinates (either winding); samples exactly as drawImage does.
void drawImagePolygon(Surface& target, const ImageDraw& draw, std::span<const Vec2> local);
void fill(Surface& target, const FillDraw& draw);

// The same draws, per pixel in double precision: what the fast paths are checked against.
namespace reference {
void drawImage(Surface& target, const ImageDraw& draw);
void drawImagePolygon(Surface& target, const ImageDraw& draw, std::span<const Vec2> local);
void fill(Surface& target, const FillDraw& draw);
}  // namespace reference

// Progress shapes in the source rectangle's local coordinates (y down) for a picture of
// `size`. `midpoint` and `rate` use the node convention: fractions of the size with
// (0, 0) at the bottom-left. Percentages are clamped to [0, 100] (NaN counts as 0).
struct ProgressShape {
    ConvexPolygon pieces[2];
    int count = 0;
    // Iterable directly, so `for (auto& piece : radialProgressShape(...))` keeps the
    // temporary alive (a span taken from it would dangle).
    const ConvexPolygon* begin() const { return pieces; }
    const ConvexPolygon* end() const { return pieces + count; }
};
// Clockwise from 12 o'clock around the midpoint; at most two convex pieces.
ProgressShape radialProgressShape(Size size, float percentage, Vec2 midpoint = {0.5f, 0.5f});
// Grows from the midpoint along the axes whose rate is 1 (an axis with rate 0 is always
// whole); the visible part is cropped, never squashed.
ProgressShape barProgressShape(Size size, float percentage, Vec2 midpoint, Vec2 rate);

// The pixel kernels in use. Portable is plain C++ that the compiler vectorises; Avx2 is
// chosen at start-up when the processor has it. Tests and benchmarks switch explicitly.
enum class KernelSet { Portable, Avx2, Simd128 };
std::span<const KernelSet> availableKernelSets();
KernelSet kernelSet();
void setKernelSet(KernelSet k);  // asserts that `k` is available
std::string_view kernelSetName(KernelSet k);

}  // namespace moor
