// The headless platform: its clock, its quiet host traced call by call, log routing.
#include "platform/headless.h"

#include <gtest/gtest.h>

#include "platform/trace.h"
#include "test_dir.h"

namespace moor {
namespace {

using nlohmann::json;

// Checks that HeadlessPlatform holds a clock moved only by explicit calls, and that links, message
// boxes and host calls end up as trace events. Where a test needs the trace, it creates a
// TraceRecorder first and reads its events afterwards. The platform() instance and the log sink
// are shared, so the tests that change them put them back.
TEST(HeadlessPlatform, ClockMovesOnlyWhenTold) {
    HeadlessPlatform p;
    EXPECT_EQ(p.nowMicros(), 0);
    EXPECT_EQ(p.nowMicros(), 0);
    p.advanceMicros(1500);
    EXPECT_EQ(p.nowMicros(), 1500);
    p.setNowMicros(42);
    EXPECT_EQ(p.nowMicros(), 42);
}

// Time is worked out afresh from the frame number and rounded to the nearest microsecond, so
// rounding errors do not add up. Frame 7 at 30 fps is 233333.33, stored as 233333. The hour needs
// 64 bits, as 3600000000 does not fit a signed 32-bit int.
TEST(HeadlessPlatform, ClockFromFrameNumberDoesNotDrift) {
    struct Case {
        int64_t frame;
        int fps;
        int64_t micros;
    } cases[] = {
        {0, 60, 0},
        {1, 60, 16667},               // 16666.67 rounds up
        {2, 60, 33333},               // 33333.33 rounds down
        {30, 60, 500000},             // half a second exactly
        {60 * 3600, 60, 3600000000},  // an hour: adding 16667 per frame would be 1.2 s ahead
        {7, 30, 233333},
    };
    HeadlessPlatform p;
    for (const Case& c : cases) {
        // The last case goes from an hour back to frame 7, so the call has to set the clock, not
        // add to it.
        p.setFrame(c.frame, c.fps);
        EXPECT_EQ(p.nowMicros(), c.micros) << c.frame << " @ " << c.fps;
    }
}

TEST(HeadlessPlatform, OutwardCallsAreTracedAndDoNothingElse) {
    TraceRecorder rec;
    HeadlessPlatform p;
    // The percent sign must reach the trace unchanged, so the link cannot be used as a format
    // string.
    p.openLink("https://example.org/app?id=1&x=%s");
    p.messageBox("AdColony ad Available", "AdColony ad Available");
    p.callHost({"org/example/Activity", "call_multilang", "(Ljava/lang/String;)V", {"13"}});
    p.callHost({"org/example/Activity", "getInstance", "()V", {}});

    ASSERT_EQ(rec.events().size(), 4u);
    EXPECT_EQ(rec.events()[0].ev, "link");
    EXPECT_EQ(rec.events()[0].fields, json({{"url", "https://example.org/app?id=1&x=%s"}}));
    EXPECT_EQ(rec.events()[1].ev, "message");
    EXPECT_EQ(rec.events()[1].fields,
              json({{"title", "AdColony ad Available"}, {"text", "AdColony ad Available"}}));
    EXPECT_EQ(rec.events()[2].ev, "host");
    EXPECT_EQ(rec.events()[2].fields, json({{"class", "org/example/Activity"},
                                            {"method", "call_multilang"},
                                            {"signature", "(Ljava/lang/String;)V"},
                                            {"args", {"13"}}}));
    // No arguments is an empty list, not null: the trace shape stays the same.
    EXPECT_EQ(rec.events()[3].fields["args"], json::array());
}

TEST(HeadlessPlatform, DefaultPlatformIsAQuietHeadlessOne) {
    Platform& p = platform();
    EXPECT_NE(dynamic_cast<HeadlessPlatform*>(&p), nullptr);
    p.callHost({"C", "m", "()V", {}});  // no sink: nothing happens, nothing breaks
    EXPECT_FALSE(p.multiTouch());
    p.setMultiTouch(true);
    EXPECT_TRUE(p.multiTouch());
    // Restores the flag, since later tests share this platform.
    p.setMultiTouch(false);
}

TEST(HeadlessPlatform, LogLinesCanBeRoutedToTheTrace) {
    test::LogCapture before;
    TraceRecorder rec;
    // Returns the sink it replaces, here the one LogCapture installed, which is why the last line
    // reaches the capture again and not the trace.
    LogSink old = routeLogToTrace();
    logLine("menu: item %s%n not found");
    setLogSink(std::move(old));
    logLine("after restoring");

    ASSERT_EQ(rec.events().size(), 1u);
    EXPECT_EQ(rec.events()[0].ev, "log");
    EXPECT_EQ(rec.events()[0].fields, json({{"text", "menu: item %s%n not found"}}));
    EXPECT_EQ(before.lines, std::vector<std::string>{"after restoring"});
}

}  // namespace
}  // namespace moor
