// The monkey: random input for a soak, written as script lines so any run replays.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "base/random.h"

namespace brindlemoor::runner {

// Makes one script line at a time from what the running scene shows: taps and drags
// weighted toward what can be touched (menu items, nodes with touch listeners, named
// nodes), taps anywhere, pinches, raw touches on several fingers, the keys, background
// and foreground, and host callbacks with odd arguments. Its choices come from its own
// random source, so the game's stays as a script run would leave it and the recorded
// lines replay the run exactly.
class Monkey {
public:
    explicit Monkey(uint64_t seed);
    std::string nextLine();

private:
    uint32_t below(uint32_t n) { return n ? rng_.next() % n : 0; }
    bool chance(double p) { return rng_.unit() < p; }
    double between(double lo, double hi) { return lo + (hi - lo) * rng_.unit(); }
    std::string anywhere();
    std::string somewhereTouchable();
    std::string rawTouch();
    std::string hostCall();

    moor::Random rng_;
    std::set<int> down_;  // raw fingers the monkey holds down
    bool background_ = false;
};

}  // namespace brindlemoor::runner
