// The mixer on plain buffers: sample arithmetic, loops, pitch, pan, volumes, and the
// effect rules checked against the recording backend's model.
#include "desktop/mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <new>
#include <thread>
#include <vector>

#include "base/random.h"
#include "platform/audio_recording.h"

// Counts heap allocations made on the thread that asks, so a test can show that
// rendering allocates nothing.
namespace {
// Each thread has its own flag and count, and operator new below adds to the count only while the
// calling thread's flag is on. RenderingAllocatesNothing is the one test that turns it on.
thread_local bool g_counting = false;
thread_local int g_allocations = 0;
}  // namespace

// Kept out of line: inlined into a caller's `delete`, the compiler sees a free() of memory
// from `new` and warns of a mismatch that is not there.
[[gnu::noinline]] void* operator new(std::size_t n) {
    if (g_counting) ++g_allocations;
    // malloc(0) may return null, which would look like a failed allocation and throw, so a request
    // for zero bytes asks for one byte instead.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The memory came from malloc in the operator new above, so it has to go back through free. The
// sized form below needs the same replacement, since the compiler may call either one for a
// delete.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace moor::desktop {
namespace {

constexpr int kRate = 48000;

// A clip whose frame i holds (i + 1, -(i + 1)) * scale: every sample says where it came from.
std::shared_ptr<AudioClip> ramp(int frames, float scale = 1.0f / 1024) {
    auto c = std::make_shared<AudioClip>();
    c->sampleRate = kRate;
    for (int i = 0; i < frames; ++i) {
        // Samples are interleaved, left then right. With the default scale frame 0 is (1/1024,
        // -1/1024) and frame 9 is (10/1024, -10/1024). Dividing by a power of two keeps these
        // values exact as floats. Frames past the 1024th go above 1, so tests that read samples
        // use shorter clips.
        c->samples.push_back(float(i + 1) * scale);
        c->samples.push_back(-float(i + 1) * scale);
    }
    return c;
}

// Each frame holds the same pair, so a test can read a voice's gain from whichever frame it likes
// without knowing the play position.
std::shared_ptr<AudioClip> constant(int frames, float l, float r) {
    auto c = std::make_shared<AudioClip>();
    c->sampleRate = kRate;
    for (int i = 0; i < frames; ++i) {
        c->samples.push_back(l);
        c->samples.push_back(r);
    }
    return c;
}

std::vector<float> render(Mixer& m, int frames) {
    // The buffer starts at 123, far outside the range of -1 to 1, so a sample the mixer leaves
    // unwritten fails the comparison instead of passing as silence. A frame is two floats.
    std::vector<float> out(std::size_t(frames) * 2, 123.0f);
    m.render(out.data(), frames);
    return out;
}

EffectParams looping() {
    EffectParams p;
    p.loop = true;
    return p;
}

// Music that counts up from 1, forever, so tests can see which frames were taken.
class CountingMusic : public MusicSource {
public:
    // Fills each request completely and reports it as such, so the mixer is never given a short
    // read. The counter goes up before it is written: the first frame is 1/65536 on both sides,
    // the hundredth 100/65536.
    int read(float* out, int frames) override {
        for (int i = 0; i < frames; ++i) {
            ++n;
            out[2 * i] = out[2 * i + 1] = float(n) / 65536;
        }
        return frames;
    }
    bool ended() const override { return false; }
    // Public, so a test can compare the frames taken before and after a render and see whether the
    // mixer read at all.
    int n = 0;
};

TEST(MixerMixing, SumsVoicesAndPansByBalance) {
    struct Case {
        float pan, gain;
        float left, right;  // expected gains on a (1, 1) clip
    };
    // Panning only turns down the side it moves away from. Pan -0.25 leaves left at 1 and puts
    // right at 0.75; with gain 0.5 that gives 0.5 and 0.375. Pan 3 counts as 1, a NaN pan as
    // centre, and a negative gain as silence.
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f, 1.0f}, {-1.0f, 1.0f, 1.0f, 0.0f},    {1.0f, 1.0f, 0.0f, 1.0f},
        {0.5f, 1.0f, 0.5f, 1.0f}, {-0.25f, 0.5f, 0.5f, 0.375f}, {3.0f, 1.0f, 0.0f, 1.0f},
        {NAN, 1.0f, 1.0f, 1.0f},  {0.0f, -1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Mixer m(kRate);
        EffectParams p;
        p.pan = c.pan;
        p.gain = c.gain;
        m.play(constant(8, 0.5f, 0.5f), p);
        // A second voice with default settings adds 0.25 to both sides, so each case checks
        // summing too. For pan 0.5 the left is 0.5 * 0.5 + 0.25 = 0.5 and the right 0.75. The sums
        // stay below 1, so clamping cannot hide a wrong gain.
        m.play(constant(8, 0.25f, 0.25f), {});
        const auto out = render(m, 4);
        SCOPED_TRACE(testing::Message() << "pan " << c.pan << " gain " << c.gain);
        EXPECT_FLOAT_EQ(out[0], 0.5f * c.left + 0.25f);
        EXPECT_FLOAT_EQ(out[1], 0.5f * c.right + 0.25f);
    }
}

TEST(MixerMixing, ClampsTheSumAndSilenceIsZero) {
    Mixer m(kRate);
    EXPECT_EQ(render(m, 16), std::vector<float>(32, 0.0f));  // overwrites whatever was there
    m.play(constant(8, 0.75f, -0.75f), {});
    m.play(constant(8, 0.75f, -0.75f), {});
    const auto out = render(m, 2);
    // Two voices at 0.75 sum to 1.5 on the left and -1.5 on the right, which must come out as
    // exactly 1 and -1.
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], -1.0f);
}

