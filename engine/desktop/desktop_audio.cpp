// Desktop audio: the clip cache, music streams and the SDL device.
#include "desktop/desktop_audio.h"

#include <SDL.h>

#include <cassert>

#include "base/log.h"
#include "platform/files.h"

namespace moor::desktop {

// The order is fixed: open the device paused to learn its rate, build the mixer at that rate, then
// unpause. If opening fails, `rate` stays 48000 and device_ stays 0, which is what makes tick()
// render silently instead.
MixerAudio::MixerAudio(bool openDevice, int voices) {
    int rate = kPreferredRate;
    if (openDevice) {
        std::string why;
        // SDL counts subsystem inits, so a successful one here needs exactly one quit: below when
        // the device will not open, otherwise in deviceRemoved() or the destructor.
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            why = SDL_GetError();
        } else {
            SDL_AudioSpec want{}, have{};
            want.freq = kPreferredRate;
            want.format = AUDIO_F32SYS;  // SDL converts when the device wants s16
            want.channels = 2;
            want.samples = kBlockFrames;
            want.callback = &MixerAudio::callback;
            want.userdata = this;
            // The device's own rate, so every sound is resampled once, at decode time.
            device_ =
                SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
            if (device_ == 0) {
                why = SDL_GetError();
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            } else {
                // Frequency is the one property SDL may change, so the callback's buffer stays
                // stereo float whatever the hardware takes.
                rate = have.freq;
            }
        }
        if (device_ == 0)
            problem(AudioProblem::NoDevice, "",
                    "audio: no audio device (" + why + "); sound is off");
    }
    mixer_ = std::make_unique<Mixer>(rate, voices);
    // Allocated even when a device is open, because deviceRemoved() can leave tick() rendering
    // into it later. Two floats per frame, for at most kBlockFrames frames a call.
    scratch_.resize(std::size_t(kBlockFrames) * 2);
    if (device_ != 0)
        SDL_PauseAudioDevice(device_, 0);  // opened paused: start now the mixer exists
}

MixerAudio::~MixerAudio() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for the callback to return
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        device_ = 0;
    }
}

// Ignores id 0 and devices other than ours. Closing comes before device_ is cleared: once SDL has
// stopped the callback, tick() can take over rendering without both driving the mixer. The mixer
// keeps its rate, so clips already cached still fit, and the destructor sees 0 and does not close
// again.
void MixerAudio::deviceRemoved(uint32_t device) {
    if (device == 0 || device != device_) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
    owedFrames_ = 0;
    logLine("audio: the audio device went away; sound is off");
}

// Runs on SDL's audio thread. `len` is in bytes and a stereo float frame takes 8, so a 4096-byte
// buffer asks for 512 frames.
void MixerAudio::callback(void* self, uint8_t* stream, int len) {
    auto* a = static_cast<MixerAudio*>(self);
    a->mixer_->render(reinterpret_cast<float*>(stream), len / int(2 * sizeof(float)));
}

// The set insert succeeds once per kind and file, so a sound that fails on each play logs a single
// line.
void MixerAudio::problem(AudioProblem kind, const std::string& file, const std::string& line) {
    if (problems_.insert({kind, file}).second) logLine(line);
}

// Decodes on first use, on the calling thread, at the mixer's rate; preloadEffect() calls this
// early to move that cost. The key is the name as the game gave it, not the resolved path, so
// unloadEffect() must be given the same spelling.
std::shared_ptr<const AudioClip> MixerAudio::clipFor(const std::string& file) {
    if (auto it = cache_.find(file); it != cache_.end()) return it->second;
    const std::string path = files().fullPathFor(file);
    DecodeResult r = decodeFile(path, mixer_->sampleRate());
    switch (r.error) {
        case DecodeError::None: break;
        case DecodeError::NotFound:
            problem(AudioProblem::MissingFile, file,
                    "audio: no sound file '" + file + "'; it plays silently");
            break;
        // Unlike the other errors this one still leaves sound to play: the clip holds the part
        // before the cap.
        case DecodeError::TooLong:
            problem(AudioProblem::TooLong, file, "audio: '" + file + "' is " + r.detail);
            break;
        default:
            problem(AudioProblem::BadFile, file,
                    "audio: cannot decode '" + file + "' (" + decodeErrorName(r.error) + ": " +
                        r.detail + "); it plays silently");
    }
    // Failures are cached too, so a bad file costs one attempt and one log line.
    std::shared_ptr<const AudioClip> clip = std::move(r.clip);
    cache_.emplace(file, clip);
    return clip;
}

// ---- music

