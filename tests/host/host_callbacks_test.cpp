// The host's callbacks: posting to the main thread, each one's work, and refused input.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "host/HostCallbacks.h"
#include "host_fixture.h"

namespace {

using hosttest::HostTest;
using hosttest::TempDir;
using moor::SettingValue;

// Checks the calls the host makes into the game, from their arrival on a foreign thread to their
// effect on the main one. A callback is looked up by name and posts its work with a copy of the
// argument; draining the main queue announces it in the trace and then does the work. Some tests
// take this whole path, others call the work functions directly to try many inputs. The effects
// are read from global flags, the stored settings, the file search paths, the running scene and
// the trace.
std::optional<SettingValue> setting(const char* key) { return moor::settings().find(key); }

// Calls a registered callback from a thread of its own, as the host does.
void callFromHostThread(const std::string& name, std::optional<std::string> arg) {
    const moor::Registry::Callback* cb = moor::Registry::instance().callback(name);
    // A failed ASSERT leaves only this helper; the calling test carries on and fails at its own
    // checks.
    ASSERT_NE(cb, nullptr) << name;
    std::thread host([cb, arg] { (*cb)(arg); });
    // Joining before returning means the post is complete, so the test can look at the queue and
    // the globals without a race.
    host.join();
}

TEST_F(HostTest, EveryCallbackIsRegisteredByItsBridgeName) {
    registerHostCallbacks();
    std::set<std::string> registered;
    for (const auto& [name, cb] : moor::Registry::instance().callbacks()) registered.insert(name);
    // Equality of the whole sets catches a missing name as well as an extra one. The host finds
    // callbacks by these strings, so the spelling has to match exactly.
    EXPECT_EQ(registered,
              (std::set<std::string>{"saveShareCallback", "chartBoostClosed", "interstialAdClosed",
                                     "chartBoostFailed", "ScaleMyView", "getMountFilePath",
                                     "isAdColonyAdAvailable", "AdColonyVideoShown"}));
}

TEST_F(HostTest, CallbackWorkRunsOnlyWhenTheMainQueueDrains) {
    registerHostCallbacks();
    isAppBackground = true;
    callFromHostThread("chartBoostClosed", std::nullopt);
    callFromHostThread("ScaleMyView", "250");
    callFromHostThread("isAdColonyAdAvailable", std::nullopt);
    // Up to here nothing may have changed: the three calls have only been queued.
    EXPECT_TRUE(isAppBackground);
    EXPECT_EQ(ScalePixels, 100.0f);
    EXPECT_FALSE(setting("isAdColonyAdAvailable"));
    EXPECT_TRUE(trace.events().empty());
    EXPECT_EQ(moor::platform().mainQueue().pending(), 3u);

    runScene();
    moor::Director::instance().stepFrame();  // a frame starts by draining the queue
    EXPECT_FALSE(isAppBackground);
    // The stored value is the number in the text plus one: 250 becomes 251.
    EXPECT_EQ(ScalePixels, 251.0f);
    EXPECT_EQ(setting("isAdColonyAdAvailable"), SettingValue(true));

    // Each one announces itself on the main thread, in posting order, before acting.
    const auto callbacks = trace.eventsOf("callback");
    ASSERT_EQ(callbacks.size(), 3u);
    EXPECT_EQ(callbacks[0].fields,
              (nlohmann::json{{"name", "chartBoostClosed"}, {"args", nlohmann::json::array()}}));
    EXPECT_EQ(callbacks[1].fields, (nlohmann::json{{"name", "ScaleMyView"}, {"args", {"250"}}}));
    EXPECT_EQ(callbacks[2].fields["name"], "isAdColonyAdAvailable");
    const std::vector<std::string> order = names();
    // The message comes from the third callback, and the event just before it has to be that
    // callback's announcement.
    const auto adColony = std::find(order.begin(), order.end(), "message");
    ASSERT_NE(adColony, order.end());
    EXPECT_EQ(*(adColony - 1), "callback");
}

TEST_F(HostTest, ArgumentIsCopiedWhenPosted) {
    std::string text = "41";
    postHostCallback("ScaleMyView", text);
    // Changes the caller's string after posting and before the drain. Work that still referred to
    // it would read a text that is no number and leave ScalePixels at its load value, instead of
    // 41 + 1 = 42.
    text = "garbage";
    runScene();
    drain();
    EXPECT_EQ(ScalePixels, 42.0f);
}

TEST_F(HostTest, AdvertAndShareCallbacksClearTheBackgroundFlag) {
    struct Case {
        const char* name;
        bool asksForOtherAdvert;
    };
    for (const Case& c : {Case{"saveShareCallback", false}, Case{"chartBoostClosed", false},
                          Case{"interstialAdClosed", false}, Case{"chartBoostFailed", true}}) {
        SCOPED_TRACE(c.name);
        trace.clear();
        // Set again for each case, since the callback before has cleared it.
        isAppBackground = true;
        postHostCallback(c.name, std::nullopt);
        drain();
        EXPECT_FALSE(isAppBackground);
        const auto host = trace.eventsOf("host");
        // Only the failed advert asks the host for another one; the other three must make no host
        // call at all. The ASSERT also guards host[0] below.
        ASSERT_EQ(host.size(), c.asksForOtherAdvert ? 1u : 0u);
        if (c.asksForOtherAdvert) {
            EXPECT_EQ(host[0].fields["class"], "org/brindlemoor/engine/EngineActivity");
            EXPECT_EQ(host[0].fields["method"], "showInterstitialAd");
            EXPECT_EQ(host[0].fields["signature"], "()V");
        }
    }
}

TEST_F(HostTest, VideoAdvertCallbacksShowTheirMessageAndStoreAvailability) {
    // The work is called directly, so it runs at once and no queue has to be drained.
    hostwork::adColonyAvailable();
    hostwork::adColonyVideoShown();
    const auto messages = trace.eventsOf("message");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].fields, (nlohmann::json{{"title", "AdColony ad Available"},
                                                  {"text", "AdColony ad Available"}}));
    EXPECT_EQ(messages[1].fields, (nlohmann::json{{"title", "AdColony Video Compelte"},
                                                  {"text", "AdColony Video Compelte"}}));
    const auto settings = trace.eventsOf("setting");
    ASSERT_EQ(settings.size(), 2u);
    // Availability is stored as true when an advert is ready and as false once it has been shown.
    // Each change is flushed separately, so it is on disk before the next one.
    EXPECT_EQ(settings[0].fields["value"], true);
    EXPECT_EQ(settings[1].fields["value"], false);
    EXPECT_EQ(count("flush"), 2u);
    EXPECT_EQ(setting("isAdColonyAdAvailable"), SettingValue(false));
}

