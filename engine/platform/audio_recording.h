// The headless audio backend: plays nothing, models what a player would hear, and
// writes every call to the trace (TracedAudio over AudioModel).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_trace.h"

namespace moor {

enum class EffectState { Playing, Paused };

struct EffectInfo {
    EffectId id = 0;
    std::string file;
    EffectParams params;
    EffectState state = EffectState::Playing;
    // The effects volume this effect sounds at: fixed at start for a one-shot, the
    // current effects volume for a loop.
    float volume = 1.0f;
    double elapsed = 0.0;   // seconds heard so far (a paused effect does not advance)
    double duration = 0.0;  // seconds; a one-shot ends when elapsed reaches it
    float effectiveGain() const { return volume * params.gain; }
};

struct StartedEffect {
    EffectId id = 0;
    std::string file;
};

// The player's rules without sound or trace: voices, pause-all bookkeeping, durations.
class AudioModel : public AudioEngine {
public:
    using DurationProvider = std::function<double(const std::string& file)>;
    static constexpr int kDefaultVoices = 32;
    static constexpr double kDefaultDuration = 1.0;

    explicit AudioModel(int voices = kDefaultVoices);

    void playMusic(const std::string& file, bool loop) override;
    void stopMusic() override;
    void pauseMusic() override;
    void resumeMusic() override;
    bool isMusicPlaying() const override;
    void setMusicVolume(float volume) override;
    float musicVolume() const override { return musicVolume_; }

    EffectId playEffect(const std::string& file, const EffectParams& params = {}) override;
    // A play that reports whether it was refused (no voice to be had).
    EffectId startEffect(const std::string& file, const EffectParams& params, bool* refused);
    void pauseEffect(EffectId id) override;
    void resumeEffect(EffectId id) override;
    void stopEffect(EffectId id) override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void stopAllEffects() override;
    void setEffectsVolume(float volume) override;
    float effectsVolume() const override { return effectsVolume_; }
    void preloadEffect(const std::string& file) override;
    void unloadEffect(const std::string& file) override;

    // Seconds a file lasts (default: kDefaultDuration for every file). Values below
    // zero or NaN count as zero: such an effect ends at the next tick.
    void setDurationProvider(DurationProvider provider);
    // Advances playing effects and music; one-shots and non-looping music that reach
    // their duration end. The runner calls it once per frame.
    void tick(double seconds);

    // Music: the file, while it is playing or paused (none once stopped or ended).
    std::optional<std::string> musicFile() const;
    bool musicPaused() const;
    bool musicLoops() const { return musicLoop_; }

    // Effects with a voice (playing or paused), oldest first.
    std::vector<EffectInfo> activeEffects() const;
    const EffectInfo* effect(EffectId id) const;  // null when not active
    int voices() const { return voices_; }
    // The effects the pause-all calls since the last resume all paused and the game
    // has not touched since.
    const std::set<EffectId>& pausedByPauseAll() const { return pausedByAll_; }
    bool isPreloaded(const std::string& file) const { return preloaded_.count(file) != 0; }

    // Every effect that started (refused plays are not here), in order, with a cursor
    // for "has FILE started since the last time we asked".
    const std::vector<StartedEffect>& startedEffects() const { return started_; }
    std::vector<StartedEffect> startedSinceCursor() const;
    // Whether `file` started since the cursor; moves the cursor to the end either way.
    bool takeStarted(const std::string& file);

private:
    bool finished(const EffectInfo& e) const;
    bool claimVoice();
    double durationOf(const std::string& file) const;

    int voices_;
    DurationProvider duration_;
    EffectId nextId_ = 1;
    std::map<EffectId, EffectInfo> effects_;  // ids grow with time, so this is start order
    std::set<EffectId> pausedByAll_;
    std::set<std::string> preloaded_;
    std::vector<StartedEffect> started_;
    std::size_t cursor_ = 0;
    float effectsVolume_ = 1.0f;

    std::optional<std::string> musicFile_;
    bool musicLoop_ = false;
    bool musicPaused_ = false;
    double musicElapsed_ = 0.0, musicDuration_ = 0.0;
    float musicVolume_ = 1.0f;
};

class RecordingAudio final : public TracedAudio<AudioModel> {
public:
    using TracedAudio::TracedAudio;
};

}  // namespace moor
