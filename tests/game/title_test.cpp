// The title screen, driven as a player would: taps on its named nodes.
#include <filesystem>
#include <fstream>

#include "AppGlobals.h"
#include "GameApplication.h"
#include "Gym_View.h"
#include "HelloWorld.h"
#include "RoundFade.h"
#include "core/texture.h"
#include "game_fixture.h"
#include "platform/files.h"
#include "support/picture_workers.h"
#include "support/temp_dir.h"

using namespace moor;
namespace fs = std::filesystem;

// Launches the whole game once per test, waits out the splash, and keeps a pointer to the title
// layer that is then running. Tests tap nodes by name and let simulated time pass, then read the
// outcome from the trace of sounds, links and host calls, from the audio state and from the nodes
// themselves. The trace accumulates, so a test clears it just before the step it measures. Many
// tests first wait 1.6 s, because the logo and the Back key ignore input during the first second.
class TitleTestAccess {
public:
    // Hands out a plain pointer without taking a reference, so a caller that lets the title go
    // away must hold its own.
    static TexturePrefetch* gymPictures(HelloWorld* h) { return h->gym_pictures.get(); }
};

class TitleTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        files().setWritablePath(dataDir_.string());
        app_ = std::make_unique<GameApplication>();
        Director::instance().setApplication(app_.get());
        ASSERT_TRUE(app_->applicationDidFinishLaunching());
        frames(31);  // splash: one frame and 0.5 s
        // The type name is checked first because the static_cast below does no check of its own.
        ASSERT_STREQ(Director::instance().runningScene()->children().front()->typeName(),
                     "HelloWorld");
        title_ = static_cast<HelloWorld*>(Director::instance().runningScene()->children().front());
        // Drops the events of the launch, so each test starts counting from zero.
        trace_->clear();
    }
    // The director was given a raw pointer to the application, so the application is destroyed
    // only after the base fixture has finished its own teardown.
    void TearDown() override {
        GameFixture::TearDown();
        app_.reset();
    }
    void tapNode(const std::string& name) { tap(centreOf(name)); }
    // Lists the files of "play" events in trace order since the last clear, so comparing the whole
    // list checks order as well as content.
    std::vector<std::string> startedSounds() {
        std::vector<std::string> files;
        for (const auto& e : trace_->events())
            if (e.ev == "sound" && e.fields.value("op", "") == "play")
                files.push_back(e.fields.value("file", ""));
        return files;
    }
    std::size_t pulseActions() {
        std::size_t n = 0;
        for (const char* name : {"sound_icon", "more_icon", "rate_icon", "share_icon", "play_item"})
            n += find(name)->numberOfRunningActions();
        return n;
    }

    std::unique_ptr<GameApplication> app_;
    HelloWorld* title_ = nullptr;
    moor::test::TempDir tmp_;
    // Declared after tmp_ because members are initialised in declaration order and this one reads
    // tmp_.
    const fs::path dataDir_ = tmp_.path();
};

TEST_F(TitleTest, IconsDropInWithinHalfASecond) {
    Node* sound = find("sound_icon");
    ASSERT_NE(sound, nullptr);
    seconds(0.6);
    EXPECT_NEAR(sound->position().y, 964 + 132, 0.01);
    EXPECT_NEAR(find("share_icon")->position().y, 741 + 132, 0.01);
    EXPECT_NEAR(find("rate_icon")->position().y, 964 + 132, 0.01);
    EXPECT_NEAR(find("more_icon")->position().y, 856 + 132, 0.01);
    EXPECT_NEAR(find("title_logo")->position().y, 881 + 132, 0.01);
    // The two vertical factors multiply to 1: 0.8 x 1.25.
    EXPECT_FLOAT_EQ(title_->scaleY(), 0.8f);
    EXPECT_FLOAT_EQ(find("background")->scaleY(), 1.25f);
}

// Samples the number of running actions at 10 s and again at 610 s. A pulse that started a new
// action without the old one ending would make the second count larger.
TEST_F(TitleTest, IdlePulsesDoNotPileUp) {
    seconds(10);
    const std::size_t afterTenSeconds = pulseActions();
    EXPECT_GT(afterTenSeconds, 0u);
    seconds(600);
    EXPECT_EQ(pulseActions(), afterTenSeconds);
}

