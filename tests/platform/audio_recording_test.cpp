// The recording audio backend: the player's rules, and the trace of every call.
#include "platform/audio_recording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/trace.h"

namespace moor {
namespace {

using nlohmann::json;

// Drives RecordingAudio the way a game would, moves time by hand with tick, and reads back
// effects, music, the started log and the trace. Sounds last 1 s unless a test installs a duration
// provider, so tick lengths are chosen around that figure. An effect that ended or was stopped is
// gone from effect(), which then returns null; a paused one stays. The RecordingAudio tests build
// their own player, while the last test works on the shared audio() and puts the null player back.
constexpr double kFrame = 1.0 / 60.0;

const EffectParams kLoop{.loop = true};

// A missing effect is recorded as a test failure here, and Playing is returned so that the test
// goes on without touching a null pointer. A later comparison with Playing may pass, but the
// failure stands.
EffectState stateOf(const RecordingAudio& a, EffectId id) {
    const EffectInfo* e = a.effect(id);
    EXPECT_NE(e, nullptr) << "effect " << id << " is not active";
    return e ? e->state : EffectState::Playing;
}

// Stops, stop-alls and long ticks come in at periods of 7, 11 and 5 plays, so ids are handed out
// after each way an effect can go. Each id must be greater than the one before, which rules out
// reuse even once the voices are empty.
TEST(RecordingAudio, IdsAreNeverZeroAndNeverReused) {
    RecordingAudio a(4);
    std::set<EffectId> ids;
    EffectId last = 0;
    for (int i = 0; i < 50; ++i) {
        // Loops fill the voices, so later plays are refused: their ids are fresh too.
        EffectId id = a.playEffect("e.mp3", i % 3 ? EffectParams{} : kLoop);
        EXPECT_NE(id, 0u);
        EXPECT_GT(id, last);
        last = id;
        ids.insert(id);
        if (i % 7 == 0) a.stopEffect(id);
        if (i % 11 == 0) a.stopAllEffects();
        if (i % 5 == 0) a.tick(2.0);
    }
    EXPECT_EQ(ids.size(), 50u);
}

TEST(RecordingAudio, CallsOnUnknownFinishedOrStoppedIdsChangeNothing) {
    RecordingAudio a;
    EffectId finished = a.playEffect("done.mp3");
    a.tick(1.5);
    EffectId stopped = a.playEffect("stopped.mp3");
    a.stopEffect(stopped);
    EffectId playing = a.playEffect("bg loop.mp3", kLoop);
    EffectId paused = a.playEffect("held.mp3");
    a.pauseEffect(paused);
    // The held effect was already paused by the game, so it must stay out of the record although
    // its state is the same.
    a.pauseAllEffects();  // record: {playing}

    for (EffectId dead : {EffectId(0), finished, stopped, EffectId(9999)}) {
        SCOPED_TRACE(dead);
        a.resumeEffect(dead);
        a.pauseEffect(dead);
        a.stopEffect(dead);
        EXPECT_EQ(a.effect(dead), nullptr);  // a resume must not bring it back
    }
    ASSERT_EQ(a.activeEffects().size(), 2u);
    EXPECT_EQ(stateOf(a, playing), EffectState::Paused);
    EXPECT_EQ(stateOf(a, paused), EffectState::Paused);
    EXPECT_EQ(a.pausedByPauseAll(), (std::set<EffectId>{playing}));
}

TEST(RecordingAudio, ResumingAPlayingEffectDoesNotRestartIt) {
    RecordingAudio a;
    EffectId id = a.playEffect("cheer.mp3");
    a.tick(0.6);
    // Elapsed time has to stay at 0.6, since a restart would leave the effect at 0.4 after the
    // next tick, still 0.6 s short of its end.
    a.resumeEffect(id);
    EXPECT_DOUBLE_EQ(a.effect(id)->elapsed, 0.6);
    a.tick(0.4);
    EXPECT_EQ(a.effect(id), nullptr);  // ended on time, as if never resumed
}

TEST(RecordingAudio, PauseRightAfterPlayLeavesTheEffectPausedAndUnheard) {
    RecordingAudio a;
    EffectId id = a.playEffect("xray intro.mp3");
    a.pauseEffect(id);
    for (int i = 0; i < 600; ++i) a.tick(kFrame);
    ASSERT_NE(a.effect(id), nullptr);
    EXPECT_EQ(a.effect(id)->state, EffectState::Paused);
    EXPECT_EQ(a.effect(id)->elapsed, 0.0);

    a.resumeEffect(id);  // plays its whole length from the start
    // 59 frames come to about 0.983 s, just short of the default 1 s; the single tick after them
    // completes it.
    for (int i = 0; i < 59; ++i) a.tick(kFrame);
    EXPECT_NE(a.effect(id), nullptr);
    a.tick(kFrame);
    EXPECT_EQ(a.effect(id), nullptr);
}

TEST(RecordingAudio, StopAllEndsEveryEffectAndLaterOnesPlayNormally) {
    RecordingAudio a;
    EffectId loopPlaying = a.playEffect("loop a.mp3", kLoop);
    EffectId loopPaused = a.playEffect("loop b.mp3", kLoop);
    EffectId shotPlaying = a.playEffect("shot a.mp3");
    EffectId shotPaused = a.playEffect("shot b.mp3");
    a.pauseEffect(loopPaused);
    a.pauseEffect(shotPaused);
    // Puts the two effects still playing into the pause-all record, so that the stop has a record
    // to clear as well as voices.
    a.pauseAllEffects();

    a.stopAllEffects();
    EXPECT_TRUE(a.activeEffects().empty());
    EXPECT_TRUE(a.pausedByPauseAll().empty());
    for (EffectId old : {loopPlaying, loopPaused, shotPlaying, shotPaused}) {
        a.resumeEffect(old);
        EXPECT_EQ(a.effect(old), nullptr);
    }

    // In the same callback: these must sound, not be caught by the stop.
    EffectId next = a.playEffect("other button.mp3");
    EffectId nextLoop = a.playEffect("loop a.mp3", kLoop);
    // The stop emptied the record, so this has nothing to resume and must leave the two new
    // effects as they are.
    a.resumeAllEffects();
    EXPECT_EQ(stateOf(a, next), EffectState::Playing);
    EXPECT_EQ(stateOf(a, nextLoop), EffectState::Playing);
}

// Resume all works from the record of ids that pause all itself paused, not from the Paused state.
// Each case does something between the two calls, and the effect paused by the game beforehand
// must stay paused in all of them.
TEST(RecordingAudio, ResumeAllResumesOnlyWhatPauseAllPaused) {
    struct Case {
        const char* what;
        // Runs between pause all and resume all; returns the ids that must be
        // paused and playing after resume all.
        std::function<std::pair<std::vector<EffectId>, std::vector<EffectId>>(RecordingAudio&,
                                                                              EffectId, EffectId)>
            between;
    } cases[] = {
        {"the game's own pause survives",
         [](RecordingAudio&, EffectId mine, EffectId bg) {
             return std::pair{std::vector{mine}, std::vector{bg}};
         }},
        {"an effect started while paused is untouched",
         [](RecordingAudio& a, EffectId mine, EffectId bg) {
             EffectId later = a.playEffect("later.mp3");
             return std::pair{std::vector{mine}, std::vector{bg, later}};
         }},
        {"the game taking an effect over removes it from the record",
         [](RecordingAudio& a, EffectId mine, EffectId bg) {
             // The resume takes bg out of the record, and the pause that follows is then the
             // game's own. Resume all must leave bg paused, although pause all was the first to
             // pause it.
             a.resumeEffect(bg);
             a.pauseEffect(bg);
             return std::pair{std::vector{mine, bg}, std::vector<EffectId>{}};
         }},
        {"a second pause all does not forget the first",
         [](RecordingAudio& a, EffectId mine, EffectId bg) {
             EffectId later = a.playEffect("later.mp3");
             // Only the later effect is playing now. It has to be added to a record that still
             // holds bg; a record rebuilt from scratch would lose bg, and resume all would leave
             // it paused.
             a.pauseAllEffects();
             return std::pair{std::vector{mine}, std::vector{bg, later}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingAudio a;
        EffectId mine = a.playEffect("xray intro.mp3");
        a.pauseEffect(mine);
        EffectId bg = a.playEffect("gym loop.mp3", kLoop);
        a.pauseAllEffects();
        EXPECT_EQ(stateOf(a, bg), EffectState::Paused);
        auto [paused, playing] = c.between(a, mine, bg);
        a.resumeAllEffects();
        for (EffectId id : paused) EXPECT_EQ(stateOf(a, id), EffectState::Paused) << id;
        for (EffectId id : playing) EXPECT_EQ(stateOf(a, id), EffectState::Playing) << id;
        // The record is spent: another resume all changes nothing.
        a.resumeAllEffects();
        for (EffectId id : paused) EXPECT_EQ(stateOf(a, id), EffectState::Paused) << id;
    }
}

TEST(RecordingAudio, VolumeReachesMusicLoopsAndLaterEffectsButNotPlayingOneShots) {
    RecordingAudio a;
    a.playMusic("title music.mp3", true);
    EffectId loop = a.playEffect("treadmill.mp3", kLoop);
    EffectId pausedLoop = a.playEffect("rope.mp3", kLoop);
    a.pauseEffect(pausedLoop);
    EffectId click = a.playEffect("other button.mp3", {.gain = 0.5f});

    a.setMusicVolume(0.0f);
    a.setEffectsVolume(0.0f);
    EXPECT_EQ(a.musicVolume(), 0.0f);
    EXPECT_EQ(a.effect(loop)->volume, 0.0f);        // no loop keeps sounding after sound off
    EXPECT_EQ(a.effect(pausedLoop)->volume, 0.0f);  // nor after it is resumed
    EXPECT_EQ(a.effect(click)->volume, 1.0f);       // the click of the button is still heard
    EXPECT_EQ(a.effect(click)->effectiveGain(), 0.5f);
    EffectId later = a.playEffect("cheer.mp3");
    EXPECT_EQ(a.effect(later)->volume, 0.0f);

    a.setEffectsVolume(1.0f);
    EXPECT_EQ(a.effect(loop)->volume, 1.0f);
    EXPECT_EQ(a.effect(later)->volume, 0.0f);  // a one-shot keeps what it started with

    // Volumes are held between 0 and 1. NaN has to become 0 and needs care, because ordered
    // comparisons with it are false, so a plain clamp can let it through.
    struct Clamp {
        float in, out;
    } clamps[] = {{0.5f, 0.5f}, {1.5f, 1.0f}, {-0.2f, 0.0f}, {std::nanf(""), 0.0f}};
    for (const Clamp& c : clamps) {
        a.setEffectsVolume(c.in);
        a.setMusicVolume(c.in);
        EXPECT_EQ(a.effectsVolume(), c.out) << c.in;
        EXPECT_EQ(a.musicVolume(), c.out) << c.in;
    }
}

// With the 32 default voices taken, one more play has to reclaim a voice: a finished one first,
// then the oldest one-shot still playing. If there is neither, the new play is refused rather than
// cutting off a loop or a paused effect.
TEST(RecordingAudio, FullVoicesReclaimFinishedThenOldestPlayingOneShot) {
    enum Kind { Shot, Loop, Paused, Silent /* zero length: finished, not yet collected */ };
    struct Case {
        const char* what;
        std::vector<Kind> voices;  // oldest first
        int reclaimed;             // index into voices, or -1 for a refused play
    } cases[] = {
        {"oldest one-shot goes", std::vector<Kind>(32, Shot), 0},
        {"a finished voice goes before any playing one",
         [] {
             std::vector<Kind> v(32, Shot);
             // Twenty playing one-shots are older than this one, so being finished has to count
             // for more than age.
             v[20] = Silent;
             return v;
         }(),
         20},
        {"loops and paused effects are skipped, even for the newest one-shot",
         [] {
             std::vector<Kind> v(31, Loop);
             // The paused voice is started as a one-shot and is older than the playing one at
             // index 31, so its paused state is what spares it.
             v[3] = Paused;
             v.push_back(Shot);
             return v;
         }(),
         31},
        {"only loops and paused effects: refused",
         [] {
             std::vector<Kind> v(32, Loop);
             v[0] = Paused;
             return v;
         }(),
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingAudio a;
        // Zero length makes a voice finished from the start, while 5 s keeps the others alive. No
        // tick runs in this test, so the finished voice is still held when the extra play comes.
        a.setDurationProvider([](const std::string& f) { return f == "silent.mp3" ? 0.0 : 5.0; });
        std::vector<EffectId> ids;
        for (Kind k : c.voices) {
            EffectId id = a.playEffect(k == Silent ? "silent.mp3" : "v.mp3",
                                       k == Loop ? kLoop : EffectParams{});
            if (k == Paused) a.pauseEffect(id);
            ids.push_back(id);
        }
        ASSERT_EQ(a.activeEffects().size(), 32u);
        std::size_t startedBefore = a.startedEffects().size();

        EffectId extra = a.playEffect("extra.mp3");
        EXPECT_NE(extra, 0u);
        // Looks at the whole set, so only the expected voice may be gone. With reclaimed at -1 no
        // index matches, and each old effect must still be there.
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(a.effect(ids[i]) != nullptr, int(i) != c.reclaimed) << "voice " << i;
        if (c.reclaimed >= 0) {
            EXPECT_EQ(stateOf(a, extra), EffectState::Playing);
        } else {
            // Refused: the id is inert, and nothing counts as started.
            EXPECT_EQ(a.effect(extra), nullptr);
            a.resumeEffect(extra);
            a.pauseEffect(extra);
            EXPECT_EQ(a.effect(extra), nullptr);
            EXPECT_EQ(a.startedEffects().size(), startedBefore);
            EXPECT_EQ(a.activeEffects().size(), 32u);
        }
    }
}

// A one-shot ends once its elapsed time reaches its duration, while a loop plays on past it. NaN
// and negative durations act like zero length: the play gets a valid id, and the effect is gone
// after the next tick.
TEST(RecordingAudio, OneShotsEndAfterTheirDurationLoopsNever) {
    RecordingAudio a;
    EffectId dflt = a.playEffect("whatever.mp3");
    EffectId loop = a.playEffect("whatever.mp3", kLoop);
    for (int i = 0; i < 59; ++i) a.tick(kFrame);
    EXPECT_NE(a.effect(dflt), nullptr);
    a.tick(kFrame);  // 60 frames reach exactly the default 1 s despite rounding
    EXPECT_EQ(a.effect(dflt), nullptr);
    a.tick(100.0);
    EXPECT_NE(a.effect(loop), nullptr);

    a.setDurationProvider([](const std::string& f) {
        if (f == "long.mp3") return 2.5;
        if (f == "broken.mp3") return std::nan("");
        return -1.0;
    });
    EffectId lng = a.playEffect("long.mp3");
    EffectId broken = a.playEffect("broken.mp3");
    EffectId negative = a.playEffect("negative.mp3");
    EXPECT_NE(broken, 0u);  // a bad sound still gets a valid id
    a.tick(kFrame);
    EXPECT_EQ(a.effect(broken), nullptr);
    EXPECT_EQ(a.effect(negative), nullptr);
    // With the frame before it, elapsed is about 2.417 s, still under 2.5; the 0.1 that follows
    // takes it to about 2.517.
    a.tick(2.4);
    EXPECT_NE(a.effect(lng), nullptr);
    a.tick(0.1);
    EXPECT_EQ(a.effect(lng), nullptr);
}

// Music is kept apart from the effects, so stopping or pausing all effects leaves it alone.
// Pausing keeps the file name, while stopping or reaching the end clears it, which tells a paused
// track from none.
TEST(RecordingAudio, MusicPlaysPausesStopsAndSurvivesEffectCalls) {
    RecordingAudio a;
    EXPECT_EQ(a.musicFile(), std::nullopt);
    EXPECT_FALSE(a.isMusicPlaying());
    a.pauseMusic();  // nothing to pause
    a.resumeMusic();
    EXPECT_FALSE(a.isMusicPlaying());

    a.playMusic("Title Music.mp3", true);
    EXPECT_EQ(a.musicFile(), "Title Music.mp3");
    EXPECT_TRUE(a.isMusicPlaying());
    a.stopAllEffects();
    a.pauseAllEffects();
    EXPECT_TRUE(a.isMusicPlaying());
    a.pauseMusic();
    EXPECT_FALSE(a.isMusicPlaying());
    EXPECT_TRUE(a.musicPaused());
    EXPECT_EQ(a.musicFile(), "Title Music.mp3");
    a.tick(1000.0);
    a.resumeMusic();
    EXPECT_TRUE(a.isMusicPlaying());

    a.playMusic("gym.m4a", false);  // replaces; without a loop it ends
    EXPECT_EQ(a.musicFile(), "gym.m4a");
    EXPECT_FALSE(a.musicLoops());
    a.tick(0.5);
    EXPECT_TRUE(a.isMusicPlaying());
    a.tick(0.5);
    EXPECT_EQ(a.musicFile(), std::nullopt);

    a.playMusic("Title Music.mp3", true);
    a.stopMusic();
    EXPECT_EQ(a.musicFile(), std::nullopt);
    EXPECT_FALSE(a.isMusicPlaying());
}

// The log gets an entry for each play that is given a voice. takeStarted looks only at entries
// after the cursor and then moves the cursor to the end, whether or not it found the name;
// startedSinceCursor leaves the cursor where it is.
TEST(RecordingAudio, StartedLogAnswersSinceTheLastAsk) {
    RecordingAudio a(1);
    a.playEffect("a.mp3");
    a.playEffect("b.mp3");
    EXPECT_EQ(a.startedSinceCursor().size(), 2u);
    EXPECT_TRUE(a.takeStarted("a.mp3"));   // a one-shot that lost its voice still started
    EXPECT_FALSE(a.takeStarted("b.mp3"));  // the previous ask consumed everything before it
    EXPECT_TRUE(a.startedSinceCursor().empty());

    a.playEffect("c.mp3");
    EXPECT_FALSE(a.takeStarted("a.mp3"));
    EXPECT_FALSE(a.takeStarted("c.mp3"));  // a failed ask moves the cursor too

    a.stopAllEffects();
    a.playEffect("loop.mp3", kLoop);
    a.playEffect("refused.mp3");  // the only voice holds a loop
    EXPECT_FALSE(a.takeStarted("refused.mp3"));
    ASSERT_EQ(a.startedEffects().size(), 4u);
    EXPECT_EQ(a.startedEffects().back().file, "loop.mp3");
}

// Each call is followed at once by the event it should leave, and the two lists are compared in
// order at the end. The single voice makes the second play reclaim the first, and the third be
// refused.
TEST(RecordingAudio, EveryCallIsTracedInItsExactShape) {
    TraceRecorder rec;
    RecordingAudio a(1);
    std::vector<std::pair<std::string, json>> want;
    auto expect = [&](const char* ev, json fields) { want.emplace_back(ev, std::move(fields)); };

    EffectId id = a.playEffect("other button.mp3");
    expect("sound", {{"op", "play"},
                     {"file", "other button.mp3"},
                     {"id", id},
                     {"loop", false},
                     {"pitch", 1.0},
                     {"pan", 0.0},
                     {"gain", 1.0}});
    EffectId loop = a.playEffect("Treadmill Run.mp3",
                                 {.loop = true, .pitch = 1.2f, .pan = -0.5f, .gain = 0.8f});
    // The params are floats but the expected numbers are doubles: 1.2f simply widened gives about
    // 1.20000005, which is not equal to 1.2. The trace has to hold the short decimal, as it must
    // for the 0.8 here and the 0.3 further down.
    expect("sound", {{"op", "play"},
                     {"file", "Treadmill Run.mp3"},
                     {"id", loop},
                     {"loop", true},
                     {"pitch", 1.2},
                     {"pan", -0.5},
                     {"gain", 0.8}});
    EffectId refused = a.playEffect("x.mp3");
    expect("sound", {{"op", "play"},
                     {"file", "x.mp3"},
                     {"id", refused},
                     {"loop", false},
                     {"pitch", 1.0},
                     {"pan", 0.0},
                     {"gain", 1.0},
                     {"refused", true}});
    a.pauseEffect(loop);
    expect("sound", {{"op", "pause"}, {"id", loop}});
    a.resumeEffect(loop);
    expect("sound", {{"op", "resume"}, {"id", loop}});
    a.stopEffect(id);  // already reclaimed: still traced, the game did call it
    expect("sound", {{"op", "stop"}, {"id", id}});
    a.pauseAllEffects();
    expect("sound", {{"op", "pause_all"}});
    a.resumeAllEffects();
    expect("sound", {{"op", "resume_all"}});
    a.stopAllEffects();
    expect("sound", {{"op", "stop_all"}});
    a.preloadEffect("cheer 2.mp3");
    expect("sound", {{"op", "preload"}, {"file", "cheer 2.mp3"}});
    a.unloadEffect("cheer 2.mp3");
    expect("sound", {{"op", "unload"}, {"file", "cheer 2.mp3"}});
    a.playMusic("title.mp3", true);
    expect("music", {{"op", "play"}, {"file", "title.mp3"}, {"loop", true}});
    a.pauseMusic();
    expect("music", {{"op", "pause"}});
    a.resumeMusic();
    expect("music", {{"op", "resume"}});
    a.stopMusic();
    expect("music", {{"op", "stop"}});
    a.setMusicVolume(0.0f);
    expect("volume", {{"channel", "music"}, {"value", 0.0}});
    a.setEffectsVolume(0.3f);
    expect("volume", {{"channel", "effects"}, {"value", 0.3}});
    a.tick(5.0);  // time passing is not a call

    ASSERT_EQ(rec.events().size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(rec.events()[i].ev, want[i].first) << i;
        EXPECT_EQ(rec.events()[i].fields, want[i].second) << i;
    }
}

// With no engine set, audio() still gives one that hands out distinct, nonzero ids and remembers
// its volume, so a caller can use it without checking first.
TEST(Audio, NullPlayerIsTheDefaultAndKeepsItsPromises) {
    setAudio(nullptr);
    AudioEngine& a = audio();
    EXPECT_EQ(dynamic_cast<RecordingAudio*>(&a), nullptr);
    EffectId first = a.playEffect("missing.mp3");
    EffectId second = a.playEffect("missing.mp3");
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, first);
    a.setEffectsVolume(0.0f);
    EXPECT_EQ(a.effectsVolume(), 0.0f);
    a.stopEffect(first);
    EXPECT_FALSE(a.isMusicPlaying());

    setAudio(std::make_unique<RecordingAudio>());
    EXPECT_NE(dynamic_cast<RecordingAudio*>(&audio()), nullptr);
    // Puts the default back, because the engine is shared by the whole process and would otherwise
    // outlive this test.
    setAudio(nullptr);
}

}  // namespace
}  // namespace moor
