// The desktop audio player: the game's calls traced as the recording backend traces
// them (the same TracedAudio), sounds decoded with ffmpeg and mixed by our mixer on the
// SDL audio device.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/decoder.h"
#include "desktop/mixer.h"
#include "desktop/music_stream.h"
#include "platform/audio.h"
#include "platform/audio_trace.h"

namespace moor::desktop {

// Log lines the player writes, one per file and kind.
enum class AudioProblem { NoDevice, MissingFile, BadFile, TooLong };

// The player without the trace.
class MixerAudio : public AudioEngine {
public:
    static constexpr int kPreferredRate = 48000;
    static constexpr int kBlockFrames = 512;  // about 10 ms

    // Never fails: without a device the sound is off (one log line) and the game goes
    // on, the mixer then driven by tick(). `openDevice` false skips the device (tests).
    explicit MixerAudio(bool openDevice = true, int voices = Mixer::kMinVoices);
    ~MixerAudio() override;  // closes the device before the mixer goes

    void playMusic(const std::string& file, bool loop) override;
    void stopMusic() override;
    void pauseMusic() override;
    void resumeMusic() override;
    bool isMusicPlaying() const override;
    void setMusicVolume(float volume) override;
    float musicVolume() const override { return mixer_->musicVolume(); }

    EffectId playEffect(const std::string& file, const EffectParams& params = {}) override;
    // A play that reports whether the mixer refused it (no voice to be had).
    EffectId startEffect(const std::string& file, const EffectParams& params, bool* refused);
    void pauseEffect(EffectId id) override;
    void resumeEffect(EffectId id) override;
    void stopEffect(EffectId id) override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void stopAllEffects() override;
    void setEffectsVolume(float volume) override;
    float effectsVolume() const override { return mixer_->effectsVolume(); }
    void preloadEffect(const std::string& file) override;
    void unloadEffect(const std::string& file) override;

    // Once a frame: lets go of finished sounds; without a device it also renders the
    // frame's worth of sound into nothing, so effects end on time.
    void tick(double seconds);

    bool hasDevice() const { return device_ != 0; }
    uint32_t device() const { return device_; }
    // The device went away (unplugged): the sound goes off, the game goes on.
    void deviceRemoved(uint32_t device);
    int sampleRate() const { return mixer_->sampleRate(); }
    Mixer& mixer() { return *mixer_; }
    bool isCached(const std::string& file) const { return cache_.count(file) != 0; }
    // The problems logged so far, per file ("" for the device).
    const std::set<std::pair<AudioProblem, std::string>>& problems() const { return problems_; }

    // What the runner's expectations read: music now playing, effects started since
    // the cursor.
    std::optional<std::string> musicFile() const;
    bool takeStarted(const std::string& file);
    std::vector<std::string> startedSinceCursor() const;

private:
    std::shared_ptr<const AudioClip> clipFor(const std::string& file);
    void problem(AudioProblem kind, const std::string& file, const std::string& line);
    static void callback(void* self, uint8_t* stream, int len);

    std::unique_ptr<Mixer> mixer_;
    uint32_t device_ = 0;
    std::map<std::string, std::shared_ptr<const AudioClip>> cache_;
    std::set<std::pair<AudioProblem, std::string>> problems_;
    std::vector<float> scratch_;
    double owedFrames_ = 0;

    std::optional<std::string> musicFile_;
    std::shared_ptr<MusicStream> music_;  // null while a missing file "plays" silently
    bool musicLoop_ = false, musicPaused_ = false;
    std::vector<std::string> started_;
    std::size_t cursor_ = 0;
};

class DesktopAudio final : public TracedAudio<MixerAudio> {
public:
    using TracedAudio::TracedAudio;
};

}  // namespace moor::desktop
