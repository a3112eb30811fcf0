// The audio model: an exact model of the player's rules (traced by TracedAudio).
#include "platform/audio_recording.h"

#include <cassert>
#include <cmath>

namespace moor {
namespace {
// The same tolerance the clock uses, so 60 ticks of 1/60 s end a 1 s effect.
constexpr double kTimeEpsilon = 1e-9;
}  // namespace

AudioModel::AudioModel(int voices) : voices_(voices) { assert(voices > 0); }

void AudioModel::setDurationProvider(DurationProvider provider) { duration_ = std::move(provider); }

double AudioModel::durationOf(const std::string& file) const {
    double d = duration_ ? duration_(file) : kDefaultDuration;
    return d >= 0.0 ? d : 0.0;  // also NaN
}

// ---- music

void AudioModel::playMusic(const std::string& file, bool loop) {
    musicFile_ = file;
    musicLoop_ = loop;
    musicPaused_ = false;
    musicElapsed_ = 0.0;
    musicDuration_ = durationOf(file);
}

void AudioModel::stopMusic() {
    musicFile_.reset();
    musicPaused_ = false;
}

void AudioModel::pauseMusic() {
    if (musicFile_) musicPaused_ = true;
}

void AudioModel::resumeMusic() {
    musicPaused_ = false;  // resuming playing music changes nothing
}

bool AudioModel::isMusicPlaying() const { return musicFile_ && !musicPaused_; }
std::optional<std::string> AudioModel::musicFile() const { return musicFile_; }
bool AudioModel::musicPaused() const { return musicFile_ && musicPaused_; }

void AudioModel::setMusicVolume(float volume) { musicVolume_ = clampVolume(volume); }

// ---- effects

bool AudioModel::finished(const EffectInfo& e) const {
    return !e.params.loop && e.state == EffectState::Playing &&
           e.elapsed + kTimeEpsilon >= e.duration;
}

bool AudioModel::claimVoice() {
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

EffectId AudioModel::playEffect(const std::string& file, const EffectParams& params) {
    return startEffect(file, params, nullptr);
}

EffectId AudioModel::startEffect(const std::string& file, const EffectParams& params,
                                 bool* refused) {
    assert(nextId_ != 0 && "effect ids exhausted");
    EffectId id = nextId_++;
    if (refused) *refused = false;
    if (!claimVoice()) {
        // The id is still fresh, so the game can use it; it just names nothing.
        if (refused) *refused = true;
        return id;
    }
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

void AudioModel::pauseEffect(EffectId id) {
    auto it = effects_.find(id);
    if (it == effects_.end()) return;
    it->second.state = EffectState::Paused;
    // The game has taken this one over; resume all must leave it alone.
    pausedByAll_.erase(id);
}

void AudioModel::resumeEffect(EffectId id) {
    auto it = effects_.find(id);
    if (it == effects_.end()) return;
    it->second.state = EffectState::Playing;  // a playing effect goes on where it is
    pausedByAll_.erase(id);
}

void AudioModel::stopEffect(EffectId id) {
    effects_.erase(id);
    pausedByAll_.erase(id);
}

void AudioModel::pauseAllEffects() {
    // Accumulates until resume all, so a second pause all does not forget the first.
    for (auto& [id, e] : effects_) {
        if (e.state == EffectState::Playing) {
            e.state = EffectState::Paused;
            pausedByAll_.insert(id);
        }
    }
}

void AudioModel::resumeAllEffects() {
    for (EffectId id : pausedByAll_) {
        auto it = effects_.find(id);
        if (it != effects_.end()) it->second.state = EffectState::Playing;
    }
    pausedByAll_.clear();
}

void AudioModel::stopAllEffects() {
    effects_.clear();
    pausedByAll_.clear();
}

void AudioModel::setEffectsVolume(float volume) {
    effectsVolume_ = clampVolume(volume);
    for (auto& [id, e] : effects_)
        if (e.params.loop) e.volume = effectsVolume_;
}

void AudioModel::preloadEffect(const std::string& file) { preloaded_.insert(file); }

void AudioModel::unloadEffect(const std::string& file) { preloaded_.erase(file); }

// ---- time

void AudioModel::tick(double seconds) {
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

std::vector<EffectInfo> AudioModel::activeEffects() const {
    std::vector<EffectInfo> out;
    out.reserve(effects_.size());
    for (const auto& [id, e] : effects_) out.push_back(e);
    return out;
}

const EffectInfo* AudioModel::effect(EffectId id) const {
    auto it = effects_.find(id);
    return it == effects_.end() ? nullptr : &it->second;
}

std::vector<StartedEffect> AudioModel::startedSinceCursor() const {
    return {started_.begin() + std::ptrdiff_t(cursor_), started_.end()};
}

bool AudioModel::takeStarted(const std::string& file) {
    bool found = false;
    for (std::size_t i = cursor_; i < started_.size() && !found; ++i)
        found = started_[i].file == file;
    cursor_ = started_.size();
    return found;
}

}  // namespace moor
