// Natives of the test host's library only.
package org.brindlemoor.test;

public final class Hooks {
    private Hooks() {}

    public static native void setFloatSetting(String key, float value);
    public static native boolean runHostCall(String which);
    public static native void callHost(String className, String method, String signature,
                                       String[] args);
    public static native boolean multiTouch();
    public static native void dropScene();
}
