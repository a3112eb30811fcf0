// Start-up, the scaling rule, the toolkit and the lifecycle handlers.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "AppGlobals.h"
#include "GameApplication.h"
#include "HelloWorld.h"
#include "QorImage.h"
#include "SplashScreen.h"
#include "base/log.h"
#include "core/transition.h"
#include "game_fixture.h"
#include "support/temp_dir.h"

using namespace moor;

namespace {

// Checks what the game sets up at launch and how it answers background and foreground changes,
// then tries the image, transition and sequence helpers without launching it. Tests that launch go
// through launch(), which fixes the window, runs the start-up code and hands the application to
// the Director; whatever the launch should find in the settings must be stored before that call.
// Effects are read back from the settings, the globals, the recorded audio and the trace, whose
// setting and flush events are turned here into one ordered list.
std::vector<std::string> settingKeysInOrder(const TraceRecorder& trace) {
    std::vector<std::string> keys;
    for (const auto& e : trace.events()) {
        if (e.ev == "setting") keys.push_back(e.fields.value("key", ""));
        if (e.ev == "flush") keys.push_back("<flush>");
    }
    return keys;
}

}  // namespace

// The design size turns with the window: 1920x1080 is measured against 1024x768, giving 1920/1024
// = 1.875 and 1080/768 = 1.40625. A square window is divided by 1024 on both axes, so 800 gives
// 0.78125 twice. The factor f is the mean of the two.
TEST(ScalingRule, FactorsForWindowSizes) {
    struct Case {
        float w, h, fx, fy;
    } cases[] = {
        {768, 1024, 1, 1},
        {1024, 768, 1, 1},
        {1536, 2048, 2, 2},
        {800, 800, 0.78125f, 0.78125f},
        {1920, 1080, 1.875f, 1.40625f},
    };
    for (const Case& c : cases) {
        const ScaleFactors s = scaleFactorsFor({c.w, c.h});
        EXPECT_FLOAT_EQ(s.fx, c.fx) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(s.fy, c.fy) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(s.f, (c.fx + c.fy) / 2);
    }
}

// The fraction is dropped first, then the value wraps: 256.5 becomes 256, whose low eight bits are
// 0. Negative input does not wrap, as -3 gives 0 and not 253, and NaN gives 0 too.
TEST(ScalingRule, AlphaTruncatesToLowEightBits) {
    EXPECT_EQ(alphaFromFloat(127.9f), 127);
    EXPECT_EQ(alphaFromFloat(255.0f), 255);
    EXPECT_EQ(alphaFromFloat(256.5f), 0);
    EXPECT_EQ(alphaFromFloat(-3.0f), 0);
    EXPECT_EQ(alphaFromFloat(std::numeric_limits<float>::quiet_NaN()), 0);
}

class FrameTest : public GameFixture {
protected:
    // The window size must be set before start-up, which derives the design resolution and scale
    // factors from it. Not called from SetUp, so that a test can fill the settings first. A failed
    // start-up leaves this helper before the Director learns of the application.
    void launch(Size window = {768, 1024}) {
        Director::instance().setFrameSize(window);
        app_ = std::make_unique<GameApplication>();
        ASSERT_TRUE(app_->applicationDidFinishLaunching());
        Director::instance().setApplication(app_.get());
    }
    // The Director holds a plain pointer to the application, so it is reset by the base class
    // while the application still exists.
    void TearDown() override {
        GameFixture::TearDown();
        app_.reset();
    }
    std::unique_ptr<GameApplication> app_;
};

TEST_F(FrameTest, FirstLaunchWritesEveryKeyWithAFlushAfterEach) {
    launch();
    const std::vector<std::string> expected = {"SpineIndex",
                                               "<flush>",
                                               "IsAppOpenFirsTime_Spine",
                                               "<flush>",
                                               "SpineResetData",
                                               "<flush>",
                                               "AdScaleRatio",
                                               "<flush>",
                                               "Scale_Ratio",
                                               "<flush>",
                                               "Ad_Gravity_Bottom",
                                               "<flush>",
                                               "isSmallAdLoaded",
                                               "<flush>"};
    // Compares the order as well as the keys: a write whose flush is missing, late or doubled
    // shifts the list.
    EXPECT_EQ(settingKeysInOrder(*trace_), expected);
    SettingsStore& s = settings();
    EXPECT_EQ(s.getInt("SpineIndex", 0), 1);
    EXPECT_FALSE(s.getBool("IsAppOpenFirsTime_Spine", true));
    EXPECT_EQ(s.getInt("SpineResetData", 0), 1000);
    EXPECT_FLOAT_EQ(s.getFloat("AdScaleRatio", 0), 1.0f);
    EXPECT_FLOAT_EQ(s.getFloat("Scale_Ratio", 0), 1.0f);
    EXPECT_TRUE(s.getBool("Ad_Gravity_Bottom", false));
    EXPECT_FALSE(s.getBool("isSmallAdLoaded", true));
    EXPECT_EQ(hostCalls("call_multilang"), 1);
    EXPECT_TRUE(isIphone5);
    EXPECT_FLOAT_EQ(BtnScaleY, 0.8f);
    EXPECT_EQ(I5_Height, 44);
    // 1/60 s as the nearest float, hence the cast before comparing.
    EXPECT_FLOAT_EQ(float(Director::instance().animationInterval()), 0.016666668f);
}

