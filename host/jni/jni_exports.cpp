// The native methods the host's Java classes declare: the callbacks, the extractor key,
// and the entry that runs the game headless inside the JVM.
#include <jni.h>

#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <variant>

#include "base/log.h"
#include "base/random.h"
#include "base/registry.h"
#include "core/application.h"
#include "core/director.h"
#include "host/HostCallbacks.h"
#include "jni_platform.h"
#include "jni_support.h"
#include "platform/files.h"
#include "platform/settings.h"

using namespace jnisupport;

namespace {

// Lets Java drive the game and deliver callbacks to it. JNI_OnLoad installs the platform; after
// that, callback natives may run on any thread, since they only queue work. nativeStart claims the
// calling thread as the game thread and builds the application, nativeStepFrames advances it, and
// nativeStop takes it down but leaves the platform in place for another start. The stepping,
// stopping, pause, resume and query natives first ask requireGameThread, and guarded turns C++
// exceptions into Java ones.
constexpr int kFps = 60;

JniPlatform* g_platform = nullptr;         // owned by the platform seam
std::unique_ptr<moor::Application> g_app;  // written only under g_lifecycle
std::mutex g_lifecycle;                    // start and stop

// A C++ exception must never cross into the JVM: it becomes a RuntimeException.
template <typename F>
auto guarded(JNIEnv* env, const char* what, F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::exception& e) {
        throwJava(env, "java/lang/RuntimeException", std::string(what) + ": " + e.what());
    } catch (...) {
        throwJava(env, "java/lang/RuntimeException", std::string(what) + ": native failure");
    }
    // Reached only after a catch: false, null or 0 by the return type, or nothing for void. Java
    // sees the pending exception, not this value.
    return decltype(body())();
}

void postText(JNIEnv* env, const char* name, jstring text) {
    // The string is converted here, before posting, because a jstring argument is a local
    // reference, valid only on this thread and during this native call.
    guarded(env, name, [&] { postHostCallback(name, fromJava(env, text)); });
}

void postPlain(JNIEnv* env, const char* name) {
    guarded(env, name, [&] { postHostCallback(name, std::nullopt); });
}

std::string sceneName(const moor::Scene* scene) {
    if (scene == nullptr) return "none";
    if (!scene->name().empty()) return scene->name();
    // Returns on the first pass, so an unnamed scene is known by its first child's type; the
    // scene's own type name is used only when it has no children.
    for (moor::Node* child : scene->children()) return child->typeName();
    return scene->typeName();
}

template <typename T>
std::string shortest(T value) {
    // Without a format or precision, to_chars writes the shortest text that reads back to the same
    // value, whatever the locale: 0.5 gives "0.5". It adds no terminator, so the string is built
    // from the end pointer.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string settingText(const moor::SettingValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            // bool needs its own branch because std::to_chars deletes its bool overload; strings
            // are returned as stored, without quotes.
            if constexpr (std::is_same_v<V, bool>)
                return v ? "true" : "false";
            else if constexpr (std::is_same_v<V, std::string>)
                return v;
            else
                return shortest(v);
        },
        value);
}

}  // namespace

extern "C" {

JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
    // Installed once, before any native can run, so callbacks posted from any thread
    // always find the queue that the game thread drains.
    auto platform = std::make_unique<JniPlatform>(vm);
    g_platform = platform.get();
    moor::setPlatform(std::move(platform));
    return JNI_VERSION_1_6;
}

// --- callbacks: any thread; each only posts ---------------------------------------

