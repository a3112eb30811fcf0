// The browser's audio player: sounds decoded by the page (decodeAudioData) at the audio
// context's rate and mixed by our Mixer, whose blocks the page plays through Web Audio.
// Browsers start the context suspended until the page is touched: effects asked for
// before that are dropped (one log line), and the music that should be playing starts
// when it is unlocked.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/mixer.h"
#include "platform/audio.h"
#include "platform/audio_trace.h"

namespace moor::web {

class WebMixerAudio : public AudioEngine {
public:
    // `sampleRate` 0: the page has no audio context; the sound is off (one log line).
    explicit WebMixerAudio(int sampleRate);
    ~WebMixerAudio() override;

    void playMusic(const std::string& file, bool loop) override;
    void stopMusic() override;
    void pauseMusic() override;
    void resumeMusic() override;
    bool isMusicPlaying() const override;
    void setMusicVolume(float volume) override;
    float musicVolume() const override { return mixer_.musicVolume(); }

    EffectId playEffect(const std::string& file, const EffectParams& params = {}) override;
    EffectId startEffect(const std::string& file, const EffectParams& params, bool* refused);
    void pauseEffect(EffectId id) override { mixer_.pause(id); }
    void resumeEffect(EffectId id) override { mixer_.resume(id); }
    void stopEffect(EffectId id) override { mixer_.stop(id); }
    void pauseAllEffects() override { mixer_.pauseAll(); }
    void resumeAllEffects() override { mixer_.resumeAll(); }
    void stopAllEffects() override { mixer_.stopAll(); }
    void setEffectsVolume(float volume) override { mixer_.setEffectsVolume(volume); }
    float effectsVolume() const override { return mixer_.effectsVolume(); }
    void preloadEffect(const std::string& file) override { request(file); }
    void unloadEffect(const std::string& file) override;

    // Asks the page to decode `file` (a path the file system resolves) unless it has.
    void request(const std::string& file);
    // The page's answer for a request: interleaved stereo frames, or a refusal.
    void decoded(int handle, const float* samples, int frames);
    // The audio context is running: the music that should be playing starts now.
    void unlocked();
    bool isUnlocked() const { return unlocked_; }
    // What the page's audio callback plays.
    void render(float* out, int frames) { mixer_.render(out, frames); }
    // Once a frame: lets go of what the mixer has finished with.
    void tick() { mixer_.collect(); }
    moor::desktop::Mixer& mixer() { return mixer_; }

private:
    struct Sound {
        bool ready = false, failed = false;
        std::shared_ptr<const moor::desktop::AudioClip> clip;
    };
    void startMusicNow();
    std::string resolve(const std::string& file) const;

    moor::desktop::Mixer mixer_;
    bool haveContext_ = false, unlocked_ = false, loggedDropped_ = false;
    std::map<std::string, Sound> sounds_;  // by resolved path
    std::map<int, std::string> pending_;   // request handle -> resolved path
    int nextHandle_ = 1;
    std::optional<std::string> musicFile_;  // resolved
    bool musicLoop_ = false, musicPaused_ = false, musicStarted_ = false;
};

class WebAudio final : public TracedAudio<WebMixerAudio> {
public:
    using TracedAudio::TracedAudio;
};

}  // namespace moor::web
