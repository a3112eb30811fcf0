// Small JNI helpers: local references, pending exceptions, strings, the game thread.
#pragma once

#include <jni.h>

#include <optional>
#include <string>

namespace jnisupport {

// Deletes a local reference when it goes out of scope.
template <typename T>
class LocalRef {
public:
    LocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
    ~LocalRef() {
        if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    T get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }

private:
    JNIEnv* env_;
    T ref_;
};

// Clears a pending Java exception; its description (bounded), or nullopt when none was pending.
std::optional<std::string> takePendingException(JNIEnv* env);

// A Java string as UTF-8 (unpaired surrogates become U+FFFD); nullopt for null.
std::optional<std::string> fromJava(JNIEnv* env, jstring text);
// A new local Java string, or null (with nothing pending) when `utf8` is not valid UTF-8.
jstring toJava(JNIEnv* env, const std::string& utf8);

// Throws a Java exception of `className` (e.g. "java/lang/IllegalStateException").
void throwJava(JNIEnv* env, const char* className, const std::string& message);

// The game's main thread is the one that started the game; natives that touch game
// state refuse other threads (they throw IllegalStateException and return false).
void setGameThreadToCurrent();
void clearGameThread();
bool requireGameThread(JNIEnv* env, const char* what);

}  // namespace jnisupport
