// PCG32 random source.
#include "base/random.h"

namespace moor {

void Random::reseed(uint64_t seed) {
    state_ = 0;
    // The increment must be odd for the state to run through all 2^64 values; seed 1 gives 3.
    inc_ = (seed << 1u) | 1u;
    next();
    state_ += seed;
    next();
}

uint32_t Random::next() {
    const uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + inc_;
    const uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
    const uint32_t rot = uint32_t(old >> 59u);
    // The mask turns a left shift by 32, undefined when rot is 0, into a shift by 0.
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

Random& random() {
    static Random source(1);
    return source;
}

}  // namespace moor
