// Runs the game headless inside this JVM, fires every host callback from a thread that
// is not the game's, and checks the host calls, the settings and the globals.
package org.brindlemoor.test;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.Supplier;
import java.util.stream.Stream;

import org.brindlemoor.app.Extractor;
import org.brindlemoor.app.HostBridge;

public final class HostBridgeTest {
    private static final String ACTIVITY = "org/brindlemoor/app/AppActivity";
    private static final String ACTIVITY_BASE = "org/brindlemoor/engine/EngineActivity";
    private static final String HELPER = "org/brindlemoor/app/HostBridge";
    private static final String GL_VIEW = "org/brindlemoor/engine/EngineGLSurfaceView";
    private static final String ANALYTICS = "org/brindlemoor/app/Analytics";
    private static final String ONE_STRING = "(Ljava/lang/String;)V";
    private static final String NO_ARGS = "()V";

    private static final List<String> failures = new ArrayList<>();
    private static Thread gameThread;

    private static void check(boolean ok, String what) {
        if (!ok) {
            failures.add(what);
            System.err.println("FAILED: " + what);
        }
    }

    private static void checkEquals(Object expected, Object actual, String what) {
        check(expected == null ? actual == null : expected.equals(actual),
                what + ": expected " + expected + ", got " + actual);
    }

    // Runs `body` on a new thread, as the host's own threads call back.
    private static <T> T onHostThread(Supplier<T> body) {
        AtomicReference<T> result = new AtomicReference<>();
        AtomicReference<Throwable> thrown = new AtomicReference<>();
        Thread t = new Thread(() -> {
            try {
                result.set(body.get());
            } catch (Throwable e) {
                thrown.set(e);
            }
        }, "host-callbacks");
        t.start();
        try {
            t.join();
        } catch (InterruptedException e) {
            throw new RuntimeException(e);
        }
        if (thrown.get() != null) throw new RuntimeException(thrown.get());
        return result.get();
    }

    private static void fromHost(Runnable body) {
        onHostThread(() -> {
            body.run();
            return null;
        });
    }

    private static void expectIllegalState(Runnable body, String what) {
        try {
            body.run();
            check(false, what + ": expected IllegalStateException");
        } catch (IllegalStateException expected) {
            // refused, as it should be
        }
    }

    private static double global(String name) {
        return HostBridge.nativeGetGlobal(name);
    }

    private static String setting(String key) {
        return HostBridge.nativeGetSetting(key);
    }

    private static void step(int n) {
        HostBridge.nativeStepFrames(n);
    }

    private static void expectOneCall(List<HostLog.Call> calls, String cls, String method,
                                      String signature, List<String> args, String what) {
        checkEquals(1, calls.size(), what + ": number of host calls " + calls);
        if (calls.size() != 1) return;
        HostLog.Call c = calls.get(0);
        checkEquals(cls, c.className(), what + ": class");
        checkEquals(method, c.method(), what + ": method");
        checkEquals(signature, c.signature(), what + ": signature");
        checkEquals(args, c.args(), what + ": arguments");
        check(c.thread() == gameThread, what + ": called on the game's thread");
    }

    private static void deleteTree(Path root) throws IOException {
        if (!Files.exists(root)) return;
        try (Stream<Path> paths = Files.walk(root)) {
            for (Path p : paths.sorted(Comparator.reverseOrder()).toList()) Files.delete(p);
        }
    }

