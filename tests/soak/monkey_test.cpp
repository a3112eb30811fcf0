// The monkey on every scene that has a lead-in (scenes/*.txt): a few simulated minutes of
// random input end well, the game's counts do not creep up, and a recording replays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "soak/program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace moor::test {
namespace {

constexpr const char* kMonkeySeconds = "180";

std::vector<std::string> sceneLeadIns() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(MOOR_SOAK_SCENES))
        if (e.path().extension() == ".txt") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// How far each count may rise between the first and the second half of the time spent
// in one scene. Each scene keeps its own nodes, actions, timers and listeners within a
// bound; the texture cache is the game's to fill and purge, but not to grow without end.
struct Allowance {
    const char* field;
    double slack;
};
constexpr Allowance kAllowances[] = {
    {"nodes", 16},    {"actions", 32},  {"timers", 8},
    {"listeners", 8}, {"textures", 16}, {"texture_bytes", 16 << 20},
    {"voices", 32},
};

class Monkey : public ::testing::TestWithParam<std::string> {
protected:
    TempDir dir_;
};

TEST_P(Monkey, PlaysEverySceneWithoutCreepingCounts) {
    const std::string lead = std::string(MOOR_SOAK_SCENES) + "/" + GetParam() + ".txt";
    const ProgramResult r = runProgram(
        BRINDLEMOOR_GAME,
        {"--headless", "--script", lead, "--monkey", kMonkeySeconds, "--seed", "11", "--data-dir",
         "data", "--trace", "trace.jsonl", "--record", "monkey.txt", "--shots", "shots"},
        dir_.path());
    ASSERT_EQ(r.status, 0) << "replay: " << BRINDLEMOOR_GAME << " --headless --seed 11 --script "
                           << (dir_.path() / "monkey.txt").string() << "\n"
                           << r.err;
    const auto events = readTrace(dir_.path() / "trace.jsonl");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["ev"], "end");
    std::map<std::string, std::vector<nlohmann::json>> byScene;
    std::size_t stats = 0;
    for (const auto& e : events)
        if (e["ev"] == "stats") {
            ++stats;
            byScene[e["scene"].get<std::string>()].push_back(e);
        }
    EXPECT_GE(stats, std::stoul(kMonkeySeconds) / 5);
    for (const auto& [scene, samples] : byScene) {
        if (samples.size() < 6) continue;
        const std::size_t half = samples.size() / 2;
        for (const Allowance& a : kAllowances) {
            double early = 0, late = 0;
            for (std::size_t i = 0; i < samples.size(); ++i) {
                double& most = i < half ? early : late;
                most = std::max(most, samples[i][a.field].get<double>());
            }
            EXPECT_LE(late, early + a.slack) << scene << " " << a.field << " rose from " << early;
        }
        for (const auto& s : samples) EXPECT_LE(s["voices"].get<int>(), 32) << scene;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, Monkey, ::testing::ValuesIn(sceneLeadIns()),
                         [](const auto& info) { return info.param; });

// The recording is a script: played with the same seed it gives the same run.
TEST(MonkeyRecording, ReplaysTheSameRun) {
    TempDir dir;
    fs::create_directories(dir.path() / "a");
    fs::create_directories(dir.path() / "b");
    const std::string lead = std::string(MOOR_SOAK_SCENES) + "/title.txt";
    const ProgramResult first =
        runProgram(BRINDLEMOOR_GAME,
                   {"--headless", "--script", lead, "--monkey", "40", "--seed", "5", "--data-dir",
                    "data", "--trace", "trace.jsonl", "--record", "../monkey.txt"},
                   dir.path() / "a");
    ASSERT_EQ(first.status, 0) << first.err;
    const ProgramResult replay = runProgram(BRINDLEMOOR_GAME,
                                            {"--headless", "--script", "../monkey.txt", "--seed",
                                             "5", "--data-dir", "data", "--trace", "trace.jsonl"},
                                            dir.path() / "b");
    ASSERT_EQ(replay.status, 0) << replay.err;
    auto withoutStats = [](const fs::path& p) {
        std::vector<nlohmann::json> out;
        for (auto& e : readTrace(p))
            if (e["ev"] != "stats") out.push_back(e);
        return out;
    };
    const auto a = withoutStats(dir.path() / "a" / "trace.jsonl");
    const auto b = withoutStats(dir.path() / "b" / "trace.jsonl");
    ASSERT_GT(a.size(), 100u);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "event " << i;
}

}  // namespace
}  // namespace moor::test
