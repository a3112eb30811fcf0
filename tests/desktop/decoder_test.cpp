// Decoding generated mp3 and m4a tones, damaged files, and streamed music loops.
#include "desktop/decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/random.h"
#include "desktop/music_stream.h"
#include "support/temp_dir.h"

namespace moor::desktop {
namespace {

namespace fs = std::filesystem;

// Without the macro the bare name is returned just to keep the tests compiling. Those that need
// the sounds skip themselves through REQUIRE_MEDIA() before they open one.
std::string media(const std::string& name) {
#ifdef MOOR_TEST_MEDIA
    return std::string(MOOR_TEST_MEDIA) + "/" + name;
#else
    return name;
#endif
}

#ifdef MOOR_TEST_MEDIA
#define REQUIRE_MEDIA() (void)0
#else
// GTEST_SKIP() returns from the function it stands in, so this has to be used directly in a test
// body, ahead of any use of the media. In a helper it would leave the helper and let the test go
// on.
#define REQUIRE_MEDIA() GTEST_SKIP() << "ffmpeg was not found at configure time: no test sounds"
#endif

// A file that cannot be opened gives an empty vector and no error, so callers have to check for
// that before relying on the bytes.
std::vector<char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A scratch directory of its own per test.
class DecoderFiles : public testing::Test {
protected:
    std::string write(const std::string& name, const std::vector<char>& bytes) {
        const std::string path = (dir_ / name).string();
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete when its path is returned.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }
    moor::test::TempDir tmp_;
    // Initialised from tmp_, so it has to stay declared after it.
    const fs::path dir_ = tmp_.path();
};

// Rising zero crossings of the left channel per second.
double frequencyOf(const AudioClip& c) {
    // Samples are interleaved, so the left channel sits at the even indices. A 440 Hz tone of 0.5
    // s at 48000 has about 220 crossings in 24000 frames, and 220 * 48000 / 24000 = 440. The clip
    // must not be empty, or the division is 0 by 0.
    int crossings = 0;
    for (std::size_t i = 1; i < c.frames(); ++i)
        if (c.samples[2 * (i - 1)] < 0 && c.samples[2 * i] >= 0) ++crossings;
    return crossings * double(c.sampleRate) / double(c.frames());
}

// The largest absolute sample over both channels, or 0 for an empty clip.
float peakOf(const AudioClip& c) {
    float p = 0;
    for (float s : c.samples) p = std::max(p, std::fabs(s));
    return p;
}

TEST(Decoder, DecodesTonesToTheRequestedRate) {
    REQUIRE_MEDIA();
    struct Case {
        const char* file;
        double seconds, hz;
        bool mono;
    };
    const Case cases[] = {
        {"tone_mono_44k.mp3", 0.5, 440, true},
        {"tone_stereo_48k.mp3", 0.5, 440, false},
        {"tone_stereo_48k.m4a", 0.5, 440, false},
        {"tone_mono_22k.m4a", 0.5, 440, true},
    };
    // The length may be off by 0.004 * rate, which is 192 frames at 48000. One untrimmed mp3 frame
    // of 1152 samples would already be too much.
    for (const Case& c : cases) {
        for (int rate : {48000, 44100}) {
            SCOPED_TRACE(testing::Message() << c.file << " at " << rate);
            const DecodeResult r = decodeFile(media(c.file), rate);
            ASSERT_EQ(r.error, DecodeError::None) << r.detail;
            const AudioClip& clip = *r.clip;
            EXPECT_EQ(clip.sampleRate, rate);
            // Encoder delay and padding are trimmed: the length is the tone's, not a
            // frame or two of silence more (which would be a gap in every loop).
            EXPECT_NEAR(double(clip.frames()), c.seconds * rate, 0.004 * rate);
            // 2% is 8.8 Hz. Counting whole crossings over half a second resolves 2 Hz, so the
            // margin is wider than the counting error.
            EXPECT_NEAR(frequencyOf(clip), c.hz, c.hz * 0.02);
            // The generator's level: 1/8, and 1/8 of a square root of a half per channel
            // once made stereo.
            EXPECT_NEAR(peakOf(clip), c.mono ? 0.125f : 0.0884f, 0.015f);
            // A mono source is copied to both channels, so the comparison is exact and not within
            // a tolerance.
            if (c.mono) {
                for (std::size_t i = 0; i < clip.frames(); ++i)
                    ASSERT_EQ(clip.samples[2 * i], clip.samples[2 * i + 1])
                        << "both channels, full level";
            }
        }
    }
}

TEST(Decoder, StreamingInAnyPiecesGivesTheSameSamples) {
    REQUIRE_MEDIA();
    for (const char* file : {"tone_stereo_48k.mp3", "tone_mono_22k.m4a"}) {
        const DecodeResult whole = decodeFile(media(file), 48000);
        ASSERT_EQ(whole.error, DecodeError::None);
        DecodeError error;
        auto d = StreamDecoder::open(media(file), 48000, &error);
        ASSERT_TRUE(d);
        std::vector<float> got;
        // Sizes in frames, used in turn: a single frame, odd counts and a large block, so that
        // requests end at many different places within the decoder's own blocks.
        const std::size_t pieces[] = {1, 333, 4096, 7};
        for (int i = 0; !d->atEnd(); ++i) {
            std::vector<float> buf(pieces[i % 4] * 2);
            // May return fewer frames than asked for near the end, so just n * 2 floats of the
            // buffer are kept.
            const std::size_t n = d->read(buf.data(), pieces[i % 4]);
            got.insert(got.end(), buf.begin(), buf.begin() + std::ptrdiff_t(n * 2));
        }
        // Exact equality: how the reads are split must not change the resampling or lose a sample
        // at a boundary.
        EXPECT_EQ(got, whole.clip->samples) << file;
        EXPECT_EQ(d->framesRead(), whole.clip->frames());
        float extra[2];
        // Reading past the end is allowed and gives 0 frames.
        EXPECT_EQ(d->read(extra, 1), 0u);
    }
}

TEST_F(DecoderFiles, DamagedAndStrangeFilesFailCleanly) {
    REQUIRE_MEDIA();
    const std::vector<char> mp3 = readBytes(media("tone_stereo_48k.mp3"));
    const std::vector<char> m4a = readBytes(media("tone_stereo_48k.m4a"));
    ASSERT_FALSE(mp3.empty());
    std::vector<char> noise(20000);
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    Random rng(3);
    for (char& b : noise) b = char(rng.next());
    // A playlist that names a real sound: it must not be followed.
    const std::string concat =
        "ffconcat version 1.0\nfile '" + media("tone_stereo_48k.mp3") + "'\n";
    // A directory with a sound's name: it exists, so a check for existence alone would let it
    // through.
    fs::create_directories(dir_ / "folder.mp3");

    struct Case {
        std::string path;
        bool decodes;  // some sound comes out (a truncated file keeps what it has)
    };
    // The truncated mp3 keeps 40% of its bytes and still plays, as its frames stand one after
    // another in the file. The 200 bytes of "header only.mp3" are too few to yield any sound.
    const Case cases[] = {
        {(dir_ / "missing.mp3").string(), false},
        {(dir_ / "folder.mp3").string(), false},
        {write("empty.mp3", {}), false},
        {write("noise.mp3", noise), false},
        {write("noise.m4a", noise), false},
        {write("text.mp3", {concat.begin(), concat.end()}), false},
        {write("truncated.mp3", {mp3.begin(), mp3.begin() + std::ptrdiff_t(mp3.size() * 4 / 10)}),
         true},
        // Our m4a files keep their index at the end: cut, nothing is left to play.
        {write("truncated.m4a", {m4a.begin(), m4a.begin() + std::ptrdiff_t(m4a.size() / 2)}),
         false},
        {write("header only.mp3", {mp3.begin(), mp3.begin() + 200}), false},
        // Names are names: neither a colon nor a space makes it anything but a file.
        {write("concat:x y.mp3", mp3), true},
    };
    // The upper bound for the files that decode. The truncated one stays below it, while the
    // renamed full copy reaches it, hence "less or equal" further down.
    const std::size_t fullFrames = decodeFile(media("tone_stereo_48k.mp3"), 48000).clip->frames();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const DecodeResult r = decodeFile(c.path, 48000);
        // The clip is there even after a failure, just empty, so callers may look at its frames
        // without testing for null.
        ASSERT_TRUE(r.clip);
        if (c.decodes) {
            EXPECT_EQ(r.error, DecodeError::None) << r.detail;
            EXPECT_GT(r.clip->frames(), 0u);
            EXPECT_LE(r.clip->frames(), fullFrames);
        } else {
            EXPECT_NE(r.error, DecodeError::None);
            EXPECT_EQ(r.clip->frames(), 0u);
        }
    }
    const DecodeResult missing = decodeFile((dir_ / "missing.mp3").string(), 48000);
    // The two errors are told apart: a path with nothing there is NotFound, while a readable file
    // that holds no sound is NotAudio.
    EXPECT_EQ(missing.error, DecodeError::NotFound);
    const DecodeResult text = decodeFile((dir_ / "text.mp3").string(), 48000);
    EXPECT_EQ(text.error, DecodeError::NotAudio);
}

TEST(Decoder, CutsClipsAtTheCap) {
    REQUIRE_MEDIA();
    // The last argument is a limit in seconds: 1.0 at 48000 allows 48000 frames. Exceeding it
    // reports TooLong but still hands back the part that fits, so this error does not mean an
    // empty clip.
    const DecodeResult r = decodeFile(media("long_3s.m4a"), 48000, 1.0);
    EXPECT_EQ(r.error, DecodeError::TooLong);
    EXPECT_EQ(r.clip->frames(), 48000u);
    EXPECT_EQ(decodeFile(media("long_3s.m4a"), 48000, 5.0).error, DecodeError::None);
}

TEST(FrameRingTest, WrapsAroundInOrderAndNeverOverfills) {
    FrameRing ring(6);  // rounded up to 8 frames
    ASSERT_EQ(ring.capacity(), 8u);
    float next = 0, expect = 0;
    std::vector<float> buf(2 * 16);
    for (int round = 0; round < 50; ++round) {
        // Writes of 1 to 5 frames average 3 and reads of 1 to 3 average 2, so the ring fills up
        // and later writes are cut short. The differing cycles also move the wrap-around point
        // about.
        const std::size_t w = std::size_t(round % 5) + 1, r = std::size_t(round % 3) + 1;
        // Both channels carry the frame's running number, so a lost, repeated or swapped frame
        // shows up as a wrong value on reading.
        for (std::size_t i = 0; i < w; ++i) buf[2 * i] = buf[2 * i + 1] = next + float(i);
        const std::size_t room = ring.writable();
        const std::size_t wrote = ring.write(buf.data(), w);
        ASSERT_EQ(wrote, std::min(w, room));
        // Advances by the frames accepted, not those offered: what did not fit is offered again in
        // the next round.
        next += float(wrote);
        ASSERT_LE(ring.readable(), ring.capacity());
        const std::size_t got = ring.read(buf.data(), r);
        for (std::size_t i = 0; i < got; ++i, ++expect) {
            ASSERT_EQ(buf[2 * i], expect);
            ASSERT_EQ(buf[2 * i + 1], expect);
        }
    }
    // More than 40 frames read means over five times round a ring of 8, so wrapping was really
    // exercised.
    EXPECT_GT(expect, 40.0f);
}

// Reads `frames` from a stream in the manual mode, filling it as a worker would.
std::vector<float> pull(MusicStream& s, std::size_t frames, int piece) {
    // Two floats per frame, so got.size() / 2 is the number of frames collected so far.
    std::vector<float> got, buf(std::size_t(piece) * 2);
    while (got.size() / 2 < frames) {
        // In manual mode no worker runs, so the stream has to be filled before each read.
        s.fill();
        const int want = int(std::min<std::size_t>(std::size_t(piece), frames - got.size() / 2));
        const int n = s.read(buf.data(), want);
        got.insert(got.end(), buf.begin(), buf.begin() + n * 2);
        // An empty read alone does not stop the loop, as the next fill may bring more. Once the
        // stream has ended too, the result is shorter than asked for.
        if (n == 0 && s.ended()) break;
    }
    return got;
}

TEST(MusicStreamTest, LoopsWithoutAGap) {
    REQUIRE_MEDIA();
    const std::vector<float> once = decodeFile(media("loop_1s.mp3"), 48000).clip->samples;
    ASSERT_FALSE(once.empty());
    DecodeError error;
    auto s =
        MusicStream::open(media("loop_1s.mp3"), 48000, true, MusicStream::Mode::Manual, &error);
    ASSERT_TRUE(s);
    const std::size_t n = once.size() / 2;
    // Two and a half passes, which cross the seam twice. n * 5 / 2 frames make n * 5 floats
    // provided that n is even: 48000 frames give 120000, or 240000 floats.
    const std::vector<float> got = pull(*s, n * 5 / 2, 1000);
    ASSERT_EQ(got.size(), n * 5);
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], once[i % (n * 2)]) << "frame " << i / 2;
    EXPECT_FALSE(s->ended());
    // At least 2 and not exactly 2, because decoding runs ahead of what has been read.
    EXPECT_GE(s->loopsStarted(), 2);
}

