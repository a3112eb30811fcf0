// The app's analytics class, as the test host provides it.
package org.brindlemoor.app;

import org.brindlemoor.test.HostLog;

public class Analytics {
    public static void sendScreen(String name) {
        HostLog.record(name);
    }
}
