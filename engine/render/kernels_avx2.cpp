// The AVX2 kernel set: the portable kernels compiled for AVX2 and FMA, with hand-written
// loops where the compiler's code is clearly slower: over, exact generic blending, row
// copies, bilinear draws of the common blends in 16-bit integers, and the other bilinear
// or modulated draws eight pixels at a time in float.
#include "render/kernels.h"

#if defined(__x86_64__) || defined(__i386__)

// Library headers come first, outside the AVX2 region, so that no inline library code is
// compiled for AVX2 and then shared with the baseline code by the linker.
#include <algorithm>
#include <cstring>
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

#define KERNEL_NS avx2
#include "render/kernels_impl.h"

namespace moor::detail {
namespace avx2 {
namespace {

// ---- Integer kernels on RGBA8 in 16-bit lanes ----

inline __m256i tailMask(int n) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// Within each pixel's four 16-bit lanes, broadcasts lane 3 (alpha).
inline __m256i alphaWords(__m256i v) {
    const __m256i pick = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,
                                          6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    return _mm256_shuffle_epi8(v, pick);
}

// round(x / 255) as (x + 128) * 257 >> 16, exact for every x up to 255 * 255; larger x
// (saturated sums) come out at 256 or more and are clamped by the final pack.
inline __m256i div255(__m256i x) {
    return _mm256_mulhi_epu16(_mm256_adds_epu16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

inline __m256i over8(__m256i s, __m256i d) {
    const __m256i zero = _mm256_setzero_si256(), k255 = _mm256_set1_epi16(255);
    const __m256i sl = _mm256_unpacklo_epi8(s, zero), sh = _mm256_unpackhi_epi8(s, zero);
    const __m256i dl = _mm256_unpacklo_epi8(d, zero), dh = _mm256_unpackhi_epi8(d, zero);
    const __m256i pl = div255(_mm256_mullo_epi16(dl, _mm256_sub_epi16(k255, alphaWords(sl))));
    const __m256i ph = div255(_mm256_mullo_epi16(dh, _mm256_sub_epi16(k255, alphaWords(sh))));
    return _mm256_packus_epi16(_mm256_add_epi16(pl, sl), _mm256_add_epi16(ph, sh));
}

void overU8Avx2(uint8_t* dst, const uint8_t* src, int n) {
    const __m256i ones = _mm256_set1_epi8(-1);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
        if (_mm256_testz_si256(s, s)) continue;
        __m256i* dp = reinterpret_cast<__m256i*>(dst + 4 * i);
        const uint32_t opaque = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(s, ones)));
        if ((opaque & 0x88888888u) == 0x88888888u) {
            _mm256_storeu_si256(dp, s);
            continue;
        }
        _mm256_storeu_si256(dp, over8(s, _mm256_loadu_si256(dp)));
    }
    if (i < n) {
        const __m256i m = tailMask(n - i);
        int* dp = reinterpret_cast<int*>(dst + 4 * i);
        const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(src + 4 * i), m);
        _mm256_maskstore_epi32(dp, m, over8(s, _mm256_maskload_epi32(dp, m)));
    }
}

// One factor for 16 channels (four pixels) in 16-bit lanes; s, d are the channels and sa,
// da their pixels' alphas broadcast.
inline __m256i factor16(BlendFactor f, __m256i s, __m256i sa, __m256i d, __m256i da) {
    const __m256i k255 = _mm256_set1_epi16(255);
    switch (f) {
    case BlendFactor::Zero: return _mm256_setzero_si256();
    case BlendFactor::One: return k255;
    case BlendFactor::SrcColor: return s;
    case BlendFactor::OneMinusSrcColor: return _mm256_sub_epi16(k255, s);
    case BlendFactor::SrcAlpha: return sa;
    case BlendFactor::OneMinusSrcAlpha: return _mm256_sub_epi16(k255, sa);
    case BlendFactor::DstAlpha: return da;
    case BlendFactor::OneMinusDstAlpha: return _mm256_sub_epi16(k255, da);
    case BlendFactor::DstColor: return d;
    case BlendFactor::OneMinusDstColor: return _mm256_sub_epi16(k255, d);
    }
    return _mm256_setzero_si256();
}

inline __m256i generic16(__m256i s, __m256i d, const BlendSpec& sp) {
    const __m256i sa = alphaWords(s), da = alphaWords(d);
    const __m256i fs = factor16(sp.srcFactor, s, sa, d, da);
    const __m256i fd = factor16(sp.dstFactor, s, sa, d, da);
    // Each product fits 16 bits; their sum saturates, which the clamp to 255 absorbs.
    return div255(_mm256_adds_epu16(_mm256_mullo_epi16(s, fs), _mm256_mullo_epi16(d, fd)));
}

inline __m256i generic8(__m256i s, __m256i d, const BlendSpec& sp, __m256i keep) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = generic16(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), sp);
    const __m256i hi = generic16(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), sp);
    const __m256i out = _mm256_packus_epi16(lo, hi);
    return _mm256_or_si256(_mm256_andnot_si256(keep, out), _mm256_and_si256(keep, d));
}