TEST(MusicStreamTest, AOneOffEndsAfterTheLastFrame) {
    REQUIRE_MEDIA();
    const std::size_t n = decodeFile(media("tone_stereo_48k.m4a"), 48000).clip->frames();
    DecodeError error;
    auto s = MusicStream::open(media("tone_stereo_48k.m4a"), 48000, false,
                               MusicStream::Mode::Manual, &error);
    ASSERT_TRUE(s);
    EXPECT_GT(s->buffered(), 0u) << "decoded before the first block is asked for";
    // Asks for twice the length, so that pull() stops because the stream ended and not because it
    // had enough.
    EXPECT_EQ(pull(*s, n * 2, 512).size() / 2, n);
    EXPECT_TRUE(s->ended());
    EXPECT_FALSE(
        MusicStream::open(media("nothing.mp3"), 48000, true, MusicStream::Mode::Worker, &error));
    // A failed open gives null and writes the reason, also in worker mode.
    EXPECT_EQ(error, DecodeError::NotFound);
}

TEST(MusicStreamTest, TheWorkerKeepsTheRingFilled) {
    REQUIRE_MEDIA();
    DecodeError error;
    auto s =
        MusicStream::open(media("loop_1s.mp3"), 48000, true, MusicStream::Mode::Worker, &error);
    ASSERT_TRUE(s);
    std::vector<float> buf(512 * 2);
    std::size_t total = 0;
    // Drain far more than the ring holds; the worker refills it behind the reader.
    while (total < 48000 * 3) {
        // Does not wait for data: 0 means that the ring is empty for now, so the loop yields to
        // let the worker catch up. The three seconds asked for can be reached only if the worker
        // keeps decoding past the end of the one-second loop.
        const int n = s->read(buf.data(), 512);
        total += std::size_t(n);
        if (n == 0) std::this_thread::yield();
    }
    EXPECT_FALSE(s->ended());
    s.reset();  // joins the worker
}

}  // namespace
}  // namespace moor::desktop
