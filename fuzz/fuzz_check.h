// What every fuzz entry shares: invariants a fuzzer can only see if they crash.
#pragma once

namespace moor::fuzz {

inline void require(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace moor::fuzz
