// The engine's one seeded random source (full 32-bit values).
#pragma once

#include <cstdint>

namespace moor {

// PCG32: small, fast, and the same sequence on every platform for a seed.
class Random {
public:
    explicit Random(uint64_t seed = 1) { reseed(seed); }
    void reseed(uint64_t seed);

    uint32_t next();                                 // uniform over the full 0..2^32-1 range
    double unit() { return next() / 4294967295.0; }  // [0, 1]
    float minusOneToOne() { return float(unit() * 2.0 - 1.0); }  // [-1, 1]

private:
    uint64_t state_ = 0, inc_ = 0;
};

// The process-wide source every module draws from; seeded once at start.
Random& random();

}  // namespace moor
