// The run's event trace (JSON lines); the runner installs a sink, otherwise events vanish.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace moor {

class TraceSink {
public:
    virtual ~TraceSink() = default;
    // `fields` is an object; the sink adds "ev", "t" and "frame".
    virtual void emit(std::string_view ev, nlohmann::json fields) = 0;
};

void setTraceSink(TraceSink* sink);  // not owned; nullptr turns tracing off
TraceSink* traceSink();
inline void trace(std::string_view ev, nlohmann::json fields = nlohmann::json::object()) {
    if (TraceSink* s = traceSink()) s->emit(ev, std::move(fields));
}

// A float as the shortest decimal that reads back as it (0.8f is written 0.8, not
// 0.800000011920929); NaN and infinities, which JSON lacks, as "nan", "inf", "-inf".
nlohmann::json traceFloat(float value);

// One trace line (no newline): "ev", "t" and "frame" first, then the fields.
// Strings may hold any bytes (settings keys, host text); bytes that are not
// UTF-8 are written as U+FFFD so a line can always be written.
std::string traceLine(std::string_view ev, double t, int64_t frame, const nlohmann::json& fields);

struct TraceEvent {
    std::string ev;
    nlohmann::json fields;
};

// Keeps every event in memory; installs itself for its lifetime and puts the
// previous sink back afterwards. For tests.
class TraceRecorder : public TraceSink {
public:
    TraceRecorder();
    ~TraceRecorder() override;
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    void emit(std::string_view ev, nlohmann::json fields) override;

    const std::vector<TraceEvent>& events() const { return events_; }
    std::vector<TraceEvent> eventsOf(std::string_view ev) const;
    void clear() { events_.clear(); }

private:
    std::vector<TraceEvent> events_;
    TraceSink* previous_ = nullptr;
};

}  // namespace moor
