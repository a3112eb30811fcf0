// Shots through the program: `shot` writes the composed frame at the window's size.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "render/image.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

// Each test gets a fresh temp directory that holds its assets, script, captured stderr and shots.
// Tests start the built program through run() and then look only at its exit status and the files
// it left behind.
class ShotsTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir_ / "assets"); }

    // Runs `program` with `args`; returns the exit status (stderr kept in err_).
    int run(const std::string& program, std::vector<std::string> args) {
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        // argv holds raw pointers into the strings of `all`, so `all` must be complete before this
        // loop and must outlive the spawn. Adding a string later could reallocate the vector and
        // leave the pointers dangling.
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const fs::path err = dir_ / "stderr";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        // O_TRUNC empties the file for each run, so err_ describes only the latest one. Standard
        // output is thrown away.
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        int status = -1;
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
            int st = 0;
            waitpid(pid, &st, 0);
            // A program killed by a signal has no exit code and reports -1, the same value a
            // failed spawn leaves. Neither can pass for a clean exit with 0.
            status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        }
        posix_spawn_file_actions_destroy(&fa);
        std::ifstream in(err);
        std::ostringstream s;
        s << in.rdbuf();
        err_ = s.str();
        return status;
    }

    fs::path script(const std::string& text) {
        const fs::path p = dir_ / "script.txt";
        std::ofstream(p) << text;
        return p;
    }

    moor::test::TempDir tmp_;
    // Built from tmp_, so tmp_ has to stay declared above it: members are initialised in
    // declaration order.
    const fs::path dir_ = tmp_.path();
    std::string err_;
};

TEST_F(ShotsTest, TheDemoWritesEachShotAtTheWindowSize) {
    for (const bool draw : {false, true}) {
        SCOPED_TRACE(draw ? "--draw" : "shots only");
        // The two passes write to separate directories, so a shot left by the first cannot satisfy
        // the checks of the second.
        const fs::path shots = dir_ / (draw ? "drawn" : "plain");
        std::vector<std::string> args = {
            "--headless",
            "--script",
            script("frames 3\nshot first\nwait 0.5\nshot second\nquit\n").string(),
            "--shots",
            shots.string(),
            "--window",
            "96x128",
            "--assets",
            (dir_ / "assets").string(),
            "--data-dir",
            (dir_ / "data").string()};
        if (draw) args.push_back("--draw");
        ASSERT_EQ(run(BRINDLEMOOR_DEMO, args), 0) << err_;
        // The prefix numbers the shots within a run, starting from 1 and padded to four digits.
        for (const char* name : {"0001-first.png", "0002-second.png"}) {
            SCOPED_TRACE(name);
            std::string error;
            const auto image = moor::loadPngFile((shots / name).string(), &error);
            ASSERT_TRUE(image.has_value()) << error;
            EXPECT_EQ(image->width, 96);
            EXPECT_EQ(image->height, 128);
            // The demo draws nothing of its own: an opaque black frame.
            for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
                // Pixels are four bytes each with alpha last, hence the step of 4.
                ASSERT_EQ(image->pixels[i + 3], 255);
                ASSERT_EQ(image->pixels[i], 0);
            }
        }
    }
}

#ifdef BRINDLEMOOR_GAME
TEST_F(ShotsTest, TheTitleScreenShotShowsTheTitleAtAnyWindowSize) {
    for (const char* window : {"768x1024", "384x512"}) {
        SCOPED_TRACE(window);
        const fs::path shots = dir_ / window;
        ASSERT_EQ(
            run(BRINDLEMOOR_GAME,
                {"--headless", "--script",
                 script("wait 2\nexpect scene HelloWorld\nshot title\nquit\n").string(), "--shots",
                 shots.string(), "--window", window, "--data-dir", (dir_ / "data").string()}),
            0)
            << err_;
        std::string error;
        const auto image = moor::loadPngFile((shots / "0001-title.png").string(), &error);
        ASSERT_TRUE(image.has_value()) << error;
        EXPECT_EQ(std::to_string(image->width) + "x" + std::to_string(image->height), window);
        std::set<uint32_t> colours;
        // Samples one pixel in 97. Since 97 divides neither 768 nor 384, the sampled column shifts
        // from row to row instead of repeating. The smaller window still gives about 2000 samples.
        for (std::size_t i = 0; i < image->pixels.size(); i += 4 * 97) {
            const uint8_t* p = image->pixels.data() + i;
            // Packs red, green and blue into one integer so the set counts distinct colours; alpha
            // is left out.
            colours.insert(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
        }
        EXPECT_GT(colours.size(), 50u) << "the title screen should be more than a blank frame";
    }
}
#endif

}  // namespace