TEST_F(HostTest, BannerTextIsParsedWholeAndClamped) {
    struct Case {
        const char* text;
        float pixels;  // ScalePixels afterwards; 100 is the untouched load value
    };
    // An accepted number is limited to 0 to 10000 and then raised by one: "-5" gives 0 + 1 = 1,
    // and "10001" gives 10000 + 1. The largest 64-bit value still parses and is limited, while
    // twenty nines do not fit and are refused like any text that is not a plain integer.
    const Case cases[] = {
        {"5", 6},
        {"0", 1},
        {"10000", 10001},
        {"10001", 10001},
        {"-5", 1},
        {"-0", 1},
        {"9223372036854775807", 10001},
        {"abc", 100},
        {"", 100},
        {" 5", 100},
        {"5 ", 100},
        {"+5", 100},
        {"5.0", 100},
        {"0x10", 100},
        {"99999999999999999999", 100},
        {"-99999999999999999999", 100},
        {"5\n", 100},
    };
    // With a scene running, the work does not take the path that calls the host.
    runScene();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        // 100 can stand for "untouched" because no text in the table yields it; only "99" would.
        ScalePixels = 100;
        trace.clear();
        hostwork::scaleMyView(c.text);
        EXPECT_EQ(ScalePixels, c.pixels);
        // A refused text is logged and changes nothing else.
        EXPECT_EQ(count("log"), c.pixels == 100 ? 1u : 0u);
    }
}