TEST(MixerMixing, OneShotEndsAfterItsLastFrameAndFreesItsVoice) {
    Mixer m(kRate);
    const EffectId id = m.play(ramp(10), {});
    auto out = render(m, 6);
    EXPECT_TRUE(m.isActive(id));
    // Index 10 is the left sample of frame 5, the sixth frame of the clip.
    EXPECT_FLOAT_EQ(out[10], 6.0f / 1024);
    out = render(m, 6);
    // Frames 7..10, then silence.
    EXPECT_FLOAT_EQ(out[0], 7.0f / 1024);
    EXPECT_FLOAT_EQ(out[6], 10.0f / 1024);
    // The second block starts at clip frame 7, so index 6 holds frame 10, the last, and index 8 is
    // the first sample after the end. The voice must be free once this block is rendered, with no
    // further call.
    EXPECT_EQ(out[8], 0.0f);
    EXPECT_FALSE(m.isActive(id));
    EXPECT_EQ(m.activeCount(), 0u);
}

TEST(MixerMixing, BlockSizeDoesNotChangeTheSound) {
    auto play = [](Mixer& m) {
        EffectParams p = looping();
        // At pitch 0.75 the play position is mostly between two frames when a block ends, so the
        // fraction must carry over to the next block. The 37-frame loop wraps about every 49
        // output frames, and the 23-frame one-shot ends inside the 64-frame block.
        p.pitch = 0.75f;
        p.pan = 0.3f;
        m.play(ramp(37), p);
        m.play(ramp(23), {});
    };
    Mixer whole(kRate), pieces(kRate);
    play(whole);
    play(pieces);
    const auto expected = render(whole, 200);
    std::vector<float> got;
    // The pieces add up to the same 200 frames, and include a block of a single frame.
    for (int n : {1, 7, 64, 3, 125}) {
        const auto part = render(pieces, n);
        got.insert(got.end(), part.begin(), part.end());
    }
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_FLOAT_EQ(got[i], expected[i]) << i;
}

TEST(MixerLoop, WrapsToTheFirstFrameWithoutAGap) {
    Mixer m(kRate);
    m.play(ramp(5), looping());
    const auto out = render(m, 13);
    for (int i = 0; i < 13; ++i) {
        // Thirteen frames of a 5-frame clip cross the seam twice: output frame 4 is 5/1024, frame
        // 5 is 1/1024 again, and frame 12 is 3/1024.
        EXPECT_FLOAT_EQ(out[std::size_t(2 * i)], float(i % 5 + 1) / 1024) << i;
        EXPECT_FLOAT_EQ(out[std::size_t(2 * i + 1)], -float(i % 5 + 1) / 1024) << i;
    }
}

