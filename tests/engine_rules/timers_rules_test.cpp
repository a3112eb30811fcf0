// Rescheduling a pending timer re-initialises that one timer, counting from now,
// wherever the new request comes from.
#include <gtest/gtest.h>

#include "core/scheduler.h"
#include "rules_fixture.h"

namespace moor::rules_test {
namespace {

using Timers = FrameTest;

// Schedules a timer that is already pending a second time, in several ways, and checks the exact
// frames on which it then runs. Each case gives the first schedule, the place and frame of the
// second, and the expected runs; again() issues the second request, either from the frame loop or
// from a callback. A frame lasts 1/60 s, so 0.1 s is six frames and times turn into frame numbers.
// The second test checks that removing timers nobody set leaves the others running.
TEST_F(Timers, ReschedulingAPendingTimerStartsItOverFromNow) {
    enum class From { Outside, OwnCallback, EarlierTimer };
    struct Params {
        float interval;
        unsigned repeat;
        float delay;
    };
    struct Case {
        const char* what;
        Params first;
        From from;
        int at;  // frame of the reschedule (after it, for Outside)
        Params again;
        int frames;
        std::vector<int> expected;
    };
    const unsigned forever = Node::kRepeatForever;
    const Case cases[] = {
        {"outside: a longer interval counts from the reschedule",
         {0.1f, forever, 0},
         From::Outside,
         8,
         {0.2f, forever, 0},
         40,
         {6, 20, 32}},
        {"outside: forever becomes once after a delay",
         {0.1f, forever, 0},
         From::Outside,
         8,
         {0, 0, 0.05f},
         40,
         {6, 11}},
        {"own callback: new interval and repeat count from this run",
         {0.1f, forever, 0},
         From::OwnCallback,
         12,
         {0.05f, 1, 0},
         40,
         {6, 12, 15, 18}},
        {"own callback: a new delay comes before the new interval",
         {0.1f, forever, 0},
         From::OwnCallback,
         6,
         {0.1f, forever, 0.5f},
         45,
         {6, 36, 42}},
        {"own callback on its last run: once more",
         {0, 0, 0.1f},
         From::OwnCallback,
         6,
         {0, 0, 0.1f},
         40,
         {6, 12}},
        {"an earlier timer of the pass: the rescheduled one skips this pass",
         {0.1f, forever, 0},
         From::EarlierTimer,
         6,
         {0.1f, forever, 0},
         20,
         {12, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        director().reset();
        Scene* scene = runScene();
        Ticker* t = Ticker::create();
        scene->addChild(t);
        // Captures this iteration's locals by reference and is called from callbacks stored in the
        // ticker, so frames may be stepped only inside the iteration.
        auto again = [&] {
            t->schedule(&Ticker::tick, c.again.interval, c.again.repeat, c.again.delay);
        };
        if (c.from == From::EarlierTimer) {
            t->schedule(&Ticker::tock);  // ahead of tick in the pass
            t->onTock = [&] {
                if (frame() == c.at) again();
            };
        }
        if (c.from == From::OwnCallback)
            t->onTick = [&] {
                // The frame check makes the request once. Without it the last-run case would renew
                // itself at 6, 12, 18 and so on instead of ending at 12.
                if (frame() == c.at) again();
            };
        t->schedule(&Ticker::tick, c.first.interval, c.first.repeat, c.first.delay);
        // In the earlier-timer case tock is a timer of its own and has to be allowed for in the
        // count below.
        const std::size_t others = c.from == From::EarlierTimer ? 1 : 0;

        for (int f = 1; f <= c.frames; ++f) {
            frames(1);
            // Frame 8 has already been stepped here, so an interval of 0.2 s puts the next run at
            // 8 + 12 = 20.
            if (c.from == From::Outside && f == c.at) again();
            // An upper bound, because a timer that has finished its runs leaves the count lower.
            ASSERT_LE(director().scheduler().timerCount(), others + 1) << "a second timer at " << f;
        }
        EXPECT_EQ(t->ticks, c.expected);
    }
}

// Unscheduling what is not scheduled changes nothing, also inside a pass and for a key
// that only another node uses.
TEST_F(Timers, UnschedulingWhatIsNotPendingChangesNothing) {
    Scene* scene = runScene();
    Ticker* a = Ticker::create();
    Ticker* b = Ticker::create();
    scene->addChild(a);
    scene->addChild(b);
    b->schedule(&Ticker::tick, 0.1f);
    a->schedule(&Ticker::tock);
    a->onTock = [&] {
        a->unschedule(&Ticker::tick);  // only b has one
        b->unschedule(&Ticker::tock);
        a->unschedule("nothing");
    };
    // Twelve frames hold two 0.1 s intervals for b, with tock's requests made inside the passes.
    frames(12);
    EXPECT_EQ(b->ticks, (std::vector<int>{6, 12}));
    EXPECT_TRUE(a->isScheduled(&Ticker::tock));
}

}  // namespace
}  // namespace moor::rules_test
