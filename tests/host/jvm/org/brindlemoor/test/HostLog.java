// Records every host method the game calls: class, method, JNI signature, arguments, thread.
package org.brindlemoor.test;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

public final class HostLog {
    public record Call(String className, String method, String signature, List<String> args,
                       Thread thread) {
        @Override
        public String toString() {
            return className + "." + method + signature + " " + args;
        }
    }

    private static final List<Call> calls = new ArrayList<>();
    // When set, the next host method that checks it throws, as a failing host would.
    public static volatile boolean failNextCall = false;

    private HostLog() {}

    // Called by each host method; the signature is read from the caller's own descriptor,
    // so it is the one the JVM resolved, not one written down by hand.
    public static void record(String... args) {
        StackWalker.StackFrame caller =
                StackWalker.getInstance().walk(s -> s.skip(1).findFirst()).orElseThrow();
        Call call = new Call(caller.getClassName().replace('.', '/'), caller.getMethodName(),
                caller.getDescriptor(), Arrays.asList(args), Thread.currentThread());
        synchronized (calls) {
            calls.add(call);
        }
    }

    public static void maybeFail() {
        if (failNextCall) {
            failNextCall = false;
            throw new IllegalStateException("the host failed on purpose");
        }
    }

    public static List<Call> take() {
        synchronized (calls) {
            List<Call> out = new ArrayList<>(calls);
            calls.clear();
            return out;
        }
    }
}