TEST(MixerPitch, ResamplesByLinearInterpolation) {
    struct Case {
        float pitch;
        bool loop;
        std::vector<float> left;  // expected, in units of 1/1024
    };
    // The value at a position between two frames is a mix of both. At pitch 1.25 on the 3-frame
    // loop the positions are 0, 1.25, 2.5, 0.75, 2 and 0.25. Position 2.5 lies halfway between the
    // last frame (3) and the first (1), which gives 2.
    const Case cases[] = {
        {2.0f, false, {1, 3, 5, 7, 0, 0}},                // every other frame, then the end
        {0.5f, false, {1, 1.5f, 2, 2.5f, 3, 3.5f}},       // midpoints
        {0.5f, true, {1, 1.5f, 2, 2.5f, 3, 2, 1, 1.5f}},  // on a 3-frame loop: last to first
        {1.25f, true, {1, 2.25f, 2, 1.75f, 3, 1.25f}},    // strides across the seam
        {0.0f, false, {1, 2, 3}},                         // nonsense pitch plays as 1
        {100.0f, false, {1, 0, 0}},                       // capped at 16: past the end at once
    };
    for (const Case& c : cases) {
        Mixer m(kRate);
        EffectParams p;
        p.pitch = c.pitch;
        p.loop = c.loop;
        // Loops get 3 frames so that they reach the seam within the few frames compared; one-shots
        // get 8, so pitch 2 runs out after four.
        m.play(ramp(c.loop ? 3 : 8), p);
        const auto out = render(m, int(c.left.size()));
        for (std::size_t i = 0; i < c.left.size(); ++i)
            EXPECT_FLOAT_EQ(out[2 * i], c.left[i] / 1024) << "pitch " << c.pitch << " frame " << i;
    }
}

TEST(MixerVolume, EffectsVolumeReachesLoopsAndLaterEffectsButNotPlayingOneShots) {
    Mixer m(kRate);
    // The clip must outlast the two renders below, or the one-shot would read as 0 because it
    // ended and not because of its volume.
    const auto clip = constant(10000, 0.5f, 0.5f);
    m.play(clip, {});  // a one-shot started at full volume
    render(m, 16);
    m.setEffectsVolume(0.0f);
    m.play(clip, looping());  // a loop started after the change: silent
    auto out = render(m, Mixer::kRampFrames + 16);
    EXPECT_FLOAT_EQ(out.back(), 0.5f) << "the playing one-shot keeps its volume";

    Mixer loops(kRate);
    loops.play(clip, looping());
    render(loops, 16);
    loops.setEffectsVolume(0.2f);
    out = render(loops, Mixer::kRampFrames + 16);
    // Gliding from the old volume to the new within kRampFrames, then there.
    EXPECT_GT(out[0], 0.1f);
    // The clip is 0.5, so the glide runs from 0.5 down to 0.5 * 0.2 = 0.1. The first sample must
    // lie strictly between the two: the change starts at once but does not jump, which would
    // click.
    EXPECT_LT(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out.back(), 0.1f);
    loops.play(clip, {});
    out = render(loops, 4);
    // The loop now gives 0.1 and the new one-shot 0.1 from its very first frame, together 0.2. A
    // one-shot that glided down from full volume would start higher.
    EXPECT_FLOAT_EQ(out[0], 0.2f) << "a later one-shot starts at the new volume";
}

TEST(MixerVolume, MusicVolumeAppliesAtOnceAndClamps) {
    Mixer m(kRate);
    auto music = std::make_shared<CountingMusic>();
    m.setMusic(music);
    m.setMusicVolume(0.5f);
    auto out = render(m, Mixer::kRampFrames + 8);
    // The last frame is number kRampFrames + 8 of the counting music, halved by the volume.
    // Reading there leaves room for a glide of up to kRampFrames.
    EXPECT_FLOAT_EQ(out.back(), 0.5f * float(Mixer::kRampFrames + 8) / 65536);
    m.setMusicVolume(7.0f);
    EXPECT_EQ(m.musicVolume(), 1.0f);
    m.setMusicVolume(NAN);
    // Values above 1 are held at 1, and NaN becomes 0, so it cannot spread into the samples.
    EXPECT_EQ(m.musicVolume(), 0.0f);
    out = render(m, Mixer::kRampFrames + 8);
    EXPECT_EQ(out.back(), 0.0f);
    // Music paused keeps its place; resumed, it goes on from there.
    m.setMusicVolume(1.0f);
    // Lets the volume settle back at 1, so the first sample after the resume can be compared with
    // the bare counter value.
    render(m, Mixer::kRampFrames);
    m.pauseMusic();
    const int before = music->n;
    EXPECT_EQ(render(m, 32), std::vector<float>(64, 0.0f));
    // A paused mixer must not read the music and throw the frames away: the counter stands still,
    // and the next frame heard is before + 1.
    EXPECT_EQ(music->n, before);
    EXPECT_FALSE(m.musicPlaying());
    m.resumeMusic();
    out = render(m, 1);
    EXPECT_FLOAT_EQ(out[0], float(before + 1) / 65536);
    EXPECT_TRUE(m.musicPlaying());
}

