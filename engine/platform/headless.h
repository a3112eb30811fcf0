// The headless platform: a simulated clock, and a quiet host whose calls go to the trace.
#pragma once

#include <cstdint>

#include "base/log.h"
#include "platform/platform.h"

namespace moor {

class HeadlessPlatform : public Platform {
public:
    // The clock only moves when the runner moves it.
    int64_t nowMicros() override { return micros_; }
    void advanceMicros(int64_t delta) { micros_ += delta; }
    void setNowMicros(int64_t micros) { micros_ = micros; }
    // Sets the clock to frame / fps seconds, rounded to the nearest microsecond, so
    // that rounding never accumulates over a long run.
    void setFrame(int64_t frame, int fps);

    // Each is written to the trace ("link", "message", "host") and otherwise does nothing.
    void openLink(const std::string& url) override;
    void messageBox(const std::string& title, const std::string& text) override;
    void callHost(const HostCall& call) override;

private:
    int64_t micros_ = 0;
};

// Routes moor::logLine to the trace as "log" {text} events; returns the previous sink
// so the caller can put it back.
LogSink routeLogToTrace();

}  // namespace moor