// Any factor pair on unmodulated texels, exactly as genericInt.
void genericU8Avx2(uint8_t* dst, const uint8_t* src, int n, const BlendSpec& plan) {
    const BlendSpec sp = plan;  // a local copy: stores to dst cannot alias it
    const __m256i keep = _mm256_set1_epi32(int(sp.keep));
    // Blending by source alpha, opaque texels replace the destination exactly (a canvas
    // shown over the scene is mostly opaque).
    const bool opaqueCopies = sp.srcFactor == BlendFactor::SrcAlpha &&
                              sp.dstFactor == BlendFactor::OneMinusSrcAlpha && sp.keep == 0;
    const __m256i ones = _mm256_set1_epi32(-1);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
        if (sp.skipClear && _mm256_testz_si256(s, s)) continue;
        __m256i* dp = reinterpret_cast<__m256i*>(dst + 4 * i);
        if (opaqueCopies) {
            const uint32_t opaque = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(s, ones)));
            if ((opaque & 0x88888888u) == 0x88888888u) {
                _mm256_storeu_si256(dp, s);
                continue;
            }
        }
        _mm256_storeu_si256(dp, generic8(s, _mm256_loadu_si256(dp), sp, keep));
    }
    if (i < n) {
        const __m256i m = tailMask(n - i);
        int* dp = reinterpret_cast<int*>(dst + 4 * i);
        const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(src + 4 * i), m);
        _mm256_maskstore_epi32(dp, m, generic8(s, _mm256_maskload_epi32(dp, m), sp, keep));
    }
}

// Row copies with plain vector moves: the C library picks `rep movsb` for rows of a few
// kilobytes, which some processors run several times slower depending on alignment.
void copyAvx2(uint8_t* dst, const uint8_t* src, int n) {
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i* s = reinterpret_cast<const __m256i*>(src + 4 * i);
        __m256i* d = reinterpret_cast<__m256i*>(dst + 4 * i);
        const __m256i a = _mm256_loadu_si256(s), b = _mm256_loadu_si256(s + 1);
        const __m256i c = _mm256_loadu_si256(s + 2), e = _mm256_loadu_si256(s + 3);
        _mm256_storeu_si256(d, a), _mm256_storeu_si256(d + 1, b);
        _mm256_storeu_si256(d + 2, c), _mm256_storeu_si256(d + 3, e);
    }
    for (; i + 8 <= n; i += 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i)));
    }
    if (i < n) {
        const __m256i m = tailMask(n - i);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + 4 * i), m,
                               _mm256_maskload_epi32(reinterpret_cast<const int*>(src + 4 * i), m));
    }
}

// ---- Float kernels, eight pixels at a time, one vector per channel ----

struct Pixels8 {
    __m256 c[4];  // r, g, b, a on the 0..255 scale
};

inline Pixels8 unpack(__m256i p) {
    const __m256i lowByte = _mm256_set1_epi32(0xff);
    Pixels8 out;
    out.c[0] = _mm256_cvtepi32_ps(_mm256_and_si256(p, lowByte));
    out.c[1] = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 8), lowByte));
    out.c[2] = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 16), lowByte));
    out.c[3] = _mm256_cvtepi32_ps(_mm256_srli_epi32(p, 24));
    return out;
}

inline __m256i pack(const Pixels8& p) {
    const __m256 lo = _mm256_setzero_ps(), hi = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
    __m256i out = _mm256_setzero_si256();
    for (int c = 0; c < 4; ++c) {
        const __m256 v = _mm256_add_ps(_mm256_min_ps(_mm256_max_ps(p.c[c], lo), hi), half);
        out = _mm256_or_si256(out, _mm256_slli_epi32(_mm256_cvttps_epi32(v), 8 * c));
    }
    return out;
}

inline __m256 factorF(BlendFactor f, __m256 s, __m256 sa, __m256 d, __m256 da) {
    const __m256 k255 = _mm256_set1_ps(255.0f);
    switch (f) {
    case BlendFactor::Zero: return _mm256_setzero_ps();
    case BlendFactor::One: return k255;
    case BlendFactor::SrcColor: return s;
    case BlendFactor::OneMinusSrcColor: return _mm256_sub_ps(k255, s);
    case BlendFactor::SrcAlpha: return sa;
    case BlendFactor::OneMinusSrcAlpha: return _mm256_sub_ps(k255, sa);
    case BlendFactor::DstAlpha: return da;
    case BlendFactor::OneMinusDstAlpha: return _mm256_sub_ps(k255, da);
    case BlendFactor::DstColor: return d;
    case BlendFactor::OneMinusDstColor: return _mm256_sub_ps(k255, d);
    }
    return _mm256_setzero_ps();
}

// Blends eight modulated source pixels into the destination pixels `dp` (packed RGBA8).
inline __m256i blend8(const Pixels8& s, __m256i dp, const BlendSpec& sp, __m256i keep) {
    const __m256 inv255 = _mm256_set1_ps(1.0f / 255.0f);
    const Pixels8 d = unpack(dp);
    Pixels8 out;
    if (sp.op == BlendOp::Over) {
        const __m256 k = _mm256_fnmadd_ps(s.c[3], inv255, _mm256_set1_ps(1.0f));
        for (int c = 0; c < 4; ++c) out.c[c] = _mm256_fmadd_ps(d.c[c], k, s.c[c]);
        return pack(out);
    }
    if (sp.op == BlendOp::Copy) return pack(s);
    for (int c = 0; c < 4; ++c) {
        const __m256 fs = factorF(sp.srcFactor, s.c[c], s.c[3], d.c[c], d.c[3]);
        const __m256 fd = factorF(sp.dstFactor, s.c[c], s.c[3], d.c[c], d.c[3]);
        out.c[c] = _mm256_mul_ps(_mm256_fmadd_ps(s.c[c], fs, _mm256_mul_ps(d.c[c], fd)), inv255);
    }
    return _mm256_or_si256(_mm256_andnot_si256(keep, pack(out)), _mm256_and_si256(keep, dp));
}