    public static void main(String[] args) throws Exception {
        if (args.length != 3) {
            System.err.println("usage: HostBridgeTest LIBRARY EXPECTED_KEY WORK_DIR");
            System.exit(2);
        }
        System.load(Path.of(args[0]).toAbsolutePath().toString());
        final String expectedKey = args[1];
        final Path work = Path.of(args[2]).toAbsolutePath();
        deleteTree(work);
        final Path data = Files.createDirectories(work.resolve("data"));
        final Path assets = Files.createDirectories(work.resolve("assets"));
        final Path obb = Files.createDirectories(work.resolve("obb"));
        final Path plainFile = Files.writeString(work.resolve("file.txt"), "x");
        gameThread = Thread.currentThread();

        // Natives that touch game state refuse to run before the game starts.
        expectIllegalState(() -> step(1), "stepping before the start");

        // Launch: the language code goes to the activity, the small-ad flag to the store.
        check(HostBridge.nativeStart(data.toString(), assets.toString()), "the game starts");
        check(!HostBridge.nativeStart(data.toString(), assets.toString()), "a second start is refused");
        expectOneCall(HostLog.take(), ACTIVITY, "call_multilang", ONE_STRING, List.of("13"), "launch");
        checkEquals("false", setting("isSmallAdLoaded"), "isSmallAdLoaded after launch");
        checkEquals("true", setting("Ad_Gravity_Bottom"), "Ad_Gravity_Bottom after launch");

        step(40);
        checkEquals(40L, HostBridge.nativeFrameCount(), "frames stepped");
        final String title = HostBridge.nativeRunningScene();
        System.out.println("running scene after 40 frames: " + title);
        if ("HelloWorld".equals(title)) {
            boolean sent = false;
            for (HostLog.Call c : HostLog.take())
                sent |= c.className().equals(ANALYTICS) && c.method().equals("sendScreen")
                        && c.signature().equals(ONE_STRING)
                        && c.args().equals(List.of("Brindlemoor : HelloWorld"));
            check(sent, "the title screen's view is sent to analytics");
        }
        HostLog.take();

        // Other threads may only post; the game's state stays the game thread's.
        fromHost(() -> expectIllegalState(() -> global("ScalePixels"), "a query from another thread"));
        fromHost(() -> expectIllegalState(() -> step(1), "stepping from another thread"));

        // ScaleMyView: refused texts change nothing; work waits for the game thread.
        org.brindlemoor.test.Hooks.setFloatSetting("Scale_Ratio", 0.5f);
        fromHost(() -> {
            HostBridge.ScaleMyView(null);
            for (String bad : new String[] {"abc", "99999999999999999999", "", " 5", "5 ", "\uD800"})
                HostBridge.ScaleMyView(bad);
        });
        fromHost(() -> HostBridge.ScaleMyView("-5"));
        checkEquals(100.0, global("ScalePixels"), "ScalePixels before the game thread ran the work");
        step(1);
        checkEquals(1.0, global("ScalePixels"), "ScalePixels after -5 (clamped to 0, plus 1)");
        checkEquals(1.0f, Float.parseFloat(setting("Scale_Ratio")), "Scale_Ratio after a rescale");

        Hooks.setFloatSetting("Scale_Ratio", 0.5f);
        step(40);  // the half-second scale back to 1 has finished
        fromHost(() -> HostBridge.ScaleMyView("99"));
        step(1);
        checkEquals(100.0, global("ScalePixels"), "ScalePixels after 99");
        checkEquals(0.5f, Float.parseFloat(setting("Scale_Ratio")), "Scale_Ratio when v matches");
        fromHost(() -> HostBridge.ScaleMyView("5"));
        step(1);
        checkEquals(6.0, global("ScalePixels"), "ScalePixels after 5");
        checkEquals(1.0f, Float.parseFloat(setting("Scale_Ratio")), "Scale_Ratio when v differs");
        checkEquals(List.of(), HostLog.take(), "no host call while a scene runs");

        // getMountFilePath: only an absolute, clean, bounded, existing directory.
        fromHost(() -> {
            HostBridge.getMountFilePath(null);
            for (String bad : new String[] {"relative/dir", obb + "/../obb", work + "/missing",
                    plainFile.toString(), "/" + "a".repeat(1100), obb + "\u0000x", ""})
                HostBridge.getMountFilePath(bad);
        });
        step(1);
        checkEquals(null, setting("isObbLoaded"), "isObbLoaded after refused paths");
        fromHost(() -> HostBridge.getMountFilePath(obb.toString()));
        step(1);
        checkEquals("true", setting("isObbLoaded"), "isObbLoaded after a good directory");

        // The video-advert pair.
        fromHost(HostBridge::isAdColonyAdAvailable);
        step(1);
        checkEquals("true", setting("isAdColonyAdAvailable"), "after isAdColonyAdAvailable");
        fromHost(HostBridge::AdColonyVideoShown);
        step(1);
        checkEquals("false", setting("isAdColonyAdAvailable"), "after AdColonyVideoShown");

        // Advert and share callbacks clear the background flag, so no advert follows.
        String[] clearing = {"saveShareCallback", "chartBoostClosed", "interstialAdClosed",
                             "chartBoostFailed"};
        Runnable[] fire = {HostBridge::saveShareCallback, HostBridge::chartBoostClosed,
                           HostBridge::interstialAdClosed, HostBridge::chartBoostFailed};
        for (int i = 0; i < clearing.length; ++i) {
            HostBridge.nativeOnPause();
            step(1);
            checkEquals(1.0, global("isAppBackground"), clearing[i] + ": background");
            fromHost(fire[i]);
            checkEquals(1.0, global("isAppBackground"), clearing[i] + ": still set until the work runs");
            step(1);
            checkEquals(0.0, global("isAppBackground"), clearing[i] + ": cleared");
            List<HostLog.Call> calls = HostLog.take();
            if (clearing[i].equals("chartBoostFailed"))
                expectOneCall(calls, ACTIVITY_BASE, "showInterstitialAd", NO_ARGS, List.of(), clearing[i]);
            else
                checkEquals(List.of(), calls, clearing[i] + ": host calls");
            HostBridge.nativeOnResume();
            step(1);
            checkEquals(List.of(), HostLog.take(), clearing[i] + ": no advert on return");
        }
        HostBridge.nativeOnPause();
        step(1);
        HostBridge.nativeOnResume();
        step(1);
        expectOneCall(HostLog.take(), ACTIVITY, "show_chartboost", NO_ARGS, List.of(),
                "return from the background");
        checkEquals(0.0, global("isAppBackground"), "isAppBackground after the advert request");

        // Every call of the contract resolves on this host.
        Object[][] outbound = {
            {"My_LanguageCodeIs", ACTIVITY, "call_multilang", ONE_STRING, List.of("13")},
            {"show_chartboost", ACTIVITY, "show_chartboost", NO_ARGS, List.of()},
            {"ShowFullScreenAd", ACTIVITY_BASE, "showInterstitialAd", NO_ARGS, List.of()},
            {"Open_Share_Sheet", HELPER, "SaveImageAndroidJNI", ONE_STRING, List.of("Image_Save.png")},
            {"setMultiTouchOn(true)", GL_VIEW, "multitouchon", NO_ARGS, List.of()},
            {"setMultiTouchOn(false)", GL_VIEW, "multitouchoff", NO_ARGS, List.of()},
            {"getInstance", ACTIVITY, "getInstance", NO_ARGS, List.of()},
            {"sendScreen", ANALYTICS, "sendScreen", ONE_STRING, List.of("Brindlemoor : Test")},
        };
        for (Object[] row : outbound) {
            String which = (String) row[0];
            check(Hooks.runHostCall(which), which + ": known to the hooks");
            @SuppressWarnings("unchecked")
            List<String> expectedArgs = (List<String>) row[4];
            expectOneCall(HostLog.take(), (String) row[1], (String) row[2], (String) row[3],
                    expectedArgs, which);
            if (which.startsWith("setMultiTouchOn"))
                checkEquals(which.endsWith("(true)"), Hooks.multiTouch(), which + ": engine gate");
        }

        // A missing or failing host method makes the call do nothing, and nothing leaks back.
        Hooks.callHost("org/brindlemoor/app/NoSuchClass", "x", NO_ARGS, new String[0]);
        Hooks.callHost(ACTIVITY, "noSuchMethod", NO_ARGS, new String[0]);
        Hooks.callHost(ACTIVITY, "call_multilang", NO_ARGS, new String[0]);
        Hooks.callHost(ACTIVITY, "call_multilang", ONE_STRING, new String[0]);
        Hooks.callHost(ACTIVITY, "call_multilang", "(I)V", new String[] {"1"});
        checkEquals(List.of(), HostLog.take(), "failed lookups call nothing");
        Hooks.callHost(ACTIVITY, "call_multilang", ONE_STRING, new String[] {"\uD800"});
        expectOneCall(HostLog.take(), ACTIVITY, "call_multilang", ONE_STRING, List.of("\uFFFD"),
                "a lone surrogate arrives replaced");
        HostLog.failNextCall = true;
        check(Hooks.runHostCall("getInstance"), "a host method that throws returns normally");
        checkEquals(1, HostLog.take().size(), "the throwing host method was called");

        // The extractor key answers on any thread with the configured value.
        String key = onHostThread(Extractor::getKey);
        checkEquals(expectedKey, key, "extractor key");
        check(key != null && key.matches("[0-9]{3}"), "the key is three decimal digits");

        // After all of it the game still runs.
        long before = HostBridge.nativeFrameCount();
        step(30);
        checkEquals(before + 30, HostBridge.nativeFrameCount(), "frames after the callbacks");
        checkEquals(title, HostBridge.nativeRunningScene(), "the same scene still runs");

        // Without a running scene the banner size goes back to the helper.
        Hooks.dropScene();
        fromHost(() -> HostBridge.ScaleMyView("7"));
        step(1);
        checkEquals(8.0, global("ScalePixels"), "ScalePixels without a scene");
        expectOneCall(HostLog.take(), HELPER, "taskbarRemoveCallback", NO_ARGS, List.of(),
                "no running scene");

        HostBridge.nativeStop();
        expectIllegalState(() -> step(1), "stepping after the stop");

        if (failures.isEmpty()) {
            System.out.println("host bridge JVM test: all checks passed");
        } else {
            System.err.println(failures.size() + " check(s) failed");
            System.exit(1);
        }
    }
}
