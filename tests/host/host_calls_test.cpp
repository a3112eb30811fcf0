// The game's calls into the host: class, method, signature and arguments of each.
#include <gtest/gtest.h>

#include <functional>

#include "Classes/GameApplication.h"
#include "host/GoogleAnalytics.h"
#include "host/demoClass.h"
#include "host_fixture.h"

namespace {

using hosttest::HostTest;
using Args = std::vector<std::string>;

// Runs the game's static calls against a recording platform and checks what comes out on the host
// side. A table pairs a call with the class, method, signature and arguments it must produce, and
// one loop clears the trace, makes the call and compares the single host event. The remaining
// tests look at state around a call: the background flag, the engine's multi-touch gate, and a
// flag that goes to the settings without a host call. They rely on the fixture to reset globals
// and platform between tests.
struct OutboundCase {
    const char* what;
    std::function<void()> call;
    const char* className;
    const char* method;
    const char* signature;
    // Expected arguments as text. The language number 13 has to arrive as the string "13", because
    // its signature declares a string parameter.
    Args args;
};

TEST_F(HostTest, EachCallReachesTheHostMethodOfTheContract) {
    const OutboundCase cases[] = {
        {"language",
         [] { demoClass::My_LanguageCodeIs(13); },
         "org/brindlemoor/app/AppActivity",
         "call_multilang",
         "(Ljava/lang/String;)V",
         {"13"}},
        {"interstitial",
         [] { demoClass::show_chartboost(); },
         "org/brindlemoor/app/AppActivity",
         "show_chartboost",
         "()V",
         {}},
        {"other interstitial",
         [] { GameApplication::ShowFullScreenAd(); },
         "org/brindlemoor/engine/EngineActivity",
         "showInterstitialAd",
         "()V",
         {}},
        {"share",
         [] { demoClass::Open_Share_Sheet(); },
         "org/brindlemoor/app/HostBridge",
         "SaveImageAndroidJNI",
         "(Ljava/lang/String;)V",
         {"Image_Save.png"}},
        {"multi-touch on",
         [] { demoClass::setMultiTouchOn(true); },
         "org/brindlemoor/engine/EngineGLSurfaceView",
         "multitouchon",
         "()V",
         {}},
        {"multi-touch off",
         [] { demoClass::setMultiTouchOn(false); },
         "org/brindlemoor/engine/EngineGLSurfaceView",
         "multitouchoff",
         "()V",
         {}},
        {"back key",
         [] { demoClass::getInstance(); },
         "org/brindlemoor/app/AppActivity",
         "getInstance",
         "()V",
         {}},
        {"screen view",
         [] { GoogleAnalytics::sendScreen("Brindlemoor : Gym_View"); },
         "org/brindlemoor/app/Analytics",
         "sendScreen",
         "(Ljava/lang/String;)V",
         {"Brindlemoor : Gym_View"}},
    };
    for (const OutboundCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Events pile up in the trace, so without this the count of one below would also include
        // earlier cases.
        trace.clear();
        c.call();
        const auto host = trace.eventsOf("host");
        // Fatal because host[0] is read next. A failure ends the whole test, so later cases in the
        // table do not run.
        ASSERT_EQ(host.size(), 1u);
        const nlohmann::json& f = host[0].fields;
        EXPECT_EQ(f["class"], c.className);
        EXPECT_EQ(f["method"], c.method);
        EXPECT_EQ(f["signature"], c.signature);
        EXPECT_EQ(f["args"].get<Args>(), c.args);
        // None of these calls may write a setting as a side effect.
        EXPECT_EQ(count("setting"), 0u);
    }
}

// Sees the game's state at the moment the host is called.
class WatchingPlatform : public moor::HeadlessPlatform {
public:
    // The flag is sampled before forwarding, and forwarding keeps the headless platform's own
    // handling of the call.
    void callHost(const moor::HostCall& call) override {
        backgroundAtCall.push_back(isAppBackground);
        HeadlessPlatform::callHost(call);
    }
    std::vector<bool> backgroundAtCall;
};

TEST_F(HostTest, InterstitialRequestClearsTheBackgroundFlagBeforeCallingTheHost) {
    auto owned = std::make_unique<WatchingPlatform>();
    // Taken before the move empties the unique_ptr. It stays usable because no other platform is
    // installed during this test.
    WatchingPlatform* watching = owned.get();
    moor::setPlatform(std::move(owned));
    isAppBackground = true;
    demoClass::show_chartboost();
    EXPECT_FALSE(isAppBackground);
    // One element means exactly one host call, and false means the flag was down by then. The
    // check after the call alone would also pass if the flag were cleared too late.
    EXPECT_EQ(watching->backgroundAtCall, std::vector<bool>{false});
}

TEST_F(HostTest, MultiTouchRequestSwitchesTheEngineGate) {
    // The gate has to start closed, or the first expectation would pass without the call changing
    // anything.
    ASSERT_FALSE(moor::platform().multiTouch());
    demoClass::setMultiTouchOn(true);
    EXPECT_TRUE(moor::platform().multiTouch());
    demoClass::setMultiTouchOn(false);
    EXPECT_FALSE(moor::platform().multiTouch());
}

TEST_F(HostTest, SmallAdFlagIsOnlyStoredAndFlushed) {
    // False comes second, so it has to overwrite the stored true and remain present as a value,
    // not as a missing key.
    for (bool flag : {true, false}) {
        trace.clear();
        demoClass::Small_Ad_Succesfully_Loaded(flag);
        // Comparing the full list of names fixes the order, write then flush, and rules out a host
        // event.
        EXPECT_EQ(names(), (std::vector<std::string>{"setting", "flush"}));
        EXPECT_EQ(moor::settings().find("isSmallAdLoaded"),
                  std::optional<moor::SettingValue>(flag));
    }
}

}  // namespace