TEST_F(TitleTest, SoundSwitchClicksBeforeSilencingAndRestoresQuietly) {
    seconds(1.6);
    trace_->clear();
    tapNode("sound_icon");
    EXPECT_EQ(music, 0);
    // The click has to be in the trace although both volumes are already 0 here. Switching back on
    // must start no effect, only restore the volumes and the music.
    EXPECT_EQ(startedSounds(), (std::vector<std::string>{"other button.mp3"}));
    EXPECT_FLOAT_EQ(audio_->musicVolume(), 0);
    EXPECT_FLOAT_EQ(audio_->effectsVolume(), 0);
    seconds(0.5);
    trace_->clear();
    tapNode("sound_icon");
    EXPECT_EQ(music, 1);
    EXPECT_TRUE(startedSounds().empty());
    EXPECT_FLOAT_EQ(audio_->musicVolume(), 1);
    EXPECT_FLOAT_EQ(audio_->effectsVolume(), 1);
    EXPECT_EQ(audio_->musicFile().value_or(""), "GYM Bg.mp3");
}

TEST_F(TitleTest, ShareSavesAnRgbPictureThenAsksTheHost) {
    seconds(1.6);
    tapNode("share_icon");
    const fs::path picture = dataDir_ / "Image_Save.png";
    ASSERT_TRUE(fs::exists(picture));
    std::ifstream in(picture, std::ios::binary);
    // A PNG starts with an 8-byte signature, then the 4-byte length and 4-byte type of its header
    // chunk, so the width is at byte 16, the height at 20 and the colour type at 25. The buffer is
    // zero-filled, so a file that is too short fails the size checks.
    std::vector<unsigned char> head(26);
    in.read(reinterpret_cast<char*>(head.data()), 26);
    // PNG integers are big-endian: bytes 0, 0, 3, 0 give 3 << 8 = 768.
    auto be32 = [&](int at) {
        return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3];
    };
    EXPECT_EQ(be32(16), 768);
    EXPECT_EQ(be32(20), 1024);
    EXPECT_EQ(head[25], 2) << "colour type RGB, no alpha";
    EXPECT_EQ(hostCalls("SaveImageAndroidJNI"), 1);
    for (const char* name : {"share_icon", "sound_icon", "play_item", "more_icon", "rate_icon"})
        EXPECT_TRUE(find(name)->isVisible()) << name;
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(dataDir_))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
}

TEST_F(TitleTest, ShareWithAnUnwritableFolderDoesNotAskTheHost) {
    // A regular file stands where a directory would have to be, so nothing can be created beneath
    // it, whatever rights the test runs with.
    const fs::path blocker = dataDir_ / "not-a-dir";
    std::ofstream(blocker) << "x";
    files().setWritablePath((blocker / "sub").string());
    seconds(1.6);
    tapNode("share_icon");
    EXPECT_EQ(hostCalls("SaveImageAndroidJNI"), 0);
    for (const char* name : {"share_icon", "sound_icon", "play_item", "more_icon", "rate_icon"})
        EXPECT_TRUE(find(name)->isVisible()) << name;
}

TEST_F(TitleTest, LogoIsBusyForItsFirstSecondAndThreeSecondsAfterATap) {
    tapNode("title_logo");
    EXPECT_TRUE(startedSounds().empty());
    seconds(1.2);
    trace_->clear();
    tapNode("title_logo");
    EXPECT_EQ(startedSounds(), (std::vector<std::string>{"Brindlemoor.mp3", "other button.mp3"}));
    trace_->clear();
    // One second after the accepted tap the logo is still busy; the tap after the next wait comes
    // more than four seconds after it and is accepted.
    seconds(1);
    tapNode("title_logo");
    EXPECT_TRUE(startedSounds().empty());
    seconds(3);
    tapNode("title_logo");
    EXPECT_EQ(startedSounds().size(), 2u);
}

TEST_F(TitleTest, BackKeyWorksAfterTheFirstSecond) {
    key(KeyCode::Back);
    frames(1);
    EXPECT_EQ(hostCalls("getInstance"), 0);
    seconds(1);
    key(KeyCode::Back);
    frames(1);
    // The trace is not cleared in between, so a total of one also shows that the early key press
    // was dropped and not merely postponed.
    EXPECT_EQ(hostCalls("getInstance"), 1);
}