TEST(MixerRules, PauseRightAfterPlayIsSilentAndResumeDoesNotRestart) {
    Mixer m(kRate);
    const EffectId id = m.play(ramp(100), {});
    m.pause(id);
    // No block was rendered between play and pause, so not even the first sample may sound. The
    // effect still counts as active and keeps its position at frame 1.
    EXPECT_EQ(render(m, 8), std::vector<float>(16, 0.0f));
    EXPECT_TRUE(m.isActive(id));
    EXPECT_TRUE(m.isPaused(id));
    m.resume(id);
    auto out = render(m, 4);
    EXPECT_FLOAT_EQ(out[0], 1.0f / 1024) << "starts from its first frame";
    m.resume(id);  // already playing: goes on
    out = render(m, 1);
    // Four frames were played, so the next is 5/1024. A resume that started the effect again would
    // give 1/1024.
    EXPECT_FLOAT_EQ(out[0], 5.0f / 1024);
}

TEST(MixerRules, IdsAreFreshAndUnknownIdsAreNoOps) {
    Mixer m(kRate);
    const EffectId a = m.play(ramp(4), {});
    const EffectId b = m.play(constant(1000, 0.25f, 0.25f), looping());
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    render(m, 8);  // a has finished
    const EffectId c = m.play(ramp(4), {});
    EXPECT_GT(c, b) << "never reused, even after a voice frees up";
    m.stop(c);
    // These are the id 0, which play does not give out, an effect that ended by itself, one that
    // was stopped, and a number not issued yet. Since voices are reused, a lookup by voice alone
    // could hit the loop.
    for (EffectId dead : {EffectId(0), a, c, EffectId(9999)}) {
        m.pause(dead);
        m.resume(dead);
        m.stop(dead);
    }
    const auto out = render(m, 2);
    EXPECT_FLOAT_EQ(out[0], 0.25f) << "the loop was not touched";
    EXPECT_EQ(m.activeCount(), 1u);
}

TEST(MixerRules, StopAllEndsEverythingAndLaterPlaysSound) {
    Mixer m(kRate);
    m.play(ramp(100), {});
    m.play(ramp(100), looping());
    const EffectId paused = m.play(ramp(100), looping());
    m.pause(paused);
    render(m, 4);
    m.stopAll();
    const EffectId after = m.play(constant(8, 0.125f, 0.125f), {});
    const auto out = render(m, 2);
    // The new effect was played after stopAll with no render in between, so the stop must apply to
    // earlier effects only. Exactly 0.125 also shows that nothing of the three stopped ramps is
    // still mixed in.
    EXPECT_FLOAT_EQ(out[0], 0.125f);
    EXPECT_EQ(m.activeCount(), 1u);
    EXPECT_TRUE(m.isActive(after));
    m.resume(paused);
    // Stopping is final even for a paused effect: resuming its old id does not bring it back.
    EXPECT_FALSE(m.isActive(paused));
}

