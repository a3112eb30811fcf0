// Files: root search order, containment, bounded reads, atomic writes and their trace.
#include "platform/files.h"

#include <gtest/gtest.h>

#include "platform/trace.h"
#include "test_dir.h"

namespace moor {
namespace {

using nlohmann::json;
using test::LogCapture;
using test::TempDir;

// Runs FileUtils against real files in temporary directories, covering lookup, bounded reads,
// writes and removal. The fixture lays out three roots whose files hold a mark of their root, so
// the content read back tells which copy was found. The write and remove tests set the writable
// directory first, then watch the trace and the log, since a failed write must show up in both.
// bytesOf only borrows the string's memory, so a temporary passed to it is valid just for that one
// call.
std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Three roots: two search paths and the built-in pack, each holding some files.
class Roots : public ::testing::Test {
protected:
    // One name is in all three roots, one in two of them and others in a single root, so each step
    // of the search order has a file to show it. Two more files lie beside the roots, as targets
    // for names that try to climb out.
    void SetUp() override {
        dir.write("first/only first.png", "1");
        dir.write("first/shared.png", "1");
        dir.write("second/shared.png", "2");
        dir.write("second/in second and builtin.png", "2");
        dir.write("builtin/in second and builtin.png", "B");
        dir.write("builtin/other button.mp3", "B");
        dir.write("builtin/shared.png", "B");
        dir.write("builtin/sub/frame_311.png", "B");
        dir.write("outside.txt", "secret");
        dir.write("builtin-evil/x.png", "E");  // shares a prefix with the built-in root
        f.setBuiltinRoot(dir / "builtin");
        f.setSearchPaths({dir / "first", dir / "second"});
    }
    // The marker for a missing file differs from each stored content, so a failed read cannot pass
    // for a found copy.
    std::string read(const std::string& name) {
        auto bytes = f.readFile(name);
        return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
    }
    TempDir dir;
    FileUtils f;
};

TEST_F(Roots, FirstRootHoldingTheNameWinsAndTheBuiltinRootIsLast) {
    struct Case {
        const char* name;
        const char* from;  // which root's copy is read
    } cases[] = {
        {"shared.png", "1"},
        {"only first.png", "1"},
        {"in second and builtin.png", "2"},
        {"other button.mp3", "B"},
        {"sub/frame_311.png", "B"},
        {"Other Button.mp3", "<none>"},  // exact names: case matters
        {"other  button.mp3", "<none>"},
        {"missing.png", "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.name), c.from) << c.name;
    EXPECT_EQ(f.fullPathFor("shared.png"), dir / "first/shared.png");
    // The built-in root was set before the search paths, yet it is listed after them: its place
    // does not depend on the order of the calls.
    EXPECT_EQ(f.searchPaths(),
              (std::vector<std::string>{dir / "first", dir / "second", dir / "builtin"}));
}

TEST_F(Roots, ReplacingTheSearchPathsKeepsTheBuiltinRootAsFallback) {
    dir.write("mount/Qor/shared.png", "M");
    f.setSearchPaths({dir / "mount/Qor"});
    EXPECT_EQ(read("shared.png"), "M");
    EXPECT_EQ(read("other button.mp3"), "B");
    EXPECT_EQ(read("only first.png"), "<none>");

    // An empty list removes both search paths but not the built-in root, so shared.png now comes
    // from there.
    f.setSearchPaths({});
    EXPECT_EQ(read("shared.png"), "B");
    f.addSearchPath(dir / "second");
    // Going in front of the second root makes its copy win; appended instead, it would come after
    // and the read would give 2.
    f.addSearchPath(dir / "first", /*front=*/true);
    EXPECT_EQ(read("shared.png"), "1");
}

TEST_F(Roots, RelativeNamesNeverResolveOutsideTheirRoot) {
    struct Case {
        // A name is reduced before it is looked up: sub/../shared.png is found in the first root,
        // which has no sub directory. What remains must lie below the root, so the root itself
        // (sub/..) and the empty name find nothing. A bare comparison of leading characters is not
        // enough, as builtin-evil begins like builtin.
        std::string name;
        std::string path;  // "" when nothing may be found
    } cases[] = {
        {"../outside.txt", ""},
        {"sub/../../outside.txt", ""},
        {"../builtin-evil/x.png", ""},
        {"./../outside.txt", ""},
        {"..", ""},
        {"sub/..", ""},
        {"", ""},
        {"sub/../shared.png", dir / "first/shared.png"},  // climbs, but stays inside
        {"./other button.mp3", dir / "builtin/other button.mp3"},
        // A full path is not an asset name: it is used as it is.
        {dir / "outside.txt", dir / "outside.txt"},
        {dir / "no such file", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(f.fullPathFor(c.name), c.path) << c.name;
    EXPECT_EQ(read("../outside.txt"), "<none>");
    EXPECT_EQ(read(dir / "outside.txt"), "secret");
}

TEST_F(Roots, ExistsAndIsDirectoryResolveLikeFullPath) {
    EXPECT_TRUE(f.exists("other button.mp3"));
    EXPECT_FALSE(f.isDirectory("other button.mp3"));
    // The directory exists only in the built-in root, so the check has to go through the search
    // order too.
    EXPECT_TRUE(f.isDirectory("sub"));
    EXPECT_FALSE(f.exists("../outside.txt"));
    EXPECT_TRUE(f.exists(dir / "outside.txt"));
}

// The cap is inclusive: 100 bytes pass with a cap of 100 and fail with 99, and an empty file
// passes even with 0. A failure gives no bytes at all, not a shortened read.
TEST(Files, ReadFileIsBoundedAndSaysWhyItFailed) {
    TempDir dir;
    dir.write("hundred.bin", std::string(100, 'x'));
    dir.write("empty.bin", "");
    std::filesystem::create_directories(dir / "a dir");
    FileUtils f;
    f.setBuiltinRoot(dir.str());

    struct Case {
        const char* name;
        std::size_t cap;
        ReadError error;
        std::size_t size;
    } cases[] = {
        {"hundred.bin", 100, ReadError::None, 100}, {"hundred.bin", 99, ReadError::TooLarge, 0},
        {"empty.bin", 0, ReadError::None, 0},       {"missing.bin", 100, ReadError::NotFound, 0},
        {"a dir", 100, ReadError::IsDirectory, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value that no case expects, so a call that leaves the error unset is caught,
        // on success as well.
        ReadError error = ReadError::IoError;
        auto bytes = f.readFile(c.name, c.cap, &error);
        EXPECT_EQ(error, c.error) << c.name << " cap " << c.cap;
        EXPECT_EQ(bytes.has_value(), c.error == ReadError::None) << c.name;
        if (bytes) {
            EXPECT_EQ(bytes->size(), c.size);
        }
    }
}

TEST(Files, NoRootsFindsOnlyFullPaths) {
    TempDir dir;
    dir.write("a.png", "A");
    FileUtils f;
    EXPECT_EQ(f.fullPathFor("a.png"), "");
    EXPECT_EQ(f.fullPathFor(dir / "a.png"), dir / "a.png");
}

TEST(Files, WritableDirectoryIsCreatedAndEndsInASlash) {
    TempDir dir;
    FileUtils f;
    EXPECT_EQ(f.writablePath(), "");
    EXPECT_TRUE(f.setWritablePath(dir / "data/brindlemoor"));
    // The slash is added by the call, so a file name can be appended directly to writablePath().
    EXPECT_EQ(f.writablePath(), dir / "data/brindlemoor/");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "data/brindlemoor"));

    dir.write("file", "x");
    LogCapture log;
    // The parent is a regular file, so the directory cannot be created; this must return false and
    // log one line.
    EXPECT_FALSE(f.setWritablePath(dir / "file/sub"));
    EXPECT_EQ(log.lines.size(), 1u);
}

// A write must replace the target whole or leave things as they were. Failures come in two kinds,
// a name that climbs out and a rename that cannot succeed, and neither may leave a file behind.
TEST(Files, WritesAreAtomicTracedAndStayInsideTheWritableDirectory) {
    TempDir dir;
    FileUtils f;
    // Set before the recorder exists, so the trace compared below holds only the writes.
    f.setWritablePath(dir / "w");
    TraceRecorder rec;
    LogCapture log;

    EXPECT_TRUE(f.writeFileAtomically("Image_Save.png", bytesOf("one")));
    EXPECT_TRUE(f.writeFileAtomically("Image_Save.png", bytesOf("two")));  // replaces
    EXPECT_EQ(dir.read("w/Image_Save.png"), "two");
    // Unsynced, a scratch file is still replaced whole through a temporary.
    EXPECT_TRUE(f.writeFileAtomically("Image_Save.png", bytesOf("three"), FileSync::Cached));
    EXPECT_EQ(dir.read("w/Image_Save.png"), "three");
    // A just-written file is found by its full path, whatever the search paths say.
    EXPECT_EQ(f.fullPathFor(f.writablePath() + "Image_Save.png"), dir / "w/Image_Save.png");

    EXPECT_FALSE(f.writeFileAtomically("../escaped.png", bytesOf("x")));
    EXPECT_FALSE(std::filesystem::exists(dir / "escaped.png"));

    // Renaming onto a non-empty directory fails: nothing may be left behind.
    dir.write("w/Save_Temp.png/keep", "k");
    EXPECT_FALSE(f.writeFileAtomically("Save_Temp.png", bytesOf("x")));
    EXPECT_EQ(dir.read("w/Save_Temp.png/keep"), "k");

    EXPECT_TRUE(f.writeFileAtomically(dir / "absolute.bin", bytesOf("abs")));
    EXPECT_EQ(dir.read("absolute.bin"), "abs");

    // Lists what is really on disk, because a forgotten temporary file would show up here under a
    // name the test need not know.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir / "w"))
        left.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before comparing.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Image_Save.png", "Save_Temp.png"}));
    EXPECT_EQ(log.lines.size(), 2u);  // each failure logged

    const std::string w = dir / "w/";
    // Successful writes, and the one whose rename failed, are traced with their full path. The
    // name that climbs out is traced as it was given.
    std::vector<json> want = {
        {{"op", "write"}, {"path", w + "Image_Save.png"}, {"ok", true}},
        {{"op", "write"}, {"path", w + "Image_Save.png"}, {"ok", true}},
        {{"op", "write"}, {"path", w + "Image_Save.png"}, {"ok", true}},
        {{"op", "write"}, {"path", "../escaped.png"}, {"ok", false}},
        {{"op", "write"}, {"path", w + "Save_Temp.png"}, {"ok", false}},
        {{"op", "write"}, {"path", dir / "absolute.bin"}, {"ok", true}},
    };
    ASSERT_EQ(rec.events().size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(rec.events()[i].ev, "file");
        EXPECT_EQ(rec.events()[i].fields, want[i]) << i;
    }
}

TEST(Files, RemoveIsTracedAndReportsWhetherAnythingWent) {
    TempDir dir;
    FileUtils f;
    f.setWritablePath(dir.str());
    dir.write("Save_Temp.png", "x");
    TraceRecorder rec;
    LogCapture log;
    EXPECT_TRUE(f.removeFile("Save_Temp.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Save_Temp.png"));
    // The file is already gone, so the second call reports false, but it still leaves an event
    // with the same full path.
    EXPECT_FALSE(f.removeFile("Save_Temp.png"));
    ASSERT_EQ(rec.events().size(), 2u);
    EXPECT_EQ(rec.events()[0].fields,
              json({{"op", "remove"}, {"path", dir / "Save_Temp.png"}, {"ok", true}}));
    EXPECT_EQ(rec.events()[1].fields,
              json({{"op", "remove"}, {"path", dir / "Save_Temp.png"}, {"ok", false}}));
}

TEST(Files, WriteWithoutAWritableDirectoryFails) {
    FileUtils f;
    LogCapture log;
    EXPECT_FALSE(f.writeFileAtomically("x.png", bytesOf("x")));
    EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
}  // namespace moor
