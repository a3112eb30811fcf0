// The desktop audio player without a device: traced exactly as the recording backend,
// sounds found through the asset roots, missing and bad files silent with one log line.
#include "desktop/desktop_audio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/log.h"
#include "platform/audio_recording.h"
#include "platform/files.h"
#include "platform/trace.h"
#include "support/temp_dir.h"

namespace moor::desktop {
namespace {

namespace fs = std::filesystem;

// Drives DesktopAudio through its public calls and checks what can be seen from outside: traced
// events, log lines, reported state and the samples its mixer renders. The fixture gives the tests
// a temporary directory of sounds as the one asset root and a log sink that gathers lines in
// logged_. Four tests build the player with false and, where time matters, move it on by hand
// through tick() or by rendering; the last passes true under a chosen SDL driver. script() plays
// one sequence on any AudioEngine, so that two backends can be compared.
class DesktopAudioTest : public testing::Test {
protected:
    // Without MOOR_TEST_MEDIA the test is skipped before root_ is set, and TearDown() takes the
    // empty root_ to mean there is nothing to undo.
    void SetUp() override {
#ifndef MOOR_TEST_MEDIA
        GTEST_SKIP() << "ffmpeg was not found at configure time: no test sounds";
#else
        root_ = tmp_.path();
        for (const char* f : {"tone_stereo_48k.mp3", "tone_stereo_48k.m4a", "loop_1s.mp3"})
            fs::copy_file(fs::path(MOOR_TEST_MEDIA) / f, root_ / f,
                          fs::copy_options::overwrite_existing);
        // Game names have spaces and mixed case.
        fs::copy_file(root_ / "tone_stereo_48k.mp3", root_ / "Other Button.mp3",
                      fs::copy_options::overwrite_existing);
        // Found like any other file but impossible to decode, so it fails at a later point than a
        // name that does not exist.
        std::ofstream(root_ / "broken.m4a") << "not a sound at all";
        savedRoots_ = files().searchPaths();
        files().setSearchPaths({root_.string()});
        // The sink captures this, so TearDown() has to put the old one back before the fixture is
        // destroyed.
        previousLog_ = setLogSink([this](std::string_view line) { logged_.emplace_back(line); });
#endif
    }
    void TearDown() override {
        // GoogleTest runs TearDown() even after a skip in SetUp(); going on would install a sink
        // and search paths that were never saved.
        if (root_.empty()) return;
        setLogSink(std::move(previousLog_));
        files().setSearchPaths(savedRoots_);
    }

    moor::test::TempDir tmp_;
    fs::path root_;  // empty when the test is skipped
    std::vector<std::string> savedRoots_;
    std::vector<std::string> logged_;
    LogSink previousLog_;
};

// Plays the same calls on any player.
void script(AudioEngine& a) {
    a.preloadEffect("Other Button.mp3");
    a.playMusic("loop_1s.mp3", true);
    a.setMusicVolume(0.8f);
    const EffectId one = a.playEffect("Other Button.mp3", {false, 1.5f, -0.25f, 0.5f});
    const EffectId two = a.playEffect("tone_stereo_48k.m4a", {true, 1.0f, 0.0f, 1.0f});
    a.pauseEffect(one);
    a.resumeEffect(one);
    // A made-up id, not one returned by a play call: both players have to trace it alike.
    a.pauseEffect(12345);
    a.pauseAllEffects();
    a.resumeAllEffects();
    a.setEffectsVolume(3.0f);
    a.stopEffect(two);
    // The second stop names a sound that has already been stopped.
    a.stopEffect(two);
    a.pauseMusic();
    a.resumeMusic();
    a.stopAllEffects();
    a.unloadEffect("Other Button.mp3");
    a.stopMusic();
}

TEST_F(DesktopAudioTest, TracesEveryCallAsTheRecordingBackendDoes) {
    std::vector<TraceEvent> recorded, desktop;
    {
        // The events are copied out before the block ends, and this recorder is gone before the
        // next one is made, so the two runs cannot mix.
        TraceRecorder t;
        RecordingAudio model;
        script(model);
        recorded = t.events();
    }
    {
        TraceRecorder t;
        DesktopAudio a(false);
        script(a);
        // Grouped as sound, music, volume, and expected is built in the same grouping. The order
        // within a kind is therefore compared, but not the order between kinds.
        desktop = t.eventsOf("sound");
        for (const char* ev : {"music", "volume"})
            for (auto& e : t.eventsOf(ev)) desktop.push_back(e);
    }
    std::vector<TraceEvent> expected;
    for (const char* ev : {"sound", "music", "volume"})
        for (const auto& e : recorded)
            if (e.ev == ev) expected.push_back(e);
    // Fatal on a mismatch, because the loop below uses the positions of expected to index desktop.
    ASSERT_EQ(desktop.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(desktop[i].ev, expected[i].ev);
        EXPECT_EQ(desktop[i].fields, expected[i].fields) << expected[i].fields.dump();
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(logged_.empty()) << logged_.front();
}

TEST_F(DesktopAudioTest, MissingAndBrokenSoundsPlaySilentlyWithOneLogLineEach) {
    DesktopAudio a(false);
    std::vector<EffectId> ids;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(a.playEffect("nope.mp3"));
        ids.push_back(a.playEffect("broken.m4a"));
    }
    a.preloadEffect("nope.mp3");
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_NE(ids[i], 0u);
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]);
    }
    // Six plays and a preload use two bad files, yet only two lines appear: a file's failure is
    // logged at its first use and not again.
    ASSERT_EQ(logged_.size(), 2u);
    EXPECT_NE(logged_[0].find("nope.mp3"), std::string::npos);
    EXPECT_NE(logged_[1].find("broken.m4a"), std::string::npos);
    // The calls on those ids are ordinary.
    a.pauseEffect(ids[0]);
    a.resumeEffect(ids[0]);
    a.stopEffect(ids[1]);
    a.playMusic("no music.mp3", true);
    EXPECT_TRUE(a.isMusicPlaying()) << "a missing loop plays silently";
    EXPECT_EQ(a.musicFile(), "no music.mp3");
    a.playMusic("no music.mp3", false);
    EXPECT_FALSE(a.isMusicPlaying()) << "silence of no length is over at once";
    // One more line for the two plays of the missing music, which makes three.
    EXPECT_EQ(logged_.size(), 3u);
    a.tick(0.1);
}

