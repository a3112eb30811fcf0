// The extractor class: its key query is answered by the game library.
package org.brindlemoor.app;

public class Extractor {
    public static native String getKey();
}
