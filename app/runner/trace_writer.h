// JSON-lines trace: one object per event, stamped with the simulated time and frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/trace.h"

namespace brindlemoor::runner {

class JsonLinesTrace : public moor::TraceSink {
public:
    // "-" writes to stdout; an empty path writes nowhere (events are still counted).
    bool open(const std::string& path, std::string* error);
    ~JsonLinesTrace() override;

    void setClock(uint64_t frame, double seconds) {
        frame_ = frame;
        seconds_ = seconds;
    }
    void emit(std::string_view ev, nlohmann::json fields) override;
    uint64_t eventCount() const { return count_; }
    // Hands what is buffered to the system (the runner does at the end of every frame).
    void flush();

private:
    std::FILE* out_ = nullptr;
    bool ownsFile_ = false;
    uint64_t frame_ = 0;
    double seconds_ = 0;
    uint64_t count_ = 0;
};

// Seconds rounded to the microsecond, so traces print short, stable numbers.
double traceSeconds(uint64_t frame, int fps);

}  // namespace brindlemoor::runner
