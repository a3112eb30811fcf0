// Host calls through JNI: FindClass, GetStaticMethodID, CallStaticVoidMethodA.
#include "jni_platform.h"

#include <memory>
#include <vector>

#include "base/log.h"
#include "java_text.h"
#include "jni_support.h"

using jnisupport::LocalRef;

namespace {

// Turns a host call description into a static Java method call. The base class handles it first;
// then the thread, the signature and the text encodings are checked, the class and method are
// looked up, the strings are built and the method is invoked. A failed stage is logged and ends
// the call without a C++ error for the caller, and pending Java exceptions are cleared so they do
// not linger into later JNI work.
void logFailure(const moor::HostCall& call, const std::string& what) {
    moor::logLine("host call " + call.className + "." + call.method + ": " + what +
                  "; nothing was called");
}

// Logs and clears a pending exception; true when there was one.
bool failedWithException(JNIEnv* env, const moor::HostCall& call, const char* step) {
    std::optional<std::string> thrown = jnisupport::takePendingException(env);
    if (!thrown) return false;
    moor::logLine("host call " + call.className + "." + call.method + ": " + step + " threw " +
                  *thrown);
    return true;
}

}  // namespace

void JniPlatform::callHost(const moor::HostCall& call) {
    HeadlessPlatform::callHost(call);

    JNIEnv* env = nullptr;
    if (vm_ == nullptr || vm_->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK ||
        env == nullptr) {
        logFailure(call, "this thread is not attached to the JVM");
        return;
    }
    // JNI may not be used with an exception pending; one left by earlier work is logged.
    failedWithException(env, call, "an earlier JNI call");

    // CallStaticVoidMethodA reads as many values as the signature declares and cannot see the
    // array's length, so too few arguments would make it read past the end.
    const std::optional<std::size_t> params = javatext::stringParameterCount(call.signature);
    if (!params || *params != call.args.size()) {
        logFailure(call, "the signature " + call.signature + " does not take " +
                             std::to_string(call.args.size()) + " strings and return void");
        return;
    }
    std::vector<std::string> texts;
    texts.reserve(call.args.size());
    for (const std::string& arg : call.args) {
        std::optional<std::string> modified = javatext::toModifiedUtf8(arg);
        if (!modified) {
            logFailure(call, "an argument is not UTF-8");
            return;
        }
        texts.push_back(std::move(*modified));
    }
    const std::optional<std::string> className = javatext::toModifiedUtf8(call.className);
    const std::optional<std::string> method = javatext::toModifiedUtf8(call.method);
    const std::optional<std::string> signature = javatext::toModifiedUtf8(call.signature);
    if (!className || !method || !signature) {
        logFailure(call, "the class or method name is not UTF-8");
        return;
    }

    LocalRef<jclass> cls(env, env->FindClass(className->c_str()));
    // The exception test comes first so that it runs even when cls is null: a failed FindClass
    // returns null and also leaves an exception pending.
    if (failedWithException(env, call, "the class lookup") || !cls) return;
    jmethodID id = env->GetStaticMethodID(cls.get(), method->c_str(), signature->c_str());
    if (failedWithException(env, call, "the method lookup") || id == nullptr) return;

    // These references must outlive the call, since values holds only the raw handles. unique_ptr
    // keeps each LocalRef at a fixed address while the vector grows.
    std::vector<std::unique_ptr<LocalRef<jstring>>> strings;
    std::vector<jvalue> values(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        strings.push_back(
            std::make_unique<LocalRef<jstring>>(env, env->NewStringUTF(texts[i].c_str())));
        if (failedWithException(env, call, "making an argument") || !*strings.back()) return;
        values[i].l = strings.back()->get();
    }
    env->CallStaticVoidMethodA(cls.get(), id, values.data());
    // By now the method has run, so this only logs and clears what it threw; left pending, the
    // exception would disturb the next JNI call on this thread.
    failedWithException(env, call, "the host method");
}