inline void modulate(Pixels8& s, const __m256 mod[4]) {
    for (int c = 0; c < 4; ++c) s.c[c] = _mm256_mul_ps(s.c[c], mod[c]);
}

// Modulated texels (nearest or pixel-aligned draws with a tint or an opacity).
void modulatedU8Avx2(uint8_t* dst, const uint8_t* src, int n, const BlendSpec& plan) {
    const BlendSpec sp = plan;  // a local copy: stores to dst cannot alias it
    const __m256 mod[4] = {_mm256_set1_ps(sp.mod[0]), _mm256_set1_ps(sp.mod[1]),
                           _mm256_set1_ps(sp.mod[2]), _mm256_set1_ps(sp.mod[3])};
    const __m256i keep = _mm256_set1_epi32(int(sp.keep));
    for (int i = 0; i < n; i += 8) {
        const __m256i m = tailMask(n - i);
        const __m256i sv = _mm256_maskload_epi32(reinterpret_cast<const int*>(src + 4 * i), m);
        if (sp.skipClear && _mm256_testz_si256(sv, sv)) continue;
        int* dp = reinterpret_cast<int*>(dst + 4 * i);
        Pixels8 s = unpack(sv);
        modulate(s, mod);
        _mm256_maskstore_epi32(dp, m, blend8(s, _mm256_maskload_epi32(dp, m), sp, keep));
    }
}

inline __m256i evenWords(__m256i a, __m256i b) {
    return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0x88));
}
inline __m256i oddWords(__m256i a, __m256i b) {
    return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0xdd));
}

// Beyond these the portable kernels walk the texels: lanes hold 16.16 positions, and the
// block start (at most 2^13 texels) plus seven steps (each under 2^11) must fit 31 bits.
constexpr int kMaxVectorTexel = 1 << 13;
constexpr int64_t kMaxVectorStep = int64_t(1) << (11 + 32);

// ---- Integer bilinear for the common blends ----

// The blends the integer bilinear kernel does; anything else goes to the float kernel.
enum class IntBlend { None, Copy, Over, Add, AddSrcAlpha };

inline IntBlend intBlendOf(const BlendSpec& sp) {
    if (sp.keep != 0) return IntBlend::None;
    const BlendFactor s = sp.srcFactor, d = sp.dstFactor;
    if (s == BlendFactor::One && d == BlendFactor::OneMinusSrcAlpha) return IntBlend::Over;
    if (s == BlendFactor::One && d == BlendFactor::One) return IntBlend::Add;
    if (s == BlendFactor::One && d == BlendFactor::Zero) return IntBlend::Copy;
    if (s == BlendFactor::SrcAlpha && d == BlendFactor::One) return IntBlend::AddSrcAlpha;
    return IntBlend::None;
}

// Eight pixels' blended result from their sources `s` (words, 8 fraction bits, pixels in
// the order of unpacklo/unpackhi of the destination) and the destination bytes `d`.
// Every step truncates or rounds at 2^-8 of a byte or finer, so the result stays well
// within the 1/255 tolerance.
template <IntBlend B>
inline __m256i intBlend8(__m256i sLo, __m256i sHi, __m256i d) {
    const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128);
    auto one = [&](__m256i s8, __m256i dw) {
        __m256i o;
        if constexpr (B == IntBlend::Copy) {
            o = s8;
        } else if constexpr (B == IntBlend::Over) {
            // 65536 * (1 - sa / 255), less a unit so that it fits.
            const __m256i sa = alphaWords(s8);
            const __m256i ia = _mm256_sub_epi16(_mm256_set1_epi16(-1),
                                                _mm256_add_epi16(sa, _mm256_srli_epi16(sa, 8)));
            o = _mm256_adds_epu16(s8, _mm256_mulhi_epu16(_mm256_slli_epi16(dw, 8), ia));
        } else if constexpr (B == IntBlend::Add) {
            o = _mm256_adds_epu16(s8, _mm256_slli_epi16(dw, 8));
        } else {
            const __m256i sa = alphaWords(s8);
            const __m256i f = _mm256_add_epi16(sa, _mm256_srli_epi16(sa, 8));  // 65536 * sa / 255
            o = _mm256_adds_epu16(_mm256_mulhi_epu16(s8, f), _mm256_slli_epi16(dw, 8));
        }
        return _mm256_srli_epi16(_mm256_adds_epu16(o, half), 8);
    };
    return _mm256_packus_epi16(one(sLo, _mm256_unpacklo_epi8(d, zero)),
                               one(sHi, _mm256_unpackhi_epi8(d, zero)));
}

