// Frame pacing.
#include "desktop/pacer.h"

#include <algorithm>
#include <cassert>

namespace moor::desktop {

// Moves an ideal start time on by one interval per finished frame, so the waits absorb small
// delays and do not add them up.
FramePacer::FramePacer(int64_t intervalMicros) : interval_(intervalMicros) {
    assert(intervalMicros > 0);
}

void FramePacer::restart(int64_t nowMicros) { next_ = nowMicros; }

int64_t FramePacer::frameDone(int64_t nowMicros) {
    next_ += interval_;
    // With an interval of 16000, being 20000 late drops all 20000 and returns 0.
    if (nowMicros - next_ > interval_) {
        dropped_ += nowMicros - next_;
        next_ = nowMicros;
    }
    return std::max<int64_t>(0, next_ - nowMicros);
}

}  // namespace moor::desktop
