// The audio calls' trace events.
#include "platform/audio_trace.h"

#include "platform/trace.h"

using nlohmann::json;

namespace moor::audiotrace {
namespace {

// Turns audio calls into trace events of three kinds: music, sound and volume. Effect calls share
// the helper here, which adds the op to the caller's fields, or to an empty object when a call
// such as pause all has none. Float values pass through traceFloat before they are written.
void sound(const char* op, json fields = json::object()) {
    fields["op"] = op;
    trace("sound", std::move(fields));
}

}  // namespace

void musicPlay(const std::string& file, bool loop) {
    trace("music", {{"op", "play"}, {"file", file}, {"loop", loop}});
}

void music(const char* op) { trace("music", {{"op", op}}); }

void effectPlay(const std::string& file, EffectId id, const EffectParams& params, bool refused) {
    json fields = {{"file", file},
                   {"id", id},
                   {"loop", params.loop},
                   {"pitch", traceFloat(params.pitch)},
                   {"pan", traceFloat(params.pan)},
                   {"gain", traceFloat(params.gain)}};
    // Written only for a refused play, so readers must take a missing key as "it started".
    if (refused) fields["refused"] = true;
    sound("play", std::move(fields));
}

void effect(const char* op, EffectId id) { sound(op, {{"id", id}}); }

void allEffects(const char* op) { sound(op); }

void effectFile(const char* op, const std::string& file) { sound(op, {{"file", file}}); }

void volume(const char* channel, float value) {
    trace("volume", {{"channel", channel}, {"value", traceFloat(value)}});
}

}  // namespace moor::audiotrace
