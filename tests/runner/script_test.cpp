// Script language: accepted forms and every malformed-line class.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "runner/options.h"
#include "runner/script.h"

using namespace brindlemoor::runner;

namespace {

// Parses text that should be valid. On a ParseError it records the line and reason as a failure
// and returns an empty Script, so callers check the command count with ASSERT before they index
// into it.
Script parseOk(const std::string& text) {
    auto r = parseScript(text);
    if (auto* e = std::get_if<ParseError>(&r)) {
        // ADD_FAILURE is used because the fatal gtest macros return without a value and can't
        // appear in a function that returns a Script.
        ADD_FAILURE() << "line " << e->line << ": " << e->reason;
        return {};
    }
    return std::get<Script>(r);
}

}  // namespace

TEST(Script, AcceptsEveryCommand) {
    const Script s = parseOk(R"(# a comment
wait 1.6
frames 3

down 10 20
move #1 @play_item
up #1 @play_item+-5,12.5   # trailing comment
cancel #2
tap @sound_icon
tap 100 200 0.5
drag 10 10 @runner 0.4
pinch 384 512 100 300 1
key back
key menu
background
foreground
host ScaleMyView 42
host getMountFilePath /tmp/a dir/with spaces
host chartBoostClosed
shot title-muted
shot
dump
expect scene HelloWorld
expect visible @title_logo
expect hidden @share_icon
expect sound other button.mp3
expect music none
expect music GYM Bg.mp3
expect global music 0
expect setting SpineIndex 1
expect setting name some text here
quit
)");
    // Blank lines and comments yield no command, so the indexes below count commands and not
    // lines: "up" is the fifth command, index 4. The assertion is fatal because the checks below
    // index up to 28.
    ASSERT_EQ(s.commands.size(), 30u);
    EXPECT_EQ(s.commands[0].op, Op::Wait);
    EXPECT_EQ(s.commands[0].line, 2);
    EXPECT_DOUBLE_EQ(s.commands[0].numbers[0], 1.6);

    const Command& up = s.commands[4];
    EXPECT_EQ(up.op, Op::Up);
    EXPECT_EQ(up.touchId, 1);
    // For a named point, x and y hold the offset from the node. The '+' only separates name from
    // offset and the number brings its own sign, so "+-5,12.5" gives -5 and 12.5.
    ASSERT_TRUE(up.points[0].byName);
    EXPECT_EQ(up.points[0].name, "play_item");
    EXPECT_DOUBLE_EQ(up.points[0].x, -5);
    EXPECT_DOUBLE_EQ(up.points[0].y, 12.5);

    EXPECT_DOUBLE_EQ(s.commands[6].numbers[0], 0.05);  // default hold
    // All five arguments of pinch land in numbers, coordinates as well as seconds.
    EXPECT_EQ(s.commands[9].numbers.size(), 5u);
    // Everything after the callback name is one argument, with its inner spaces kept.
    EXPECT_EQ(s.commands[15].arg.value(), "/tmp/a dir/with spaces");
    // A host line with no argument leaves arg unset, which is distinct from an empty string.
    EXPECT_FALSE(s.commands[16].arg.has_value());
    // The '@' marks a node in the script but is not kept in the stored name.
    EXPECT_EQ(s.commands[21].text, "title_logo");
    EXPECT_EQ(s.commands[23].text, "other button.mp3");
    EXPECT_EQ(s.commands[25].text, "GYM Bg.mp3");
    // Expected values stay text, so "0" is compared as a string here.
    EXPECT_EQ(s.commands[26].arg.value(), "0");
    EXPECT_EQ(s.commands[28].arg.value(), "some text here");
}

TEST(Script, SeveralTouchesOnOneLineAreOneEvent) {
    const Script s = parseOk("move 10 20 #1 @a+1,2 #5 30 40\ndown #3 1 2\ncancel #2 #0\ncancel\n");
    ASSERT_EQ(s.commands.size(), 4u);
    const Command& move = s.commands[0];
    // The first point has no id and so belongs to touch 0. touchIds and points run in parallel: id
    // 5 is third, and its point 30,40 is points[2].
    EXPECT_EQ(move.touchIds, (std::vector<int>{0, 1, 5}));
    ASSERT_EQ(move.points.size(), 3u);
    EXPECT_EQ(move.points[1].name, "a");
    EXPECT_DOUBLE_EQ(move.points[2].y, 40);
    // An event with one touch fills both touchId and touchIds, and the two must agree.
    EXPECT_EQ(s.commands[1].touchId, 3);
    EXPECT_EQ(s.commands[1].touchIds, (std::vector<int>{3}));
    // Ids keep the order in which they were written; they are not sorted.
    EXPECT_EQ(s.commands[2].touchIds, (std::vector<int>{2, 0}));
    // A bare cancel means touch 0, like a point without an id.
    EXPECT_EQ(s.commands[3].touchIds, (std::vector<int>{0}));
}

