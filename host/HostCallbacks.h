// The host's callbacks into the game: each copies its arguments and posts the work to
// the main-thread queue; only that work touches game state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Registers every callback by its bridge name (the runner's `host NAME [ARG]`).
void registerHostCallbacks();

// The main-thread work of each callback (tests call these directly).
namespace hostwork {
void clearBackgroundFlag(const char* name);
void chartBoostFailed();
void scaleMyView(const std::string& text);
void mountFilePath(const std::string& path);
void adColonyAvailable();
void adColonyVideoShown();

// Bounds on what the host may send.
inline constexpr int64_t kMaxBannerPixels = 10000;  // ScaleMyView clamps to 0..this
inline constexpr std::size_t kMaxMountPathBytes = 1024;
}  // namespace hostwork

// Posts a callback's work as the host thread would (arguments already copied).
void postHostCallback(const std::string& name, std::optional<std::string> arg);

// The extractor class's key query: a fixed value from the build configuration. Safe
// from any thread (it touches no game state); never logged or traced.
std::string extractorKey();
