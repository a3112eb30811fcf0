// Helpers for the compositor tests: procedural pictures, surfaces and comparisons.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "base/random.h"
#include "render/image.h"
#include "render/render.h"
#include "support/temp_dir.h"

namespace moor {
// How gtest shows a pixel.
inline void PrintTo(const Color4B& c, std::ostream* o) {
    *o << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}
}  // namespace moor

namespace moor::test {

inline uint8_t premul(int c, int a) {
    const int t = c * a + 128;
    return uint8_t((t + (t >> 8)) >> 8);
}

inline void setPixel(Image& im, int x, int y, int r, int g, int b, int a) {
    uint8_t* p = im.row(y) + std::size_t(x) * 4;
    p[0] = premul(r, a), p[1] = premul(g, a), p[2] = premul(b, a), p[3] = uint8_t(a);
}

inline Image blankImage(int w, int h) {
    Image im;
    im.width = w, im.height = h;
    im.pixels.assign(std::size_t(w) * h * 4, 0);
    return im;
}

// Random valid premultiplied texels; some clear and some opaque, as sprites have.
inline Image randomImage(Random& rng, int w, int h) {
    Image im = blankImage(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t k = rng.next() % 8;
            const int a = k == 0 ? 0 : k == 1 ? 255 : int(rng.next() % 256);
            setPixel(im, x, y, rng.next() % 256, rng.next() % 256, rng.next() % 256, a);
        }
    }
    return im;
}

// Any bytes at all, as odd blend pairs leave behind (colour may exceed alpha).
inline void randomBytes(Random& rng, Surface& s) {
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width() * 4; ++x) s.row(y)[x] = uint8_t(rng.next());
    }
}

// A soft disc with a colour ramp: clear corners, a translucent rim, an opaque middle.
inline Image discSprite(int w, int h, Color3B tint = {255, 255, 255}) {
    Image im = blankImage(w, h);
    const double cx = w / 2.0, cy = h / 2.0, r = std::min(w, h) / 2.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
            const int a = d < 0.6 ? 255 : d < 1.0 ? int(255 * (1.0 - d) / 0.4) : 0;
            setPixel(im, x, y, tint.r * (x + 1) / w, tint.g * (h - y) / h,
                     tint.b / 2 + 60 * (x % 2), a);
        }
    }
    return im;
}

inline Image toImage(const Surface& s) { return readUpright(s, RowOrder::TopFirst); }

struct Difference {
    int maxDiff = 0, x = -1, y = -1, channel = -1;
    long differing = 0;
};

inline Difference compare(const Image& a, const Image& b) {
    Difference d;
    if (a.width != b.width || a.height != b.height) {
        d.maxDiff = 256;
        return d;
    }
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width * 4; ++x) {
            const int v = std::abs(int(a.row(y)[x]) - int(b.row(y)[x]));
            if (v > 0) ++d.differing;
            if (v > d.maxDiff) d.maxDiff = v, d.x = x / 4, d.y = y, d.channel = x % 4;
        }
    }
    return d;
}

inline bool sameSurface(const Surface& a, const Surface& b) {
    return compare(toImage(a), toImage(b)).maxDiff == 0;
}

using ScratchDir = TempDir;

}  // namespace moor::test
