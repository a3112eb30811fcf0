// Audio player interface: background music and sound effects (backends: recording,
// null, desktop mixer).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace moor {

using EffectId = uint32_t;  // never 0 for a started effect, never reused in a run

struct EffectParams {
    bool loop = false;
    float pitch = 1.0f;
    float pan = 0.0f;
    float gain = 1.0f;
};

class AudioEngine {
public:
    virtual ~AudioEngine() = default;

    // Music (survives scene replacement).
    virtual void playMusic(const std::string& file, bool loop) = 0;
    virtual void stopMusic() = 0;
    virtual void pauseMusic() = 0;
    virtual void resumeMusic() = 0;
    virtual bool isMusicPlaying() const = 0;
    virtual void setMusicVolume(float volume) = 0;
    virtual float musicVolume() const = 0;

    // Effects. Calls on unknown, finished or stopped ids do nothing.
    virtual EffectId playEffect(const std::string& file, const EffectParams& params = {}) = 0;
    virtual void pauseEffect(EffectId id) = 0;
    virtual void resumeEffect(EffectId id) = 0;
    virtual void stopEffect(EffectId id) = 0;
    virtual void pauseAllEffects() = 0;   // remembers exactly what it paused
    virtual void resumeAllEffects() = 0;  // resumes only those
    virtual void stopAllEffects() = 0;
    virtual void setEffectsVolume(float volume) = 0;
    virtual float effectsVolume() const = 0;
    virtual void preloadEffect(const std::string& file) = 0;
    virtual void unloadEffect(const std::string& file) = 0;
};

// The process-wide player; a null player until a backend is installed.
AudioEngine& audio();
void setAudio(std::unique_ptr<AudioEngine> engine);  // nullptr: back to a null player

// Plays nothing; ids are still fresh and non-zero, volumes read back.
std::unique_ptr<AudioEngine> makeNullAudio();
// Volumes are fractions: below 0 (and NaN) is 0, above 1 is 1.
float clampVolume(float volume);

}  // namespace moor
