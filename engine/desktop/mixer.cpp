// The mixer: voice rules on the game's thread, sample mixing on the audio thread.
#include "desktop/mixer.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace moor::desktop {
namespace {

// Calls on the game's thread become numbered commands in a queue; render() on the audio thread
// swaps the queue out, applies the commands in order, then sums effects and music into one clamped
// stereo block. Each side keeps its own table of voices under the same slot numbers, slots_ for
// control and voices_ for audio, and neither touches the other's. News travels back through two
// kinds of atomics: processed_ tells collect() which retired clips and sources can go, and ended_
// names the one-shot that ran out in a slot. Control state has no lock, so those calls belong on
// one thread.
constexpr int kMusicChunkFrames = 1024;

// The result is above zero, so a voice's position always moves on and a one-shot reaches its end.
// Zero, negatives and NaN give 1; 0.01 is raised to 0.0625.
float sanePitch(float p) {
    if (!(p > 0.0f)) return 1.0f;  // also NaN
    return std::clamp(p, Mixer::kMinPitch, Mixer::kMaxPitch);
}

// Balance panning: the centre leaves both channels at full level, so a stereo clip at
// pan 0 plays exactly as decoded.
void panGains(float pan, float gain, float& left, float& right) {
    if (!(pan >= -1.0f)) pan = pan > 0.0f ? 1.0f : (pan < 0.0f ? -1.0f : 0.0f);  // NaN: 0
    pan = std::min(pan, 1.0f);
    if (!(gain >= 0.0f)) gain = 0.0f;
    // Only the side panned away from gets quieter: pan 0.5 with gain 0.8 gives left 0.4 and right
    // 0.8.
    left = gain * std::min(1.0f, 1.0f - pan);
    right = gain * std::min(1.0f, 1.0f + pan);
}

}  // namespace

// Fewer than 32 voices are raised to 32. voices_ takes its size from slots_, so slots_ must stay
// declared before it.
Mixer::Mixer(int sampleRate, int voices)
    : rate_(sampleRate),
      slots_(std::size_t(std::max(voices, kMinVoices))),
      ended_(new std::atomic<EffectId>[std::max(voices, kMinVoices)]),
      voices_(slots_.size()),
      musicScratch_(std::size_t(kMusicChunkFrames) * 2) {
    assert(sampleRate > 0);
    for (std::size_t i = 0; i < slots_.size(); ++i) ended_[i].store(0);
    // The two vectors trade places in every render(), so both are grown here. A burst past 256
    // commands grows pending_ in send(), on the game's thread.
    pending_.reserve(256);
    working_.reserve(256);
}

Mixer::~Mixer() = default;

// ---- control side

void Mixer::send(Command c) {
    // Numbers start at 1, which leaves 0 to mean "no command" in render(). Queue order is number
    // order, so a single processed_ value covers all earlier commands too.
    c.seq = ++sent_;
    std::lock_guard lock(queueMutex_);
    pending_.push_back(c);
}

// The audio thread may still read `object` until it has seen the next command.
void Mixer::retire(std::shared_ptr<const void> object) {
    // sent_ + 1 is the number the next send() will use, so retire first and then send the command
    // that replaces the object. With 7 sent, the object is tagged 8 and stays until command 8 is
    // applied.
    if (object) retired_.push_back({sent_ + 1, std::move(object)});
}

// If the list held the last reference, the object is destroyed here, on the game's thread, and not
// inside the audio callback.
void Mixer::collect() {
    const uint64_t done = processed_.load(std::memory_order_acquire);
    std::erase_if(retired_, [done](const Retired& r) { return r.seq <= done; });
}

bool Mixer::finished(int slot) const {
    const EffectId id = slots_[std::size_t(slot)].id;
    // Comparing ids makes an old report harmless: if 7 ended in this slot and 12 now holds it, 7
    // no longer matches. The test for 0 is needed because ended_ starts at 0, as does a free slot.
    return id != 0 && ended_[std::size_t(slot)].load(std::memory_order_acquire) == id;
}

int Mixer::slotOf(EffectId id) const {
    // Free slots carry id 0, so without this test 0 would match one of them.
    if (id == 0) return -1;
    for (int i = 0; i < int(slots_.size()); ++i)
        if (slots_[std::size_t(i)].id == id) return finished(i) ? -1 : i;
    return -1;
}

