// The platform inside a JVM: host calls become static Java method calls; the clock,
// message box and trace stay those of the headless platform.
#pragma once

#include <jni.h>

#include "platform/headless.h"

class JniPlatform : public moor::HeadlessPlatform {
public:
    explicit JniPlatform(JavaVM* vm) : vm_(vm) {}

    // Traced as the headless platform does, then called on the host. Any failure (no
    // JVM on this thread, a bad signature or argument, a missing class or method, an
    // exception thrown by the host) is logged, cleared, and the call does nothing.
    void callHost(const moor::HostCall& call) override;

private:
    JavaVM* vm_;
};