// Each text is parsed as a script of its own and must fail at the given line for the given reason.
// The limits are inclusive: 86400 seconds and 86400000 frames are accepted in the next test, while
// 86400.5 and 86400001 fail here.
TEST(Script, RejectsMalformedLines) {
    struct Case {
        const char* text;
        int line;
        // Matched as a substring, so the rest of the message can be reworded freely.
        const char* reasonPart;
    } cases[] = {
        {"jump 1", 1, "unknown command"},
        {"wait", 1, "missing seconds"},
        {"wait 1 2", 1, "unexpected argument"},
        {"wait abc", 1, "bad number"},
        {"wait -1", 1, "negative"},
        {"wait 1e3", 1, "bad number"},
        {"wait nan", 1, "bad number"},
        {"frames 1.5", 1, "whole number"},
        {"tap 10", 1, "missing y"},
        {"tap @", 1, "bad node name"},
        {"tap @a+1", 1, "bad offset"},
        {"tap @a*1,2", 1, "bad node reference"},
        {"down #1a 1 2", 1, "bad touch id"},
        {"down #x 1 2", 1, "bad touch id"},  // '#' before a letter is no comment
        {"  #x", 1, "unknown command"},
        {"tap 1 2 #note", 1, "bad number '#note'"},
        {"down #99 1 2", 1, "bad touch id"},
        {"move 1 2 3 4", 1, "unexpected argument"},  // a second touch needs its id
        {"move 1 2 #1", 1, "missing point"},
        {"move #1 1 2 #1 3 4", 1, "twice in one event"},
        {"move 1 2 #0 3 4", 1, "twice in one event"},
        {"cancel #1 #1", 1, "twice in one event"},
        {"cancel #1 2", 1, "unexpected argument"},
        {"drag 1 2 3 4", 1, "missing seconds"},
        {"pinch 1 2 3 4", 1, "missing seconds"},
        {"key home", 1, "unknown key"},
        {"background now", 1, "unexpected argument"},
        {"host", 1, "missing callback name"},
        {"host bad-name", 1, "bad callback name"},
        {"shot ../../etc/x", 1, "bad shot label"},
        {"shot .hidden", 1, "bad shot label"},
        {"shot a b", 1, "unexpected argument"},
        {"expect", 1, "missing what"},
        {"expect weather sunny", 1, "unknown expectation"},
        {"expect visible title", 1, "expected @name"},
        {"expect visible @a+1,2", 1, "no offset"},
        {"expect sound", 1, "missing file"},
        {"expect global music", 1, "missing value"},
        {"expect setting Key", 1, "missing value"},
        {"wait 1\n\n# fine\ntap 1", 4, "missing y"},
        {"wait 86400.5", 1, "a day"},
        {"wait 99999999999999", 1, "a day"},
        {"tap 1 2 86401", 1, "a day"},
        {"drag 1 1 2 2 999999999999999", 1, "a day"},
        {"pinch 1 2 3 4 100000", 1, "a day"},
        {"frames 86400001", 1, "a day"},
        {"\xEF\xBB\xBF\xEF\xBB\xBFwait 1", 1, "unknown command"},  // only one mark is skipped
    };
    for (const Case& c : cases) {
        // e points into r, so the result has to be a named variable that outlives the checks.
        auto r = parseScript(c.text);
        auto* e = std::get_if<ParseError>(&r);
        ASSERT_NE(e, nullptr) << c.text;
        EXPECT_EQ(e->line, c.line) << c.text;
        EXPECT_NE(e->reason.find(c.reasonPart), std::string::npos) << c.text << " -> " << e->reason;
    }
}