// Modulated texels for the blends the integer bilinear kernel does, in the same 16-bit
// arithmetic (texels as words with 8 fraction bits, scaled by the 16-bit multipliers).
template <IntBlend B>
void modulatedIntAvx2(uint8_t* dst, const uint8_t* src, int n, const BlendSpec& sp) {
    uint64_t mw = 0;
    for (int c = 0; c < 4; ++c) {
        const float k = sp.mod[c] * 65536.0f + 0.5f;
        mw |= uint64_t(k >= 65535.0f ? 65535u : uint32_t(k)) << (16 * c);
    }
    const __m256i mod = _mm256_set1_epi64x(int64_t(mw)), zero = _mm256_setzero_si256();
    const bool skipClear = sp.skipClear;
    auto blend = [&](__m256i s, __m256i d) {
        const __m256i lo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, s), mod);
        const __m256i hi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, s), mod);
        return intBlend8<B>(lo, hi, d);
    };
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
        if (skipClear && _mm256_testz_si256(s, s)) continue;
        __m256i* dp = reinterpret_cast<__m256i*>(dst + 4 * i);
        _mm256_storeu_si256(dp, blend(s, _mm256_loadu_si256(dp)));
    }
    if (i < n) {
        const __m256i m = tailMask(n - i);
        int* dp = reinterpret_cast<int*>(dst + 4 * i);
        const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(src + 4 * i), m);
        _mm256_maskstore_epi32(dp, m, blend(s, _mm256_maskload_epi32(dp, m)));
    }
}

void blendU8Avx2(uint8_t* dst, const uint8_t* src, int n, const BlendSpec& sp) {
    if (sp.modulated) {
        switch (intBlendOf(sp)) {
        case IntBlend::Copy: modulatedIntAvx2<IntBlend::Copy>(dst, src, n, sp); return;
        case IntBlend::Over: modulatedIntAvx2<IntBlend::Over>(dst, src, n, sp); return;
        case IntBlend::Add: modulatedIntAvx2<IntBlend::Add>(dst, src, n, sp); return;
        case IntBlend::AddSrcAlpha: modulatedIntAvx2<IntBlend::AddSrcAlpha>(dst, src, n, sp); return;
        case IntBlend::None: break;
        }
        modulatedU8Avx2(dst, src, n, sp);
        return;
    }
    switch (sp.op) {
    case BlendOp::Over: overU8Avx2(dst, src, n); return;
    case BlendOp::Copy: copyAvx2(dst, src, n); return;
    case BlendOp::Add:
    case BlendOp::Generic: genericU8Avx2(dst, src, n, sp); return;
    }
}

// Bilinear sampling in integers: texels as 16-bit words, 14-bit weights that sum to
// exactly 1 (so opaque and clear areas stay exact), the four taps summed with madd. Each
// pixel's taps are fetched with two 64-bit loads (left-right pairs of the top and bottom
// rows); a pair never leaves the source rectangle, as in the float kernel. The constants
// are set up once per draw, so that the short rows of small quads stay cheap.
template <IntBlend B, bool Modulated>
struct BilinearInt {
    __m256i rampU, rampV, minX, maxX1, minY, maxY, stride, mod;
    int64_t du, dv;
    const uint8_t* base;
    bool skipClear;
    // Pictures larger than the caches are walked across their rows when turned, which the
    // hardware prefetcher does not follow: the texels two destination rows ahead are
    // prefetched instead.
    bool prefetch;
    __m256i aheadU, aheadV;

    BilinearInt(const SampleRow& r, const BlendSpec& sp) {
        const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        rampU = _mm256_mullo_epi32(lane, _mm256_set1_epi32(int32_t((r.du + 0x8000) >> 16)));
        rampV = _mm256_mullo_epi32(lane, _mm256_set1_epi32(int32_t((r.dv + 0x8000) >> 16)));
        minX = _mm256_set1_epi32(r.minX), maxX1 = _mm256_set1_epi32(r.maxX - 1);
        minY = _mm256_set1_epi32(r.minY), maxY = _mm256_set1_epi32(r.maxY);
        stride = _mm256_set1_epi32(int32_t(r.stride));
        mod = _mm256_setzero_si256();
        if constexpr (Modulated) {
            uint64_t m = 0;
            for (int c = 0; c < 4; ++c) {
                const float k = sp.mod[c] * 65536.0f + 0.5f;
                m |= uint64_t(k >= 65535.0f ? 65535u : uint32_t(k)) << (16 * c);
            }
            mod = _mm256_set1_epi64x(int64_t(m));
        }
        du = r.du, dv = r.dv;
        base = r.pixels;
        skipClear = sp.skipClear;
        constexpr int64_t kAheadLimit = int64_t(1) << (11 + 32);  // keeps the lanes in 31 bits
        prefetch = uint64_t(r.maxY - r.minY + 1) * r.stride > (std::size_t(128) << 10) &&
                   r.rowDu > -kAheadLimit && r.rowDu < kAheadLimit && r.rowDv > -kAheadLimit &&
                   r.rowDv < kAheadLimit;
        aheadU = _mm256_set1_epi32(prefetch ? int32_t((2 * r.rowDu + 0x8000) >> 16) : 0);
        aheadV = _mm256_set1_epi32(prefetch ? int32_t((2 * r.rowDv + 0x8000) >> 16) : 0);
    }

