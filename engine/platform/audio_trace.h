// The trace of the game's audio calls, written once for every backend: TracedAudio<B>
// traces each call and hands it on to B.
#pragma once

#include <string>

#include "platform/audio.h"

namespace moor {

// The events TracedAudio writes ("music", "sound", "volume").
namespace audiotrace {
void musicPlay(const std::string& file, bool loop);
void music(const char* op);
void effectPlay(const std::string& file, EffectId id, const EffectParams& params, bool refused);
void effect(const char* op, EffectId id);
void allEffects(const char* op);
void effectFile(const char* op, const std::string& file);
void volume(const char* channel, float value);
}  // namespace audiotrace

// Every call is traced, also one that turns out to be a no-op (an unknown, finished or
// stopped id), because the trace records what the game asked for; what the backend does
// by itself (an effect ending, a voice lost) is not. Calls are traced before they are
// handed on, so what the backend logs follows them; a play and a volume change are
// traced after, with the id and the volume the backend settled on.
//
// `Backend` is an AudioEngine that also offers
//   EffectId startEffect(const std::string& file, const EffectParams&, bool* refused)
// (a play that says whether it found no voice).
template <class Backend>
class TracedAudio : public Backend {
public:
    using Backend::Backend;

    void playMusic(const std::string& file, bool loop) override {
        audiotrace::musicPlay(file, loop);
        Backend::playMusic(file, loop);
    }
    void stopMusic() override {
        audiotrace::music("stop");
        Backend::stopMusic();
    }
    void pauseMusic() override {
        audiotrace::music("pause");
        Backend::pauseMusic();
    }
    void resumeMusic() override {
        audiotrace::music("resume");
        Backend::resumeMusic();
    }
    void setMusicVolume(float volume) override {
        Backend::setMusicVolume(volume);
        audiotrace::volume("music", this->musicVolume());
    }

    EffectId playEffect(const std::string& file, const EffectParams& params = {}) override {
        bool refused = false;
        const EffectId id = Backend::startEffect(file, params, &refused);
        audiotrace::effectPlay(file, id, params, refused);
        return id;
    }
    void pauseEffect(EffectId id) override {
        audiotrace::effect("pause", id);
        Backend::pauseEffect(id);
    }
    void resumeEffect(EffectId id) override {
        audiotrace::effect("resume", id);
        Backend::resumeEffect(id);
    }
    void stopEffect(EffectId id) override {
        audiotrace::effect("stop", id);
        Backend::stopEffect(id);
    }
    void pauseAllEffects() override {
        audiotrace::allEffects("pause_all");
        Backend::pauseAllEffects();
    }
    void resumeAllEffects() override {
        audiotrace::allEffects("resume_all");
        Backend::resumeAllEffects();
    }
    void stopAllEffects() override {
        audiotrace::allEffects("stop_all");
        Backend::stopAllEffects();
    }
    void setEffectsVolume(float volume) override {
        Backend::setEffectsVolume(volume);
        audiotrace::volume("effects", this->effectsVolume());
    }
    void preloadEffect(const std::string& file) override {
        audiotrace::effectFile("preload", file);
        Backend::preloadEffect(file);
    }
    void unloadEffect(const std::string& file) override {
        audiotrace::effectFile("unload", file);
        Backend::unloadEffect(file);
    }
};

}  // namespace moor
