// The engine's GL view class, as the test host provides it.
package org.brindlemoor.engine;

import org.brindlemoor.test.HostLog;

public class EngineGLSurfaceView {
    public static void multitouchon() {
        HostLog.record();
    }

    public static void multitouchoff() {
        HostLog.record();
    }
}
