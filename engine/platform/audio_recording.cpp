// Recording audio backend: an exact model of the player's rules, traced call by call.
#include "platform/audio_recording.h"

#include <cassert>
#include <cmath>

#include "platform/trace.h"

using nlohmann::json;

namespace moor {
namespace {
// The same tolerance the clock uses, so 60 ticks of 1/60 s end a 1 s effect.
constexpr double kTimeEpsilon = 1e-9;

void traceSound(const char* op, json fields = json::object()) {
    fields["op"] = op;
    trace("sound", std::move(fields));
}
}  // namespace

RecordingAudio::RecordingAudio(int voices) : voices_(voices) {
    assert(voices > 0);
}

void RecordingAudio::setDurationProvider(DurationProvider provider) {
    duration_ = std::move(provider);
}

double RecordingAudio::durationOf(const std::string& file) const {
    double d = duration_ ? duration_(file) : kDefaultDuration;
    return d >= 0.0 ? d : 0.0;  // also NaN
}

// ---- music

void RecordingAudio::playMusic(const std::string& file, bool loop) {
    trace("music", {{"op", "play"}, {"file", file}, {"loop", loop}});
    musicFile_ = file;
    musicLoop_ = loop;
    musicPaused_ = false;
    musicElapsed_ = 0.0;
    musicDuration_ = durationOf(file);
}

void RecordingAudio::stopMusic() {
    trace("music", {{"op", "stop"}});
    musicFile_.reset();
    musicPaused_ = false;
}

void RecordingAudio::pauseMusic() {
    trace("music", {{"op", "pause"}});
    if (musicFile_) musicPaused_ = true;
}

void RecordingAudio::resumeMusic() {
    trace("music", {{"op", "resume"}});
    musicPaused_ = false;  // resuming playing music changes nothing
}

bool RecordingAudio::isMusicPlaying() const {
    return musicFile_ && !musicPaused_;
}
std::optional<std::string> RecordingAudio::musicFile() const {
    return musicFile_;
}
bool RecordingAudio::musicPaused() const {
    return musicFile_ && musicPaused_;
}

void RecordingAudio::setMusicVolume(float volume) {
    musicVolume_ = clampVolume(volume);
    trace("volume", {{"channel", "music"}, {"value", traceFloat(musicVolume_)}});
}

// ---- effects

bool RecordingAudio::finished(const EffectInfo& e) const {
    return !e.params.loop && e.state == EffectState::Playing &&
           e.elapsed + kTimeEpsilon >= e.duration;
}

bool RecordingAudio::claimVoice() {
    if (effects_.size() < std::size_t(voices_)) return true;
    for (auto it = effects_.begin(); it != effects_.end(); ++it) {
        if (finished(it->second)) {
            effects_.erase(it);
            return true;
        }
    }
    // Only a playing one-shot may be cut short: a loop would fall silent for good and
    // a paused effect could never be resumed.
    for (auto it = effects_.begin(); it != effects_.end(); ++it) {
        if (!it->second.params.loop && it->second.state == EffectState::Playing) {
            effects_.erase(it);
            return true;
        }
    }
    return false;
}

EffectId RecordingAudio::playEffect(const std::string& file, const EffectParams& params) {
    assert(nextId_ != 0 && "effect ids exhausted");
    EffectId id = nextId_++;
    json fields = {{"file", file},
                   {"id", id},
                   {"loop", params.loop},
                   {"pitch", traceFloat(params.pitch)},
                   {"pan", traceFloat(params.pan)},
                   {"gain", traceFloat(params.gain)}};
    if (!claimVoice()) {
        // The id is still fresh, so the game can use it; it just names nothing.
        fields["refused"] = true;
        traceSound("play", std::move(fields));
        return id;
    }
    traceSound("play", std::move(fields));
    EffectInfo e;
    e.id = id;
    e.file = file;
    e.params = params;
    e.volume = effectsVolume_;
    e.duration = durationOf(file);
    effects_.emplace(id, std::move(e));
    started_.push_back({id, file});
    return id;
}

void RecordingAudio::pauseEffect(EffectId id) {
    traceSound("pause", {{"id", id}});
    auto it = effects_.find(id);
    if (it == effects_.end()) return;
    it->second.state = EffectState::Paused;
    // The game has taken this one over; resume all must leave it alone.
    pausedByAll_.erase(id);
}

void RecordingAudio::resumeEffect(EffectId id) {
    traceSound("resume", {{"id", id}});
    auto it = effects_.find(id);
    if (it == effects_.end()) return;
    it->second.state = EffectState::Playing;  // a playing effect goes on where it is
    pausedByAll_.erase(id);
}

void RecordingAudio::stopEffect(EffectId id) {
    traceSound("stop", {{"id", id}});
    effects_.erase(id);
    pausedByAll_.erase(id);
}

void RecordingAudio::pauseAllEffects() {
    traceSound("pause_all");
    // Accumulates until resume all, so a second pause all does not forget the first.
    for (auto& [id, e] : effects_) {
        if (e.state == EffectState::Playing) {
            e.state = EffectState::Paused;
            pausedByAll_.insert(id);
        }
    }
}

void RecordingAudio::resumeAllEffects() {
    traceSound("resume_all");
    for (EffectId id : pausedByAll_) {
        auto it = effects_.find(id);
        if (it != effects_.end()) it->second.state = EffectState::Playing;
    }
    pausedByAll_.clear();
}

void RecordingAudio::stopAllEffects() {
    traceSound("stop_all");
    effects_.clear();
    pausedByAll_.clear();
}

void RecordingAudio::setEffectsVolume(float volume) {
    effectsVolume_ = clampVolume(volume);
    trace("volume", {{"channel", "effects"}, {"value", traceFloat(effectsVolume_)}});
    for (auto& [id, e] : effects_)
        if (e.params.loop) e.volume = effectsVolume_;
}

void RecordingAudio::preloadEffect(const std::string& file) {
    traceSound("preload", {{"file", file}});
    preloaded_.insert(file);
}

void RecordingAudio::unloadEffect(const std::string& file) {
    traceSound("unload", {{"file", file}});
    preloaded_.erase(file);
}

// ---- time

void RecordingAudio::tick(double seconds) {
    assert(seconds >= 0.0);
    for (auto it = effects_.begin(); it != effects_.end();) {
        EffectInfo& e = it->second;
        if (e.state == EffectState::Playing) e.elapsed += seconds;
        if (finished(e))
            it = effects_.erase(it);
        else
            ++it;
    }
    if (musicFile_ && !musicPaused_) {
        musicElapsed_ += seconds;
        if (!musicLoop_ && musicElapsed_ + kTimeEpsilon >= musicDuration_) musicFile_.reset();
    }
}

// ---- queries

std::vector<EffectInfo> RecordingAudio::activeEffects() const {
    std::vector<EffectInfo> out;
    out.reserve(effects_.size());
    for (const auto& [id, e] : effects_) out.push_back(e);
    return out;
}

const EffectInfo* RecordingAudio::effect(EffectId id) const {
    auto it = effects_.find(id);
    return it == effects_.end() ? nullptr : &it->second;
}

std::vector<StartedEffect> RecordingAudio::startedSinceCursor() const {
    return {started_.begin() + std::ptrdiff_t(cursor_), started_.end()};
}

bool RecordingAudio::takeStarted(const std::string& file) {
    bool found = false;
    for (std::size_t i = cursor_; i < started_.size() && !found; ++i)
        found = started_[i].file == file;
    cursor_ = started_.size();
    return found;
}

}  // namespace moor