TEST_F(DesktopAudioTest, EffectsSoundAndEndOnTimeWithoutADevice) {
    DesktopAudio a(false);
    const EffectId id = a.playEffect("Other Button.mp3");
    EXPECT_TRUE(a.isCached("Other Button.mp3"));
    EXPECT_TRUE(a.takeStarted("Other Button.mp3"));
    EXPECT_FALSE(a.takeStarted("Other Button.mp3")) << "once per start";
    // 480 frames of two interleaved channels, 960 floats.
    std::vector<float> out(480 * 2);
    a.mixer().render(out.data(), 480);
    float peak = 0;
    for (float s : out) peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.05f) << "the decoded tone reaches the mix";
    a.unloadEffect("Other Button.mp3");
    EXPECT_FALSE(a.isCached("Other Button.mp3"));
    EXPECT_TRUE(a.mixer().isActive(id)) << "unloading does not cut a playing sound";
    // With no device, tick() moves the sounds on. The tone lasts half a second: 0.4 s leaves it
    // active, and the further 0.2 s makes 0.6 s and ends it.
    a.tick(0.4);
    EXPECT_TRUE(a.mixer().isActive(id));
    a.tick(0.2);  // past the half-second tone
    EXPECT_FALSE(a.mixer().isActive(id));
}

TEST_F(DesktopAudioTest, MusicStateFollowsTheCalls) {
    DesktopAudio a(false);
    EXPECT_FALSE(a.isMusicPlaying());
    a.playMusic("loop_1s.mp3", true);
    EXPECT_TRUE(a.isMusicPlaying());
    a.pauseMusic();
    EXPECT_FALSE(a.isMusicPlaying());
    EXPECT_EQ(a.musicFile(), "loop_1s.mp3") << "paused music is still the music";
    a.resumeMusic();
    EXPECT_TRUE(a.isMusicPlaying());
    a.playMusic("tone_stereo_48k.m4a", false);
    EXPECT_EQ(a.musicFile(), "tone_stereo_48k.m4a");
    std::vector<float> out(48000 * 2);
    // The worker decodes behind the reader; bounded, but it takes a few milliseconds.
    for (long i = 0; i < 10'000'000 && a.isMusicPlaying(); ++i) {
        a.mixer().render(out.data(), 480);
        std::this_thread::yield();
    }
    EXPECT_FALSE(a.isMusicPlaying()) << "a one-off piece ends";
    // Unlike a pause, which keeps the name, reaching the end clears it, and the stop that follows
    // changes nothing.
    EXPECT_FALSE(a.musicFile());
    a.stopMusic();
    EXPECT_FALSE(a.musicFile());
}

TEST_F(DesktopAudioTest, WithoutADeviceOrAfterLosingItTheGameGoesOn) {
    struct Case {
        const char* driver;
        bool opens;
    };
    // SDL's silent driver plays in real time; an unknown one fails to open.
    for (const Case& c : {Case{"dummy", true}, Case{"no-such-driver", false}}) {
        SCOPED_TRACE(c.driver);
        // Both cases share logged_, so the first one's line must go before the second is counted.
        logged_.clear();
        // SDL picks its audio driver from this variable when audio starts, so it is set before the
        // constructor and removed right after.
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        DesktopAudio a(true);
        unsetenv("SDL_AUDIODRIVER");
        ASSERT_EQ(a.hasDevice(), c.opens);
        const EffectId id = a.playEffect("Other Button.mp3");
        EXPECT_NE(id, 0u);
        if (c.opens) {
            EXPECT_TRUE(logged_.empty());
            a.deviceRemoved(a.device() + 1);  // another device: not ours
            EXPECT_TRUE(a.hasDevice());
            a.deviceRemoved(a.device());
            EXPECT_FALSE(a.hasDevice());
        }
        // One line either way: from the removal for the driver that opened, from the failed
        // opening for the other.
        ASSERT_EQ(logged_.size(), 1u);
        EXPECT_NE(logged_[0].find("sound is off"), std::string::npos) << logged_[0];
        // Driven by the frames from now on, so effects still end.
        a.tick(0.6);
        EXPECT_FALSE(a.mixer().isActive(id));
    }
}

}  // namespace
}  // namespace moor::desktop