TEST_F(FrameTest, SecondLaunchResetsExactlyOneFlag) {
    // A stored count is what makes the next launch a second one. Storing it is traced as well, so
    // the trace is cleared before launching.
    settings().setInt("SpineResetData", 1000);
    trace_->clear();
    launch();
    const auto keys = settingKeysInOrder(*trace_);
    ASSERT_GE(keys.size(), 2u);
    // The flag's name is a prefix plus the text stored under the number being reset. Nothing is
    // stored under "1000", so the bare prefix is written.
    EXPECT_EQ(keys[0], "SpineDataFlag_");
    EXPECT_EQ(keys[1], "<flush>");
    EXPECT_EQ(keys[2], "SpineIndex");
    EXPECT_FALSE(settings().getBool("SpineDataFlag_", true));
}

TEST_F(FrameTest, ResetLoopSurvivesHostileStoredValues) {
    SettingsStore& s = settings();
    s.setInt("SpineResetData", std::numeric_limits<int32_t>::max());
    s.setString("1000", "%s%n%x");               // used as text, never as a format
    s.setString("1001", std::string(201, 'a'));  // too long: skipped
    s.setString("1002", "tab\there");            // not printable: skipped
    s.setString("1003", std::string(200, 'b'));  // exactly at the bound: kept
    const std::size_t logsBefore = logLineCount();
    // Drops the events of the values stored above, so that the count below covers the loop's own
    // writes.
    trace_->clear();
    GameApplication::resetSpineData();
    EXPECT_FALSE(s.getBool("SpineDataFlag_%s%n%x", true));
    EXPECT_FALSE(s.find("SpineDataFlag_" + std::string(201, 'a')).has_value());
    EXPECT_FALSE(s.find("SpineDataFlag_tab\there").has_value());
    EXPECT_FALSE(s.getBool("SpineDataFlag_" + std::string(200, 'b'), true));
    // One log line for each refused name: the one of 201 characters and the one with a tab.
    EXPECT_EQ(logLineCount() - logsBefore, 2u);
    // The loop stops at its bound however large the stored count.
    int writes = 0;
    for (const auto& e : trace_->events())
        if (e.ev == "setting") ++writes;
    // Each pass writes one flag, except the two whose names were refused.
    EXPECT_EQ(writes, int(GameApplication::kMaxResetIterations) - 2);
}

TEST_F(FrameTest, DesignResolutionFollowsTheWindowShape) {
    struct Case {
        Size window, design;
    } cases[] = {
        {{768, 1024}, {768, 1024}}, {{800, 800}, {768, 1024}}, {{1920, 1080}, {1024, 768}}};
    for (const Case& c : cases) {
        // Both resets are needed between launches, since the Director and the globals would
        // otherwise carry the previous window's state into the next case.
        Director::instance().reset();
        resetAppGlobals();
        launch(c.window);
        EXPECT_EQ(Director::instance().winSize(), c.design) << c.window.width;
        EXPECT_FLOAT_EQ(GlobalSizeX, c.window.width);
        EXPECT_FLOAT_EQ(GlobalSizeY, c.window.height);
    }
}

TEST_F(FrameTest, SplashHandsOverAfterOneFrameAndHalfASecond) {
    launch();
    auto shown = [] { return Director::instance().lastRequestedScene(); };
    Scene* splash = shown();
    ASSERT_NE(splash, nullptr);
    EXPECT_STREQ(splash->children().front()->typeName(), "SplashScreen");
    frames(30);  // the first frame arms the 0.5-s timer
    EXPECT_EQ(shown(), splash);
    // Frame 31: one frame to arm the timer and 30 more for the half second.
    frames(1);
    ASSERT_NE(shown(), splash);
    EXPECT_STREQ(shown()->children().front()->typeName(), "HelloWorld");
}

TEST_F(FrameTest, ForegroundRequestsAnAdvertOnlyAfterABackgroundTrip) {
    launch();
    frames(1);
    // No background trip has happened yet, so coming to the foreground must not ask for an advert.
    app_->applicationWillEnterForeground();
    EXPECT_EQ(hostCalls("show_chartboost"), 0);
    app_->applicationDidEnterBackground();
    EXPECT_TRUE(isAppBackground);
    app_->applicationWillEnterForeground();
    EXPECT_EQ(hostCalls("show_chartboost"), 1);
    EXPECT_FALSE(isAppBackground);
}

TEST_F(FrameTest, ForegroundResumesOnlyWhatTheBackgroundPaused) {
    launch();
    const EffectId loop = audio().playEffect("loop.mp3", {true, 1, 0, 1});
    const EffectId pausedOnPurpose = audio().playEffect("other loop.mp3", {true, 1, 0, 1});
    // Paused before the trip, so the resume has to tell this effect from the one the background
    // handler pauses.
    audio().pauseEffect(pausedOnPurpose);
    app_->applicationDidEnterBackground();
    EXPECT_EQ(audio_->effect(loop)->state, EffectState::Paused);
    app_->applicationWillEnterForeground();
    EXPECT_EQ(audio_->effect(loop)->state, EffectState::Playing);
    EXPECT_EQ(audio_->effect(pausedOnPurpose)->state, EffectState::Paused);
}

