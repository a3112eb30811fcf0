// The host helper class: the host's static methods the game calls, and the game's natives.
package org.brindlemoor.app;

import org.brindlemoor.test.HostLog;

public class HostBridge {
    public static void SaveImageAndroidJNI(String fileName) {
        HostLog.record(fileName);
    }

    public static void taskbarRemoveCallback() {
        HostLog.record();
    }

    // Callbacks: any thread; the game runs their work on its own thread.
    public static native void saveShareCallback();
    public static native void chartBoostClosed();
    public static native void interstialAdClosed();
    public static native void chartBoostFailed();
    public static native void ScaleMyView(String text);
    public static native void getMountFilePath(String path);
    public static native void isAdColonyAdAvailable();
    public static native void AdColonyVideoShown();

    // The game, headless: the thread that starts it is its main thread.
    public static native boolean nativeStart(String dataDir, String assetRoot);
    public static native void nativeStepFrames(int n);
    public static native void nativeStop();
    public static native void nativeOnPause();
    public static native void nativeOnResume();
    public static native long nativeFrameCount();
    public static native String nativeRunningScene();
    public static native String nativeGetSetting(String key);
    public static native double nativeGetGlobal(String name);
}
