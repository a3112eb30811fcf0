// Pages the title screen opens: fixed configuration, never taken from the store or host.
#pragma once

namespace gamelinks {
inline constexpr const char* kStorePage =
    "https://play.google.com/store/apps/details?id=org.brindlemoor.app";
inline constexpr const char* kMakerAppsPage =
    "https://play.google.com/store/apps/developer?id=Brindlemoor+Games";
}  // namespace gamelinks
