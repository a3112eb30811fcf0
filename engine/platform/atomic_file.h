// Internal: whole-file writes that never leave a half-written file behind.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace moor::detail {

// Writes `bytes` to a new file beside `path`, syncs it (when `durable`), renames it over
// `path` and syncs the directory (when `durable`). On failure nothing at `path` changes,
// no temporary file is left, and `error` (when given) says why.
bool writeAtomically(const std::string& path, std::span<const uint8_t> bytes,
                     std::string* error = nullptr, bool durable = true);

}  // namespace moor::detail
