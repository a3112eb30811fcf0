// Headless platform: every outward call becomes a trace event.
#include "platform/headless.h"

#include <cassert>

#include "platform/trace.h"

namespace moor {

void HeadlessPlatform::setFrame(int64_t frame, int fps) {
    assert(fps > 0 && frame >= 0);
    // Integer arithmetic: frame * 1e6 / fps, rounded half up.
    micros_ = (frame * 1000000 * 2 + fps) / (2 * int64_t(fps));
}

void HeadlessPlatform::openLink(const std::string& url) { trace("link", {{"url", url}}); }

void HeadlessPlatform::messageBox(const std::string& title, const std::string& text) {
    trace("message", {{"title", title}, {"text", text}});
}

void HeadlessPlatform::callHost(const HostCall& call) {
    trace("host", {{"class", call.className},
                   {"method", call.method},
                   {"signature", call.signature},
                   {"args", call.args}});
}

LogSink routeLogToTrace() {
    return setLogSink([](std::string_view line) { trace("log", {{"text", std::string(line)}}); });
}

}  // namespace moor
