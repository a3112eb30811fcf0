// The recorded script: what it says, that the runner's parser takes it, and how it is written.
#include "desktop/recorder.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runner/script.h"

namespace moor::desktop {
namespace {

namespace fs = std::filesystem;
using Kind = InputEvent::Kind;
using brindlemoor::runner::Op;

// Each call carries the frame it happened on, and the recorder writes the difference to the frame
// before it as a wait. Events on frames 3 and 10 have "frames 7" between them, and events on the
// same frame have none.
TEST(InputRecorderTest, WritesFramesBetweenEventsAndEndsWithQuit) {
    InputRecorder r({"seed 5"});
    r.touch(0, Kind::TouchDown, 0, {384, 512});
    r.touch(0, Kind::TouchMove, 0, {384.5f, 511.25f});
    r.touch(3, Kind::TouchUp, 0, {384.5f, 511.25f});
    r.touch(3, Kind::TouchDown, 2, {0.125f, 1024});
    r.touch(10, Kind::TouchCancel, 2, {});
    r.key(10, KeyCode::Back);
    // The ignored key must not leave a wait either: the next event on frame 20 still gives one
    // "frames 10", counted from frame 10.
    r.key(11, KeyCode::None);  // nothing to say
    r.lifecycle(20, true);
    r.lifecycle(95, false);
    r.raw(95, "host onShare a b");
    // Touch 0 is written without its number and others as "#2". The end adds the wait from the
    // last event: 100 - 95 = 5.
    EXPECT_EQ(r.finish(100),
              "# seed 5\n"
              "down 384 512\n"
              "move 384.5 511.25\n"
              "frames 3\n"
              "up 384.5 511.25\n"
              "down #2 0.125 1024\n"
              "frames 7\n"
              "cancel #2\n"
              "key back\n"
              "frames 10\n"
              "background\n"
              "frames 75\n"
              "foreground\n"
              "host onShare a b\n"
              "frames 5\n"
              "quit\n");
    EXPECT_EQ(InputRecorder().finish(0), "quit\n");
}

TEST(InputRecorderTest, TheRunnerReadsItBackExactly) {
    InputRecorder r;
    const Vec2 points[] = {{383.99998f, 0.0001234f}, {767.5f, 1023.999f}, {1e-12f, 5}, {-3.25f, 2}};
    uint64_t frame = 0;
    // The events fall on frames 2, 4, 6 and 8, so waits stand between the moves, and the loop
    // below has to skip them.
    for (const Vec2& p : points) r.touch(frame += 2, Kind::TouchMove, 63, p);
    auto parsed = brindlemoor::runner::parseScript(r.finish(frame + 1));
    ASSERT_TRUE(std::holds_alternative<brindlemoor::runner::Script>(parsed))
        << std::get<brindlemoor::runner::ParseError>(parsed).reason;
    const auto& cmds = std::get<brindlemoor::runner::Script>(parsed).commands;
    std::size_t i = 0;
    for (const auto& c : cmds) {
        if (c.op != Op::Move) continue;
        ASSERT_LT(i, std::size(points));
        EXPECT_EQ(c.touchId, 63);
        // Nine decimals: as floats the points come back as recorded, tiny ones as 0.
        EXPECT_NEAR(c.points[0].x, points[i].x, std::max(1e-9, std::fabs(points[i].x) * 1e-7));
        // The tolerance is one ten-millionth of the value, but at least 1e-9: about 0.0001 for
        // 1023.999, and 1e-9 for the point at 1e-12, which was written as 0.
        EXPECT_NEAR(c.points[0].y, points[i].y, std::max(1e-9, std::fabs(points[i].y) * 1e-7));
        ++i;
    }
    // Without this count the test would pass even if moves were missing from the parsed script.
    EXPECT_EQ(i, std::size(points));
    EXPECT_EQ(cmds.back().op, Op::Quit);
}

TEST(InputRecorderTest, AnEventOfSeveralTouchesIsOneLineTheRunnerReadsAsOne) {
    InputRecorder r;
    // The touches keep the order they were given in. Touch 0 can drop its number only when it
    // comes first; here it follows touch 2 and is written "#0", while the move below starts with
    // plain coordinates.
    r.touches(0, Kind::TouchDown, {{2, {10, 20}}, {0, {30, 40.5f}}});
    r.touches(1, Kind::TouchMove, {{0, {11, 21}}, {2, {29, 39}}});
    r.touches(1, Kind::TouchCancel, {{0, {}}, {2, {}}});
    r.touches(1, Kind::TouchUp, {});  // no touches, no line
    const std::string text = r.finish(1);
    EXPECT_EQ(text,
              "down #2 10 20 #0 30 40.5\n"
              "frames 1\n"
              "move 11 21 #2 29 39\n"
              "cancel #0 #2\n"
              "quit\n");
    auto parsed = brindlemoor::runner::parseScript(text);
    ASSERT_TRUE(std::holds_alternative<brindlemoor::runner::Script>(parsed))
        << std::get<brindlemoor::runner::ParseError>(parsed).reason;
    const auto& cmds = std::get<brindlemoor::runner::Script>(parsed).commands;
    // The five are down, frames, move, cancel and quit, which is why the move is at index 2.
    ASSERT_EQ(cmds.size(), 5u);
    EXPECT_EQ(cmds[0].touchIds, (std::vector<int>{2, 0}));
    ASSERT_EQ(cmds[0].points.size(), 2u);
    EXPECT_EQ(cmds[0].points[1].y, 40.5);
    EXPECT_EQ(cmds[2].touchIds, (std::vector<int>{0, 2}));
    EXPECT_EQ(cmds[2].points[1].x, 29);
    EXPECT_EQ(cmds[3].op, Op::Cancel);
    EXPECT_EQ(cmds[3].touchIds, (std::vector<int>{0, 2}));
}

TEST(InputRecorderTest, NumbersAreDecimalsTheScriptTakes) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"},       {1.5, "1.5"},  {-2, "-2"},
        {1e-12, "0"},   {-1e-12, "0"}, {0.000000001, "0.000000001"},
        {1024, "1024"}, {NAN, "0"},
    };
    // Values are rounded to nine decimals and written without an exponent. A tiny negative one
    // becomes "0" and not "-0", and NaN also becomes "0", so the line stays readable for the
    // parser.
    for (const auto& [v, text] : cases) EXPECT_EQ(scriptNumber(v), text) << v;
}

TEST(InputRecorderTest, WritesTheFileWholeOrNotAtAll) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    const fs::path dir = fs::temp_directory_path() / ("moor_rec_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    InputRecorder r;
    r.key(4, KeyCode::Back);
    std::string error;
    ASSERT_TRUE(r.writeTo((dir / "session.txt").string(), 9, &error)) << error;
    std::ifstream in(dir / "session.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "frames 4\nkey back\nframes 5\nquit\n");
    EXPECT_FALSE(r.writeTo((dir / "no such dir" / "x.txt").string(), 9, &error));
    EXPECT_FALSE(error.empty());
    std::size_t files = 0;
    for (auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    // The finished session.txt is the one file allowed. A helper file left by a write would make
    // the count 2.
    EXPECT_EQ(files, 1u) << "no temporary file left behind";
    fs::remove_all(dir);
}

}  // namespace
}  // namespace moor::desktop
