// The engine's log: whole lines, never format strings built from data.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace moor {

using LogSink = std::function<void(std::string_view line)>;

// Writes one line to the installed sink (stderr when none is installed).
void logLine(std::string_view line);
// Installs the sink (the platform routes lines to its log or the trace); returns the old one.
LogSink setLogSink(LogSink sink);

// Counts lines logged so far; tests read it to check "one log line per name".
std::size_t logLineCount();

}  // namespace moor