    // A walk one texel per pixel along the rows, on texel columns, with the same v on
    // every pixel (sprites squashed or stretched only vertically): every pixel mixes two
    // texels of one column by one weight, so texels are loaded in runs and the result is
    // the general walk's to the bit. False for any other walk.
    bool verticalRow(uint8_t* dst, int n, int room, int64_t u, int64_t v) const {
        const int64_t lim = int64_t(kMaxVectorTexel) << 32;
        if (du != (int64_t(1) << 32) || dv != 0 || u < -lim || u > lim || v < -lim || v > lim)
            return false;
        const int32_t bu = int32_t(u >> 16), bv = int32_t(v >> 16);
        if ((bu & 0xffff) >= 2) return false;  // a horizontal weight of 0 after rounding
        const int32_t minXs = _mm256_extract_epi32(minX, 0), maxXs = _mm256_extract_epi32(maxX1, 0) + 1;
        const int32_t minYs = _mm256_extract_epi32(minY, 0), maxYs = _mm256_extract_epi32(maxY, 0);
        const int32_t y0 = bv >> 16;
        const int32_t fy = ((bv & 0xffff) + 2) >> 2;
        const int32_t rowStride = _mm256_extract_epi32(stride, 0);
        const uint8_t* top = base + std::size_t(std::clamp(y0, minYs, maxYs)) * rowStride;
        const uint8_t* bottom = base + std::size_t(std::clamp(y0 + 1, minYs, maxYs)) * rowStride;
        const __m256i w = _mm256_set1_epi32(int32_t((16384 - fy) | (fy << 16)));
        const __m256i zero = _mm256_setzero_si256(), round6 = _mm256_set1_epi32(32);
        const __m256i mod = this->mod;
        const bool skipClear = this->skipClear;
        const int32_t x = bu >> 16;
        for (int i = 0; i < n; i += 8) {
            __m256i t, b;
            const int32_t xi = x + i;
            if (xi >= minXs && xi + 7 <= maxXs) {
                t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + 4 * std::size_t(xi)));
                b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + 4 * std::size_t(xi)));
            } else {
                // Past an edge the edge texel repeats; nothing outside the rectangle is read.
                alignas(32) uint32_t tt[8], bb[8];
                for (int p = 0; p < 8; ++p) {
                    const std::size_t at = 4 * std::size_t(std::clamp(xi + p, minXs, maxXs));
                    std::memcpy(&tt[p], top + at, 4);
                    std::memcpy(&bb[p], bottom + at, 4);
                }
                t = _mm256_load_si256(reinterpret_cast<const __m256i*>(tt));
                b = _mm256_load_si256(reinterpret_cast<const __m256i*>(bb));
            }
            if (skipClear) {
                const __m256i any = _mm256_or_si256(t, b);
                if (_mm256_testz_si256(any, any)) continue;
            }
            // Words of pixels 0 1 | 4 5 and 2 3 | 6 7, then (top, bottom) pairs per channel.
            const __m256i tl = _mm256_unpacklo_epi8(t, zero), bl = _mm256_unpacklo_epi8(b, zero);
            const __m256i th = _mm256_unpackhi_epi8(t, zero), bh = _mm256_unpackhi_epi8(b, zero);
            auto mix = [&](__m256i pairs) {
                return _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairs, w), round6), 6);
            };
            __m256i sLo = _mm256_packus_epi32(mix(_mm256_unpacklo_epi16(tl, bl)), mix(_mm256_unpackhi_epi16(tl, bl)));
            __m256i sHi = _mm256_packus_epi32(mix(_mm256_unpacklo_epi16(th, bh)), mix(_mm256_unpackhi_epi16(th, bh)));
            if constexpr (Modulated) sLo = _mm256_mulhi_epu16(sLo, mod), sHi = _mm256_mulhi_epu16(sHi, mod);
            store(reinterpret_cast<int*>(dst + 4 * std::size_t(i)), sLo, sHi, i + 8 - n, room, n - i);
        }
        return true;
    }

    // Eight pixels' blend, of which `left` lie past the run (`count` within it).
    static void store(int* dp, __m256i sLo, __m256i sHi, int left, int room, int count) {
        if (left <= 0) {
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), intBlend8<B>(sLo, sHi, d));
        } else if (left <= room) {
            // The pixels past the run are written back as they were.
            const __m256i mk = tailMask(count);
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), _mm256_blendv_epi8(d, intBlend8<B>(sLo, sHi, d), mk));
        } else {
            const __m256i mk = tailMask(count);
            _mm256_maskstore_epi32(dp, mk, intBlend8<B>(sLo, sHi, _mm256_maskload_epi32(dp, mk)));
        }
    }

    // n pixels from (u, v) on; `room` further pixels of the row may be read and written
    // back unchanged, which spares the slow masked store on a row's last block.
    void row(uint8_t* dst, int n, int room, int64_t u, int64_t v) const {
        if (verticalRow(dst, n, room, u, v)) return;
        // Locals: stores to dst may alias the members, which would be reloaded each block.
        const __m256i rampU = this->rampU, rampV = this->rampV, minX = this->minX;
        const __m256i maxX1 = this->maxX1, minY = this->minY, maxY = this->maxY;
        const __m256i stride = this->stride, mod = this->mod;
        const int64_t du = this->du, dv = this->dv;
        const uint8_t* const base = this->base;
        const bool skipClear = this->skipClear, prefetch = this->prefetch;
        const __m256i aheadU = this->aheadU, aheadV = this->aheadV;
        const __m256i one14 = _mm256_set1_epi32(1 << 14), round14 = _mm256_set1_epi32(1 << 13);
        const __m256i fracMask = _mm256_set1_epi32(0xffff), two = _mm256_set1_epi32(2);
        // Words of the top pair and of the bottom pair, channel by channel: (left, right).
        const __m256i topWords = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1,
                                                  0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
        const __m256i bottomWords = _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1,
                                                     8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
        const __m256i round6 = _mm256_set1_epi32(32);
        // Two passes per stretch of pixels: texel offsets and weights first, then loads and
        // blending. Done in one pass, each block waits on its own long chain of address
        // arithmetic and loads, and few blocks fit in flight.
        constexpr int kStretch = 64;
        alignas(32) int32_t offT[kStretch], offB[kStretch], wTop[kStretch], wBottom[kStretch];
        alignas(32) int32_t offAhead[kStretch];
        for (int start = 0; start < n; start += kStretch) {
            const int m = std::min(kStretch, n - start);
            for (int i = 0; i < m; i += 8, u += 8 * du, v += 8 * dv) {
                const int64_t lim = int64_t(kMaxVectorTexel) << 32;
                const int32_t bu = int32_t(std::clamp<int64_t>(u, -lim, lim) >> 16);
                const int32_t bv = int32_t(std::clamp<int64_t>(v, -lim, lim) >> 16);
                const __m256i U = _mm256_add_epi32(_mm256_set1_epi32(bu), rampU);
                const __m256i V = _mm256_add_epi32(_mm256_set1_epi32(bv), rampV);
                const __m256i x0 = _mm256_srai_epi32(U, 16), y0 = _mm256_srai_epi32(V, 16);
                // 14-bit fractions; left of the rectangle both taps are the left edge (weight 0
                // on the right one), at or past the right edge both are the right edge (weight 1).
                __m256i fx = _mm256_srli_epi32(_mm256_add_epi32(_mm256_and_si256(U, fracMask), two), 2);
                const __m256i fy = _mm256_srli_epi32(_mm256_add_epi32(_mm256_and_si256(V, fracMask), two), 2);
                fx = _mm256_andnot_si256(_mm256_cmpgt_epi32(minX, x0), fx);
                fx = _mm256_blendv_epi8(fx, one14, _mm256_cmpgt_epi32(x0, maxX1));
                const __m256i xc = _mm256_min_epi32(_mm256_max_epi32(x0, minX), maxX1);
                const __m256i yt = _mm256_min_epi32(_mm256_max_epi32(y0, minY), maxY);
                const __m256i yb = _mm256_min_epi32(
                    _mm256_max_epi32(_mm256_add_epi32(y0, _mm256_set1_epi32(1)), minY), maxY);
                const __m256i xb = _mm256_slli_epi32(xc, 2);
                if (prefetch) {
                    const __m256i xa = _mm256_min_epi32(
                        _mm256_max_epi32(_mm256_srai_epi32(_mm256_add_epi32(U, aheadU), 16), minX), maxX1);
                    const __m256i ya = _mm256_min_epi32(
                        _mm256_max_epi32(_mm256_srai_epi32(_mm256_add_epi32(V, aheadV), 16), minY), maxY);
                    _mm256_store_si256(reinterpret_cast<__m256i*>(offAhead + i),
                                       _mm256_add_epi32(_mm256_mullo_epi32(ya, stride), _mm256_slli_epi32(xa, 2)));
                }
                _mm256_store_si256(reinterpret_cast<__m256i*>(offT + i),
                                   _mm256_add_epi32(_mm256_mullo_epi32(yt, stride), xb));
                _mm256_store_si256(reinterpret_cast<__m256i*>(offB + i),
                                   _mm256_add_epi32(_mm256_mullo_epi32(yb, stride), xb));
                // w11 = fx * fy rounded, the others by difference so that the four sum to 2^14.
                const __m256i w11 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(fx, fy), round14), 14);
                const __m256i w10 = _mm256_sub_epi32(fx, w11), w01 = _mm256_sub_epi32(fy, w11);
                const __m256i w00 = _mm256_sub_epi32(_mm256_add_epi32(one14, w11), _mm256_add_epi32(fx, fy));
                _mm256_store_si256(reinterpret_cast<__m256i*>(wTop + i),
                                   _mm256_or_si256(w00, _mm256_slli_epi32(w10, 16)));
                _mm256_store_si256(reinterpret_cast<__m256i*>(wBottom + i),
                                   _mm256_or_si256(w01, _mm256_slli_epi32(w11, 16)));
            }
            uint8_t* out = dst + 4 * std::size_t(start);
            for (int i = 0; i < m; i += 8) {
                if (prefetch) {
                    for (int p = 0; p < 8; ++p)
                        _mm_prefetch(reinterpret_cast<const char*>(base + offAhead[i + p]), _MM_HINT_T0);
                }
                // Pixels k and k + 4 share a register, so each weight is a shuffle within lanes.
                __m256i taps[4];
                for (int k = 0; k < 4; ++k) {
                    auto pairOf = [&](int p) {
                        const __m128i t = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + offT[i + p]));
                        return _mm_castpd_si128(_mm_loadh_pd(
                            _mm_castsi128_pd(t), reinterpret_cast<const double*>(base + offB[i + p])));
                    };
                    taps[k] = _mm256_inserti128_si256(_mm256_castsi128_si256(pairOf(k)), pairOf(k + 4), 1);
                }
                if (skipClear) {
                    const __m256i any =
                        _mm256_or_si256(_mm256_or_si256(taps[0], taps[1]), _mm256_or_si256(taps[2], taps[3]));
                    if (_mm256_testz_si256(any, any)) continue;
                }
                const __m256i wT = _mm256_load_si256(reinterpret_cast<const __m256i*>(wTop + i));
                const __m256i wB = _mm256_load_si256(reinterpret_cast<const __m256i*>(wBottom + i));
                __m256i s8[4];