// A '#' in the first column starts a comment whatever follows it. Further along it needs a space,
// a tab or the line end after it, which is what keeps "#1" a touch id.
TEST(Script, CommentsAndTheByteOrderMark) {
    struct Case {
        const char* text;
        // Zero is a valid result: a script of comments alone is empty, not an error. A failed
        // parse also gives zero commands, but parseOk has then already recorded the failure.
        std::size_t commands;
    } cases[] = {
        {"#comment\n# comment\n#\nwait 1", 1},
        {"wait 1 #\nwait 2 # note\nwait 3\t# tabbed", 3},
        {"   # indented\n\t#\ttabbed", 0},
        {"\xEF\xBB\xBFwait 1\n", 1},
        {"\xEF\xBB\xBF# comment after the mark\n", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(parseOk(c.text).commands.size(), c.commands) << c.text;
    const Script s = parseOk("down #1 100 200 # second finger\nmove #0 1 2 #1 3 4\n");
    ASSERT_EQ(s.commands.size(), 2u);
    EXPECT_EQ(s.commands[0].touchIds, std::vector<int>{1});
    EXPECT_EQ(s.commands[1].touchIds, (std::vector<int>{0, 1}));
    // The longest gestures allowed still parse.
    parseOk("wait 86400\ndrag 1 1 2 2 86400\nframes 86400000\n");
}

// Only digits, one point and a leading minus are accepted. Length is limited too: sixteen nines
// are refused here, while a fifteen-digit duration above is read as a number and fails only on the
// limit of a day.
TEST(Script, NumbersAreStrictDecimals) {
    // An optional compares directly with a plain value, and an empty one is unequal to it, so a
    // refused number fails the check without being dereferenced.
    EXPECT_EQ(parseDecimal("0.5"), 0.5);
    EXPECT_EQ(parseDecimal("-3"), -3);
    EXPECT_EQ(parseDecimal(".25"), 0.25);
    EXPECT_EQ(parseDecimal("2."), 2);
    for (const char* bad : {"", "-", ".", "1e5", "0x10", "inf", "1,5", "1..2", "9999999999999999"})
        EXPECT_FALSE(parseDecimal(bad).has_value()) << bad;
}

TEST(CommandLine, ParsesOptionsAndRejectsBadOnes) {
    std::ostringstream err;
    auto o =
        parseCommandLine({"--headless", "--script", "s.txt", "--window", "1024x768", "--seed", "7",
                          "--fps", "30", "--frames", "10", "--draw", "--data-dir", "/tmp/d"},
                         err);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->headless);
    EXPECT_EQ(o->windowWidth, 1024);
    EXPECT_EQ(o->windowHeight, 768);
    EXPECT_EQ(o->seed, 7u);
    EXPECT_EQ(o->fps, 30);
    EXPECT_EQ(o->frames.value(), 10u);
    EXPECT_EQ(o->dataDir, "/tmp/d");
    EXPECT_EQ(parseCommandLine({"--headless", "--monkey", "2.5"}, err)->monkeySeconds, 2.5);

    // The bad --monkey values come with --headless so that the value itself is at fault; the last
    // case shows that --monkey without --headless is refused.
    for (std::vector<std::string> bad :
         std::vector<std::vector<std::string>>{{"--window", "100"},
                                               {"--window", "0x5"},
                                               {"--seed", "-1"},
                                               {"--fps", "0"},
                                               {"--frames", "x"},
                                               {"--script"},
                                               {"--bogus"},
                                               {"--headless", "--monkey", "0"},
                                               {"--headless", "--monkey", "x"},
                                               {"--headless", "--monkey", "86401"},
                                               {"--monkey", "5"}}) {
        // A fresh stream for each case, so a message left by an earlier one can't satisfy the
        // check that something was reported.
        std::ostringstream e;
        EXPECT_FALSE(parseCommandLine(bad, e)) << bad[0];
        EXPECT_FALSE(e.str().empty());
    }
}

TEST(CommandLine, NameEqualsValueIsTheSameAsTwoWords) {
    std::ostringstream err;
    auto o = parseCommandLine(
        {"--seed=7", "--window=300x400", "--trace=a=b.jsonl", "--assets=art", "--stretch"}, err);
    ASSERT_TRUE(o) << err.str();
    EXPECT_EQ(o->seed, 7u);
    EXPECT_EQ(o->windowWidth, 300);
    // The split is at the first '=', so a value may contain more of them.
    EXPECT_EQ(o->tracePath, "a=b.jsonl");
    EXPECT_TRUE(o->stretch);
    // Made absolute once, here, so nothing resolves it against a root again.
    EXPECT_EQ(o->assetsDir, (std::filesystem::current_path() / "art").string());
    // Flags refuse a value, and an empty value counts as bad. --record with --headless is refused
    // here, where no --monkey is given.
    for (std::vector<std::string> bad :
         std::vector<std::vector<std::string>>{{"--headless=1"},
                                               {"--stretch=no"},
                                               {"--seed="},
                                               {"--window=axb"},
                                               {"--bogus=1"},
                                               {"--headless", "--record", "r.txt"}}) {
        std::ostringstream e;
        EXPECT_FALSE(parseCommandLine(bad, e)) << bad[0];
        EXPECT_FALSE(e.str().empty()) << bad[0];
    }
}

TEST(CommandLine, HelpNamesTheStatusesAndTheRealDefaults) {
    const std::string help = usageText();
    // The strings are wrapped in std::string because a braced list in a range-for needs a single
    // element type, and the data directory entry is built at run time from defaultDataDir().
    for (const std::string& part :
         {std::string("exit status: 0 done; 1 an expect failed; 2 a bad"),
          std::string("3 the game could not start"), std::string("768x1024"),
          std::string("the time"), "(default " + defaultDataDir() + ")",
          std::string("--name=value")})
        EXPECT_NE(help.find(part), std::string::npos) << part << "\n" << help;
}
