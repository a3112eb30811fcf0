// The process-wide trace sink and the JSON-lines formatting the runner writes.
#include "platform/trace.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace moor {
namespace {
// Holds one process-wide sink pointer and turns an event into a line of JSON text. A recorder
// swaps itself in on construction, keeps what it is sent in memory, and hands the slot back on
// destruction. The atomic covers only the pointer, so a sink must outlive every emit made through
// it.
std::atomic<TraceSink*> g_sink{nullptr};
}  // namespace

void setTraceSink(TraceSink* sink) { g_sink.store(sink); }
TraceSink* traceSink() { return g_sink.load(); }

nlohmann::json traceFloat(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buf[64];
    // Printing at float precision and parsing as double gives the double nearest the short
    // decimal; widening directly would expose the float's rounding error. to_chars writes no
    // terminator, hence the spare byte for strtod.
    auto res = std::to_chars(buf, buf + sizeof buf - 1, value);
    *res.ptr = '\0';
    return std::strtod(buf, nullptr);
}

std::string traceLine(std::string_view ev, double t, int64_t frame, const nlohmann::json& fields) {
    // nlohmann sorts object keys, so the head is written by hand to keep it first.
    std::string line = "{\"ev\":";
    // The default error handler would throw on invalid UTF-8.
    line += nlohmann::json(std::string(ev))
                .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line += ",\"t\":";
    // A NaN or infinite t comes out as null.
    line += nlohmann::json(t).dump();
    line += ",\"frame\":";
    line += std::to_string(frame);
    if (fields.is_object()) {
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            // Skipped so a field cannot repeat a key of the head.
            if (it.key() == "ev" || it.key() == "t" || it.key() == "frame") continue;
            line += ',';
            line += nlohmann::json(it.key()).dump(-1, ' ', false,
                                                  nlohmann::json::error_handler_t::replace);
            line += ':';
            line += it.value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
    }
    line += '}';
    return line;
}

// previous_ is read before the body replaces the sink.
TraceRecorder::TraceRecorder() : previous_(traceSink()) { setTraceSink(this); }

TraceRecorder::~TraceRecorder() {
    // Only restore when still installed, so nested recorders unwind cleanly.
    if (traceSink() == this) setTraceSink(previous_);
}

void TraceRecorder::emit(std::string_view ev, nlohmann::json fields) {
    events_.push_back({std::string(ev), std::move(fields)});
}

// Returns copies in emission order, which stay valid after clear().
std::vector<TraceEvent> TraceRecorder::eventsOf(std::string_view ev) const {
    std::vector<TraceEvent> out;
    for (const TraceEvent& e : events_)
        if (e.ev == ev) out.push_back(e);
    return out;
}

}  // namespace moor