TEST_F(FrameTest, ForegroundWithSoundOffLeavesVolumes) {
    launch();
    music = 0;
    audio().setMusicVolume(0);
    audio().setEffectsVolume(0);
    app_->applicationDidEnterBackground();
    app_->applicationWillEnterForeground();
    EXPECT_FLOAT_EQ(audio().musicVolume(), 0);
    EXPECT_FLOAT_EQ(audio().effectsVolume(), 0);
    // The second half shows that the foreground handler does set the volumes when music is 1.
    // Without it, a handler that never touched them would pass.
    music = 1;
    app_->applicationDidEnterBackground();
    app_->applicationWillEnterForeground();
    EXPECT_FLOAT_EQ(audio().musicVolume(), 1);
    EXPECT_FLOAT_EQ(audio().effectsVolume(), 1);
}

// Runs the helpers in an empty scene without launching the application, so the design resolution
// is set by hand. The frame lets the scene enter before nodes are added to it.
class ToolkitTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        Director::instance().setDesignResolution({768, 1024});
        scene_ = Scene::create();
        Director::instance().runWithScene(scene_);
        frames(1);
    }
    Scene* scene_ = nullptr;
};

TEST_F(ToolkitTest, TapPulseEndsAtTheMeanFactor) {
    QorImage* image = QorImage::imageAdd(scene_, "missing.png", 10, 10);
    image->applyScale(0.5f);
    TapEffectHelpr(image);
    seconds(1);
    // The pulse ends at the mean screen factor, here 1, and not at the 0.5 the image had before
    // the tap.
    EXPECT_FLOAT_EQ(image->scaleX(), 1);
    EXPECT_FLOAT_EQ(image->scaleY(), 1);
}

TEST_F(ToolkitTest, HiddenAndAlphaSetters) {
    QorImage* image = QorImage::imageAdd(scene_, "missing.png", 0, 0);
    image->applyHidden(true);
    EXPECT_FALSE(image->isVisible());
    image->applyHidden(false);
    EXPECT_TRUE(image->isVisible());
    image->applyAlpha(127.9f);
    EXPECT_EQ(image->opacity(), 127);
    EXPECT_FLOAT_EQ(image->fetchAlpha(), 127);
}

TEST_F(ToolkitTest, EveryTransitionKindAndNoneOutside) {
    // Starts one below the first kind and ends one past the last, to cover both invalid sides.
    for (int kind = -1; kind <= kQorTransitionCount; ++kind) {
        Scene* before = Director::instance().runningScene();
        Scene* next = Scene::create();
        QorNavigation::presentView(next, kind, 0.1f);
        frames(1);
        Scene* running = Director::instance().runningScene();
        if (kind < 0 || kind >= kQorTransitionCount) {
            EXPECT_EQ(running, before) << "kind " << kind;
            continue;
        }
        auto* t = dynamic_cast<Transition*>(running);
        ASSERT_NE(t, nullptr) << "kind " << kind;
        EXPECT_EQ(int(t->kind()), kind);
        EXPECT_EQ(t->inScene(), next);
        // The transition lasts 0.1 s, or six frames; ten leave room for the hand-over to the next
        // scene.
        frames(10);
        EXPECT_EQ(Director::instance().runningScene(), next) << "kind " << kind;
    }
}

TEST_F(ToolkitTest, SequenceFactoryStopsAtTheNullEntry) {
    Sequence* seq = QorSequence::applySequence(QorDelayTime::applyDelayTime(0.5f),
                                               QorDelayTime::applyDelayTime(0.25f), nullptr,
                                               QorDelayTime::applyDelayTime(9.0f));
    ASSERT_NE(seq, nullptr);
    // 0.5 + 0.25; the 9 s delay behind the null entry must not be counted.
    EXPECT_FLOAT_EQ(seq->duration(), 0.75f);
}

TEST_F(FrameTest, CorruptStoreIsKeptAsideAndTheLaunchGoesOn) {
    namespace fs = std::filesystem;
    const moor::test::TempDir tmp;
    const fs::path& dir = tmp.path();
    { std::ofstream(dir / "settings.json") << "{\"format\": truncated"; }
    setSettings(SettingsStore::open(dir.string()));
    launch();
    EXPECT_EQ(settings().getInt("SpineResetData", 0), 1000);
    EXPECT_TRUE(fs::exists(dir / "settings.json.corrupt"));
    // The next launch reads back what this one wrote: the second-launch path.
    setSettings(SettingsStore::open(dir.string()));
    // Read from a store opened anew on the same directory, so the value must have reached the
    // disk.
    EXPECT_EQ(settings().getInt("SpineResetData", 0), 1000);
    Director::instance().reset();
    trace_->clear();
    launch();
    EXPECT_FALSE(settings().getBool("SpineDataFlag_", true));
}
