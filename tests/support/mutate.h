// Seeded mutations of fuzz inputs for the tests that replay a fuzz entry in every build: a
// few byte, token, cut, copy, bit-flip and splice steps, the same for a given seed.
#pragma once

#include <string>
#include <vector>

#include "base/random.h"

namespace moor::test {

inline std::string mutate(std::string s, const std::vector<std::string>& pool,
                          const std::vector<std::string>& tokens, Random& rng) {
    const int steps = 1 + int(rng.next() % 4);
    for (int i = 0; i < steps; ++i) {
        const std::size_t at = s.empty() ? 0 : rng.next() % s.size();
        switch (rng.next() % 8) {
            case 0:
                if (!s.empty()) s[at] = char(rng.next());
                break;
            case 1: s.insert(at, 1, char(rng.next())); break;
            case 2:
                if (!tokens.empty()) s.insert(at, tokens[rng.next() % tokens.size()]);
                break;
            case 3: s.erase(at, rng.next() % 16); break;
            case 4: s.insert(at, s.substr(at, rng.next() % 64)); break;
            case 5: s.resize(at); break;
            case 6:  // flip one bit: lengths and sizes in binary formats
                if (!s.empty()) s[at] = char(s[at] ^ (1 << (rng.next() % 8)));
                break;
            default: {  // splice in part of another file
                const std::string& other = pool[rng.next() % pool.size()];
                if (other.empty()) break;
                const std::size_t from = rng.next() % other.size();
                s.insert(at, other.substr(from, rng.next() % 256));
            }
        }
    }
    return s;
}

}  // namespace moor::test
