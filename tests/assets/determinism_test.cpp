// Generating is reproducible: two runs make the same bytes, and a run of a few files makes
// the same bytes as the build's whole pack.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "assetgen/manifest.h"
#include "assetgen/spawn.h"

namespace moor::assetgen {
namespace {

namespace fs = std::filesystem;

// One file of each kind of pipeline: drawings, frames, speech (mp3 and m4a), effects,
// music and a particle file.
const std::vector<std::string> kSample = {"imgSoundOn.png",   "blue-bg.png",
                                          "char-1_320.png",   "Cycling-Run_3.png",
                                          "bandage_use4.png", "other button.mp3",
                                          "Slow Down.m4a",    "Brindlemoor.mp3",
                                          "GYM Bg.mp3",       "Dirt_Clining_Particals.plist"};

// A file that cannot be opened reads as an empty string, just like an empty file, so callers must
// check for emptiness themselves.
std::string bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

ProcessResult generate(const fs::path& out) {
    std::vector<std::string> argv = {
        MOOR_ASSETGEN, "--manifest", MOOR_ASSET_MANIFEST, "--out", out.string(), "--jobs", "2"};
    // The option is repeated for each name, so names with spaces such as "other button.mp3" stay
    // single arguments.
    for (const std::string& name : kSample) {
        argv.push_back("--only");
        argv.push_back(name);
    }
    return runProcess(argv);
}

TEST(Generator, MakesTheSameBytesEveryRun) {
    fs::path scratch = fs::path(MOOR_TEST_SCRATCH) / "determinism";
    // Leftovers of an interrupted run would otherwise be counted below or stand in for files the
    // generator failed to write.
    fs::remove_all(scratch);
    ProcessResult first = generate(scratch / "one");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    ProcessResult second = generate(scratch / "two");
    ASSERT_EQ(second.exitCode, 0) << second.output;
    for (const std::string& name : kSample) {
        SCOPED_TRACE(name);
        std::string a = bytes(scratch / "one" / name), b = bytes(scratch / "two" / name);
        // Without this, two missing files would compare as equal.
        ASSERT_FALSE(a.empty());
        // Compared inside EXPECT_TRUE so that a failure prints the short message and not the
        // binary contents.
        EXPECT_TRUE(a == b) << "two runs differ";
        // This needs the whole pack to have been built beforehand.
        EXPECT_TRUE(a == bytes(fs::path(MOOR_ASSET_PACK_DIR) / name)) << "differs from the pack";
    }
    // Nothing but the files: the scratch space is gone after a run.
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(scratch / "one")) {
        EXPECT_TRUE(e.is_regular_file()) << e.path();
        ++entries;
    }
    // The loop above found each sample name with contents, so an equal count leaves no room for an
    // extra file.
    EXPECT_EQ(entries, kSample.size());
    fs::remove_all(scratch);
}

TEST(Generator, RefusesABadManifestAndUnknownNames) {
    fs::path scratch = fs::path(MOOR_TEST_SCRATCH) / "refusals";
    fs::create_directories(scratch);
    {
        // The inner block closes the stream, which flushes the file before the generator reads it.
        std::ofstream bad(scratch / "bad.json");
        // Joined to the output directory, this name would land one level up, in the scratch
        // directory itself, which is where the check below looks for it.
        bad << R"({"pictures": [{"name": "../escape.png", "size": [4, 4], "draw": "marker"}]})";
    }
    ProcessResult r = runProcess({MOOR_ASSETGEN, "--manifest", (scratch / "bad.json").string(),
                                  "--out", (scratch / "out").string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("plain file name"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(scratch / "escape.png"));
    r = runProcess({MOOR_ASSETGEN, "--manifest", MOOR_ASSET_MANIFEST, "--out",
                    (scratch / "out").string(), "--only", "not-an-asset.png"});
    // Both refusals exit with 2, so the message is what tells them apart.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("not in the manifest"), std::string::npos) << r.output;
    fs::remove_all(scratch);
}

}  // namespace
}  // namespace moor::assetgen