#define MOOR_TAPS(k)                                                                           \
    {                                                                                          \
        const __m256i a = _mm256_madd_epi16(_mm256_shuffle_epi8(taps[k], topWords),            \
                                            _mm256_shuffle_epi32(wT, k * 0x55));               \
        const __m256i b = _mm256_madd_epi16(_mm256_shuffle_epi8(taps[k], bottomWords),         \
                                            _mm256_shuffle_epi32(wB, k * 0x55));               \
        s8[k] = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(a, b), round6), 6);        \
    }
                MOOR_TAPS(0) MOOR_TAPS(1) MOOR_TAPS(2) MOOR_TAPS(3)
#undef MOOR_TAPS
                // Pixels 0 1 | 4 5 and 2 3 | 6 7: the order unpacking the destination gives.
                __m256i sLo = _mm256_packus_epi32(s8[0], s8[1]), sHi = _mm256_packus_epi32(s8[2], s8[3]);
                if constexpr (Modulated) sLo = _mm256_mulhi_epu16(sLo, mod), sHi = _mm256_mulhi_epu16(sHi, mod);
                // Pixels of this block past the run: start + i + 8 - n.
                store(reinterpret_cast<int*>(out + 4 * i), sLo, sHi, start + i + 8 - n, room, m - i);
            }
        }
    }
};

