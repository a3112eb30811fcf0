// The program end to end: scripts against the engine demo, exit statuses, the trace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "render/image.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
// Runs the built demo and game as separate processes and judges them by exit status, captured
// output and the files they leave. A test writes a script into its temporary directory, passes it
// to run(), and checks the returned Result, often after traceOf() has split standard output into
// JSON events. The statuses checked are 0 for a good run, 1 for a failed expectation, 2 for a bad
// command line or script, and 3 for missing assets or an output that cannot be written. POSIX
// leaves it to the program to declare environ, which run() copies for the child.
extern char** environ;

namespace {

// The status stays -1 if the program could not be started or was ended by a signal. No test
// expects -1, so both show up as failures.
struct Result {
    int status = -1;
    std::string out, err;
};

// A file that cannot be opened gives an empty string, the same as an empty file. Binary mode keeps
// the bytes exact for the trace comparisons.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// gtest builds a new fixture for each test, so each test has its own temporary directory. The
// assets directory starts empty, which is enough for the demo to run.
class RunnerE2E : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir_ / "assets"); }

    fs::path writeScript(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the program starts. Using the same name again replaces the earlier script.
        std::ofstream(p) << text;
        return p;
    }

    // `pack` replaces the built-in pack's location (empty: the one compiled in).
    Result run(std::vector<std::string> args, bool withAssets = true,
               const std::string& pack = {}) {
        std::vector<std::string> all = {exe_};
        // Tests that pass their own --assets, or want none, set withAssets to false so the option
        // is not added here.
        if (withAssets) {
            all.push_back("--assets");
            all.push_back((dir_ / "assets").string());
        }
        all.insert(all.end(), args.begin(), args.end());
        // argv holds pointers into the strings of `all`, so `all` must not change from here until
        // the spawn. The list must end in a null pointer.
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Output goes to files rather than pipes, so the child cannot block on a full pipe while
        // the parent sits in waitpid. Each run truncates the files, so a second run in the same
        // test starts clean.
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        std::vector<char*> env;
        // Drops a value inherited from the caller's shell, so the pack depends only on the
        // argument. rfind with position 0 matches only at the start, which makes it a prefix test.
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("BRINDLEMOOR_ASSET_PACK=", 0) != 0) env.push_back(*e);
        // Declared outside the condition because env keeps a pointer into it until the spawn.
        std::string packVar = "BRINDLEMOOR_ASSET_PACK=" + pack;
        if (!pack.empty()) env.push_back(packVar.data());
        env.push_back(nullptr);
        Result r;
        // Returns 0 on success and an error number otherwise. argv[0] is used as a path, with no
        // search through PATH.
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), env.data()) == 0) {
            int st = 0;
            waitpid(pid, &st, 0);
            // WEXITSTATUS has meaning only after a normal exit, hence the check.
            r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        }
        posix_spawn_file_actions_destroy(&fa);
        // Read after waitpid, when the child has finished writing.
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }

    // Expects one JSON object on each line. parse() throws on anything else, which gtest reports
    // as a failure, so stray text on standard output is caught too.
    std::vector<nlohmann::json> traceOf(const std::string& text) {
        std::vector<nlohmann::json> events;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) events.push_back(nlohmann::json::parse(line));
        return events;
    }

    std::string exe_ = BRINDLEMOOR_DEMO;
    // Must stay declared before dir_, which is initialised from it.
    moor::test::TempDir tmp_;
    const fs::path dir_ = tmp_.path();
};

// The game itself, with its built-in pack.
class GameE2E : public RunnerE2E {
protected:
    // Replaces the demo's path before any test body can call run().
    GameE2E() { exe_ = BRINDLEMOOR_GAME; }
};

// At 60 frames a second the first wait ends at frame 30, and that is when the tap goes down.
const char* kDemoScript = R"(# drive the demo by name
wait 0.5
expect scene DemoLayer
tap @box
wait 1
expect global taps 1
expect global ticks 1
expect visible @box
dump
quit
)";

}  // namespace