TEST(MixerRules, ResumeAllResumesOnlyWhatPauseAllPaused) {
    Mixer m(kRate);
    // The three levels are different powers of two, so the sum tells which of the loops are
    // sounding.
    const EffectId mine = m.play(constant(1000, 0.25f, 0.25f), looping());
    const EffectId first = m.play(constant(1000, 0.125f, 0.125f), looping());
    const EffectId later = m.play(constant(1000, 0.0625f, 0.0625f), looping());
    m.pause(mine);
    m.pause(later);
    m.pauseAll();  // pauses `first`
    m.resume(later);
    m.pauseAll();  // accumulates: `later` again
    EXPECT_EQ(render(m, 2), std::vector<float>(4, 0.0f));
    m.resumeAll();
    const auto out = render(m, 2);
    // The effect `first` was paused by the first pauseAll, and `later` by the second after its own
    // resume, so both return: 0.125 + 0.0625. The 0.25 of `mine`, paused by hand, must be missing.
    EXPECT_FLOAT_EQ(out[0], 0.125f + 0.0625f);
    EXPECT_TRUE(m.isPaused(mine));
    EXPECT_FALSE(m.isPaused(first));
    m.resumeAll();  // nothing left to resume
    EXPECT_TRUE(m.isPaused(mine));
}

TEST(MixerRules, VoicesReclaimFinishedThenOldestOneShotNeverLoopsOrPaused) {
    Mixer m(kRate);
    ASSERT_GE(m.voices(), 32);
    const int n = m.voices();
    std::vector<EffectId> ids;
    const EffectId shortOne = m.play(ramp(2), {});
    // Fills the other n - 1 voices. Odd i gives a loop and even i a one-shot, so ids[0] loops and
    // ids[1] is the oldest long one-shot.
    for (int i = 1; i < n; ++i)
        ids.push_back(m.play(ramp(1000), i % 2 ? looping() : EffectParams{}));
    render(m, 4);  // shortOne finished
    // Starts as true so that the check below proves play() writes false on success and does not
    // merely leave the flag alone.
    bool refused = true;
    const EffectId a = m.play(ramp(1000), {}, &refused);
    EXPECT_FALSE(refused) << "took the finished voice";
    const EffectId oldestOneShot = ids[1];  // ids[0] loops
    EXPECT_TRUE(m.isActive(oldestOneShot));
    const EffectId b = m.play(ramp(1000), {}, &refused);
    EXPECT_FALSE(refused);
    // All voices are busy again after `a` took the finished one. The one-shot ids[1] is older than
    // `a`, so it is the one to go, while the older loop ids[0] stays.
    EXPECT_FALSE(m.isActive(oldestOneShot)) << "the oldest playing one-shot gave way";
    EXPECT_TRUE(m.isActive(ids[0]));
    EXPECT_TRUE(m.isActive(a));
    EXPECT_TRUE(m.isActive(b));
    EXPECT_FALSE(m.isActive(shortOne));

    // Only loops and paused effects: every further play is refused and inert.
    Mixer full(kRate);
    for (int i = 0; i < n; ++i) {
        const EffectId id = full.play(ramp(100), i % 2 ? looping() : EffectParams{});
        if (i % 2 == 0) full.pause(id);
    }
    const EffectId inert = full.play(ramp(100), {}, &refused);
    EXPECT_TRUE(refused);
    // A refused play still returns a new non-zero id, which callers can pass to the other calls
    // without effect.
    EXPECT_NE(inert, 0u);
    EXPECT_FALSE(full.isActive(inert));
    full.resume(inert);
    EXPECT_EQ(full.activeCount(), std::size_t(n));
}

