// The settings store under kill -9: the game writes its settings over and over and is
// killed at random moments; the file is always one complete version, and the temporary
// files the kills leave are cleared at the next start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "base/random.h"
#include "platform/settings.h"
#include "soak/program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace moor::test {
namespace {

constexpr int kKills = 60;
constexpr const char* kFlag = "isAdColonyAdAvailable";

// Two host callbacks that each set the flag and flush: one write of the file per frame.
std::string writerScript(int rounds) {
    std::string s;
    for (int i = 0; i < rounds; ++i)
        s += "host isAdColonyAdAvailable\nframes 1\nhost AdColonyVideoShown\nframes 1\n";
    return s;
}

std::map<std::string, SettingValue> decodedFile(const fs::path& p, std::string* error) {
    auto values = decodeSettings(slurpFile(p), error);
    return values ? *values : std::map<std::string, SettingValue>{};
}

ino_t inodeOf(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> temporaries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("settings.json.tmp.", 0) == 0)
            out.push_back(e.path().filename().string());
    return out;
}

TEST(SettingsUnderKill, FileIsAlwaysOneCompleteVersion) {
    TempDir dir;
    std::ofstream(dir.path() / "short.txt") << writerScript(2);
    std::ofstream(dir.path() / "long.txt") << writerScript(20000);
    const fs::path data = dir.path() / "data", file = data / "settings.json";
    // Clean runs first (the second start adds a key): the complete file every later
    // version must match but for the flag.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(
            runProgram(BRINDLEMOOR_GAME,
                       {"--headless", "--script", "short.txt", "--data-dir", "data"}, dir.path())
                .status,
            0);
    std::string error;
    std::map<std::string, SettingValue> baseline = decodedFile(file, &error);
    ASSERT_TRUE(baseline.count(kFlag)) << error;
    baseline.erase(kFlag);

    Random rng(20261226);
    std::set<bool> flagsSeen;
    pid_t lastPid = -1;
    for (int i = 0; i < kKills; ++i) {
        const pid_t pid = startProgram(BRINDLEMOOR_GAME,
                                       {"--headless", "--script", "long.txt", "--data-dir", "data"},
                                       dir.path(), dir.path() / "stderr.txt");
        ASSERT_GT(pid, 0);
        // Once the writes have begun (the file is replaced: a new inode), at a random moment.
        const auto before = inodeOf(file);
        for (int wait = 0; wait < 2000 && inodeOf(file) == before; ++wait) ::usleep(5000);
        ::usleep(useconds_t(rng.next() % 60000));
        ::kill(pid, SIGKILL);
        ASSERT_EQ(waitProgram(pid), 128 + SIGKILL) << "run " << i << " ended by itself";
        lastPid = pid;
        std::map<std::string, SettingValue> now = decodedFile(file, &error);
        ASSERT_TRUE(now.count(kFlag)) << "run " << i << ": " << error;
        flagsSeen.insert(std::get<bool>(now[kFlag]));
        now.erase(kFlag);
        EXPECT_EQ(now, baseline) << "run " << i;
        for (const auto& e : fs::directory_iterator(data))
            EXPECT_EQ(e.path().string().find(".corrupt"), std::string::npos) << e.path();
    }
    EXPECT_EQ(flagsSeen.size(), 2u) << "the kills never caught both versions";

    // A killed writer's temporary (a dead process) goes at the next start; a live
    // process's (this test's own) may be a write in progress and stays.
    std::ofstream(data / ("settings.json.tmp." + std::to_string(lastPid) + ".7")) << "{\"half";
    const std::string live = "settings.json.tmp." + std::to_string(::getpid()) + ".0";
    std::ofstream(data / live) << "{\"half";
    ASSERT_EQ(runProgram(BRINDLEMOOR_GAME,
                         {"--headless", "--script", "short.txt", "--data-dir", "data"}, dir.path())
                  .status,
              0);
    EXPECT_EQ(temporaries(data), std::vector<std::string>{live});
}

}  // namespace
}  // namespace moor::test
