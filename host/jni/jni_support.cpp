// JNI helpers shared by the host-call platform and the exported natives.
#include "jni_support.h"

#include <atomic>
#include <thread>
#include <vector>

#include "java_text.h"

namespace jnisupport {
namespace {
// The limit counts UTF-8 bytes, not characters, and the three dots come on top: a longer text ends
// up 303 bytes long.
constexpr std::size_t kMaxDescriptionBytes = 300;
// A default-constructed id belongs to no running thread, so it stands for "not started". It is
// atomic because the check may run on a thread other than the one that sets it.
std::atomic<std::thread::id> g_gameThread{};
}  // namespace

std::optional<std::string> takePendingException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return std::nullopt;
    LocalRef<jthrowable> thrown(env, env->ExceptionOccurred());
    // The throwable is fetched before this call, which forgets it. The clearing comes before the
    // lookups below, because JNI forbids most calls while an exception is pending.
    env->ExceptionClear();
    std::string text = "an exception";
    LocalRef<jclass> cls(env, env->GetObjectClass(thrown.get()));
    jmethodID toString = env->GetMethodID(cls.get(), "toString", "()Ljava/lang/String;");
    if (toString == nullptr) {
        env->ExceptionClear();
        return text;
    }
    LocalRef<jstring> desc(env,
                           static_cast<jstring>(env->CallObjectMethod(thrown.get(), toString)));
    // toString() is Java code that can throw too; that second exception is dropped so the caller
    // gets the environment back with nothing pending.
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return text;
    }
    // toString() may return null; fromJava then gives nullopt and the generic text stays.
    if (auto s = fromJava(env, desc.get())) text = std::move(*s);
    if (text.size() > kMaxDescriptionBytes) text = text.substr(0, kMaxDescriptionBytes) + "...";
    return text;
}

std::optional<std::string> fromJava(JNIEnv* env, jstring text) {
    if (text == nullptr) return std::nullopt;
    const jsize length = env->GetStringLength(text);
    std::u16string units(std::size_t(length), u'\0');
    static_assert(sizeof(jchar) == sizeof(char16_t));
    if (length > 0) env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(units.data()));
    return javatext::fromUtf16(units);
}

jstring toJava(JNIEnv* env, const std::string& utf8) {
    // NewStringUTF expects modified UTF-8, where U+0000 takes two bytes and characters above
    // U+FFFF are written as surrogate pairs.
    const std::optional<std::string> modified = javatext::toModifiedUtf8(utf8);
    if (!modified) return nullptr;
    return env->NewStringUTF(modified->c_str());
}

void throwJava(JNIEnv* env, const char* className, const std::string& message) {
    if (env->ExceptionCheck()) return;  // the first exception wins
    LocalRef<jclass> cls(env, env->FindClass(className));
    if (!cls) return;  // FindClass left its own exception pending
    const std::optional<std::string> text = javatext::toModifiedUtf8(message);
    env->ThrowNew(cls.get(), text ? text->c_str() : "(message not UTF-8)");
}

void setGameThreadToCurrent() { g_gameThread.store(std::this_thread::get_id()); }
void clearGameThread() { g_gameThread.store(std::thread::id{}); }

bool requireGameThread(JNIEnv* env, const char* what) {
    const std::thread::id game = g_gameThread.load();
    // Tested first, since no running thread equals the empty id and the check below would report a
    // wrong thread instead.
    if (game == std::thread::id{}) {
        throwJava(env, "java/lang/IllegalStateException",
                  std::string(what) + ": the game has not been started");
        return false;
    }
    if (game != std::this_thread::get_id()) {
        throwJava(env, "java/lang/IllegalStateException",
                  std::string(what) + ": call it on the thread that started the game");
        return false;
    }
    return true;
}

}  // namespace jnisupport
