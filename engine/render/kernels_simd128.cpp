// The WebAssembly SIMD kernel set: the portable kernels compiled with -msimd128, with
// hand-written loops for over, add and copy, four pixels to a vector.
#include "render/kernels.h"

#if defined(__wasm_simd128__)

#include <cstring>
#include <wasm_simd128.h>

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

}  // namespace
}  // namespace simd128

const Kernels* simd128Kernels() {
    static const Kernels k = {simd128::blendU8Simd,   simd128::blendF,
                              simd128::fillRow,       simd128::sampleNearest,
                              simd128::sampleBilinear, nullptr,
                              nullptr};
    return &k;
}

}  // namespace moor::detail

#else

namespace moor::detail {
const Kernels* simd128Kernels() { return nullptr; }
}  // namespace moor::detail

#endif
