// Surfaces, clears, read-back and the blend-factor vocabulary.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "render/image.h"
#include "render/render.h"

namespace moor {

// Half-open rectangles that only touch do not overlap: {0, 0, 4, 4} and {4, 0, 4, 4} give x0 = x1
// = 4, hence {4, 0, 0, 0}. A miss on one axis zeroes both sizes.
IntRect IntRect::intersect(const IntRect& o) const {
    const int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    const int x1 = std::min(right(), o.right()), y1 = std::min(bottom(), o.bottom());
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

IntRect IntRect::unite(const IntRect& o) const {
    // Without these two tests an empty rectangle at (0, 0) would stretch the result to the origin.
    // When both are empty, o is returned.
    if (empty()) return o;
    if (o.empty()) return *this;
    const int x0 = std::min(x, o.x), y0 = std::min(y, o.y);
    const int x1 = std::max(right(), o.right()), y1 = std::max(bottom(), o.bottom());
    return {x0, y0, x1 - x0, y1 - y0};
}

// The comparison is made in 64 bits, so a large number such as 0x10001 is not cut down to 1 and
// taken for One.
std::optional<BlendFactor> blendFactorFromGl(int64_t value) {
    for (BlendFactor f : kAllBlendFactors) {
        if (int64_t(f) == value) return f;
    }
    return std::nullopt;
}

std::string_view blendFactorName(BlendFactor f) {
    switch (f) {
    case BlendFactor::Zero: return "ZERO";
    case BlendFactor::One: return "ONE";
    case BlendFactor::SrcColor: return "SRC_COLOR";
    case BlendFactor::OneMinusSrcColor: return "ONE_MINUS_SRC_COLOR";
    case BlendFactor::SrcAlpha: return "SRC_ALPHA";
    case BlendFactor::OneMinusSrcAlpha: return "ONE_MINUS_SRC_ALPHA";
    case BlendFactor::DstAlpha: return "DST_ALPHA";
    case BlendFactor::OneMinusDstAlpha: return "ONE_MINUS_DST_ALPHA";
    case BlendFactor::DstColor: return "DST_COLOR";
    case BlendFactor::OneMinusDstColor: return "ONE_MINUS_DST_COLOR";
    }
    return "?";
}

Surface::Surface(int width, int height, std::size_t strideBytes) {
    assert(width >= 0 && height >= 0);
    // With asserts compiled out, a negative size becomes 0 and the surface is empty.
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // A stride below width * 4, including the default 0, is raised to it, so rows never overlap; a
    // larger one leaves padding after each row.
    stride_ = std::max(strideBytes, std::size_t(width_) * 4);
    data_.assign(stride_ * std::size_t(height_), 0);
    resetClip();
}

Surface Surface::adopt(std::vector<uint8_t>&& pixels, int width, int height) {
    Surface s;
    // The size is checked before the move, so on a mismatch the caller's vector keeps its pixels.
    if (width <= 0 || height <= 0 || pixels.size() != std::size_t(width) * height * 4) return s;
    s.width_ = width, s.height_ = height;
    s.stride_ = std::size_t(width) * 4;
    s.data_ = std::move(pixels);
    s.resetClip();
    return s;
}

// data_ stays empty and row() goes through viewed_ instead. The clip starts as the full area and
// no covered tiles are set, whatever the viewed surface had.
Surface Surface::view(uint8_t* pixels, int width, int height, std::size_t stride) {
    Surface s;
    if (!pixels || width <= 0 || height <= 0) return s;
    s.width_ = width, s.height_ = height, s.stride_ = stride;
    s.viewed_ = pixels;
    s.resetClip();
    return s;
}

// row(0) already resolves to the viewed pixels, so a view of a view points at the same memory.
Surface Surface::view(Surface& of) {
    return of.empty() ? Surface{} : view(of.row(0), of.width_, of.height_, of.stride_);
}

Surface Surface::view(Image& of) {
    if (of.empty() || of.pixels.size() != std::size_t(of.width) * of.height * 4) return {};
    return view(of.pixels.data(), of.width, of.height, std::size_t(of.width) * 4);
}

// An owning surface hands back stride * height bytes, padding included; a view owns nothing and
// returns an empty vector.
std::vector<uint8_t> Surface::release() {
    std::vector<uint8_t> pixels = std::move(data_);
    data_.clear();
    viewed_ = nullptr;
    width_ = height_ = 0, stride_ = 0;
    // Must follow the zeroed sizes, so that the clip becomes empty and draws find no pixels.
    resetClip();
    return pixels;
}

Color4B Surface::pixel(int x, int y) const {
    assert(x >= 0 && x < width_ && y >= 0 && y < height_);
    const uint8_t* p = row(y) + std::size_t(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Intersecting with the full area lets drawing loops take their bounds from the clip without
// checking the surface size again.
void Surface::setClip(const IntRect& r) { clip_ = r.intersect({0, 0, width_, height_}); }

void Surface::clear(Color4B c, ColorMask mask) {
    if (clip_.empty() || mask.writesNone()) return;
    const uint32_t value = uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 |
                           uint32_t(c.a) << 24;
    // Holds 0xff in each channel the mask protects. For alphaOnly() it is 0x00ffffff, so alpha
    // comes from the new value and the other bytes from the old pixel.
    const uint32_t keep = (mask.r ? 0u : 0xffu) | (mask.g ? 0u : 0xff00u) |
                          (mask.b ? 0u : 0xff0000u) | (mask.a ? 0u : 0xff000000u);
    for (int y = clip_.y; y < clip_.bottom(); ++y) {
        uint8_t* p = row(y) + std::size_t(clip_.x) * 4;
        for (int x = 0; x < clip_.width; ++x, p += 4) {
            uint32_t old;
            std::memcpy(&old, p, 4);
            const uint32_t v = (value & ~keep) | (old & keep);
            std::memcpy(p, &v, 4);
        }
    }
}

void Surface::clear(const Color4F& c, ColorMask mask) {
    // NaN is replaced first because clamp would pass it through, and it has no defined conversion
    // to a byte. 0.5 becomes floor(128.0) = 128.
    auto byte = [](float v) {
        return uint8_t(std::floor(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 255.0f + 0.5f));
    };
    clear(Color4B{byte(c.r), byte(c.g), byte(c.b), byte(c.a)}, mask);
}

Image readUpright(const Surface& s, RowOrder stored) {
    Image im;
    im.width = s.width();
    im.height = s.height();
    // The picture is packed while the surface may have padded rows, so the copy goes row by row
    // and takes only width * 4 bytes from each.
    im.pixels.resize(std::size_t(im.width) * im.height * 4);
    for (int y = 0; y < im.height; ++y) {
        // For BottomFirst and a height of 3, picture rows 0, 1, 2 come from stored rows 2, 1, 0.
        const int from = stored == RowOrder::BottomFirst ? im.height - 1 - y : y;
        std::memcpy(im.row(y), s.row(from), std::size_t(im.width) * 4);
    }
    return im;
}

bool opaqueness(const Image& image) {
    // Two pixels' alphas per word.
    constexpr uint64_t kAlphas = 0xff000000ff000000ull;
    const uint8_t* p = image.pixels.data();
    const std::size_t n = image.pixels.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if ((w & kAlphas) != kAlphas) return false;
    }
    // An odd pixel count leaves one pixel, and + 3 moves to its alpha. With 12 bytes the word loop
    // stops at i = 8 and byte 11 is tested here. An image without bytes counts as opaque.
    for (i += 3; i < n; i += 4)
        if (p[i] != 255) return false;
    return true;
}

bool clearness(const Image& image) {
    // Word by word: the first non-zero word ends the scan.
    const uint8_t* p = image.pixels.data();
    const std::size_t n = image.pixels.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w != 0) return false;
    }
    // Tests the bytes left after the last full word; an image without bytes counts as clear.
    for (; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

namespace {

// Marks tiles [c0, c1) x [r0, r1) clear or not, and opaque or not, from their pixels.
void scanTiles(ClearTiles& t, const ImageView& image, int c0, int c1, int r0, int r1) {
    constexpr int k = ClearTiles::kTile;
    constexpr uint64_t kAlpha = 0xff000000ff000000ull;
    // Every tile in the range starts as both clear and opaque, and the pixel pass below can only
    // take these flags away.
    for (int r = r0; r < r1; ++r) {
        const std::size_t at = std::size_t(r) * t.columns + c0;
        std::fill_n(t.clear.data() + at, c1 - c0, uint8_t(1));
        std::fill_n(t.opaque.data() + at, c1 - c0, uint8_t(1));
    }
    // The last tile row may be partial: with height 20 and r1 = 3, the scan stops at 20, not 24.
    const int y1 = std::min(r1 * k, image.height);
    for (int y = r0 * k; y < y1; ++y) {
        const uint8_t* p = image.row(y);
        const std::size_t rowAt = std::size_t(y / k) * std::size_t(t.columns);
        uint8_t* clear = t.clear.data() + rowAt;
        uint8_t* opaque = t.opaque.data() + rowAt;
        for (int c = c0; c < c1; ++c) {
            if (!clear[c] && !opaque[c]) continue;  // neither can change back
            const int x0 = c * k, x1 = std::min(x0 + k, image.width);
            uint64_t any = 0, alpha = kAlpha;
            if (x1 - x0 == k) {
                // A whole tile row is 32 bytes: four words.
                uint64_t w[4];
                std::memcpy(w, p + std::size_t(x0) * 4, sizeof w);
                any = w[0] | w[1] | w[2] | w[3];
                // An alpha byte of the AND stays 0xff only if it is 0xff in every word, just as
                // the OR is 0 only if every word is.
                alpha = w[0] & w[1] & w[2] & w[3];
            } else {
                // The tile at the right edge may be narrower than 8 texels, and reading a full 32
                // bytes could run past the row.
                uint32_t a = 0xff000000u;
                for (int x = x0; x < x1; ++x) {
                    uint32_t v;
                    std::memcpy(&v, p + std::size_t(x) * 4, 4);
                    any |= v;
                    a &= v;
                }
                // The multiplication copies the 32-bit result into both halves, so the two-pixel
                // alpha test below serves both branches.
                alpha = uint64_t(a) * 0x100000001ull;
            }
            if (any != 0) clear[c] = 0;
            if ((alpha & kAlpha) != kAlpha) opaque[c] = 0;
        }
    }
}

}  // namespace

ClearTiles clearTiles(const ImageView& image) {
    ClearTiles t;
    if (image.empty()) return t;
    constexpr int k = ClearTiles::kTile;
    t.width = image.width, t.height = image.height;
    t.columns = (image.width + k - 1) / k, t.rows = (image.height + k - 1) / k;
    // Both arrays must have their full size before scanTiles, which writes into them by index.
    t.clear.assign(std::size_t(t.columns) * std::size_t(t.rows), 1);
    t.opaque.assign(t.clear.size(), 1);
    scanTiles(t, image, 0, t.columns, 0, t.rows);
    return t;
}

void rescanClearTiles(ClearTiles& tiles, const ImageView& image, const IntRect& changed) {
    if (!tiles.fits(image.width, image.height)) {
        tiles = clearTiles(image);
        return;
    }
    // Clipping to the picture keeps the tile indexes below inside the map.
    const IntRect r = changed.intersect({0, 0, image.width, image.height});
    if (r.empty()) return;
    constexpr int k = ClearTiles::kTile;
    // The start rounds down and the end rounds up: columns 6 to 9 give 6 / 8 = 0 and (10 + 7) / 8
    // = 2, so tiles 0 and 1. Touched tiles are rescanned whole, since their unchanged texels also
    // decide the flags.
    scanTiles(tiles, image, r.x / k, (r.right() + k - 1) / k, r.y / k, (r.bottom() + k - 1) / k);
}

}  // namespace moor
