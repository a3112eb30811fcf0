// JSON-lines trace writer.
#include "runner/trace_writer.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace brindlemoor::runner {

bool JsonLinesTrace::open(const std::string& path, std::string* error) {
    if (path.empty()) return true;
    if (path == "-") {
        out_ = stdout;
        return true;
    }
    // Binary mode keeps the '\n' written after each event as a single byte on platforms that
    // translate line ends in text mode.
    out_ = std::fopen(path.c_str(), "wb");
    if (!out_) {
        if (error) *error = "cannot write trace file " + path + ": " + std::strerror(errno);
        return false;
    }
    ownsFile_ = true;
    return true;
}

JsonLinesTrace::~JsonLinesTrace() {
    // Only a file opened here is closed; stdout belongs to the process and is just flushed.
    if (out_ && ownsFile_)
        std::fclose(out_);
    else if (out_)
        std::fflush(out_);
}

void JsonLinesTrace::emit(std::string_view ev, nlohmann::json fields) {
    // Counted before the check for an output, so the count also grows when nothing is written.
    ++count_;
    if (!out_) return;
    const std::string text = moor::traceLine(ev, seconds_, int64_t(frame_), fields);
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fputc('\n', out_);
}

void JsonLinesTrace::flush() {
    if (out_) std::fflush(out_);
}

// Frame 1 at 60 fps is 0.0166666... s, which rounds to 16667 microseconds and gives 0.016667.
double traceSeconds(uint64_t frame, int fps) { return std::round(double(frame) / fps * 1e6) / 1e6; }

}  // namespace brindlemoor::runner
