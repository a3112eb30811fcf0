// Java class paths of the host side (see host/README.md for the whole contract).
#pragma once

namespace hostcontract {
inline constexpr const char* kActivityClass = "org/brindlemoor/app/AppActivity";
inline constexpr const char* kActivityBaseClass = "org/brindlemoor/engine/EngineActivity";
inline constexpr const char* kJniHelperClass = "org/brindlemoor/app/HostBridge";
inline constexpr const char* kGlViewClass = "org/brindlemoor/engine/EngineGLSurfaceView";
inline constexpr const char* kAnalyticsClass = "org/brindlemoor/app/Analytics";
inline constexpr const char* kExtractorClass = "org/brindlemoor/app/Extractor";
}  // namespace hostcontract
