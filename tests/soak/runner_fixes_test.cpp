// The program's answers to what once hung it, ran it for ever or reported wrongly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "soak/program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace moor::test {
namespace {

// The game runs headless in a fresh temporary directory, and the tests judge it by its exit
// status, its stderr and the JSON lines of its trace. File names on the command line are relative
// because the child's working directory is that same directory. Tests that could hang start the
// child themselves and wait with a time limit, so that a hang becomes a failed check; the others
// use run().
class RunnerFixes : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path p = dir_.path() / name;
        fs::create_directories(p.parent_path());
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before a child starts.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    ProgramResult run(const std::vector<std::string>& args) {
        return runProgram(BRINDLEMOOR_GAME, args, dir_.path());
    }
    std::vector<nlohmann::json> trace() { return readTrace(dir_.path() / "trace.jsonl"); }

    TempDir dir_;
};

TEST_F(RunnerFixes, ASignalEndsTheTraceWithItsEndEvent) {
    write("long.txt", "wait 86400\n");
    for (int sig : {SIGTERM, SIGINT}) {
        // The trace of the signal before would satisfy the poll below at once, and the new child
        // would be signalled too early.
        fs::remove(dir_.path() / "trace.jsonl");
        const pid_t pid = startProgram(
            BRINDLEMOOR_GAME,
            {"--headless", "--script", "long.txt", "--data-dir", "data", "--trace", "trace.jsonl"},
            dir_.path(), dir_.path() / "stderr.txt");
        // Frames reach the file as they end: wait until the title's scene is there.
        for (int i = 0; i < 1000 && slurpFile(dir_.path() / "trace.jsonl").find("HelloWorld") ==
                                        std::string::npos;
             ++i)
            ::usleep(10000);
        ::kill(pid, sig);
        // SIGTERM (15) gives 143 and SIGINT (2) gives 130. A child that simply died of the signal
        // gives the same number, so the end event checked below is what shows an orderly stop.
        EXPECT_EQ(waitProgramFor(pid, 30), 128 + sig);
        const auto events = trace();
        // Stops the test before front() and back() are called on an empty list.
        ASSERT_GE(events.size(), 3u) << sig;
        EXPECT_EQ(events.front()["ev"], "start");
        EXPECT_EQ(events.back()["ev"], "end");
        EXPECT_EQ(events.back()["status"], 128 + sig);
    }
}