// Frees the control side's slot only; the voice plays on until a command reaches it. The caller
// must send that command afterwards, because retire() ties the clip to the next number.
void Mixer::release(int slot) {
    Slot& s = slots_[std::size_t(slot)];
    retire(std::move(s.clip));
    pausedByAll_.erase(s.id);
    s = Slot{};
}

int Mixer::claimSlot() {
    for (int i = 0; i < int(slots_.size()); ++i)
        if (slots_[std::size_t(i)].id == 0 || finished(i)) return i;
    // Only a playing one-shot may be cut short: a loop would fall silent for good and a
    // paused effect could never be resumed.
    int oldest = -1;
    for (int i = 0; i < int(slots_.size()); ++i) {
        const Slot& s = slots_[std::size_t(i)];
        if (s.loop || s.paused) continue;
        // Ids only grow, so the smallest is the oldest: of 14, 9 and 21, effect 9 is cut. If every
        // slot holds a loop or a paused effect, the result stays -1.
        if (oldest < 0 || s.id < slots_[std::size_t(oldest)].id) oldest = i;
    }
    return oldest;
}

EffectId Mixer::play(std::shared_ptr<const AudioClip> clip, const EffectParams& params,
                     bool* refused) {
    assert(nextId_ != 0 && "effect ids exhausted");
    const EffectId id = nextId_++;
    collect();
    const int slot = claimSlot();
    if (refused) *refused = slot < 0;
    // A refused id is in no slot, so slotOf() gives -1 and later calls with it do nothing.
    if (slot < 0) return id;
    release(slot);
    Command c;
    c.op = Op::Play;
    c.slot = slot;
    c.id = id;
    // The command carries a bare pointer, taken before the move below empties `clip`. The slot's
    // reference, and later retired_, keep the clip alive for the audio thread.
    c.clip = clip.get();
    c.loop = params.loop;
    c.pitch = sanePitch(params.pitch);
    panGains(params.pan, params.gain, c.gainL, c.gainR);
    c.volume = effectsVolume_;
    Slot& s = slots_[std::size_t(slot)];
    s.id = id;
    s.loop = params.loop;
    s.clip = std::move(clip);
    send(c);
    return id;
}

void Mixer::pause(EffectId id) {
    const int slot = slotOf(id);
    if (slot < 0) return;
    slots_[std::size_t(slot)].paused = true;
    // The game has taken this one over; resume all must leave it alone.
    pausedByAll_.erase(id);
    send({Op::Pause, slot, id});
}

void Mixer::resume(EffectId id) {
    const int slot = slotOf(id);
    if (slot < 0) return;
    slots_[std::size_t(slot)].paused = false;  // a playing effect goes on where it is
    pausedByAll_.erase(id);
    send({Op::Resume, slot, id});
}

void Mixer::stop(EffectId id) {
    const int slot = slotOf(id);
    if (slot < 0) return;
    // The slot is empty at once, so isActive() turns false before the audio thread has handled the
    // Stop.
    release(slot);
    send({Op::Stop, slot, id});
}

void Mixer::pauseAll() {
    // Accumulates until resume all, so a second pause all does not forget the first.
    for (int i = 0; i < int(slots_.size()); ++i) {
        Slot& s = slots_[std::size_t(i)];
        // Effects the game paused itself are skipped and not remembered, so resumeAll() leaves
        // them paused.
        if (s.id == 0 || s.paused || finished(i)) continue;
        s.paused = true;
        pausedByAll_.insert(s.id);
        send({Op::Pause, i, s.id});
    }
}

void Mixer::resumeAll() {
    for (EffectId id : pausedByAll_) {
        const int slot = slotOf(id);
        // A one-shot can run out before its Pause is applied, and then there is nothing left to
        // resume.
        if (slot < 0) continue;
        slots_[std::size_t(slot)].paused = false;
        send({Op::Resume, slot, id});
    }
    pausedByAll_.clear();
}

void Mixer::stopAll() {
    // All clips are retired before the single StopAll is sent, so they share its number and are
    // let go together.
    for (int i = 0; i < int(slots_.size()); ++i) release(i);
    pausedByAll_.clear();
    send({Op::StopAll});
}

