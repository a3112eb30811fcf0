// The manifest reader: what it accepts, what it refuses and how it names frames.
#include <gtest/gtest.h>

#include <string>

#include "assetgen/audio.h"
#include "assetgen/manifest.h"

namespace moor::assetgen {
namespace {

// A small valid manifest; cases below change one thing each.
Json base() {
    // The counts in the tests rest on this data: 2 pictures, 4 + 3 = 7 frames from the two ranges,
    // 3 sounds and 1 particle file. The particle file uses dot.png as its texture, and one range
    // loops while the other does not, so both phase rules are covered. Changing an entry here
    // shifts the indices used below.
    return Json::parse(R"({
      "palette": {"ink": "#112233", "sky": "#5ec8f2ff"},
      "voices": {"hero": {"espeak": "en-us"}},
      "pictures": [
        {"name": "icon one.png", "size": [84, 105], "squash": 0.8, "draw": "round_button",
         "symbol": "home"},
        {"name": "dot.png", "size": [32, 32], "draw": "particle_texture"}
      ],
      "sequences": [
        {"pattern": "walk_%d.png", "size": [40, 50], "draw": "character",
         "ranges": [{"first": 0, "last": 3, "pose": "idle", "loop": true},
                    {"first": 10, "last": 12, "pose": "run"}]}
      ],
      "sounds": [
        {"name": "Hello there.mp3", "kind": "voice", "voice": "hero", "text": "Hello!"},
        {"name": "click.m4a", "kind": "effect", "segments": [[["synth", "0.1", "sine", "440"]]]},
        {"name": "tune.mp3", "kind": "music", "tempo": 120, "tracks": [{"notes": "C4:1"}]}
      ],
      "particles": [
        {"name": "spark.plist", "texture": "dot.png", "emitter": {"maxParticles": 10.0}}
      ],
      "written_at_runtime": ["Shot.png"]
    })");
}

// The value is written back to text so that the cases go through the same text parser as a real
// manifest. Callers that expect success may leave out the error string.
std::optional<Manifest> parse(const Json& j, std::string* error = nullptr) {
    return parseManifest(j.dump(), error);
}

TEST(Manifest, ReadsEveryKindOfEntry) {
    std::string error;
    auto m = parse(base(), &error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->pictures.size(), 2u);
    EXPECT_DOUBLE_EQ(m->pictures[0].squash, 0.8);
    // An ASSERT and not an EXPECT, because the lines below index into the list.
    ASSERT_EQ(m->sounds.size(), 3u);
    EXPECT_EQ(m->sounds[0].kind, SoundKind::Voice);
    // The entry states no format; it follows from the name click.m4a.
    EXPECT_EQ(m->sounds[1].format, AudioFormat::M4a);
    EXPECT_EQ(m->sounds[2].kind, SoundKind::Music);
    // Pictures, frames, sounds and particles make 13 names. Shot.png, listed as written at run
    // time, is not among them.
    EXPECT_EQ(m->fileNames().size(), 2u + 7u + 3u + 1u);
}

TEST(Manifest, ExpandsSequencesIntoFramesWithTheirPhase) {
    auto m = parse(base());
    ASSERT_TRUE(m);
    std::vector<PictureJob> jobs = m->expandPictures();
    // The two single pictures come first and the frames follow in range order, so walk_0.png has
    // index 2 and walk_10.png index 6.
    ASSERT_EQ(jobs.size(), 9u);
    // The looped range has n = 4 frames, so its last phase is 3 / 4 = 0.75: phase 1 would repeat
    // frame 0 when the loop turns. The one-shot range has n = 3, so walk_11.png is at 1 / 2 and
    // walk_12.png reaches the full 1.0.
    struct Case {
        size_t index;
        const char* name;
        double phase;
        const char* pose;
    } cases[] = {
        {2, "walk_0.png", 0.0, "idle"},  {3, "walk_1.png", 0.25, "idle"},  // a loop: k / n
        {5, "walk_3.png", 0.75, "idle"}, {6, "walk_10.png", 0.0, "run"},   // a one-shot: k / (n-1)
        {7, "walk_11.png", 0.5, "run"},  {8, "walk_12.png", 1.0, "run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jobs[c.index].name, c.name);
        EXPECT_DOUBLE_EQ(jobs[c.index].phase, c.phase);
        EXPECT_EQ(jobs[c.index].pose, c.pose);
        EXPECT_EQ(jobs[c.index].width, 40);
    }
}

// Each case breaks one thing in a manifest that is otherwise valid, so the expected words in the
// error show that the entry was refused for that reason and not for another.
TEST(Manifest, RefusesBrokenEntriesNamingThem) {
    struct Case {
        const char* what;
        const char* patch;  // JSON merge patch applied to the base
        const char* message;
    } cases[] = {
        {"not JSON at all", nullptr, "not valid JSON"},
        {"a name climbing out of the pack",
         R"({"pictures": [{"name": "../x.png", "size": [1, 1], "draw": "marker"}]})",
         "plain file name"},
        {"a name with a directory",
         R"({"pictures": [{"name": "a/b.png", "size": [1, 1], "draw": "marker"}]})",
         "plain file name"},
        {"a picture that is no PNG",
         R"({"pictures": [{"name": "x.jpg", "size": [1, 1], "draw": "marker"}]})", "end in .png"},
        {"a zero size", R"({"pictures": [{"name": "x.png", "size": [0, 4], "draw": "marker"}]})",
         "size out of range"},
        {"a huge size", R"({"pictures": [{"name": "x.png", "size": [5000, 4], "draw": "marker"}]})",
         "size out of range"},
        {"a fractional size",
         R"({"pictures": [{"name": "x.png", "size": [4.5, 4], "draw": "marker"}]})",
         "whole pixels"},
        {"an unknown drawing",
         R"({"pictures": [{"name": "x.png", "size": [4, 4], "draw": "spaceship"}]})",
         "unknown drawing"},
        {"a squash above one",
         R"({"pictures": [{"name": "x.png", "size": [4, 4], "squash": 1.5, "draw": "marker"}]})",
         "squash"},
        {"a pattern with two numbers",
         R"({"sequences": [{"pattern": "a%d_%d.png", "size": [4, 4], "draw": "marker",
             "ranges": [{"first": 0, "last": 1}]}]})",
         "exactly one %d"},
        {"a pattern with %s",
         R"({"sequences": [{"pattern": "a%s.png", "size": [4, 4], "draw": "marker",
             "ranges": [{"first": 0, "last": 1}]}]})",
         "exactly one %d"},
        {"a backwards range",
         R"({"sequences": [{"pattern": "a%d.png", "size": [4, 4], "draw": "marker",
             "ranges": [{"first": 5, "last": 1}]}]})",
         "bad range"},
        {"a frame that is also a picture",
         R"({"pictures": [{"name": "walk_11.png", "size": [4, 4], "draw": "marker"}]})",
         "more than one entry"},
        {"a voice nobody has",
         R"({"sounds": [{"name": "a.mp3", "kind": "voice", "voice": "ghost", "text": "boo"}]})",
         "unknown voice"},
        {"a sound in a format the game cannot play",
         R"({"sounds": [{"name": "a.wav", "kind": "effect", "segments": [[["synth", "1"]]]}]})",
         "end in .mp3 or .m4a"},
        {"an effect word that is a number",
         R"({"sounds": [{"name": "a.mp3", "kind": "effect", "segments": [[["synth", 1]]]}]})",
         "must be strings"},
        {"music without a tempo",
         R"({"sounds": [{"name": "a.mp3", "kind": "music", "tracks": [{"notes": "C4"}]}]})",
         "tempo"},
        {"a particle with a texture the pack lacks",
         R"({"particles": [{"name": "p.plist", "texture": "none.png", "emitter": {}}]})",
         "not a picture of the pack"},
        {"an emitter value that is a list",
         R"({"particles": [{"name": "p.plist", "texture": "dot.png", "emitter": {"a": [1]}}]})",
         "number or a string"},
        {"a colour that is no colour", R"({"palette": {"ink": "blue"}})", "#rrggbb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh string for each case, so a message left by the previous one cannot satisfy the
        // search.
        std::string error;
        std::optional<Manifest> m;
        // Broken syntax cannot be expressed as a change to parsed JSON, so a null patch stands for
        // this cut-off text.
        if (!c.patch) {
            m = parseManifest("{ \"pictures\": [", &error);
        } else {
            Json j = base();
            Json patch = Json::parse(c.patch);
            // Lists are extended and other values replaced whole. The picture walk_11.png is
            // therefore added beside the base's walk frames and clashes with one of them, and the
            // list-valued emitter can still name dot.png. The palette patch, by contrast, drops
            // "sky" along with the old "ink".
            for (auto it = patch.begin(); it != patch.end(); ++it) {
                if (it->is_array() && j[it.key()].is_array())
                    for (const Json& e : *it) j[it.key()].push_back(e);
                else
                    j[it.key()] = *it;
            }
            m = parse(j, &error);
        }
        // One bad entry refuses the whole manifest, even though the base's own entries are still
        // valid.
        EXPECT_FALSE(m);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(Manifest, KnowsWhichFramesItHas) {
    auto m = parse(base());
    ASSERT_TRUE(m);
    struct Case {
        const char* name;
        bool has;
    } cases[] = {
        {"walk_0.png", true},     {"walk_3.png", true},      {"walk_11.png", true},
        {"walk_4.png", false},                             // between the ranges
        {"walk_13.png", false},   {"walk_01.png", false},  // "%d" never writes leading zeros
        {"walk_.png", false},     {"walk_x.png", false},     {"icon one.png", true},
        {"icon one .png", false}, {"Hello there.mp3", true}, {"hello there.mp3", false},
        {"spark.plist", true},
    };
    // The match is exact: letter case, spaces and the digits of the frame number all count, and a
    // number must lie inside one of the ranges, not merely between the lowest and the highest
    // frame.
    for (const Case& c : cases) EXPECT_EQ(m->hasFile(c.name), c.has) << c.name;
    // A pattern is looked up by its own text, with the %d still in it.
    EXPECT_TRUE(m->hasPattern("walk_%d.png"));
    EXPECT_FALSE(m->hasPattern("run_%d.png"));
}

TEST(Manifest, SubsetKeepsTheFramesPhase) {
    auto m = parse(base());
    ASSERT_TRUE(m);
    // One frame, one sound and one picture are asked for, in an order unlike the manifest's.
    Manifest sub = subsetManifest(*m, {"walk_11.png", "click.m4a", "dot.png"});
    std::vector<PictureJob> jobs = sub.expandPictures();
    // dot.png is a single picture and comes before the frame, which is why walk_11.png is at index
    // 1.
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1].name, "walk_11.png");
    EXPECT_DOUBLE_EQ(jobs[1].phase, 0.5);  // as in the whole manifest, not 0 of a 1-frame range
    ASSERT_EQ(sub.sounds.size(), 1u);
    // Keeping the texture dot.png does not bring along the particle file that uses it.
    EXPECT_TRUE(sub.particles.empty());
}

