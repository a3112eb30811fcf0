// The WebAssembly SIMD kernel set: the portable kernels compiled with -msimd128, with
// hand-written loops for over, add and copy (four pixels to a vector) and bilinear draws
// of the common blends in integers.
#include "render/kernels.h"

#if defined(__wasm_simd128__)

#include <wasm_simd128.h>
#include <algorithm>
#include <cstring>

// Must precede the include: the portable functions then land in simd128, where the hand-written
// kernels call overMixed, addU8 and blendU8 for tails and fallbacks.
#define KERNEL_NS simd128
#include "render/kernels_impl.h"

namespace moor::detail {
namespace simd128 {
namespace {

// Within each pixel's four 16-bit lanes, alpha (lane 3) in every lane.
inline v128_t alphaWords(v128_t v) {
    return wasm_i8x16_shuffle(v, v, 6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
}

// d * (255 - sa) / 255 rounded, then + s: the portable formula, exact for every input.
inline v128_t overWords(v128_t s, v128_t d) {
    // Lanes are unsigned and reach at most 65407 before the last shift. The returned sum can be as
    // high as 510; over4's narrowing saturates it.
    const v128_t k255 = wasm_i16x8_splat(255), k128 = wasm_i16x8_splat(128);
    v128_t x = wasm_i16x8_add(wasm_i16x8_mul(d, wasm_i16x8_sub(k255, alphaWords(s))), k128);
    x = wasm_u16x8_shr(wasm_i16x8_add(x, wasm_u16x8_shr(x, 8)), 8);
    return wasm_i16x8_add(x, s);
}

inline v128_t over4(v128_t s, v128_t d) {
    const v128_t lo = overWords(wasm_u16x8_extend_low_u8x16(s), wasm_u16x8_extend_low_u8x16(d));
    const v128_t hi = overWords(wasm_u16x8_extend_high_u8x16(s), wasm_u16x8_extend_high_u8x16(d));
    return wasm_u8x16_narrow_i16x8(lo, hi);
}

void overU8Simd(uint8_t* dst, const uint8_t* src, int n) {
    const v128_t ones = wasm_i8x16_splat(-1);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const v128_t s = wasm_v128_load(src + 4 * i);
        if (!wasm_v128_any_true(s)) continue;
        // The bitmask has one bit per byte; bits 3, 7, 11 and 15 are the alphas, hence 0x8888.
        // Colour bytes of 255 set other bits, which the mask drops.
        if ((wasm_i8x16_bitmask(wasm_i8x16_eq(s, ones)) & 0x8888) == 0x8888) {
            wasm_v128_store(dst + 4 * i, s);
            continue;
        }
        wasm_v128_store(dst + 4 * i, over4(s, wasm_v128_load(dst + 4 * i)));
    }
    if (i < n) overMixed(dst + 4 * i, src + 4 * i, n - i);
}

void addU8Simd(uint8_t* dst, const uint8_t* src, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4)
        wasm_v128_store(dst + 4 * i, wasm_u8x16_add_sat(wasm_v128_load(dst + 4 * i),
                                                        wasm_v128_load(src + 4 * i)));
    if (i < n) addU8(dst + 4 * i, src + 4 * i, n - i);
}

void blendU8Simd(uint8_t* dst, const uint8_t* src, int n, const BlendSpec& sp) {
    // The vector loops take no modulation, so a modulated blend goes to blendU8 whatever its op,
    // as does Generic.
    if (!sp.modulated) {
        switch (sp.op) {
            case BlendOp::Over: overU8Simd(dst, src, n); return;
            case BlendOp::Add: addU8Simd(dst, src, n); return;
            case BlendOp::Copy: std::memcpy(dst, src, std::size_t(n) * 4); return;
            case BlendOp::Generic: break;
        }
    }
    blendU8(dst, src, n, sp);
}

// ---- Integer bilinear for the common blends, one pixel to a vector of 32-bit lanes

// The same arithmetic as the AVX2 set's integer kernel: 14-bit weights that sum to exactly
// 1, texels with 8 fraction bits, the blend in 16-bit steps with saturation.
enum class IntBlend { None, Copy, Over, Add, AddSrcAlpha };

// The choice goes by the factors, not by sp.op. A write mask rules out the integer path because
// the row loop stores whole pixels.
IntBlend intBlendOf(const BlendSpec& sp) {
    if (sp.keep != 0) return IntBlend::None;
    const BlendFactor s = sp.srcFactor, d = sp.dstFactor;
    if (s == BlendFactor::One && d == BlendFactor::OneMinusSrcAlpha) return IntBlend::Over;
    if (s == BlendFactor::One && d == BlendFactor::One) return IntBlend::Add;
    if (s == BlendFactor::One && d == BlendFactor::Zero) return IntBlend::Copy;
    if (s == BlendFactor::SrcAlpha && d == BlendFactor::One) return IntBlend::AddSrcAlpha;
    return IntBlend::None;
}

// Positions stay well inside 32 bits and every pair of texels inside the picture.
constexpr int kMaxTexel = 1 << 13;
constexpr int64_t kMaxStep = int64_t(1) << (11 + 32);

bool intFits(const SampleRow& r) {
    // The row loop loads two neighbouring texels at once, so at least two columns are needed; a
    // single row will do, because rows are clamped one by one.
    return !(r.maxX <= r.minX || r.maxX >= kMaxTexel || r.maxY >= kMaxTexel || r.minX < 0 ||
             r.minY < 0 ||
             uint64_t(r.maxY) * r.stride + 4 * uint64_t(r.maxX) + 8 >= uint64_t(1) << 31 ||
             r.du <= -kMaxStep || r.du >= kMaxStep || r.dv <= -kMaxStep || r.dv >= kMaxStep);
}

template <IntBlend B, bool Modulated>
void bilinearIntRow(uint8_t* dst, int n, int64_t u, int64_t v, const SampleRow& r, v128_t mod,
                    bool skipClear) {
    const v128_t zero = wasm_i32x4_splat(0), k65535 = wasm_i32x4_splat(65535);
    const v128_t k128 = wasm_i32x4_splat(128), k255 = wasm_i32x4_splat(255);
    const v128_t round6 = wasm_i32x4_splat(32);
    for (int i = 0; i < n; ++i, u += r.du, v += r.dv) {
        // U and V keep 16 whole and 16 fraction bits, so positions must lie between -32768 and
        // 32767.
        const int32_t U = int32_t(u >> 16), V = int32_t(v >> 16);
        const int32_t x0 = U >> 16, y0 = V >> 16;
        // Rounds the fraction to 14 bits: 0x8000 becomes 8192, and 0xffff becomes 16384, a full
        // weight.
        int32_t fx = ((U & 0xffff) + 2) >> 2;
        const int32_t fy = ((V & 0xffff) + 2) >> 2;
        // Outside the columns the whole weight goes to the edge texel while the load stays inside:
        // with maxX = 9 and x0 = 12, xc is 8 and the full weight picks texel 9.
        if (x0 < r.minX) fx = 0;
        if (x0 > r.maxX - 1) fx = 1 << 14;
        const int32_t xc = std::min(std::max(x0, r.minX), r.maxX - 1);
        const int32_t yt = std::min(std::max(y0, r.minY), r.maxY);
        const int32_t yb = std::min(std::max(y0 + 1, r.minY), r.maxY);
        const uint8_t* top = r.pixels + std::size_t(yt) * r.stride + 4 * std::size_t(xc);
        const uint8_t* bottom = r.pixels + std::size_t(yb) * r.stride + 4 * std::size_t(xc);
        const v128_t taps = wasm_v128_load64_lane(bottom, wasm_v128_load64_zero(top), 1);
        // A clear source leaves the destination alone in Over, Add and AddSrcAlpha, but Copy would
        // have to write zeros, so skipClear must be off for it.
        if (skipClear && !wasm_v128_any_true(taps)) continue;
        // Only w11 is rounded; the others follow by subtraction, so the sum stays 1 << 14 and a
        // flat area keeps its colour. With fx = fy = 8192 each weight is 4096.
        const int32_t w11 = (fx * fy + (1 << 13)) >> 14;
        const int32_t w10 = fx - w11, w01 = fy - w11, w00 = (1 << 14) + w11 - fx - fy;
        // Channel by channel (left, right) words of each row, dotted with its two weights.
        const v128_t t =
            wasm_i8x16_shuffle(taps, zero, 0, 16, 4, 16, 1, 16, 5, 16, 2, 16, 6, 16, 3, 16, 7, 16);
        const v128_t b = wasm_i8x16_shuffle(taps, zero, 8, 16, 12, 16, 9, 16, 13, 16, 10, 16, 14,
                                            16, 11, 16, 15, 16);
        // The left weight sits in the low word and the right one in the high word, matching the
        // order in t.
        const v128_t wt = wasm_i32x4_splat(int32_t(uint32_t(w00) | uint32_t(w10) << 16));
        const v128_t wb = wasm_i32x4_splat(int32_t(uint32_t(w01) | uint32_t(w11) << 16));
        // The weights carry 14 fraction bits; dropping 6 leaves 8, so a texel of 255 comes out as
        // 65280.
        v128_t s8 = wasm_u32x4_shr(
            wasm_i32x4_add(wasm_i32x4_add(wasm_i32x4_dot_i16x8(t, wt), wasm_i32x4_dot_i16x8(b, wb)),
                           round6),
            6);
        if constexpr (Modulated) s8 = wasm_u32x4_shr(wasm_i32x4_mul(s8, mod), 16);
        uint32_t dpx;
        std::memcpy(&dpx, dst + 4 * i, 4);
        const v128_t d = wasm_u32x4_extend_low_u16x8(
            wasm_u16x8_extend_low_u8x16(wasm_i32x4_splat(int32_t(dpx))));
        v128_t o;
        if constexpr (B == IntBlend::Copy) {
            o = s8;
        } else if constexpr (B == IntBlend::Over) {
            const v128_t sa = wasm_i32x4_shuffle(s8, s8, 3, 3, 3, 3);
            // Adding sa >> 8 stretches 65280 to 65535, so an opaque source gives ia = 0 and hides
            // the destination entirely.
            const v128_t ia = wasm_i32x4_sub(k65535, wasm_i32x4_add(sa, wasm_u32x4_shr(sa, 8)));
            o = wasm_i32x4_add(s8, wasm_u32x4_shr(wasm_i32x4_mul(wasm_i32x4_shl(d, 8), ia), 16));
        } else if constexpr (B == IntBlend::Add) {
            o = wasm_i32x4_add(s8, wasm_i32x4_shl(d, 8));
        } else {
            const v128_t sa = wasm_i32x4_shuffle(s8, s8, 3, 3, 3, 3);
            const v128_t f = wasm_i32x4_add(sa, wasm_u32x4_shr(sa, 8));
            o = wasm_i32x4_add(wasm_u32x4_shr(wasm_i32x4_mul(s8, f), 16), wasm_i32x4_shl(d, 8));
        }
        o = wasm_u32x4_min(o, k65535);
        // Adding 128 rounds to the nearest byte; the cap before the shift stops 65535 + 128 from
        // becoming 256.
        o = wasm_u32x4_min(wasm_u32x4_shr(wasm_u32x4_min(wasm_i32x4_add(o, k128), k65535), 8),
                           k255);
        const v128_t bytes = wasm_u8x16_narrow_i16x8(wasm_u16x8_narrow_i32x4(o, o), zero);
        const uint32_t px = uint32_t(wasm_i32x4_extract_lane(bytes, 0));
        std::memcpy(dst + 4 * i, &px, 4);
    }
}

v128_t modulation(const BlendSpec& sp) {
    int32_t m[4];
    for (int c = 0; c < 4; ++c) {
        // Sixteen fraction bits, rounded: 0.5 becomes 32768, and 1.0 or more becomes 65535. A
        // texel at 65280 then turns into 65279, which still rounds to byte 255.
        const float k = sp.mod[c] * 65536.0f + 0.5f;
        m[c] = k >= 65535.0f ? 65535 : int32_t(k);
    }
    return wasm_i32x4_make(m[0], m[1], m[2], m[3]);
}

template <IntBlend B>
void bilinearIntRuns(const RowRun* runs, int count, const SampleRow& r, const BlendSpec& sp) {
    const v128_t mod = modulation(sp);
    for (int i = 0; i < count; ++i) {
        // Testing here, once per run, keeps the modulation branch out of the pixel loop; the
        // unmodulated variant ignores mod.
        if (sp.modulated)
            bilinearIntRow<B, true>(runs[i].dst, runs[i].n, runs[i].u, runs[i].v, r, mod,
                                    sp.skipClear);
        else
            bilinearIntRow<B, false>(runs[i].dst, runs[i].n, runs[i].u, runs[i].v, r, mod,
                                     sp.skipClear);
    }
}

// False means nothing has been written, so the caller can still draw the runs another way. Start
// positions come from the runs; r supplies steps, bounds and pixels, and its own u and v are not
// read.
bool bilinearRowsSimd(const RowRun* runs, int count, const SampleRow& r, const BlendSpec& plan) {
    if (!intFits(r)) return false;
    switch (intBlendOf(plan)) {
        case IntBlend::Copy: bilinearIntRuns<IntBlend::Copy>(runs, count, r, plan); return true;
        case IntBlend::Over: bilinearIntRuns<IntBlend::Over>(runs, count, r, plan); return true;
        case IntBlend::Add: bilinearIntRuns<IntBlend::Add>(runs, count, r, plan); return true;
        case IntBlend::AddSrcAlpha:
            bilinearIntRuns<IntBlend::AddSrcAlpha>(runs, count, r, plan);
            return true;
        case IntBlend::None: break;
    }
    return false;
}

bool bilinearBlendSimd(uint8_t* dst, int n, const SampleRow& r, const BlendSpec& plan) {
    const RowRun run{dst, n, 0, r.u, r.v};
    return bilinearRowsSimd(&run, 1, r, plan);
}

}  // namespace
}  // namespace simd128

const Kernels* simd128Kernels() {
    // The table is built on the first call and lasts until the program ends, so callers may keep
    // the pointer. The kernels without a Simd suffix come from the shared header.
    static const Kernels k = {simd128::blendU8Simd,     simd128::blendF,
                              simd128::fillRow,         simd128::sampleNearest,
                              simd128::sampleBilinear,  simd128::bilinearBlendSimd,
                              simd128::bilinearRowsSimd};
    return &k;
}

}  // namespace moor::detail

#else

namespace moor::detail {
// Null tells the caller that this build has no such set, so the result must be tested before use.
const Kernels* simd128Kernels() { return nullptr; }
}  // namespace moor::detail

#endif
