// Portable row kernels, written for the compiler to vectorise. Included once per
// instruction set inside its own namespace (KERNEL_NS), so each copy is compiled with
// that set's flags.
#include <algorithm>
#include <cstring>

#include "render/kernels.h"

#ifndef KERNEL_NS
#error "define KERNEL_NS before including kernels_impl.h"
#endif

namespace moor::detail::KERNEL_NS {

// round(x / 255) for 0 <= x <= 65535 + 127, exactly.
inline uint32_t div255(uint32_t x) {
    // Adding 128 rounds to nearest, and adding x >> 8 makes up for dividing by 256 instead of 255.
    // For 127 this gives 255 >> 8 = 0; for 128 it gives (256 + 1) >> 8 = 1.
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// memcpy allows any alignment. The value is in the machine's byte order, so masks and packed
// pixels combined with it must be too.
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Bits set in keep retain the old destination, which is read here, so callers build their result
// in out instead of writing to d first.
inline void writeMasked(uint8_t* d, const uint8_t out[4], uint32_t keep) {
    store32(d, (load32(out) & ~keep) | (load32(d) & keep));
}

// Over for a run of pixels that are neither all clear nor all opaque.
inline void overMixed(uint8_t* __restrict d, const uint8_t* __restrict s, int n) {
    for (int i = 0; i < n; ++i) {
        const uint16_t ia = uint16_t(255 - s[4 * i + 3]);
        for (int c = 0; c < 4; ++c) {
            // Sixteen bits suffice: the largest value is 255 * 255 + 128 = 65153, and adding its
            // high byte, 254, gives 65407.
            uint16_t x = uint16_t(d[4 * i + c] * ia + 128);
            x = uint16_t((x + (x >> 8)) >> 8);
            // A colour larger than its alpha can pass 255: s = 200 with alpha 0 over d = 100 gives
            // 300, stored as 255 instead of wrapping to 44.
            const uint16_t v = uint16_t(s[4 * i + c] + x);
            d[4 * i + c] = uint8_t(v > 255 ? 255 : v);
        }
    }
}

// Premultiplied over, exact: d = s + round(d * (255 - sa) / 255), saturated. Groups of
// eight clear source pixels are skipped and groups of eight opaque ones copied, which is
// most of a typical sprite.
// Consecutive mixed groups are blended in one call, so the compiler's vector loop runs
// over long stretches.
inline void overU8(uint8_t* __restrict d, const uint8_t* __restrict s, int n) {
    constexpr int kGroup = 8;
    // mixedFrom is the first pixel of the mixed run still waiting to be blended, or -1 for none.
    // If the groups run mixed, mixed, clear, the flush at i = 16 blends pixels 0 to 15 in one
    // call.
    int i = 0, mixedFrom = -1;
    auto flush = [&](int end) {
        if (mixedFrom >= 0) overMixed(d + 4 * mixedFrom, s + 4 * mixedFrom, end - mixedFrom);
        mixedFrom = -1;
    };
    for (; i + kGroup <= n; i += kGroup) {
        uint64_t w[4];
        std::memcpy(w, s + 4 * i, sizeof w);
        constexpr uint64_t kAlpha = 0xff000000ff000000ull;
        // Clear means the colour bytes are zero too; a pixel with alpha 0 but some colour still
        // adds to the destination and must be blended.
        if ((w[0] | w[1] | w[2] | w[3]) == 0) {
            flush(i);
        } else if ((w[0] & w[1] & w[2] & w[3] & kAlpha) == kAlpha) {
            // Opaque alpha makes the destination's weight 0, so a plain copy equals the blend once
            // the waiting run is done.
            flush(i);
            std::memcpy(d + 4 * i, s + 4 * i, 4 * kGroup);
        } else if (mixedFrom < 0) {
            mixedFrom = i;
        }
    }
    flush(i);
    overMixed(d + 4 * i, s + 4 * i, n - i);
}

inline void addU8(uint8_t* __restrict d, const uint8_t* __restrict s, int n) {
    for (int i = 0; i < 4 * n; ++i) {
        const uint16_t v = uint16_t(d[i] + s[i]);
        d[i] = uint8_t(v > 255 ? 255 : v);
    }
}

// The coefficients form a weighted sum on the 0..255 scale: one = 1 and srcAlpha = -1 give 255 -
// sa, so alpha 55 yields 200.
inline int factorInt(const FactorTerms& f, int s, int sa, int d, int da) {
    return f.one * 255 + f.srcChan * s + f.srcAlpha * sa + f.dstChan * d + f.dstAlpha * da;
}

// Any factor pair on unmodulated bytes, exact: round(min(s*Fs + d*Fd, 255^2) / 255).
inline void genericInt(uint8_t* __restrict dst, const uint8_t* __restrict src, int n,
                       const BlendSpec& sp) {
    for (int i = 0; i < n; ++i) {
        const uint8_t* s = src + 4 * i;
        uint8_t* d = dst + 4 * i;
        const int sa = s[3], da = d[3];
        uint8_t out[4];
        for (int c = 0; c < 4; ++c) {
            const int fs = factorInt(sp.src, s[c], sa, d[c], da);
            const int fd = factorInt(sp.dst, s[c], sa, d[c], da);
            // Two full terms reach 130050, beyond what div255 handles, so the cap both saturates
            // the result and keeps its input in range.
            const int v = std::min(s[c] * fs + d[c] * fd, 255 * 255);
            out[c] = uint8_t(div255(uint32_t(v)));
        }
        writeMasked(d, out, sp.keep);
    }
}

inline float factorFloat(const FactorTerms& f, float s, float sa, float d, float da) {
    return float(f.one) * 255.0f + float(f.srcChan) * s + float(f.srcAlpha) * sa +
           float(f.dstChan) * d + float(f.dstAlpha) * da;
}

inline uint8_t toByte(float v) {
    // Clamping comes before the half is added, so the largest sum is 255.5, which truncates to
    // 255.
    v = std::min(std::max(v, 0.0f), 255.0f);
    return uint8_t(int(v + 0.5f));
}

// Source adaptors for the float kernels: each yields modulated values on the 0..255 scale.
struct U8Source {
    const uint8_t* p;
    const float* mod;
    void get(int i, float s[4]) const {
        for (int c = 0; c < 4; ++c) s[c] = float(p[4 * i + c]) * mod[c];
    }
};
struct FloatSource {
    const float* p;
    const float* mod;
    void get(int i, float s[4]) const {
        for (int c = 0; c < 4; ++c) s[c] = p[4 * i + c] * mod[c];
    }
};
// The pixel index is ignored, and no modulation is applied here: it has to be in the value
// already.
struct ConstSource {
    const float* value;
    void get(int, float s[4]) const {
        for (int c = 0; c < 4; ++c) s[c] = value[c];
    }
};

template <class Src>
inline void genericFloat(uint8_t* __restrict dst, const Src& src, int n, const BlendSpec& sp) {
    constexpr float kInv255 = 1.0f / 255.0f;
    for (int i = 0; i < n; ++i) {
        uint8_t* d = dst + 4 * i;
        float s[4];
        src.get(i, s);
        const float df[4] = {float(d[0]), float(d[1]), float(d[2]), float(d[3])};
        uint8_t out[4];
        for (int c = 0; c < 4; ++c) {
            const float fs = factorFloat(sp.src, s[c], s[3], df[c], df[3]);
            const float fd = factorFloat(sp.dst, s[c], s[3], df[c], df[3]);
            out[c] = toByte((s[c] * fs + df[c] * fd) * kInv255);
        }
        writeMasked(d, out, sp.keep);
    }
}

template <class Src>
inline void overFloat(uint8_t* __restrict dst, const Src& src, int n) {
    constexpr float kInv255 = 1.0f / 255.0f;
    for (int i = 0; i < n; ++i) {
        uint8_t* d = dst + 4 * i;
        float s[4];
        src.get(i, s);
        // With a modulated alpha of 127.5, k is 0.5, so s = 100 over d = 200 gives 200.
        const float k = 1.0f - s[3] * kInv255;
        for (int c = 0; c < 4; ++c) d[c] = toByte(s[c] + float(d[c]) * k);
    }
}

// Only the Generic route here honours sp.keep, and Copy and Add do not read sp.mod, so a masked
// blend has to arrive as Generic.
inline void blendU8(uint8_t* dst, const uint8_t* src, int n, const BlendSpec& sp) {
    switch (sp.op) {
        case BlendOp::Copy: std::memcpy(dst, src, std::size_t(n) * 4); return;
        case BlendOp::Over:
            if (sp.modulated)
                overFloat(dst, U8Source{src, sp.mod}, n);
            else
                overU8(dst, src, n);
            return;
        case BlendOp::Add: addU8(dst, src, n); return;
        case BlendOp::Generic:
            if (sp.modulated)
                genericFloat(dst, U8Source{src, sp.mod}, n, sp);
            else
                genericInt(dst, src, n, sp);
            return;
    }
}

inline void blendF(uint8_t* dst, const float* src, int n, const BlendSpec& sp) {
    switch (sp.op) {
        case BlendOp::Copy:
            for (int i = 0; i < 4 * n; ++i) dst[i] = toByte(src[i] * sp.mod[i & 3]);
            return;
        case BlendOp::Over: overFloat(dst, FloatSource{src, sp.mod}, n); return;
        // Add has no float loop of its own, so sp.src and sp.dst must hold its factor terms as
        // well.
        case BlendOp::Add:
        case BlendOp::Generic: genericFloat(dst, FloatSource{src, sp.mod}, n, sp); return;
    }
}

inline void fillRow(uint8_t* dst, int n, const BlendSpec& sp) {
    switch (sp.op) {
        case BlendOp::Copy:
            for (int i = 0; i < n; ++i) store32(dst + 4 * i, sp.fillPixel);
            return;
        case BlendOp::Over: {
            // fillNum holds channels multiplied by 255, so source and weighted destination are
            // summed before a single rounding. Channel 100 at alpha 128 over 200 gives 25500 + 200
            // * 127 = 50900, which div255 turns into 200.
            const uint32_t ia = 255 - sp.fillNum[3] / 255;
            for (int i = 0; i < n; ++i) {
                for (int c = 0; c < 4; ++c)
                    dst[4 * i + c] = uint8_t(div255(sp.fillNum[c] + dst[4 * i + c] * ia));
            }
            return;
        }
        case BlendOp::Add:
        case BlendOp::Generic: genericFloat(dst, ConstSource{sp.fill}, n, sp); return;
    }
}

inline int clampIndex(int64_t fixed, int lo, int hi) {
    // The shift floors, so -0.25 becomes -1 and then lo; hi is inclusive.
    const int64_t i = fixed >> 32;
    return int(i < lo ? lo : i > hi ? hi : i);
}

inline void sampleNearest(uint32_t* out, int n, const SampleRow& r) {
    int64_t u = r.u, v = r.v;
    for (int i = 0; i < n; ++i, u += r.du, v += r.dv) {
        const int x = clampIndex(u, r.minX, r.maxX), y = clampIndex(v, r.minY, r.maxY);
        out[i] = load32(r.pixels + std::size_t(y) * r.stride + std::size_t(x) * 4);
    }
}

inline void sampleBilinear(float* out, int n, const SampleRow& r) {
    constexpr float kFrac = 1.0f / 65536.0f;
    int64_t u = r.u, v = r.v;
    for (int i = 0; i < n; ++i, u += r.du, v += r.dv) {
        // A whole-number u falls exactly on texel x0, so any half-texel offset must already be in
        // r.u and r.v. Clamping both neighbours separately makes them the same texel outside the
        // bounds, which extends the edge colour.
        const int x0 = clampIndex(u, r.minX, r.maxX);
        const int x1 = clampIndex(u + (int64_t(1) << 32), r.minX, r.maxX);
        const int y0 = clampIndex(v, r.minY, r.maxY);
        const int y1 = clampIndex(v + (int64_t(1) << 32), r.minY, r.maxY);
        const float fx = float((u >> 16) & 0xffff) * kFrac;
        const float fy = float((v >> 16) & 0xffff) * kFrac;
        const uint8_t* row0 = r.pixels + std::size_t(y0) * r.stride;
        const uint8_t* row1 = r.pixels + std::size_t(y1) * r.stride;
        const uint8_t* p00 = row0 + std::size_t(x0) * 4;
        const uint8_t* p10 = row0 + std::size_t(x1) * 4;
        const uint8_t* p01 = row1 + std::size_t(x0) * 4;
        const uint8_t* p11 = row1 + std::size_t(x1) * 4;
        for (int c = 0; c < 4; ++c) {
            const float top = float(p00[c]) + (float(p10[c]) - float(p00[c])) * fx;
            const float bottom = float(p01[c]) + (float(p11[c]) - float(p01[c])) * fx;
            out[4 * i + c] = top + (bottom - top) * fy;
        }
    }
}

}  // namespace moor::detail::KERNEL_NS