TEST_F(TitleTest, RateAndMoreOpenTheirPages) {
    seconds(1.6);
    tapNode("rate_icon");
    seconds(0.5);
    tapNode("more_icon");
    const auto links = trace_->eventsOf("link");
    ASSERT_EQ(links.size(), 2u);
    // rfind with start 0 can match only at the beginning, which makes this a prefix test.
    EXPECT_EQ(links[0].fields.value("url", "").rfind("https://", 0), 0u);
    EXPECT_NE(links[0].fields.value("url", ""), links[1].fields.value("url", ""));
}

TEST_F(TitleTest, PlayStopsEffectsHalfASecondLaterAndFadesToTheGym) {
    seconds(1.6);
    trace_->clear();
    tapNode("play_item");
    EXPECT_EQ(startedSounds(), (std::vector<std::string>{"other button.mp3"}));
    // Counts the sound events that are not "play" by subtraction, reading the trace afresh at each
    // call. Samples at 0.45 s and 0.55 s bracket the half-second mark.
    auto stopAlls = [&] {
        return int(trace_->eventsOf("sound").size()) - int(startedSounds().size());
    };
    const int before = stopAlls();
    seconds(0.45);
    EXPECT_EQ(stopAlls(), before);
    seconds(0.1);
    EXPECT_GT(stopAlls(), before);
    const auto scenes = trace_->eventsOf("scene");
    (void)scenes;
    Scene* next = Director::instance().lastRequestedScene();
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(next->children().front()->typeName(), "Gym_View");
    seconds(0.6);
    EXPECT_STREQ(Director::instance().runningScene()->children().front()->typeName(), "Gym_View");
}

// The half second between the tap on Play and the fade decodes what the fade and the gym's
// build draw first, the fade's window-sized mask among them.
TEST_F(TitleTest, PlayDecodesTheGymsPicturesAndTheFadesMaskAhead) {
    test::PictureWorkersOn workers;
    // Drops textures nobody uses, so that pictures left in the cache do not make the decoding
    // ahead needless.
    textureCache().removeUnusedTextures();
    EXPECT_EQ(TitleTestAccess::gymPictures(title_), nullptr);
    tapNode("play_item");
    TexturePrefetch* ahead = TitleTestAccess::gymPictures(title_);
    ASSERT_NE(ahead, nullptr);
    EXPECT_TRUE(ahead->holds(RoundFade::kMaskPicture));
    EXPECT_TRUE(ahead->holds(Gym_View::pictures().front()));
    // Keeps the prefetch alive past the scene change, when the title may release it, so that it
    // can still be asked what it holds.
    RefPtr<TexturePrefetch> keep(ahead);
    seconds(0.6);
    EXPECT_FALSE(ahead->holds(RoundFade::kMaskPicture));  // taken by the fade
    EXPECT_FALSE(ahead->holds(Gym_View::pictures().front()));
}

TEST_F(TitleTest, EveryThirdBuildRequestsAnAdvert) {
    // This fixture's build was the first.
    int adverts = 0;
    for (int build = 2; build <= 6; ++build) {
        trace_->clear();
        // The scene is built but never run, so the advert request has to come from building alone.
        // The counter goes 2, 0, 1, 2, 0 for builds 2 to 6, and the two adverts fit the two
        // returns to 0, at builds 3 and 6.
        HelloWorld::scene();
        adverts += hostCalls("show_chartboost");
        EXPECT_EQ(uiCounter.count, build % 3) << build;
    }
    EXPECT_EQ(adverts, 2);
}

TEST_F(TitleTest, SendsItsScreenName) {
    trace_->clear();
    HelloWorld::scene();
    bool sent = false;
    // Each sendScreen event overwrites the result, so with several of them the last one decides.
    for (const auto& e : trace_->events())
        if (e.ev == "host" && e.fields.value("method", "") == "sendScreen")
            sent = e.fields["args"] == nlohmann::json::array({"Brindlemoor : HelloWorld"});
    EXPECT_TRUE(sent);
}