// The banner size gives a whole number v that is compared with the scene's vertical scale. In the
// bottom cases, "149" makes 150 pixels, 150 / 100 = 1.5, cut to 1, which matches a scale of 1.
// Only a difference starts a rescale to full size, but the anchor is set either way: the top edge
// for a bottom banner, the bottom edge for a top one.
TEST_F(HostTest, ViewScaleFollowsTheBannerGravity) {
    struct Case {
        const char* what;
        bool gravityBottom;
        const char* text;
        float startScaleY;
        moor::Vec2 anchor;
        bool rescaled;
    };
    const Case cases[] = {
        {"bottom, v = 1 matches", true, "99", 1, {0.5f, 1}, false},
        {"bottom, 1.5 cut to 1 matches", true, "149", 1, {0.5f, 1}, false},
        {"bottom, v = 0 differs", true, "5", 1, {0.5f, 1}, true},
        {"bottom, v = 2 differs", true, "199", 0.5f, {0.5f, 1}, true},
        {"top, v = 0 matches", false, "0", 0, {0.5f, 0}, false},
        {"top, v = 0 differs", false, "0", 1, {0.5f, 0}, true},
        {"top, -1.5 cut towards zero matches -1", false, "150", -1, {0.5f, 0}, false},
        {"top, -2.5 cut to -2 differs from -3", false, "250", -3, {0.5f, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh scene, so no action or anchor from the one before can blur the
        // counts.
        moor::Director::instance().reset();
        moor::Scene* scene = runScene();
        scene->setScale(0.5f, c.startScaleY);
        moor::settings().setBool("Ad_Gravity_Bottom", c.gravityBottom);
        // 0.25 is neither the value a rescale stores nor one of the start scales, so it shows that
        // the setting was left alone.
        moor::settings().setFloat("Scale_Ratio", 0.25f);
        trace.clear();

        hostwork::scaleMyView(c.text);
        EXPECT_EQ(scene->anchorPoint(), c.anchor);
        EXPECT_EQ(setting("Scale_Ratio"), SettingValue(c.rescaled ? 1.0f : 0.25f));
        EXPECT_EQ(count("flush"), c.rescaled ? 1u : 0u);
        EXPECT_EQ(scene->numberOfRunningActions(), c.rescaled ? 1u : 0u);
        // On a rescale the vertical scale is 1 at once, before any frame has run; the action
        // started alongside brings the horizontal one up from 0.5.
        EXPECT_EQ(scene->scaleY(), c.rescaled ? 1.0f : c.startScaleY);
        EXPECT_EQ(count("host"), 0u);
        if (c.rescaled) {
            // One frame to start the action and 30 more for its half second.
            for (int i = 0; i < 31; ++i) moor::Director::instance().stepFrame();
            EXPECT_FLOAT_EQ(scene->scaleX(), 1.0f);  // a 0.5 s scale to (1, 1)
            EXPECT_FLOAT_EQ(scene->scaleY(), 1.0f);
            EXPECT_EQ(scene->numberOfRunningActions(), 0u);
        }
    }
}

TEST_F(HostTest, BannerTextWithoutARunningSceneTellsTheHelper) {
    // The case depends on there being no scene, so the test stops here if one is left running.
    ASSERT_EQ(moor::Director::instance().runningScene(), nullptr);
    moor::settings().setFloat("Scale_Ratio", 0.25f);
    trace.clear();
    hostwork::scaleMyView("5");
    // The pixel value is stored even so. Only the scaling is skipped, and the host is called in
    // its place.
    EXPECT_EQ(ScalePixels, 6.0f);
    const auto host = trace.eventsOf("host");
    ASSERT_EQ(host.size(), 1u);
    EXPECT_EQ(host[0].fields["class"], "org/brindlemoor/app/HostBridge");
    EXPECT_EQ(host[0].fields["method"], "taskbarRemoveCallback");
    EXPECT_EQ(host[0].fields["signature"], "()V");
    EXPECT_EQ(setting("Scale_Ratio"), SettingValue(0.25f));
}

TEST_F(HostTest, MountPathGoesFirstAndTheBuiltInAssetsStayLast) {
    TempDir dir;
    dir.write("builtin/only-builtin.png", "b");
    // The same name exists in the built-in and the mounted folder with different contents, so the
    // path found shows which folder is searched first.
    dir.write("builtin/both.png", "b");
    dir.write("extra/only-extra.png", "e");
    dir.write("obb/Qor/both.png", "q");
    moor::files().setBuiltinRoot(dir / "builtin");
    // The built-in root is not in this list, yet it must appear at the end of the search paths
    // after a mount.
    moor::files().setSearchPaths({dir / "extra"});

    hostwork::mountFilePath(dir / "obb/");  // a trailing slash is the same directory
    EXPECT_EQ(moor::files().searchPaths(),
              (std::vector<std::string>{dir / "obb/Qor", dir / "extra", dir / "builtin"}));
    EXPECT_EQ(moor::files().fullPathFor("both.png"), dir / "obb/Qor/both.png");
    EXPECT_EQ(moor::files().fullPathFor("only-builtin.png"), dir / "builtin/only-builtin.png");
    EXPECT_EQ(moor::files().fullPathFor("only-extra.png"), dir / "extra/only-extra.png");
    EXPECT_EQ(setting("isObbLoaded"), SettingValue(true));
    EXPECT_EQ(count("flush"), 1u);

    // A later mount replaces the earlier one rather than piling up.
    dir.write("obb2/Qor/x.png", "x");
    // "obb/Qor" has to be gone afterwards, while the extra folder between the mount and the
    // built-in root stays.
    hostwork::mountFilePath(dir / "obb2");
    EXPECT_EQ(moor::files().searchPaths(),
              (std::vector<std::string>{dir / "obb2/Qor", dir / "extra", dir / "builtin"}));
}

// Builds a real directory whose path has exactly `length` bytes, from parts of at most 200
// characters, which keeps each name within the usual 255-byte limit. The length must equal that of
// the base directory or exceed it by two or more.
std::string pathOfLength(const TempDir& dir, std::size_t length) {
    std::string path = dir.str();
    while (path.size() < length) {
        const std::size_t rest = length - path.size();  // never 1: a part takes two bytes
        // With 202 bytes left, a part of 200 and its slash would leave 1, which no part can fill.
        // A part of 199 leaves 2 instead, and the next round adds a slash and one character. From
        // 201 down, one part finishes the path.
        const std::size_t part = rest <= 201 ? rest - 1 : (rest == 202 ? 199 : 200);
        path += "/" + std::string(part, 'd');
    }
    // The directory has to exist, so that its length is the only ground for refusing it.
    std::filesystem::create_directories(path);
    return path;
}

TEST_F(HostTest, MountPathIsRefusedUnlessAbsoluteCleanBoundedAndAnExistingDirectory) {
    TempDir dir;
    dir.write("file.txt", "x");
    std::filesystem::create_directories(dir / "sub");
    const std::string longest = pathOfLength(dir, hostwork::kMaxMountPathBytes);
    ASSERT_EQ(longest.size(), hostwork::kMaxMountPathBytes);
    const std::string tooLong = pathOfLength(dir, hostwork::kMaxMountPathBytes + 1);
    ASSERT_EQ(tooLong.size(), hostwork::kMaxMountPathBytes + 1);

    // Every entry must be refused for its own reason. The one with a zero byte is joined from
    // pieces, because a literal would end there; a C file call would likewise stop at that byte
    // and see only the existing directory in front of it.
    const std::string refused[] = {
        "",
        "relative/dir",
        ".",
        dir / "sub/..",  // exists, but climbs
        dir / "sub/../sub",
        "/../" + dir.str(),
        dir / "missing",
        dir / "file.txt",
        dir.str() + std::string(1, '\0') + "x",
        tooLong,
    };
    moor::files().setSearchPaths({dir / "extra"});
    for (const std::string& path : refused) {
        SCOPED_TRACE("path '" + path.substr(0, 80) + "'");
        trace.clear();
        hostwork::mountFilePath(path);
        EXPECT_FALSE(setting("isObbLoaded"));
        // A refusal must leave the search paths as they were, with no mount put in front.
        EXPECT_EQ(moor::files().searchPaths(), std::vector<std::string>{dir / "extra"});
        EXPECT_EQ(count("log"), 1u);
    }
    hostwork::mountFilePath(longest);
    EXPECT_EQ(setting("isObbLoaded"), SettingValue(true));
    // The limit applies to the path as given: adding "/Qor" takes the result past it, and the
    // mount is still accepted.
    EXPECT_EQ(moor::files().searchPaths().front(), longest + "/Qor");
}

TEST_F(HostTest, NullArgumentIsLoggedAndIgnored) {
    runScene();
    for (const char* name : {"ScaleMyView", "getMountFilePath"}) {
        SCOPED_TRACE(name);
        trace.clear();
        postHostCallback(name, std::nullopt);
        drain();
        // The log entry is the only event. The callback is not even announced, so the missing
        // argument is caught before that step.
        EXPECT_EQ(names(), std::vector<std::string>{"log"});
    }
    EXPECT_EQ(ScalePixels, 100.0f);
    EXPECT_FALSE(setting("isObbLoaded"));
}

TEST_F(HostTest, ArgumentToACallbackWithoutOneIsDropped) {
    isAppBackground = true;
    postHostCallback("interstialAdClosed", "surplus");
    drain();
    EXPECT_FALSE(isAppBackground);
    // The work is still done, and the trace shows an empty argument list, so the surplus text
    // appears nowhere in it.
    EXPECT_EQ(trace.eventsOf("callback").at(0).fields["args"], nlohmann::json::array());
}

TEST_F(HostTest, UnknownCallbackNameIsLoggedAndIgnored) {
    postHostCallback("noSuchCallback", "x");
    drain();
    // Posting a name that is not known must neither crash nor be announced as a callback; one log
    // entry is all that remains.
    EXPECT_EQ(names(), std::vector<std::string>{"log"});
}

TEST_F(HostTest, ExtractorKeyIsTheConfiguredThreeDigitsAndNeverTraced) {
    // The number of log lines is taken before the key is read, so the last check covers everything
    // that reading it might write.
    const std::size_t logs = moor::logLineCount();
    const std::string key = extractorKey();
    EXPECT_EQ(key, BRINDLEMOOR_TEST_EXTRACTOR_KEY);
    ASSERT_EQ(key.size(), 3u);
    for (char c : key) EXPECT_TRUE(c >= '0' && c <= '9');
    EXPECT_TRUE(trace.events().empty());
    EXPECT_EQ(moor::logLineCount(), logs);
}

}  // namespace
