// Log routing.
#include "base/log.h"

#include <cstdio>

namespace moor {
namespace {
// Built on first use, so a line logged while other files' globals are still being constructed
// finds a valid, empty sink and goes to stderr.
LogSink& sink() {
    static LogSink s;
    return s;
}
std::size_t g_count = 0;
}  // namespace

void logLine(std::string_view line) {
    ++g_count;
    if (sink()) {
        sink()(line);
    } else {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
}

LogSink setLogSink(LogSink s) {
    LogSink old = std::move(sink());
    sink() = std::move(s);
    return old;
}

std::size_t logLineCount() { return g_count; }

}  // namespace moor
