// The app's activity, as the test host provides it.
package org.brindlemoor.app;

import org.brindlemoor.engine.EngineActivity;
import org.brindlemoor.test.HostLog;

public class AppActivity extends EngineActivity {
    public static void call_multilang(String code) {
        HostLog.record(code);
    }

    public static void show_chartboost() {
        HostLog.record();
    }

    public static void getInstance() {
        HostLog.record();
        HostLog.maybeFail();
    }
}