void Mixer::setEffectsVolume(float volume) {
    // Kept for later play() calls as well; the command itself only moves loops that are already
    // sounding.
    effectsVolume_ = clampVolume(volume);
    Command c{Op::EffectsVolume};
    c.volume = effectsVolume_;
    send(c);
}

void Mixer::setMusic(std::shared_ptr<MusicSource> source) {
    // The old source is tagged with the Music command sent below, after which the audio thread no
    // longer holds its pointer.
    retire(std::move(music_));
    music_ = std::move(source);
    musicPaused_ = false;
    Command c{Op::Music};
    c.music = music_.get();
    send(c);
}

void Mixer::pauseMusic() {
    if (!music_) return;
    musicPaused_ = true;
    send({Op::MusicPause});
}

void Mixer::resumeMusic() {
    if (!music_) return;
    musicPaused_ = false;
    send({Op::MusicResume});
}

// Reads the control side's own pause flag, so a pause shows at once. ended() is called here while
// the audio thread may be in read(), so a source must allow both together.
bool Mixer::musicPlaying() const { return music_ && !musicPaused_ && !music_->ended(); }

void Mixer::setMusicVolume(float volume) {
    musicVolume_ = clampVolume(volume);
    Command c{Op::MusicVolume};
    c.volume = musicVolume_;
    send(c);
}

bool Mixer::isActive(EffectId id) const { return slotOf(id) >= 0; }

bool Mixer::isPaused(EffectId id) const {
    const int slot = slotOf(id);
    return slot >= 0 && slots_[std::size_t(slot)].paused;
}

std::size_t Mixer::activeCount() const {
    std::size_t n = 0;
    for (int i = 0; i < int(slots_.size()); ++i)
        if (live(i)) ++n;
    return n;
}

// ---- audio side

void Mixer::apply(const Command& c) {
    auto ramp = [](float& now, float target, float& step, int& left) {
        if (now == target) return;
        // From 1 to 0 the step is -1/64 per frame. A new target in mid-glide starts from the
        // volume reached so far, without a jump.
        step = (target - now) / float(kRampFrames);
        left = kRampFrames;
    };
    // Commands that name no voice leave slot at 0, so v is then voice 0 and their cases must not
    // use it.
    Voice* v =
        c.slot >= 0 && c.slot < int(voices_.size()) ? &voices_[std::size_t(c.slot)] : nullptr;
    switch (c.op) {
        case Op::Play:
            *v = Voice{};
            v->id = c.id;
            v->clip = c.clip;
            v->pitch = c.pitch;
            v->gainL = c.gainL;
            v->gainR = c.gainR;
            // Setting both starts the voice at its level, with no glide.
            v->volume = v->target = c.volume;
            v->loop = c.loop;
            break;
        case Op::Pause:
            // The voice may have run out and reset itself before this command arrived; the ids
            // then differ and nothing happens.
            if (v->id == c.id) v->paused = true;
            break;
        case Op::Resume:
            if (v->id == c.id) v->paused = false;
            break;
        case Op::Stop:
            if (v->id == c.id) *v = Voice{};
            break;
        case Op::StopAll:
            for (Voice& each : voices_) each = Voice{};
            break;
        case Op::EffectsVolume:
            // One-shots already playing keep the volume they started with.
            for (Voice& each : voices_) {
                if (each.id == 0 || !each.loop) continue;
                each.target = c.volume;
                ramp(each.volume, each.target, each.step, each.rampLeft);
            }
            break;
        case Op::Music:
            musicNow_ = c.music;
            musicNowPaused_ = false;
            break;
        case Op::MusicPause: musicNowPaused_ = true; break;
        case Op::MusicResume: musicNowPaused_ = false; break;
        case Op::MusicVolume:
            musicTarget_ = c.volume;
            ramp(musicGain_, musicTarget_, musicStep_, musicRamp_);
            break;
    }
}

