// The platform seam: the seeded random source and the log.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/random.h"

namespace moor {
namespace {

// Draws 4096 values from two equally seeded generators in lockstep and folds them into bit masks
// and extremes, then checks that reseeding replays the recorded start.
TEST(RandomSource, SeededSequencesRepeatAndCoverTheFull32Bits) {
    Random a(42), b(42), c(43);
    std::vector<uint32_t> first;
    bool differs = false;
    // Each accumulator starts at its operation's identity. A bit stuck at 0 would stay missing
    // from the OR in ones, and a bit stuck at 1 would survive the AND in zeros.
    uint32_t ones = 0, zeros = 0xffffffffu, high = 0, low = 0xffffffffu;
    for (int i = 0; i < 4096; ++i) {
        const uint32_t v = a.next();
        first.push_back(v);
        ASSERT_EQ(v, b.next()) << "same seed, same sequence, at " << i;
        // One mismatch is enough, so chance equal values don't matter; after it the short circuit
        // stops drawing from c.
        differs = differs || v != c.next();
        ones |= v;
        zeros &= v;
        high = std::max(high, v);
        low = std::min(low, v);
    }
    EXPECT_TRUE(differs);
    // Every bit varies: not a 31-bit or 16-bit source widened.
    EXPECT_EQ(ones, 0xffffffffu);
    EXPECT_EQ(zeros, 0u);
    EXPECT_GT(high, 0xf0000000u);
    EXPECT_LT(low, 0x10000000u);

    a.reseed(42);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a.next(), first[std::size_t(i)]) << "reseed restarts";

    // The process-wide source is the same generator: a seed replays it.
    random().reseed(7);
    const uint32_t once = random().next();
    random().reseed(7);
    EXPECT_EQ(random().next(), once);
    for (int i = 0; i < 1000; ++i) {
        const double u = random().unit();
        const float s = random().minusOneToOne();
        // Both endpoints are accepted.
        ASSERT_TRUE(u >= 0.0 && u <= 1.0);
        ASSERT_TRUE(s >= -1.0f && s <= 1.0f);
    }
}

TEST(LogLines, DataIsWrittenAsGivenNeverReadAsAFormat) {
    std::vector<std::string> lines;
    // The sink holds lines by reference, so it must be swapped out before lines is destroyed. Each
    // view is copied into an owned string.
    LogSink previous = setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    const std::string hostile[] = {"100% done", "%s%s%s%n", "%d %x %p", "name with spaces %"};
    // Comparing a difference keeps lines logged earlier out of the count.
    const std::size_t before = logLineCount();
    for (const std::string& s : hostile) logLine("cannot load \"" + s + "\"");
    setLogSink(std::move(previous));
    EXPECT_EQ(logLineCount() - before, std::size(hostile));
    // Stops here on a mismatch, as extra lines would index past hostile below.
    ASSERT_EQ(lines.size(), std::size(hostile));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], "cannot load \"" + hostile[i] + "\"");
    }
}

}  // namespace
}  // namespace moor