JNIEXPORT void JNICALL Java_org_brindlemoor_app_HostBridge_saveShareCallback(JNIEnv* env, jclass) {
    // The text must match a name in the HostCallbacks.cpp table exactly; one that does not is
    // still posted, then logged and ignored on the main thread. The same holds for the callbacks
    // below.
    postPlain(env, "saveShareCallback");
}
JNIEXPORT void JNICALL Java_org_brindlemoor_app_HostBridge_chartBoostClosed(JNIEnv* env, jclass) {
    postPlain(env, "chartBoostClosed");
}
JNIEXPORT void JNICALL Java_org_brindlemoor_app_HostBridge_interstialAdClosed(JNIEnv* env, jclass) {
    postPlain(env, "interstialAdClosed");
}
JNIEXPORT void JNICALL Java_org_brindlemoor_app_HostBridge_chartBoostFailed(JNIEnv* env, jclass) {
    postPlain(env, "chartBoostFailed");
}
JNIEXPORT void JNICALL Java_org_brindlemoor_app_HostBridge_ScaleMyView(JNIEnv* env, jclass,
                                                                       jstring text) {
    postText(env, "ScaleMyView", text);
}
JNIEXPORT void JNICALL Java_org_brindlemoor_app_HostBridge_getMountFilePath(JNIEnv* env, jclass,
                                                                            jstring path) {
    postText(env, "getMountFilePath", path);
}
JNIEXPORT void JNICALL Java_org_brindlemoor_app_HostBridge_isAdColonyAdAvailable(JNIEnv* env,
                                                                                 jclass) {
    postPlain(env, "isAdColonyAdAvailable");
}
JNIEXPORT void JNICALL Java_org_brindlemoor_app_HostBridge_AdColonyVideoShown(JNIEnv* env, jclass) {
    postPlain(env, "AdColonyVideoShown");
}

// The key query answers at once on the caller's thread: it reads no game state.
JNIEXPORT jstring JNICALL Java_org_brindlemoor_app_Extractor_getKey(JNIEnv* env, jclass) {
    return guarded(env, "getKey", [&] { return toJava(env, extractorKey()); });
}

// --- the game inside the JVM: the calling thread becomes the game's main thread -----

JNIEXPORT jboolean JNICALL Java_org_brindlemoor_app_HostBridge_nativeStart(JNIEnv* env, jclass,
                                                                           jstring dataDir,
                                                                           jstring assetRoot) {
    return guarded(env, "nativeStart", [&]() -> jboolean {
        std::lock_guard lock(g_lifecycle);
        // A live g_app marks the game as running, so a second start leaves the current game and
        // its thread claim untouched.
        if (g_app) {
            moor::logLine("nativeStart: the game is already running");
            return JNI_FALSE;
        }
        const std::optional<std::string> data = fromJava(env, dataDir);
        const std::optional<std::string> assets = fromJava(env, assetRoot);
        std::error_code ec;
        // The error_code overload returns false instead of throwing when the asset root cannot be
        // examined. The data directory is only required to be non-empty text here.
        if (!data || data->empty() || !assets || !std::filesystem::is_directory(*assets, ec)) {
            moor::logLine("nativeStart: needs a data directory and an existing asset root");
            return JNI_FALSE;
        }
        setGameThreadToCurrent();
        // The generator is reseeded with a fixed value, so each start begins from the same random
        // state.
        moor::random().reseed(1);
        moor::files().setWritablePath(*data);
        moor::files().setBuiltinRoot(*assets);
        moor::setSettings(moor::SettingsStore::open(*data));

        moor::Director& d = moor::Director::instance();
        d.setFrameSize({768, 1024});
        d.setAnimationInterval(1.0 / kFps);
        // Frame 0 is set before the application is created, so launch code does not run under the
        // last frame number of an earlier game.
        g_platform->setFrame(0, kFps);
        g_app = moor::createApplication();
        d.setApplication(g_app.get());
        if (!g_app->applicationDidFinishLaunching()) {
            moor::logLine("nativeStart: the game could not start");
            // The director was given a raw pointer to the application, so it is reset before the
            // application is destroyed. Clearing g_app also lets a later nativeStart try again.
            d.reset();
            g_app.reset();
            clearGameThread();
            return JNI_FALSE;
        }
        return JNI_TRUE;
    });
}

