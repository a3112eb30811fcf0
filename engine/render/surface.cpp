// Surfaces, clears, read-back and the blend-factor vocabulary.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "render/render.h"

namespace moor {

IntRect IntRect::intersect(const IntRect& o) const {
    const int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    const int x1 = std::min(right(), o.right()), y1 = std::min(bottom(), o.bottom());
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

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
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    stride_ = std::max(strideBytes, std::size_t(width_) * 4);
    data_.assign(stride_ * std::size_t(height_), 0);
    resetClip();
}

Surface Surface::adopt(std::vector<uint8_t>&& pixels, int width, int height) {
    Surface s;
    if (width <= 0 || height <= 0 || pixels.size() != std::size_t(width) * height * 4) return s;
    s.width_ = width, s.height_ = height;
    s.stride_ = std::size_t(width) * 4;
    s.data_ = std::move(pixels);
    s.resetClip();
    return s;
}

std::vector<uint8_t> Surface::release() {
    std::vector<uint8_t> pixels = std::move(data_);
    data_.clear();
    width_ = height_ = 0, stride_ = 0;
    resetClip();
    return pixels;
}

Color4B Surface::pixel(int x, int y) const {
    assert(x >= 0 && x < width_ && y >= 0 && y < height_);
    const uint8_t* p = row(y) + std::size_t(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void Surface::setClip(const IntRect& r) { clip_ = r.intersect({0, 0, width_, height_}); }

void Surface::clear(Color4B c, ColorMask mask) {
    if (clip_.empty() || mask.writesNone()) return;
    const uint32_t value = uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 |
                           uint32_t(c.a) << 24;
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
    auto byte = [](float v) {
        return uint8_t(std::floor(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 255.0f + 0.5f));
    };
    clear(Color4B{byte(c.r), byte(c.g), byte(c.b), byte(c.a)}, mask);
}

Image readUpright(const Surface& s, RowOrder stored) {
    Image im;
    im.width = s.width();
    im.height = s.height();
    im.pixels.resize(std::size_t(im.width) * im.height * 4);
    for (int y = 0; y < im.height; ++y) {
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
    for (; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

ClearTiles clearTiles(const ImageView& image) {
    ClearTiles t;
    if (image.empty()) return t;
    constexpr int k = ClearTiles::kTile;
    t.width = image.width, t.height = image.height;
    t.columns = (image.width + k - 1) / k, t.rows = (image.height + k - 1) / k;
    t.clear.assign(std::size_t(t.columns) * std::size_t(t.rows), 1);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* p = image.row(y);
        uint8_t* tiles = t.clear.data() + std::size_t(y / k) * std::size_t(t.columns);
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* q = p + std::size_t(x) * 4;
            if ((q[0] | q[1] | q[2] | q[3]) != 0) tiles[x / k] = 0;
        }
    }
    return t;
}

}  // namespace moor
