// The trace: line formatting and the recorder's install and restore.
#include "platform/trace.h"

#include <gtest/gtest.h>

#include <limits>

namespace moor {
namespace {

using nlohmann::json;

TEST(Trace, LineStartsWithEvTimeAndFrameAndParsesBack) {
    std::string line =
        traceLine("setting", 0.5, 30, {{"key", "SpineIndex"}, {"type", "int"}, {"value", 1}});
    // rfind told to search from 0 can match only at index 0, so a result of 0 means the line
    // begins with this text. The order of the fields is checked on the text because comparing
    // parsed objects does not depend on it.
    EXPECT_EQ(line.rfind(R"({"ev":"setting","t":0.5,"frame":30,)", 0), 0u) << line;
    json back = json::parse(line);
    EXPECT_EQ(back, json({{"ev", "setting"},
                          {"t", 0.5},
                          {"frame", 30},
                          {"key", "SpineIndex"},
                          {"type", "int"},
                          {"value", 1}}));
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(traceLine("flush", 0, 0, json::object()), R"({"ev":"flush","t":0.0,"frame":0})");
}

TEST(Trace, LineSurvivesBytesThatAreNotUtf8) {
    // Settings keys and host text may hold any bytes; a line must still come out.
    std::string bad("k\xff\xfe", 3);
    std::string line;
    ASSERT_NO_THROW(line = traceLine("setting", 0, 0, {{"key", bad}, {bad, "v"}}));
    json back = json::parse(line);
    // The bytes ff and fe cannot occur in UTF-8, so each is replaced by U+FFFD, written EF BF BD:
    // three bytes go in and seven come out.
    EXPECT_EQ(back["key"], "k\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Trace, FloatsAreWrittenAsTheyWereGiven) {
    struct Case {
        float in;
        json out;
    } cases[] = {
        {0.8f, 0.8},
        {1.0f, 1.0},
        {0.016666668f, 0.016666668},
        {std::numeric_limits<float>::infinity(), "inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
    };
    // 0.8f widened to double is 0.800000011920929, which is not equal to the 0.8 expected here.
    // JSON has no number for infinity or NaN, so those are expected as strings.
    for (const Case& c : cases) EXPECT_EQ(traceFloat(c.in), c.out) << c.in;
}

TEST(Trace, RecorderInstallsItselfAndRestoresThePreviousSink) {
    // Starts with no sink, so that the nullptr expected at the end is what outer found and put
    // back.
    setTraceSink(nullptr);
    trace("lost");  // no sink: vanishes
    {
        TraceRecorder outer;
        trace("a", {{"x", 1}});
        {
            TraceRecorder inner;
            trace("b");
            EXPECT_EQ(inner.events().size(), 1u);
        }
        trace("c");
        ASSERT_EQ(outer.events().size(), 2u);
        EXPECT_EQ(outer.events()[0].ev, "a");
        EXPECT_EQ(outer.events()[0].fields, json({{"x", 1}}));
        EXPECT_EQ(outer.eventsOf("c").size(), 1u);
        EXPECT_EQ(outer.eventsOf("b").size(), 0u);
    }
    EXPECT_EQ(traceSink(), nullptr);
}

}  // namespace
}  // namespace moor