// The same random calls on the mixer and on the recording backend (the player's model)
// leave the same effects alive, playing or paused, after every call.
TEST(MixerRules, BehavesAsTheRecordingModel) {
    constexpr int kBlock = 480;  // 10 ms
    // In blocks these are 1, 3, 2.5 and 40: effects that end exactly on a block's edge, in the
    // middle of one, or long after most of the random calls that touch them.
    const int lengths[] = {kBlock, 3 * kBlock, 5 * kBlock / 2, 40 * kBlock};
    // A fixed seed makes a failure repeat, and the round, step and id in the message lead to the
    // call that caused it.
    Random rng(7);
    for (int round = 0; round < 20; ++round) {
        Mixer m(kRate);
        RecordingAudio model(m.voices());
        std::map<std::string, int> frames;
        // The model has no samples, only file names. Each name is the clip's length in frames, and
        // this turns it into seconds: 480 frames become 0.01.
        model.setDurationProvider([&](const std::string& f) { return double(frames[f]) / kRate; });
        std::vector<EffectId> ids;
        std::vector<float> out(kBlock * 2);
        for (int step = 0; step < 400; ++step) {
            const uint32_t what = rng.next() % 100;
            auto pick = [&]() -> EffectId {
                // About one pick in eight is a number below 500, which may be unknown, dead or
                // alive. The others come from ids already handed out, including finished ones. The
                // id is drawn once per step and given to both sides.
                if (ids.empty() || rng.next() % 8 == 0) return EffectId(rng.next() % 500);
                return ids[rng.next() % ids.size()];
            };
            if (what < 40) {
                const int len = lengths[rng.next() % 4];
                const std::string file = std::to_string(len);
                frames[file] = len;
                EffectParams p;
                p.loop = rng.next() % 4 == 0;
                const EffectId a = m.play(ramp(len), p);
                const EffectId b = model.playEffect(file, p);
                // Ids must match call by call, also for refused plays, because every later call
                // uses the same number on both sides.
                ASSERT_EQ(a, b);
                ids.push_back(a);
            } else if (what < 50) {
                const EffectId id = pick();
                m.pause(id);
                model.pauseEffect(id);
            } else if (what < 60) {
                const EffectId id = pick();
                m.resume(id);
                model.resumeEffect(id);
            } else if (what < 66) {
                const EffectId id = pick();
                m.stop(id);
                model.stopEffect(id);
            } else if (what < 69) {
                m.pauseAll();
                model.pauseAllEffects();
            } else if (what < 72) {
                m.resumeAll();
                model.resumeAllEffects();
            } else if (what < 73) {
                m.stopAll();
                model.stopAllEffects();
            } else {
                m.render(out.data(), kBlock);
                // Both sides move on by the same 10 ms, so an effect must end in the same step in
                // the mixer and the model.
                model.tick(double(kBlock) / kRate);
            }
            // Looks at all ids of the round after each call, so a voice taken from an older effect
            // shows at the step where it happens.
            for (EffectId id : ids) {
                const EffectInfo* e = model.effect(id);
                ASSERT_EQ(m.isActive(id), e != nullptr)
                    << "round " << round << " step " << step << " id " << id;
                if (e) {
                    ASSERT_EQ(m.isPaused(id), e->state == EffectState::Paused) << "id " << id;
                }
            }
        }
    }
}

TEST(MixerAudioThread, RenderingAllocatesNothing) {
    Mixer m(kRate);
    m.setMusic(std::make_shared<CountingMusic>());
    // Seven loops and thirteen one-shots of 300 frames: in the first block of 4096 the one-shots
    // end and the loops wrap many times, while the music is read and the volume changes.
    for (int i = 0; i < 20; ++i) m.play(ramp(300), i % 3 ? EffectParams{} : looping());
    m.setEffectsVolume(0.5f);
    std::vector<float> out(4096 * 2);
    g_counting = true;
    g_allocations = 0;
    for (int i = 0; i < 8; ++i) m.render(out.data(), 4096);
    // Turned off before the check, because the test library may allocate for its own purposes.
    g_counting = false;
    EXPECT_EQ(g_allocations, 0);
}

// The game's thread keeps calling while the audio thread renders: nothing is lost or torn.
TEST(MixerAudioThread, CallsFromAnotherThreadArriveInOrder) {
    Mixer m(kRate);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> out(256 * 2);
        while (!done) m.render(out.data(), 256);
    });
    for (int i = 0; i < 2000; ++i) {
        const EffectId id = m.play(ramp(64), i % 5 ? EffectParams{} : looping());
        if (i % 3 == 0) m.pause(id);
        if (i % 7 == 0) m.stop(id);
        if (i % 101 == 0) m.stopAll();
        m.collect();
    }
    // Comes before `done`, but the audio thread may leave its loop without having seen it. The
    // render below then picks up whatever is left, and its whole block must be silent.
    m.stopAll();
    done = true;
    // The thread has to be gone before this one renders, so that two threads are never inside
    // render() together.
    audio.join();
    std::vector<float> out(64);
    m.render(out.data(), 32);
    EXPECT_EQ(out, std::vector<float>(64, 0.0f));
    EXPECT_EQ(m.activeCount(), 0u);
}

}  // namespace
}  // namespace moor::desktop