// Adds the voice to `out` by stepping `pos` by the pitch and blending the two nearest frames. At
// pitch 1.5 the second output frame lies halfway between clip frames 1 and 2.
void Mixer::mixVoice(Voice& v, int slot, float* out, int frames) {
    auto end = [&] {
        // The id must be stored before the reset below clears it.
        ended_[std::size_t(slot)].store(v.id, std::memory_order_release);
        v = Voice{};
    };
    const std::size_t n = v.clip ? v.clip->frames() : 0;
    if (n == 0) {
        // A null or empty clip ends a one-shot at once, while a loop keeps its voice, silent,
        // until stopped.
        if (!v.loop) end();
        return;
    }
    const float* s = v.clip->samples.data();
    const double length = double(n);
    for (int i = 0; i < frames; ++i) {
        if (v.pos >= length) {
            if (!v.loop) break;
            // A high pitch can pass a short clip more than once in a step: with 10 frames,
            // position 25 wraps to 5. The fraction is kept, so the loop stays in time.
            v.pos = std::fmod(v.pos, length);
        }
        const std::size_t i0 = std::size_t(v.pos);
        const float frac = float(v.pos - double(i0));
        // The step past the last frame leads to the first one when looping; a one-shot
        // holds its last frame instead of fading into silence.
        const std::size_t i1 = i0 + 1 < n ? i0 + 1 : (v.loop ? 0 : i0);
        const float l = s[2 * i0] + (s[2 * i1] - s[2 * i0]) * frac;
        const float r = s[2 * i0 + 1] + (s[2 * i1 + 1] - s[2 * i0 + 1]) * frac;
        if (v.rampLeft > 0) {
            // The last step sets the target itself, so rounding errors in the sum do not remain.
            v.volume = --v.rampLeft == 0 ? v.target : v.volume + v.step;
        }
        out[2 * i] += l * v.gainL * v.volume;
        out[2 * i + 1] += r * v.gainR * v.volume;
        v.pos += v.pitch;
    }
    // Tested after the loop so that a clip ending exactly with the block is reported now, not one
    // block later.
    if (!v.loop && v.pos >= length) end();
}

void Mixer::mixMusic(float* out, int frames) {
    if (!musicNow_ || musicNowPaused_) return;
    int done = 0;
    while (done < frames) {
        // The scratch buffer holds 1024 frames, so a block of 2500 is read as 1024, 1024 and 452.
        const int want = std::min(frames - done, kMusicChunkFrames);
        const int got = musicNow_->read(musicScratch_.data(), want);
        for (int i = 0; i < got; ++i) {
            if (musicRamp_ > 0)
                musicGain_ = --musicRamp_ == 0 ? musicTarget_ : musicGain_ + musicStep_;
            out[2 * (done + i)] += musicScratch_[std::size_t(2 * i)] * musicGain_;
            out[2 * (done + i) + 1] += musicScratch_[std::size_t(2 * i + 1)] * musicGain_;
        }
        if (got < want) break;  // an underrun or the end: silence for the rest
        done += got;
    }
}

void Mixer::render(float* out, int frames) {
    {
        // The lock covers only the swap. working_ was emptied by the last render(), so the game's
        // thread gets an empty queue back.
        std::lock_guard lock(queueMutex_);
        std::swap(pending_, working_);
    }
    uint64_t last = 0;
    for (const Command& c : working_) {
        apply(c);
        last = c.seq;
    }
    working_.clear();  // keeps its capacity
    // Stored only after every command is applied: once collect() sees the number, no voice still
    // points at what those commands replaced.
    if (last) processed_.store(last, std::memory_order_release);

    std::fill(out, out + std::size_t(frames) * 2, 0.0f);
    for (int i = 0; i < int(voices_.size()); ++i) {
        Voice& v = voices_[std::size_t(i)];
        if (v.id != 0 && !v.paused) mixVoice(v, i, out, frames);
    }
    // A volume glide is in frames of sound, so it also runs out while no music plays.
    if (!musicNow_ || musicNowPaused_) {
        if (musicRamp_ > 0) {
            musicRamp_ = 0;
            musicGain_ = musicTarget_;
        }
    }
    mixMusic(out, frames);
    // Voices are summed without a limit, so two at 0.7 make 1.4, which is cut to 1 here.
    for (std::size_t i = 0; i < std::size_t(frames) * 2; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace moor::desktop