TEST_F(RunnerFixes, AnUnknownHostCallbackTouchesNothing) {
    // The first line is valid and the second is not: the whole script has to be checked before any
    // of it runs.
    write("host.txt", "wait 1\nhost noSuchCallback 1\n");
    // This old trace and the corrupt settings are bait. A start that opened either before refusing
    // the script would change their bytes or leave a .corrupt file.
    write("trace.jsonl", "the last run's trace\n");
    write("data/settings.json", "{corrupt");
    const ProgramResult r =
        run({"--headless", "--script", "host.txt", "--data-dir", "data", "--trace", "trace.jsonl"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("host.txt:2: unknown host callback 'noSuchCallback'"), std::string::npos)
        << r.err;
    EXPECT_EQ(slurpFile(dir_.path() / "trace.jsonl"), "the last run's trace\n");
    EXPECT_EQ(slurpFile(dir_.path() / "data/settings.json"), "{corrupt");
    EXPECT_FALSE(fs::exists(dir_.path() / "data/settings.json.corrupt"));
}

// On Linux a directory can be opened for reading and fails only when read, so it could pass for an
// empty script. The run must end with status 2 instead.
TEST_F(RunnerFixes, ADirectoryIsNoScript) {
    fs::create_directories(dir_.path() / "scripts");
    const ProgramResult r = run({"--headless", "--script", "scripts", "--data-dir", "data"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot read script scripts"), std::string::npos) << r.err;
}

TEST_F(RunnerFixes, AMissingNodeInAGestureWritesItsExpectEvent) {
    // The two drags name the missing node once as the start and once as the end, as each end is
    // looked up for itself.
    for (const char* line : {"tap @missing", "down #2 @missing", "move 1 2 #1 @missing",
                             "drag @missing 1 2 0.5", "drag 1 2 @missing 0.5"}) {
        write("missing.txt", std::string("wait 1\n") + line + "\n");
        const ProgramResult r = run({"--headless", "--script", "missing.txt", "--data-dir", "data",
                                     "--trace", "trace.jsonl"});
        EXPECT_EQ(r.status, 1) << line;
        EXPECT_NE(r.err.find("missing.txt:2: no node named missing in HelloWorld"),
                  std::string::npos)
            << r.err;
        const auto events = trace();
        ASSERT_GE(events.size(), 2u) << line;
        // The failed expect comes just before the closing event. The size check above keeps this
        // index from wrapping below zero.
        const auto& expect = events[events.size() - 2];
        EXPECT_EQ(expect["ev"], "expect") << line;
        EXPECT_EQ(expect["line"], 2) << line;
        EXPECT_EQ(expect["ok"], false) << line;
        EXPECT_EQ(expect["expected"], "@missing") << line;
        EXPECT_EQ(expect["actual"], "no node") << line;
        EXPECT_EQ(events.back()["status"], 1) << line;
    }
}

TEST_F(RunnerFixes, ADayLongDragIsMadeFrameByFrame) {
    // The drag lasts far longer than the 120 frames allowed, so the moves counted must follow the
    // frames run and not the length of the drag.
    write("drag.txt", "drag 1 1 700 900 86400\n");
    const ProgramResult r = run({"--headless", "--script", "drag.txt", "--frames", "120",
                                 "--data-dir", "data", "--trace", "trace.jsonl"});
    EXPECT_EQ(r.status, 0) << r.err;
    int moves = 0;
    // Each match adds 1. The && also guards "kind", because a const json object must not be
    // indexed with a key it lacks.
    for (const auto& e : trace()) moves += e["ev"] == "input" && e["kind"] == "move";
    EXPECT_NEAR(moves, 120, 1);  // one per frame, up to the frame limit
}

TEST_F(RunnerFixes, ManyShotsMakeSeveralContactSheetPages) {
    std::string script;
    // With 370 shots a second page must exist and a third must not, so a page holds at least 185
    // shots and fewer than 370. The 8x8 window keeps so many pictures small.
    for (int i = 0; i < 370; ++i) script += "shot\n";
    write("shots.txt", script);
    const ProgramResult r =
        run({"--headless", "--script", "shots.txt", "--window", "8x8", "--shots", "shots",
             "--contact-sheet", "sheet.png", "--data-dir", "data"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir_.path() / "sheet.png"));
    EXPECT_TRUE(fs::exists(dir_.path() / "sheet-2.png"));
    EXPECT_FALSE(fs::exists(dir_.path() / "sheet-3.png"));
}

TEST_F(RunnerFixes, FifosAndDevicesInFilesPlacesDoNotHangTheStart) {
    fs::create_directories(dir_.path() / "assets");
    fs::create_directories(dir_.path() / "data");
    // Opening a FIFO for reading blocks until a writer comes, and here none does.
    ASSERT_EQ(::mkfifo((dir_.path() / "assets/blue-bg.png").c_str(), 0600), 0);
    // /dev/zero never reaches an end of file, and the link makes a check of the name alone
    // useless.
    fs::create_symlink("/dev/zero", dir_.path() / "assets/name.png");
    ASSERT_EQ(::mkfifo((dir_.path() / "data/settings.json").c_str(), 0600), 0);
    write("title.txt", "wait 2\nexpect scene HelloWorld\n");
    const pid_t pid = startProgram(BRINDLEMOOR_GAME,
                                   {"--headless", "--script", "title.txt", "--assets", "assets",
                                    "--data-dir", "data", "--trace", "trace.jsonl"},
                                   dir_.path(), dir_.path() / "stderr.txt");
    // A hang gives -2 after 60 seconds. Status 0 also needs the script's own expect to hold, so
    // the title scene must come up without these files.
    EXPECT_EQ(waitProgramFor(pid, 60), 0) << slurpFile(dir_.path() / "stderr.txt");
    std::string logs;
    for (const auto& e : trace())
        if (e["ev"] == "log") logs += e["text"].get<std::string>() + "\n";
    EXPECT_NE(logs.find("blue-bg.png"), std::string::npos) << logs;
    EXPECT_NE(logs.find("not a regular file"), std::string::npos) << logs;
}

}  // namespace
}  // namespace moor::test