TEST_F(RunnerE2E, ScriptDrivesTheDemoByName) {
    const fs::path script = writeScript("demo.txt", kDemoScript);
    const Result r = run({"--headless", "--script", script.string(), "--trace", "-", "--data-dir",
                          (dir_ / "data").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto events = traceOf(r.out);
    // front(), back() and the indexing below need events to be there, so a short trace stops the
    // test here.
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(events.front()["ev"], "start");
    // No option sets the seed, frame rate or window, so these are the defaults.
    EXPECT_EQ(events.front()["seed"], 1);
    EXPECT_EQ(events.front()["fps"], 60);
    EXPECT_EQ(events.front()["window"], nlohmann::json::array({768, 1024}));
    EXPECT_EQ(events.front()["headless"], true);
    EXPECT_EQ(events.back()["ev"], "end");
    EXPECT_EQ(events.back()["status"], 0);
    std::vector<std::string> kinds;
    for (const auto& e : events) {
        EXPECT_TRUE(e.contains("t") && e.contains("frame")) << e.dump();
        kinds.push_back(e["ev"]);
    }
    // A tap makes two input events, while wait and quit make none. The remaining commands add one
    // event each, between start and end.
    const std::vector<std::string> expected = {"start",  "scene",  "expect", "input", "input",
                                               "expect", "expect", "expect", "dump",  "end"};
    EXPECT_EQ(kinds, expected);
    const auto& down = events[3];
    EXPECT_EQ(down["kind"], "down");
    // The box is tapped at its centre, which is the middle of the 768 by 1024 window.
    EXPECT_EQ(down["x"], 384);
    EXPECT_EQ(down["y"], 512);
    EXPECT_EQ(down["frame"], 30);
    const auto& dump = events[8];
    bool sawBox = false;
    for (const auto& n : dump["nodes"])
        if (n["name"] == "box") {
            sawBox = true;
            EXPECT_EQ(n["visible"], true);
            EXPECT_EQ(n["depth"], 2);
        }
    EXPECT_TRUE(sawBox);
}

TEST_F(RunnerE2E, SameSeedSameTraceByteForByte) {
    const fs::path script = writeScript("demo.txt", kDemoScript);
    const auto args =
        std::vector<std::string>{"--headless", "--script",   script.string(),         "--trace",
                                 "-",          "--data-dir", (dir_ / "data").string()};
    // Both runs use the same data directory, so whatever the first one saves there must not change
    // the second one's trace.
    const Result a = run(args), b = run(args);
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(a.out, b.out);
}

TEST_F(RunnerE2E, MalformedLinesStopBeforeAnythingRuns) {
    // Each entry breaks the syntax in a different way: an unknown command, a missing or
    // non-numeric argument, an unknown key or subject, a path in a shot name.
    const char* bad[] = {"jump 3",       "wait",           "wait x",         "tap 1",
                         "key home",     "expect weather", "shot ../x",      "frames 1.5",
                         "drag 1 2 3 4", "host",           "expect setting", "down #x9z 1 2"};
    for (const char* line : bad) {
        const fs::path script = writeScript("bad.txt", std::string("wait 1\n") + line + "\n");
        const Result r = run({"--headless", "--script", script.string(), "--trace", "-",
                              "--data-dir", (dir_ / "data").string()});
        EXPECT_EQ(r.status, 2) << line;
        // The message must begin with the script's path and line number.
        EXPECT_EQ(r.err.rfind(script.string() + ":2: ", 0), 0u) << line << " -> " << r.err;
        // A run that starts writes a start event to standard output, so empty output shows that
        // the whole script was checked first.
        EXPECT_TRUE(r.out.empty()) << line << ": nothing may run";
    }
}

TEST_F(RunnerE2E, UnknownHostCallbackIsABadLine) {
    const fs::path script = writeScript("host.txt", "host noSuchCallback 1\n");
    const Result r = run({"--headless", "--script", script.string()});
    // Status 2, not 1: the callback's name is checked as part of the script, not as a failed
    // expectation.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(":1: unknown host callback"), std::string::npos) << r.err;
}

TEST_F(RunnerE2E, FailedExpectationsEndTheRunWithStatusOne) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"expect scene Elsewhere\n", ":1: expected scene Elsewhere, got DemoLayer"},
        {"wait 0.1\nexpect global taps 3\n", ":2: expected global taps 3, got 0"},
        {"expect hidden @box\n", ":1: expected @box hidden, got visible"},
        {"tap @nobody\n", ":1: no node named nobody in DemoLayer"},
        {"expect music none\nexpect sound click.mp3\n", ":2: expected sound click.mp3, got none"},
        {"expect setting missing 1\n", ":1: expected setting missing 1, got absent"},
    };
    for (const Case& c : cases) {
        const fs::path script = writeScript("fail.txt", c.script);
        const Result r = run({"--headless", "--script", script.string(), "--trace", "-",
                              "--data-dir", (dir_ / "data").string()});
        EXPECT_EQ(r.status, 1) << c.script;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.script << " -> " << r.err;
        const auto events = traceOf(r.out);
        // back() on an empty trace would be undefined, so this check has to be fatal.
        ASSERT_FALSE(events.empty());
        // A failed run still closes its trace, and the last event carries the same status as the
        // process.
        EXPECT_EQ(events.back()["status"], 1);
    }
}

