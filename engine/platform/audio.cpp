// The process-wide audio player and the null backend it starts with.
#include "platform/audio.h"

#include <algorithm>
#include <cmath>

namespace moor {

float clampVolume(float volume) {
    if (!(volume >= 0.0f)) return 0.0f;  // also NaN
    return std::min(volume, 1.0f);
}

namespace {

// Plays nothing, but keeps the contract callers see: fresh non-zero ids, volumes
// that read back.
class NullAudio final : public AudioEngine {
public:
    void playMusic(const std::string&, bool) override {}
    void stopMusic() override {}
    void pauseMusic() override {}
    void resumeMusic() override {}
    bool isMusicPlaying() const override { return false; }
    void setMusicVolume(float volume) override { music_ = clampVolume(volume); }
    float musicVolume() const override { return music_; }

    EffectId playEffect(const std::string&, const EffectParams&) override {
        // Skips 0 when the counter wraps: after 4294967295 the next id is 1.
        if (++next_ == 0) ++next_;
        return next_;
    }
    void pauseEffect(EffectId) override {}
    void resumeEffect(EffectId) override {}
    void stopEffect(EffectId) override {}
    void pauseAllEffects() override {}
    void resumeAllEffects() override {}
    void stopAllEffects() override {}
    void setEffectsVolume(float volume) override { effects_ = clampVolume(volume); }
    float effectsVolume() const override { return effects_; }
    void preloadEffect(const std::string&) override {}
    void unloadEffect(const std::string&) override {}

private:
    EffectId next_ = 0;
    float music_ = 1.0f, effects_ = 1.0f;
};

std::unique_ptr<AudioEngine>& installed() {
    static std::unique_ptr<AudioEngine> a;
    return a;
}

}  // namespace

std::unique_ptr<AudioEngine> makeNullAudio() { return std::make_unique<NullAudio>(); }

AudioEngine& audio() {
    std::unique_ptr<AudioEngine>& a = installed();
    // Also runs after setAudio(nullptr), giving a new null player with both volumes back at 1.
    if (!a) a = makeNullAudio();
    return *a;
}

// Destroys the previous player, so a reference taken earlier from audio() must not be used
// afterwards.
void setAudio(std::unique_ptr<AudioEngine> engine) { installed() = std::move(engine); }

}  // namespace moor