// Spaces and capitals are fine in a name. Refused are the empty name, the two directory names,
// both kinds of slash and control characters such as a newline or the byte 0x10.
TEST(Manifest, FileNamesAreChecked) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {{"other button.mp3", true},
                 {"GYM Bg.mp3", true},
                 {"", false},
                 {".", false},
                 {"..", false},
                 {"a/b.png", false},
                 {"a\\b.png", false},
                 {"a\nb.png", false},
                 {"finel\x10_photo.png", false}};
    for (const Case& c : cases) EXPECT_EQ(isSafeFileName(c.name), c.safe) << c.name;
    // The number is written without padding, which agrees with hasFile refusing walk_01.png.
    EXPECT_EQ(frameName("char-1_%d.png", 311), "char-1_311.png");
    EXPECT_EQ(frameName("tride mill-Run_%d.png", 0), "tride mill-Run_0.png");
}

// The values are equal temperament with A4 at 440 Hz, each semitone a factor of 2^(1/12). Octave
// numbers change at C, so C4 lies nine semitones below A4: 440 * 2^(-9/12) = 261.6256. Bb3 is
// eleven below: 440 * 2^(-11/12) = 233.0819.
TEST(Notes, NamesGiveTheirFrequency) {
    struct Case {
        const char* note;
        double hz;
    } cases[] = {{"A4", 440.0},     {"A5", 880.0},     {"C4", 261.6256},
                 {"C#4", 277.1826}, {"Bb3", 233.0819}, {"G2", 97.9989}};
    for (const Case& c : cases) {
        auto f = noteFrequency(c.note);
        ASSERT_TRUE(f) << c.note;
        // The table is rounded to four decimals, so an exact comparison would fail.
        EXPECT_NEAR(*f, c.hz, 0.001) << c.note;
    }
    // In turn: a letter outside A to G, no octave, an octave of two digits, a small letter, a
    // sharp without an octave, and nothing at all.
    for (const char* bad : {"H4", "C", "C44", "c4", "C#", ""})
        EXPECT_FALSE(noteFrequency(bad)) << bad;
}

}  // namespace
}  // namespace moor::assetgen