TEST_F(RunnerE2E, CommandLineStatuses) {
    EXPECT_EQ(run({"--help"}).status, 0);
    EXPECT_EQ(run({"--version"}).status, 0);
    EXPECT_EQ(run({"--bogus"}).status, 2);
    EXPECT_EQ(run({"--window", "axb"}).status, 2);
    // A missing script is a usage error, status 2, while the missing asset places below give 3.
    EXPECT_EQ(run({"--headless", "--script", (dir_ / "missing.txt").string()}).status, 2);
    // With no --assets and a pack path that does not exist, there is nowhere to load from.
    const Result noAssets = run({"--headless"}, false, (dir_ / "no-pack").string());
    EXPECT_EQ(noAssets.status, 3);
    EXPECT_NE(noAssets.err.find("no asset root"), std::string::npos);
    // An explicit directory that does not exist is refused as well.
    EXPECT_EQ(run({"--headless", "--assets", (dir_ / "nowhere").string()}, false).status, 3);
    // The pack variable may also name a directory, and an empty one is accepted.
    EXPECT_EQ(run({"--headless"}, false, (dir_ / "assets").string()).status, 0);
}

TEST_F(RunnerE2E, FramesOptionStopsTheRun) {
    // The wait would last 6000 frames at 60 a second. The limit of 90 ends the run long before,
    // and the expectation that was not reached does not count as failed.
    const fs::path script = writeScript("long.txt", "wait 100\nexpect global ticks 0\n");
    const Result r = run({"--headless", "--script", script.string(), "--frames", "90", "--trace",
                          "-", "--data-dir", (dir_ / "data").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto events = traceOf(r.out);
    EXPECT_EQ(events.back()["frame"], 90);
}

TEST_F(RunnerE2E, ShotsAndContactSheet) {
    const fs::path script = writeScript("shots.txt", "shot first\nwait 0.5\nshot second\n");
    const fs::path sheet = dir_ / "sheet.png";
    const Result r =
        run({"--headless", "--script", script.string(), "--shots", (dir_ / "shots").string(),
             "--contact-sheet", sheet.string(), "--data-dir", (dir_ / "data").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Shots are numbered from 1 in the order taken, with four digits before the script's name for
    // them.
    EXPECT_TRUE(fs::exists(dir_ / "shots" / "0001-first.png"));
    EXPECT_TRUE(fs::exists(dir_ / "shots" / "0002-second.png"));
    ASSERT_TRUE(fs::exists(sheet));
    // The sheet reads the shots with a strict decoder (cairo's, through libpng): a shot it
    // cannot read becomes a dark red box. The first thumbnail must be the shot.
    auto page = moor::loadPngFile(sheet.string());
    ASSERT_TRUE(page);
    std::size_t boxPixels = 0, seen = 0;
    // Samples the area from (12, 12) up to (252, 112), at most 240 by 100 pixels, cut off at the
    // edges of a smaller sheet.
    for (int y = 12; y < 112 && y < page->height; ++y) {
        for (int x = 12; x < 252 && x < page->width; ++x, ++seen) {
            const uint8_t* p = page->row(y) + std::size_t(x) * 4;
            // The comparison adds 1 for a pixel within one level of the box colour on all three
            // channels, and 0 otherwise.
            boxPixels +=
                std::abs(p[0] - 128) <= 1 && std::abs(p[1] - 26) <= 1 && std::abs(p[2] - 26) <= 1;
        }
    }
    EXPECT_GT(seen, 0u);
    // One pixel of another colour is enough to show that the thumbnail is not just the box.
    EXPECT_LT(boxPixels, seen) << "the shot could not be read back";
}

TEST_F(RunnerE2E, UnwritableOutputsSayWhy) {
    const fs::path script = writeScript("shot.txt", "shot one\n");
    // A regular file: using it as a directory in a path makes the system report ENOTDIR.
    std::ofstream(dir_ / "plain-file") << "x";
    const std::string missing = (dir_ / "no-such-dir").string();
    // The reasons come from strerror, so the message must contain the system's own words for the
    // error, not just say that writing failed.
    struct Case {
        std::vector<std::string> args;
        std::string reason;
        int status;  // the sheet is only the run's summary: the run keeps its status
    } cases[] = {
        {{"--trace", missing + "/t.jsonl"}, std::strerror(ENOENT), 3},
        {{"--frame-times", missing + "/f.csv"}, std::strerror(ENOENT), 3},
        {{"--frame-times", dir_.string()}, std::strerror(EISDIR), 3},
        {{"--contact-sheet", missing + "/sheet.png"}, std::strerror(ENOENT), 0},
        {{"--shots", (dir_ / "plain-file" / "shots").string()}, std::strerror(ENOTDIR), 3},
    };
    for (Case& c : cases) {
        std::vector<std::string> args = {"--headless",
                                         "--script",
                                         script.string(),
                                         "--data-dir",
                                         (dir_ / "data").string(),
                                         "--shots",
                                         (dir_ / "shots").string()};
        // The case's options go last, so the final case gives --shots twice and its value has to
        // override the earlier one.
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = run(args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << ": " << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.args[0] << ": " << r.err;
    }
}

// A picture dropped into a relative --assets directory replaces the built-in one, and a
// bad one is named in a `log` trace event with the reason.
TEST_F(GameE2E, RelativeAssetDirectoryReplacesPicturesAndLogsBadOnes) {
    moor::Image magenta;
    magenta.width = 84, magenta.height = 105;
    magenta.pixels.resize(std::size_t(84) * 105 * 4);
    // Opaque magenta: with alpha 255 the premultiplied colour equals the plain one, so it can be
    // looked for exactly in the shot.
    for (std::size_t i = 0; i < magenta.pixels.size(); i += 4) {
        magenta.pixels[i] = 255, magenta.pixels[i + 1] = 0;
        magenta.pixels[i + 2] = 255, magenta.pixels[i + 3] = 255;
    }
    fs::create_directories(dir_ / "good");
    fs::create_directories(dir_ / "bad");
    ASSERT_TRUE(moor::savePngFile(magenta, (dir_ / "good" / "imgSoundOn.png").string(),
                                  moor::PngChannels::Rgba));
    // Has the right name but is not a PNG, so loading fails and the built-in picture has to be
    // used.
    std::ofstream(dir_ / "bad" / "imgSoundOn.png") << "not a picture";
    // dump and shot follow each other with no wait between them, so the icon's position and the
    // pixels belong to the same moment.
    const fs::path script =
        writeScript("title.txt", "wait 1.6\nexpect scene HelloWorld\ndump\nshot title\n");

    struct Case {
        const char* dir;
        bool replaced;
    } cases[] = {{"good", true}, {"bad", false}};
    for (const Case& c : cases) {
        const fs::path shots = dir_ / (std::string("shots-") + c.dir);
        // Relative to the working directory the program starts in (the test's).
        const std::string assets = fs::relative(dir_ / c.dir, fs::current_path()).string();
        ASSERT_NE(assets.front(), '/');
        // The last argument, false, keeps run() from adding its own --assets beside the relative
        // one.
        const Result r =
            run({"--headless", "--assets", assets, "--script", script.string(), "--trace", "-",
                 "--shots", shots.string(), "--data-dir", (dir_ / "data").string()},
                false);
        ASSERT_EQ(r.status, 0) << c.dir << ": " << r.err;
        std::vector<std::string> logs;
        nlohmann::json icon;
        for (const auto& e : traceOf(r.out)) {
            if (e["ev"] == "log") logs.push_back(e["text"]);
            if (e["ev"] == "dump")
                for (const auto& n : e["nodes"])
                    if (n["name"] == "sound_icon") icon = n;
        }
        // Stays null if no node was called sound_icon; reading its position below would then
        // throw.
        ASSERT_FALSE(icon.is_null()) << c.dir;
        auto shot = moor::loadPngFile((shots / "0001-title.png").string());
        ASSERT_TRUE(shot) << c.dir;
        // The icon's centre in the shot (design space is the frame here, y up).
        const int x = int(icon["x"].get<double>() + icon["w"].get<double>() / 2);
        // Flips y, because node positions count from the bottom and image rows from the top. In a
        // shot 1024 high, a centre at 100 is read from row 923.
        const int y = shot->height - 1 - int(icon["y"].get<double>() + icon["h"].get<double>() / 2);
        const uint8_t* p = shot->row(y) + x * 4;
        const bool isMagenta = p[0] == 255 && p[1] == 0 && p[2] == 255;
        EXPECT_EQ(isMagenta, c.replaced)
            << c.dir << " " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
        // Counts log lines that name both the file and the reason. The good picture must give
        // none, and the bad one exactly one, so a repeated message fails too.
        const auto named = std::count_if(logs.begin(), logs.end(), [](const std::string& t) {
            return t.find("imgSoundOn.png") != std::string::npos &&
                   t.find("not a PNG") != std::string::npos;
        });
        EXPECT_EQ(named, c.replaced ? 0 : 1) << c.dir << ": " << r.out;
    }
}

// Each frame's line says what the frame did; asking for the lines changes no byte of the
// trace, drawn or not.
TEST_F(GameE2E, FrameTimesLineAFrameWithItsCausesTraceUnchanged) {
    // The wait is long enough to pass from the splash scene to the title, and the last command
    // adds frames after the shot.
    const fs::path script = writeScript("title.txt", "wait 0.6\nshot title\nframes 2\n");
    for (const bool draw : {false, true}) {
        SCOPED_TRACE(draw ? "--draw" : "no --draw");
        const fs::path times = dir_ / "times.csv";
        // Each run gets its own data directory, so the plain run does not see what the timed one
        // saved.
        auto args = [&](const std::string& data) {
            std::vector<std::string> a = {"--headless",
                                          "--script",
                                          script.string(),
                                          "--trace",
                                          "-",
                                          "--shots",
                                          (dir_ / "shots").string(),
                                          "--data-dir",
                                          (dir_ / data).string()};
            if (draw) a.push_back("--draw");
            return a;
        };
        auto timed = args("data-timed");
        timed.insert(timed.end(), {"--frame-times", times.string()});
        const Result with = run(timed), without = run(args("data-plain"));
        ASSERT_EQ(with.status, 0) << with.err;
        ASSERT_EQ(without.status, 0) << without.err;
        // Compared byte for byte: measuring the frames must leave no mark on the trace.
        EXPECT_EQ(with.out, without.out);

        uint64_t lastFrame = 0, titleFrame = 0;
        for (const auto& e : traceOf(with.out)) {
            lastFrame = e["frame"];
            // The frame in which the title scene appears; the table below is checked against it.
            if (e["ev"] == "scene" && e["name"] == "HelloWorld") titleFrame = e["frame"];
        }
        // Rows count from 1, so a title frame left at 0 would make every row look as if it came
        // after the change.
        ASSERT_GT(titleFrame, 0u);

        // Only the timed run was given --frame-times, so the file is that run's.
        std::istringstream in(slurp(times));
        std::string line;
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_EQ(line, "frame,ms,scene,replaced,requested,transition,drawn,shots,textures");
        uint64_t frame = 0;
        int shots = 0;
        while (std::getline(in, line)) {
            std::vector<std::string> f;
            std::istringstream cells(line);
            for (std::string cell; std::getline(cells, cell, ',');) f.push_back(cell);
            // getline yields no last cell when a line ends in a comma. A row with an empty
            // textures column would come out as eight cells, so the ninth is added back.
            if (line.back() == ',') f.emplace_back();
            ASSERT_EQ(f.size(), 9u) << line;
            // Rows must be numbered 1, 2, 3 and so on, with no gap or repeat.
            EXPECT_EQ(std::stoull(f[0]), ++frame) << line;
            EXPECT_GE(std::stod(f[1]), 0) << line;
            const bool title = frame == titleFrame;
            EXPECT_EQ(f[2], frame < titleFrame ? "SplashScreen" : "HelloWorld") << line;
            // The scene change and the name that was asked for belong to the title's own row and
            // to no other.
            EXPECT_EQ(f[3], title ? "1" : "0") << line;
            EXPECT_EQ(f[4], title ? "HelloWorld" : "") << line;
            EXPECT_EQ(f[5], "") << line;
            // Without --draw this stays 0 even in the frame whose shot was taken.
            EXPECT_EQ(f[6], draw ? "1" : "0") << line;
            shots += std::stoi(f[7]);
            // The title's pictures are loaded as it is built.
            if (title) {
                EXPECT_GT(std::stoi(f[8]), 0) << line;
            }
        }
        // The table must end at the same frame as the trace, so a missing last row is noticed.
        EXPECT_EQ(frame, lastFrame);
        // The script takes one shot, and it may be counted in one row only.
        EXPECT_EQ(shots, 1);
    }
}
