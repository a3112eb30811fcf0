// Frame pacing: on time, a little late, stalled, and back from the background.
#include "desktop/pacer.h"

#include <gtest/gtest.h>

namespace moor::desktop {
namespace {

constexpr int64_t kFrame = 16667;

TEST(FramePacerTest, WaitsOutEachFrameAndDropsTimeAfterAStall) {
    struct Case {
        const char* name;
        int64_t start;
        std::vector<int64_t> frameEnds;
        std::vector<int64_t> waits;
        int64_t dropped;
    };
    const Case cases[] = {
        {"on time", 0, {5000, 21667, 38334}, {11667, 11667, 11667}, 0},
        // Less than a frame late: the next frame starts early and the rate holds.
        {"a little late", 0, {20000, 25000, 40000}, {0, 8334, 10001}, 0},
        // A long stall: no burst of frames afterwards, just the ordinary wait.
        {"stalled", 0, {100000, 105000, 121667}, {0, 11667, 11667}, 100000 - kFrame},
        {"restarted late", 1'000'000, {1'001'000}, {15667}, 0},
    };
    for (const Case& c : cases) {
        FramePacer p(kFrame);
        p.restart(c.start);
        for (std::size_t i = 0; i < c.frameEnds.size(); ++i)
            EXPECT_EQ(p.frameDone(c.frameEnds[i]), c.waits[i]) << c.name << ", frame " << i;
        EXPECT_EQ(p.droppedMicros(), c.dropped) << c.name;
    }
}

TEST(FramePacerTest, SixtyFramesTakeOneSecondOfWaiting) {
    FramePacer p(kFrame);
    p.restart(0);
    int64_t now = 0;
    for (int i = 0; i < 60; ++i) {
        now += 3000;  // the frame's own work
        now += p.frameDone(now);
    }
    EXPECT_NEAR(double(now), 60.0 * kFrame, 1.0);
}

}  // namespace
}  // namespace moor::desktop