void MixerAudio::playMusic(const std::string& file, bool loop) {
    musicFile_ = file;
    musicLoop_ = loop;
    musicPaused_ = false;
    DecodeError error = DecodeError::None;
    std::string detail;
    const std::string path = files().fullPathFor(file);
    music_ = MusicStream::open(path, mixer_->sampleRate(), loop, MusicStream::Mode::Worker, &error,
                               &detail);
    if (!music_) {
        if (error == DecodeError::NotFound)
            problem(AudioProblem::MissingFile, file,
                    "audio: no music file '" + file + "'; it plays silently");
        else
            problem(AudioProblem::BadFile, file,
                    "audio: cannot decode '" + file + "' (" + decodeErrorName(error) + ": " +
                        detail + "); it plays silently");
        if (!loop) musicFile_.reset();  // silence of no length is over at once
    }
    mixer_->setMusic(music_);
}

// Clearing musicFile_ is what makes musicFile() and isMusicPlaying() report nothing; the mixer is
// then told to drop its stream as well.
void MixerAudio::stopMusic() {
    musicFile_.reset();
    musicPaused_ = false;
    music_.reset();
    mixer_->setMusic(nullptr);
}

void MixerAudio::pauseMusic() {
    // With no current music the flag must stay clear.
    if (!musicFile_) return;
    musicPaused_ = true;
    mixer_->pauseMusic();
}

void MixerAudio::resumeMusic() {
    musicPaused_ = false;  // resuming playing music changes nothing
    mixer_->resumeMusic();
}

// A stream that has ended counts as no music, though musicFile_ still holds its name. A looping
// file that could not be opened has a name but no stream, so it goes on being reported as playing.
std::optional<std::string> MixerAudio::musicFile() const {
    if (musicFile_ && music_ && music_->ended()) return std::nullopt;
    return musicFile_;
}

bool MixerAudio::isMusicPlaying() const { return musicFile() && !musicPaused_; }

void MixerAudio::setMusicVolume(float volume) { mixer_->setMusicVolume(volume); }

// ---- effects

EffectId MixerAudio::playEffect(const std::string& file, const EffectParams& params) {
    return startEffect(file, params, nullptr);
}

EffectId MixerAudio::startEffect(const std::string& file, const EffectParams& params,
                                 bool* refused) {
    // The clip is looked up before the mixer is asked, so even a refused play leaves it cached.
    // What gets a name into started_ is the mixer not refusing, not whether the decode worked.
    std::shared_ptr<const AudioClip> clip = clipFor(file);
    bool wasRefused = false;
    const EffectId id = mixer_->play(std::move(clip), params, &wasRefused);
    if (!wasRefused) started_.push_back(file);
    if (refused) *refused = wasRefused;
    return id;
}

void MixerAudio::pauseEffect(EffectId id) { mixer_->pause(id); }

void MixerAudio::resumeEffect(EffectId id) { mixer_->resume(id); }

void MixerAudio::stopEffect(EffectId id) { mixer_->stop(id); }

void MixerAudio::pauseAllEffects() { mixer_->pauseAll(); }

void MixerAudio::resumeAllEffects() { mixer_->resumeAll(); }

void MixerAudio::stopAllEffects() { mixer_->stopAll(); }

void MixerAudio::setEffectsVolume(float volume) { mixer_->setEffectsVolume(volume); }

void MixerAudio::preloadEffect(const std::string& file) { clipFor(file); }

void MixerAudio::unloadEffect(const std::string& file) {
    cache_.erase(file);  // voices playing it keep their own reference
}

// ---- time and queries

void MixerAudio::tick(double seconds) {
    assert(seconds >= 0.0);
    // With no callback pulling sound, elapsed time is turned into frames and rendered in blocks
    // that fit scratch_. At 48000 Hz, 0.03125 s owes 1500 frames, rendered as 512, 512 and 476. A
    // fraction below one frame stays in owedFrames_ for the next tick, so short frames do not lose
    // time.
    if (device_ == 0) {
        owedFrames_ += seconds * mixer_->sampleRate();
        while (owedFrames_ >= 1.0) {
            const int n = int(std::min<double>(owedFrames_, kBlockFrames));
            mixer_->render(scratch_.data(), n);
            owedFrames_ -= n;
        }
    }
    mixer_->collect();
}

// Moves the cursor past everything started so far, match or not. After effects a and b start,
// asking for a returns true, and then asking for b returns false.
bool MixerAudio::takeStarted(const std::string& file) {
    bool found = false;
    for (std::size_t i = cursor_; i < started_.size() && !found; ++i) found = started_[i] == file;
    cursor_ = started_.size();
    return found;
}

// Leaves the cursor where it is, so it can be called before takeStarted() without changing its
// answer.
std::vector<std::string> MixerAudio::startedSinceCursor() const {
    return {started_.begin() + std::ptrdiff_t(cursor_), started_.end()};
}

}  // namespace moor::desktop
