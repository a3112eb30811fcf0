// Row kernels of the compositor: one table per instruction set, picked at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/render.h"

namespace moor::detail {

enum class BlendOp : uint8_t {
    Copy,     // the source replaces the destination
    Over,     // (ONE, ONE_MINUS_SRC_ALPHA), all channels written
    Add,      // (ONE, ONE), all channels written
    Generic,  // any factor pair, any mask
};

// A factor as one*255 + srcChan*s + srcAlpha*sa + dstChan*d + dstAlpha*da on the 0..255
// scale; each coefficient is -1, 0 or 1.
struct FactorTerms {
    int8_t one = 0, srcChan = 0, srcAlpha = 0, dstChan = 0, dstAlpha = 0;
};

// What a draw does to each pixel it covers, fixed for the whole draw.
struct BlendSpec {
    BlendOp op = BlendOp::Over;
    BlendFactor srcFactor = BlendFactor::One, dstFactor = BlendFactor::OneMinusSrcAlpha;
    FactorTerms src, dst;
    // A clear source pixel leaves the destination as it is (the destination factor is 1
    // wherever the source is 0), so runs of them may be skipped.
    bool skipClear = false;
    uint32_t keep = 0;  // destination bits the colour mask protects
    // Texel multipliers (tint * opacity and opacity, over 255^2); exactly 1 when not modulated.
    bool modulated = false;
    float mod[4] = {1, 1, 1, 1};
    // The constant source of a fill: premultiplied, 0..255 scale, and its exact numerators
    // (value * 255) and rounded bytes.
    float fill[4] = {0, 0, 0, 0};
    uint32_t fillNum[4] = {0, 0, 0, 0};
    uint32_t fillPixel = 0;
};

// Texel walk along one row of a draw: 32.32 fixed-point texel coordinates of the first
// pixel (already less half a texel for bilinear) and their per-pixel steps, with the
// inclusive texel bounds that sampling is clamped to.
struct SampleRow {
    const uint8_t* pixels = nullptr;
    std::size_t stride = 0;
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    int64_t u = 0, v = 0, du = 0, dv = 0;
    // The picture's clear 8x8 tiles (ClearTiles::clear), when the blend lets them be
    // skipped; null otherwise. Pixel-aligned rows use it; checking it per block of a
    // turned walk cost more than the loads it saved.
    const uint8_t* clearTiles = nullptr;
    int tileColumns = 0;
    // The walk's step from one destination row to the next (32.32), for prefetching.
    int64_t rowDu = 0, rowDv = 0;
};

// One row of a multi-row draw: n pixels from dst on, the texel walk's start, and how many
// further pixels of the surface row follow (a kernel may read those and write them back
// unchanged).
struct RowRun {
    uint8_t* dst = nullptr;
    int n = 0, room = 0;
    int64_t u = 0, v = 0;
};

// Rows are processed in chunks of this many pixels (scanline buffers live on the stack).
inline constexpr int kChunk = 256;

struct Kernels {
    // Blends n source pixels (RGBA8) into dst.
    void (*blendU8)(uint8_t* dst, const uint8_t* src, int n, const BlendSpec& plan);
    // Blends n source pixels (RGBA float, 0..255, not yet modulated) into dst.
    void (*blendF)(uint8_t* dst, const float* src, int n, const BlendSpec& plan);
    // Blends the plan's constant fill colour into n pixels.
    void (*fillRow)(uint8_t* dst, int n, const BlendSpec& plan);
    void (*sampleNearest)(uint32_t* out, int n, const SampleRow& row);
    void (*sampleBilinear)(float* out, int n, const SampleRow& row);
    // Bilinear sampling fused with blending, for the ops it handles (Over unmodulated or
    // modulated); null when the set has none. Returns false when it did not handle plan.
    bool (*bilinearBlend)(uint8_t* dst, int n, const SampleRow& row, const BlendSpec& plan);
    // The same for many rows of one draw (`row` gives all but u and v), set up once; null
    // when the set has none. Returns false, drawing nothing, when it does not handle plan.
    bool (*bilinearRows)(const RowRun* runs, int count, const SampleRow& row,
                         const BlendSpec& plan);
};

const Kernels& portableKernels();
// Null when this build or processor has no AVX2 set.
const Kernels* avx2Kernels();
// Null unless this is a WebAssembly build with SIMD (-msimd128).
const Kernels* simd128Kernels();
const Kernels& activeKernels();

}  // namespace moor::detail