template <IntBlend B, bool Modulated>
void bilinearIntRows(const RowRun* runs, int count, const SampleRow& r, const BlendSpec& sp) {
    const BilinearInt<B, Modulated> k(r, sp);
    for (int i = 0; i < count; ++i) k.row(runs[i].dst, runs[i].n, runs[i].room, runs[i].u, runs[i].v);
}

template <IntBlend B>
void bilinearInt(const RowRun* runs, int count, const SampleRow& r, const BlendSpec& sp) {
    if (sp.modulated)
        bilinearIntRows<B, true>(runs, count, r, sp);
    else
        bilinearIntRows<B, false>(runs, count, r, sp);
}

// Whether the integer kernel can take draws with this walk (positions and offsets fit
// its 32-bit lanes) and blend.
bool bilinearIntFits(const SampleRow& r, const BlendSpec& plan) {
    return !(r.maxX <= r.minX || r.maxX >= kMaxVectorTexel || r.maxY >= kMaxVectorTexel ||
             r.minX < 0 || r.minY < 0 ||
             uint64_t(r.maxY) * r.stride + 4 * uint64_t(r.maxX) + 8 >= uint64_t(1) << 31 ||
             r.du <= -kMaxVectorStep || r.du >= kMaxVectorStep || r.dv <= -kMaxVectorStep ||
             r.dv >= kMaxVectorStep) &&
           intBlendOf(plan) != IntBlend::None;
}

bool bilinearRowsAvx2(const RowRun* runs, int count, const SampleRow& r, const BlendSpec& plan) {
    if (!bilinearIntFits(r, plan)) return false;
    switch (intBlendOf(plan)) {
    case IntBlend::Copy: bilinearInt<IntBlend::Copy>(runs, count, r, plan); return true;
    case IntBlend::Over: bilinearInt<IntBlend::Over>(runs, count, r, plan); return true;
    case IntBlend::Add: bilinearInt<IntBlend::Add>(runs, count, r, plan); return true;
    case IntBlend::AddSrcAlpha: bilinearInt<IntBlend::AddSrcAlpha>(runs, count, r, plan); return true;
    case IntBlend::None: break;
    }
    return false;
}

