// Natives only the JVM test host has: set a setting, run one of the game's host calls,
// call an arbitrary host method, read the multi-touch gate, drop the running scene.
#include <jni.h>

#include <vector>

#include "Classes/GameApplication.h"
#include "core/director.h"
#include "host/GoogleAnalytics.h"
#include "host/demoClass.h"
#include "host/jni/jni_support.h"
#include "platform/platform.h"
#include "platform/settings.h"

using namespace jnisupport;

extern "C" {

// Gives Java test code a way to drive and inspect the native side. The natives share one pattern:
// check for the game thread and return at once if the check fails, convert the Java strings, then
// act on the engine's global objects. Host calls can be made through the game's own functions,
// picked by name, or sent directly to the platform with free choice of class, method, signature
// and arguments.
JNIEXPORT void JNICALL Java_org_brindlemoor_test_Hooks_setFloatSetting(JNIEnv* env, jclass,
                                                                       jstring key, jfloat value) {
    if (!requireGameThread(env, "setFloatSetting")) return;
    const std::optional<std::string> k = fromJava(env, key);
    // Without a key nothing is stored. The other hooks that take strings carry on with empty text
    // instead.
    if (!k) return;
    moor::settings().setFloat(*k, value);
    moor::settings().flush();
}

// JNI_TRUE means the name was known and the call was made; it does not report what the host did
// with it. JNI_FALSE covers both an unknown name and the wrong thread.
JNIEXPORT jboolean JNICALL Java_org_brindlemoor_test_Hooks_runHostCall(JNIEnv* env, jclass,
                                                                       jstring which) {
    if (!requireGameThread(env, "runHostCall")) return JNI_FALSE;
    // A failed conversion becomes empty text, which matches no name below and ends in JNI_FALSE.
    const std::string w = fromJava(env, which).value_or("");
    if (w == "My_LanguageCodeIs")
        demoClass::My_LanguageCodeIs(13);
    else if (w == "show_chartboost")
        demoClass::show_chartboost();
    else if (w == "ShowFullScreenAd")
        GameApplication::ShowFullScreenAd();
    else if (w == "Open_Share_Sheet")
        demoClass::Open_Share_Sheet();
    else if (w == "setMultiTouchOn(true)")
        demoClass::setMultiTouchOn(true);
    else if (w == "setMultiTouchOn(false)")
        demoClass::setMultiTouchOn(false);
    else if (w == "getInstance")
        demoClass::getInstance();
    else if (w == "sendScreen")
        GoogleAnalytics::sendScreen("Brindlemoor : Test");
    else
        return JNI_FALSE;
    return JNI_TRUE;
}

JNIEXPORT void JNICALL Java_org_brindlemoor_test_Hooks_callHost(JNIEnv* env, jclass, jstring cls,
                                                                jstring method, jstring signature,
                                                                jobjectArray args) {
    if (!requireGameThread(env, "callHost")) return;
    moor::HostCall call;
    call.className = fromJava(env, cls).value_or("");
    call.method = fromJava(env, method).value_or("");
    call.signature = fromJava(env, signature).value_or("");
    // A null array counts as no arguments, because GetArrayLength must not be given null.
    const jsize n = args ? env->GetArrayLength(args) : 0;
    for (jsize i = 0; i < n; ++i) {
        // Scoped to the loop body, so the local references do not add up over a long array.
        LocalRef<jstring> s(env, static_cast<jstring>(env->GetObjectArrayElement(args, i)));
        // An element that cannot be converted still takes its place as empty text, so the later
        // arguments keep their positions.
        call.args.push_back(fromJava(env, s.get()).value_or(""));
    }
    // Bypasses the game's wrappers, so a test can send combinations that no game call uses.
    moor::platform().callHost(call);
}

// JNI_FALSE stands for a closed gate and also for a call from the wrong thread.
JNIEXPORT jboolean JNICALL Java_org_brindlemoor_test_Hooks_multiTouch(JNIEnv* env, jclass) {
    if (!requireGameThread(env, "multiTouch")) return JNI_FALSE;
    return moor::platform().multiTouch() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_org_brindlemoor_test_Hooks_dropScene(JNIEnv* env, jclass) {
    if (!requireGameThread(env, "dropScene")) return;
    // Tears the scene down but keeps the application and the game thread.
    moor::Director& d = moor::Director::instance();
    // Read before the reset and handed back after it, so the director ends up with the same
    // application but no scene.
    moor::Application* app = d.application();
    d.reset();
    d.setApplication(app);
}

}  // extern "C"
