// The engine's activity base class, as the test host provides it.
package org.brindlemoor.engine;

import org.brindlemoor.test.HostLog;

public class EngineActivity {
    public static void showInterstitialAd() {
        HostLog.record();
    }
}
