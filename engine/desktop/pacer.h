// Real-time frame pacing: one game frame per interval, dropping time after a stall
// instead of running frames to catch up.
#pragma once

#include <cstdint>

namespace moor::desktop {

class FramePacer {
public:
    explicit FramePacer(int64_t intervalMicros);
    // The first frame starts now.
    void restart(int64_t nowMicros);
    // A frame just ended at `nowMicros`: how long to wait before the next one starts.
    // A frame up to one interval late is made up by starting the next one early; later
    // than that, the lost time is dropped.
    int64_t frameDone(int64_t nowMicros);
    int64_t droppedMicros() const { return dropped_; }

private:
    int64_t interval_;
    int64_t next_ = 0;  // when the next frame should start
    int64_t dropped_ = 0;
};

}  // namespace moor::desktop