// Bilinear sampling fused with blending. Texels are fetched in left-right pairs with
// 64-bit gathers; a pair never leaves the source rectangle because the left texel is
// clamped to one short of the right edge, with its weight moved to the neighbour.
bool bilinearBlendAvx2(uint8_t* dst, int n, const SampleRow& r, const BlendSpec& plan) {
    if (r.maxX <= r.minX || r.maxX >= kMaxVectorTexel || r.maxY >= kMaxVectorTexel ||
        r.minX < 0 || r.minY < 0 ||
        uint64_t(r.maxY) * r.stride + 4 * uint64_t(r.maxX) + 8 >= uint64_t(1) << 31 ||
        r.du <= -kMaxVectorStep || r.du >= kMaxVectorStep || r.dv <= -kMaxVectorStep ||
        r.dv >= kMaxVectorStep)
        return false;
    const RowRun run{dst, n, 0, r.u, r.v};
    if (bilinearRowsAvx2(&run, 1, r, plan)) return true;
    const BlendSpec sp = plan;  // a local copy: stores to dst cannot alias it
    const __m256 mod[4] = {_mm256_set1_ps(sp.mod[0]), _mm256_set1_ps(sp.mod[1]),
                           _mm256_set1_ps(sp.mod[2]), _mm256_set1_ps(sp.mod[3])};
    const __m256i keep = _mm256_set1_epi32(int(sp.keep));
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Per-pixel steps in 16.16; each block of eight restarts from the exact 32.32 walk.
    const __m256i rampU = _mm256_mullo_epi32(lane, _mm256_set1_epi32(int32_t((r.du + 0x8000) >> 16)));
    const __m256i rampV = _mm256_mullo_epi32(lane, _mm256_set1_epi32(int32_t((r.dv + 0x8000) >> 16)));
    const __m256i minX = _mm256_set1_epi32(r.minX), maxX1 = _mm256_set1_epi32(r.maxX - 1);
    const __m256i minY = _mm256_set1_epi32(r.minY), maxY = _mm256_set1_epi32(r.maxY);
    const __m256i stride = _mm256_set1_epi32(int32_t(r.stride));
    const __m256i fracMask = _mm256_set1_epi32(0xffff);
    const __m256 toFrac = _mm256_set1_ps(1.0f / 65536.0f);
    const __m256i pairOrder = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    const long long* base = reinterpret_cast<const long long*>(r.pixels);
    int64_t u = r.u, v = r.v;
    for (int i = 0; i < n; i += 8, u += 8 * r.du, v += 8 * r.dv) {
        // The walk may leave the 16.16 range only far outside the picture: clamp first.
        const int64_t lim = int64_t(kMaxVectorTexel) << 32;
        const int32_t bu = int32_t(std::clamp<int64_t>(u, -lim, lim) >> 16);
        const int32_t bv = int32_t(std::clamp<int64_t>(v, -lim, lim) >> 16);
        const __m256i U = _mm256_add_epi32(_mm256_set1_epi32(bu), rampU);
        const __m256i V = _mm256_add_epi32(_mm256_set1_epi32(bv), rampV);
        const __m256i x0 = _mm256_srai_epi32(U, 16), y0 = _mm256_srai_epi32(V, 16);
        __m256 fx = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(U, fracMask)), toFrac);
        const __m256 fy = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(V, fracMask)), toFrac);
        // Left of the rectangle: both taps are the left edge (weight 0 on the right one);
        // at or past the right edge: both are the right edge (weight 1).
        fx = _mm256_andnot_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(minX, x0)), fx);
        fx = _mm256_blendv_ps(fx, _mm256_set1_ps(1.0f),
                              _mm256_castsi256_ps(_mm256_cmpgt_epi32(x0, maxX1)));
        const __m256i xc = _mm256_min_epi32(_mm256_max_epi32(x0, minX), maxX1);
        const __m256i yt = _mm256_min_epi32(_mm256_max_epi32(y0, minY), maxY);
        const __m256i yb = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(y0, _mm256_set1_epi32(1)), minY), maxY);
        const __m256i xb = _mm256_slli_epi32(xc, 2);
        const __m256i offT = _mm256_permutevar8x32_epi32(_mm256_add_epi32(_mm256_mullo_epi32(yt, stride), xb), pairOrder);
        const __m256i offB = _mm256_permutevar8x32_epi32(_mm256_add_epi32(_mm256_mullo_epi32(yb, stride), xb), pairOrder);
        // Gathers of pixels {0,1,4,5} and {2,3,6,7}; taking even and odd words of the two
        // then gives left and right texels in pixel order.
        const __m256i t0 = _mm256_i32gather_epi64(base, _mm256_castsi256_si128(offT), 1);
        const __m256i t1 = _mm256_i32gather_epi64(base, _mm256_extracti128_si256(offT, 1), 1);
        const __m256i b0 = _mm256_i32gather_epi64(base, _mm256_castsi256_si128(offB), 1);
        const __m256i b1 = _mm256_i32gather_epi64(base, _mm256_extracti128_si256(offB, 1), 1);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(t0, t1), _mm256_or_si256(b0, b1));
        if (sp.skipClear && _mm256_testz_si256(any, any)) continue;
        const Pixels8 tl = unpack(evenWords(t0, t1)), tr = unpack(oddWords(t0, t1));
        const Pixels8 bl = unpack(evenWords(b0, b1)), br = unpack(oddWords(b0, b1));
        Pixels8 s;
        for (int c = 0; c < 4; ++c) {
            const __m256 top = _mm256_fmadd_ps(_mm256_sub_ps(tr.c[c], tl.c[c]), fx, tl.c[c]);
            const __m256 bottom = _mm256_fmadd_ps(_mm256_sub_ps(br.c[c], bl.c[c]), fx, bl.c[c]);
            s.c[c] = _mm256_fmadd_ps(_mm256_sub_ps(bottom, top), fy, top);
        }
        if (sp.modulated) modulate(s, mod);
        int* dp = reinterpret_cast<int*>(dst + 4 * i);
        if (i + 8 <= n) {
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), blend8(s, d, sp, keep));
        } else {
            const __m256i m = tailMask(n - i);
            _mm256_maskstore_epi32(dp, m, blend8(s, _mm256_maskload_epi32(dp, m), sp, keep));
        }
    }
    return true;
}

}  // namespace
}  // namespace avx2
}  // namespace moor::detail

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace moor::detail {

const Kernels* avx2Kernels() {
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    static const Kernels k = {avx2::blendU8Avx2,    avx2::blendF,
                              avx2::fillRow,        avx2::sampleNearest,
                              avx2::sampleBilinear, avx2::bilinearBlendAvx2,
                              avx2::bilinearRowsAvx2};
    return supported ? &k : nullptr;
}

}  // namespace moor::detail

#else

namespace moor::detail {
const Kernels* avx2Kernels() { return nullptr; }
}  // namespace moor::detail

#endif
