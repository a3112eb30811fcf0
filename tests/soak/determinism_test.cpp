// One journey with shots gives the same trace and the same pictures, byte for byte: run
// twice here, and against the other presets' builds when ./test has built them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "soak/program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace moor::test {
namespace {

struct Journey {
    std::string trace;
    std::vector<std::pair<std::string, std::string>> shots;  // file name, bytes
};

Journey play(const std::string& program, const fs::path& dir) {
    fs::create_directories(dir);
    const ProgramResult r = runProgram(program,
                                       {"--headless", "--script", MOOR_SOAK_JOURNEY, "--data-dir",
                                        "data", "--shots", "shots", "--trace", "trace.jsonl"},
                                       dir);
    EXPECT_EQ(r.status, 0) << program << "\n" << r.err;
    Journey j;
    j.trace = slurpFile(dir / "trace.jsonl");
    if (fs::is_directory(dir / "shots"))
        for (const auto& e : fs::directory_iterator(dir / "shots"))
            j.shots.push_back({e.path().filename().string(), slurpFile(e.path())});
    std::sort(j.shots.begin(), j.shots.end());
    return j;
}

void expectSame(const Journey& a, const Journey& b, const std::string& what) {
    EXPECT_EQ(a.trace, b.trace) << what;
    ASSERT_EQ(a.shots.size(), b.shots.size()) << what;
    for (std::size_t i = 0; i < a.shots.size(); ++i) {
        EXPECT_EQ(a.shots[i].first, b.shots[i].first) << what;
        EXPECT_TRUE(a.shots[i].second == b.shots[i].second)
            << what << ": " << a.shots[i].first << " differs";
    }
}

TEST(Determinism, SameJourneySameTraceAndPictures) {
    TempDir dir;
    const Journey first = play(BRINDLEMOOR_GAME, dir.path() / "first");
    ASSERT_GE(first.shots.size(), 2u);
    expectSame(first, play(BRINDLEMOOR_GAME, dir.path() / "second"), "a second run");
    // Only under ./test are the other builds known to come from the same tree.
    if (!std::getenv("MOOR_COMPARE_BUILDS")) return;
    int i = 0;
    for (const char* preset : {"dev", "asan", "release"}) {
        const fs::path other = fs::path(MOOR_BUILD_ROOT) / preset / "app" / "brindlemoor";
        std::error_code ec;
        if (!fs::exists(other) || fs::equivalent(other, BRINDLEMOOR_GAME, ec)) continue;
        expectSame(first, play(other.string(), dir.path() / ("other" + std::to_string(i++))),
                   std::string("the ") + preset + " build");
    }
}

}  // namespace
}  // namespace moor::test
