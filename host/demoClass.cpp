// The game's calls into the host activity: each is one static host method.
#include "demoClass.h"

#include <string>

#include "Classes/AppGlobals.h"
#include "HostContract.h"
#include "platform/platform.h"
#include "platform/settings.h"

using moor::platform;

namespace {
// Forwards game requests to static Java methods through the platform's callHost, each naming a
// class, a method, a JNI signature and its string arguments. No result comes back, as both
// signatures return void. Some methods also change local state: the background flag, the
// platform's multi-touch mode or a stored setting.
constexpr const char* kNoArgs = "()V";
// Must be paired with exactly one argument: JniPlatform::callHost compares the count in the
// signature with the argument list and drops the call on a mismatch.
constexpr const char* kOneString = "(Ljava/lang/String;)V";
}  // namespace

void demoClass::My_LanguageCodeIs(int code) {
    platform().callHost(
        {hostcontract::kActivityClass, "call_multilang", kOneString, {std::to_string(code)}});
}

void demoClass::show_chartboost() {
    // Cleared before the call so the foreground handler asks for no second advert.
    isAppBackground = false;
    platform().callHost({hostcontract::kActivityClass, "show_chartboost", kNoArgs, {}});
}

void demoClass::Open_Share_Sheet() {
    platform().callHost(
        {hostcontract::kJniHelperClass, "SaveImageAndroidJNI", kOneString, {"Image_Save.png"}});
}

void demoClass::setMultiTouchOn(bool on) {
    platform().setMultiTouch(on);
    platform().callHost(
        {hostcontract::kGlViewClass, on ? "multitouchon" : "multitouchoff", kNoArgs, {}});
}

void demoClass::showInterstitialAd() {
    platform().callHost({hostcontract::kActivityBaseClass, "showInterstitialAd", kNoArgs, {}});
}

void demoClass::getInstance() {
    platform().callHost({hostcontract::kActivityClass, "getInstance", kNoArgs, {}});
}

void demoClass::Small_Ad_Succesfully_Loaded(bool flag) {
    moor::SettingsStore& store = moor::settings();
    store.setBool("isSmallAdLoaded", flag);
    store.flush();
}
