// The effects-and-music mixer: the game's thread issues calls, the audio thread renders
// blocks into plain buffers (so tests drive it without a device).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/audio.h"

namespace moor::desktop {

// Decoded sound at the mixer's rate: interleaved stereo floats.
struct AudioClip {
    int sampleRate = 0;
    std::vector<float> samples;
    std::size_t frames() const { return samples.size() / 2; }
};

// A source the audio thread pulls music from. read() must not block or allocate.
class MusicSource {
public:
    virtual ~MusicSource() = default;
    // Fills up to `frames` stereo frames; returns how many were written (fewer on an
    // underrun or at the end).
    virtual int read(float* out, int frames) = 0;
    // True once a non-looping source has delivered its last frame.
    virtual bool ended() const = 0;
};

class Mixer {
public:
    static constexpr int kMinVoices = 32;
    // Volume changes glide over this many frames so a mute does not click.
    static constexpr int kRampFrames = 64;
    static constexpr float kMinPitch = 1.0f / 16, kMaxPitch = 16.0f;

    explicit Mixer(int sampleRate, int voices = kMinVoices);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int sampleRate() const { return rate_; }
    int voices() const { return int(slots_.size()); }

    // ---- control side: one thread (the game's)

    // A fresh id, never 0 and never reused. When every voice holds a loop, a paused
    // effect or a playing one-shot that cannot be cut, nothing plays and the id is
    // inert; `refused` says so. A null clip plays as silence.
    EffectId play(std::shared_ptr<const AudioClip> clip, const EffectParams& params,
                  bool* refused = nullptr);
    void pause(EffectId id);
    void resume(EffectId id);
    void stop(EffectId id);
    void pauseAll();   // remembers what it paused, until resumeAll
    void resumeAll();  // resumes only those
    void stopAll();
    void setEffectsVolume(float volume);
    float effectsVolume() const { return effectsVolume_; }

    // Music: a new source replaces the old one (null: no music).
    void setMusic(std::shared_ptr<MusicSource> source);
    void pauseMusic();
    void resumeMusic();
    bool musicPlaying() const;  // a source, not paused, not ended
    void setMusicVolume(float volume);
    float musicVolume() const { return musicVolume_; }

    // Whether `id` holds a voice (playing or paused, not finished).
    bool isActive(EffectId id) const;
    bool isPaused(EffectId id) const;
    std::size_t activeCount() const;
    // Drops clips and sources the audio thread has let go of; called once a frame.
    void collect();

    // ---- audio side: the device callback, or a test

    // Renders `frames` interleaved stereo frames (overwrites `out`). Never allocates.
    void render(float* out, int frames);

private:
    enum class Op : uint8_t {
        Play,
        Pause,
        Resume,
        Stop,
        StopAll,
        EffectsVolume,
        Music,
        MusicPause,
        MusicResume,
        MusicVolume
    };
    struct Command {
        Op op = Op::Stop;
        int slot = 0;
        EffectId id = 0;
        const AudioClip* clip = nullptr;
        MusicSource* music = nullptr;
        bool loop = false;
        float pitch = 1, gainL = 1, gainR = 1, volume = 1;
        uint64_t seq = 0;
    };
    // What the control side knows of a voice.
    struct Slot {
        EffectId id = 0;  // 0: free
        bool loop = false, paused = false;
        std::shared_ptr<const AudioClip> clip;
    };
    // What the audio thread plays.
    struct Voice {
        EffectId id = 0;
        const AudioClip* clip = nullptr;
        double pos = 0;
        float pitch = 1, gainL = 1, gainR = 1;
        float volume = 1, target = 1, step = 0;
        int rampLeft = 0;
        bool loop = false, paused = false;
    };
    struct Retired {
        uint64_t seq;
        std::shared_ptr<const void> object;
    };

    void send(Command c);
    void retire(std::shared_ptr<const void> object);
    bool finished(int slot) const;
    bool live(int slot) const { return slots_[std::size_t(slot)].id != 0 && !finished(slot); }
    int slotOf(EffectId id) const;
    void release(int slot);
    int claimSlot();

    void apply(const Command& c);
    void mixVoice(Voice& v, int slot, float* out, int frames);
    void mixMusic(float* out, int frames);

    const int rate_;
    // Control side.
    std::vector<Slot> slots_;
    std::set<EffectId> pausedByAll_;
    std::vector<Retired> retired_;
    std::shared_ptr<MusicSource> music_;
    bool musicPaused_ = false;
    EffectId nextId_ = 1;
    uint64_t sent_ = 0;
    float effectsVolume_ = 1, musicVolume_ = 1;

    // Between the sides: a short lock around a swap of two pre-grown vectors.
    std::mutex queueMutex_;
    std::vector<Command> pending_;
    std::vector<Command> working_;  // audio side
    std::atomic<uint64_t> processed_{0};
    std::unique_ptr<std::atomic<EffectId>[]> ended_;  // per slot: the one-shot that ran out

    // Audio side.
    std::vector<Voice> voices_;
    MusicSource* musicNow_ = nullptr;
    bool musicNowPaused_ = false;
    float musicGain_ = 1, musicTarget_ = 1, musicStep_ = 0;
    int musicRamp_ = 0;
    std::vector<float> musicScratch_;
};

}  // namespace moor::desktop