JNIEXPORT void JNICALL Java_org_brindlemoor_app_HostBridge_nativeStepFrames(JNIEnv* env, jclass,
                                                                            jint n) {
    if (!requireGameThread(env, "nativeStepFrames")) return;
    if (n < 0) {
        throwJava(env, "java/lang/IllegalArgumentException", "nativeStepFrames: negative count");
        return;
    }
    guarded(env, "nativeStepFrames", [&] {
        moor::Director& d = moor::Director::instance();
        for (jint i = 0; i < n; ++i) {
            // The platform gets the number of the frame about to run: with frameCount() at 0,
            // frame 1 is set and then stepped. Swapping the two lines would run each frame under
            // the previous number.
            g_platform->setFrame(int64_t(d.frameCount() + 1), kFps);
            d.stepFrame();
        }
    });
}

JNIEXPORT void JNICALL Java_org_brindlemoor_app_HostBridge_nativeStop(JNIEnv* env, jclass) {
    if (!requireGameThread(env, "nativeStop")) return;
    guarded(env, "nativeStop", [&] {
        std::lock_guard lock(g_lifecycle);
        // Same order as after a failed start: director before application. Settings are flushed
        // after both, so changes made during teardown are included.
        moor::Director::instance().reset();
        g_app.reset();
        moor::settings().flush();
        clearGameThread();
    });
}

JNIEXPORT void JNICALL Java_org_brindlemoor_app_HostBridge_nativeOnPause(JNIEnv* env, jclass) {
    if (!requireGameThread(env, "nativeOnPause")) return;
    guarded(env, "nativeOnPause", [&] {
        moor::InputEvent e;
        e.kind = moor::InputEvent::Kind::Background;
        moor::Director::instance().queueInput(std::move(e));
    });
}

JNIEXPORT void JNICALL Java_org_brindlemoor_app_HostBridge_nativeOnResume(JNIEnv* env, jclass) {
    if (!requireGameThread(env, "nativeOnResume")) return;
    guarded(env, "nativeOnResume", [&] {
        moor::InputEvent e;
        e.kind = moor::InputEvent::Kind::Foreground;
        moor::Director::instance().queueInput(std::move(e));
    });
}

// --- queries (game thread) -----------------------------------------------------------

JNIEXPORT jlong JNICALL Java_org_brindlemoor_app_HostBridge_nativeFrameCount(JNIEnv* env, jclass) {
    // -1 keeps a refused call apart from a count of 0.
    if (!requireGameThread(env, "nativeFrameCount")) return -1;
    return jlong(moor::Director::instance().frameCount());
}

JNIEXPORT jstring JNICALL Java_org_brindlemoor_app_HostBridge_nativeRunningScene(JNIEnv* env,
                                                                                 jclass) {
    if (!requireGameThread(env, "nativeRunningScene")) return nullptr;
    return guarded(env, "nativeRunningScene", [&] {
        return toJava(env, sceneName(moor::Director::instance().runningScene()));
    });
}

JNIEXPORT jstring JNICALL Java_org_brindlemoor_app_HostBridge_nativeGetSetting(JNIEnv* env, jclass,
                                                                               jstring key) {
    if (!requireGameThread(env, "nativeGetSetting")) return nullptr;
    return guarded(env, "nativeGetSetting", [&]() -> jstring {
        const std::optional<std::string> k = fromJava(env, key);
        // Null stands both for a key that gave no text and for a setting that is not stored, so
        // the result alone does not tell them apart.
        if (!k) return nullptr;
        const std::optional<moor::SettingValue> value = moor::settings().find(*k);
        return value ? toJava(env, settingText(*value)) : nullptr;
    });
}

JNIEXPORT jdouble JNICALL Java_org_brindlemoor_app_HostBridge_nativeGetGlobal(JNIEnv* env, jclass,
                                                                              jstring name) {
    if (!requireGameThread(env, "nativeGetGlobal")) return std::nan("");
    return guarded(env, "nativeGetGlobal", [&]() -> jdouble {
        const std::optional<std::string> n = fromJava(env, name);
        const std::optional<double> value =
            n ? moor::Registry::instance().global(*n) : std::nullopt;
        // NaN marks a global that was not found, because 0 may be a real value. Java must test for
        // it with Double.isNaN, as NaN never equals itself.
        return value ? *value : std::numeric_limits<double>::quiet_NaN();
    });
}

}  // extern "C"
