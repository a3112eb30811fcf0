// The browser's audio player over our mixer.
#include "web/web_audio.h"

#include <emscripten.h>

#include <atomic>
#include <cstring>

#include "base/log.h"
#include "platform/files.h"

extern "C" {
// Keeps a table of sounds by resolved path and starts music and effects on the mixer from it. A
// request goes to the page under a number, and the page answers through decoded, which fills the
// table entry. A missing clip means different things to the two: music waits for it, an effect is
// dropped. Waiting music can be released by the decode or by the unlock, whichever comes last, and
// both go through startMusicNow.
void moor_web_audio_decode(int handle, const char* path);
}

namespace moor::web {
namespace {

using moor::desktop::AudioClip;

// Music from a clip decoded whole (the pack's tunes are short).
class ClipMusic final : public moor::desktop::MusicSource {
public:
    ClipMusic(std::shared_ptr<const AudioClip> clip, bool loop)
        : clip_(std::move(clip)), loop_(loop) {}
    // Frames are stereo pairs, so offsets and sizes in floats are doubled. With a looping clip of
    // 100 frames, pos_ at 90 and 30 frames wanted, it copies 10, wraps to 0 and copies 20. Without
    // the loop it returns 10 and marks the end.
    int read(float* out, int frames) override {
        const std::size_t total = clip_->frames();
        int written = 0;
        // An empty clip must not enter the loop: when looping it would wrap forever without
        // writing a frame.
        while (written < frames && total > 0) {
            if (pos_ >= total) {
                if (!loop_) break;
                pos_ = 0;
            }
            const std::size_t n =
                std::min<std::size_t>(std::size_t(frames - written), total - pos_);
            std::memcpy(out + 2 * written, clip_->samples.data() + 2 * pos_, n * 2 * sizeof(float));
            pos_ += n;
            written += int(n);
        }
        // A clip that ends exactly on the last wanted frame is not marked yet; the next read
        // returns 0 and marks it. An empty clip ends even when it loops.
        if (written < frames && (!loop_ || total == 0))
            ended_.store(true, std::memory_order_release);
        return written;
    }
    // The acquire pairs with the release in read, so this may be asked from a thread other than
    // the one reading.
    bool ended() const override { return ended_.load(std::memory_order_acquire); }

private:
    std::shared_ptr<const AudioClip> clip_;
    bool loop_;
    std::size_t pos_ = 0;
    std::atomic<bool> ended_{false};
};

// The mixer needs a rate even without a context; nothing is rendered then.
constexpr int kFallbackRate = 48000;

}  // namespace

// A rate of 0 still builds a usable mixer, so volume and stop calls need no check of their own.
// haveContext_ stays false, and request then does nothing.
WebMixerAudio::WebMixerAudio(int sampleRate)
    : mixer_(sampleRate > 0 ? sampleRate : kFallbackRate), haveContext_(sampleRate > 0) {
    if (!haveContext_) logLine("audio: this page has no Web Audio; the sound is off");
}

WebMixerAudio::~WebMixerAudio() = default;

// A name the file system cannot resolve stands for itself, so it still has one steady key in
// sounds_.
std::string WebMixerAudio::resolve(const std::string& file) const {
    const std::string path = files().fullPathFor(file);
    return path.empty() ? file : path;
}

void WebMixerAudio::request(const std::string& file) {
    if (!haveContext_) return;
    const std::string path = resolve(file);
    if (sounds_.count(path)) return;
    // The empty entry marks the file as asked for: a second request sends nothing, whether the
    // first is still decoding, done or failed. Entry and handle are both recorded before the page
    // is called, so its answer finds them however soon it comes.
    sounds_[path] = {};
    const int handle = nextHandle_++;
    pending_[handle] = path;
    moor_web_audio_decode(handle, path.c_str());
}

void WebMixerAudio::decoded(int handle, const float* samples, int frames) {
    auto p = pending_.find(handle);
    if (p == pending_.end()) return;
    // Copied, because erasing the pending entry destroys the string it holds. With the handle
    // gone, a second answer for it is ignored.
    const std::string path = p->second;
    pending_.erase(p);
    auto s = sounds_.find(path);
    if (s == sounds_.end()) return;  // unloaded meanwhile
    // Zero frames is a valid empty clip, even with a null pointer; only a negative count or
    // missing samples is a refusal.
    if (frames < 0 || (frames > 0 && !samples)) {
        s->second.failed = true;
        logLine("audio: the browser cannot decode '" + path + "'; it plays silently");
        return;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = mixer_.sampleRate();
    // The samples are copied, so the page's buffer need only last for this call.
    clip->samples.assign(samples, samples + std::size_t(frames) * 2);
    s->second.clip = std::move(clip);
    s->second.ready = true;
    if (musicFile_ && *musicFile_ == path && unlocked_ && !musicStarted_) startMusicNow();
}

void WebMixerAudio::unlocked() {
    if (unlocked_) return;
    unlocked_ = true;
    if (musicFile_ && !musicStarted_) startMusicNow();
}

// Needs musicFile_ to be set, which the callers check. If the clip is not ready it changes
// nothing, and decoded tries again later.
void WebMixerAudio::startMusicNow() {
    auto s = sounds_.find(*musicFile_);
    if (s == sounds_.end() || !s->second.ready) return;  // starts when decoded
    musicStarted_ = true;
    mixer_.setMusic(std::make_shared<ClipMusic>(s->second.clip, musicLoop_));
    // A pause asked for while the music was still waiting is passed on only now.
    if (musicPaused_) mixer_.pauseMusic();
}

void WebMixerAudio::playMusic(const std::string& file, bool loop) {
    musicFile_ = resolve(file);
    musicLoop_ = loop;
    musicPaused_ = false;
    musicStarted_ = false;
    // The old music goes at once, even if the new one still has to be decoded. A clip that is
    // ready starts further down in this same call.
    mixer_.setMusic(nullptr);
    request(file);
    auto s = sounds_.find(*musicFile_);
    // A looping file that failed stays the current music, and isMusicPlaying goes on answering
    // true for it until it is paused or stopped.
    if (s != sounds_.end() && s->second.failed && !loop)
        musicFile_.reset();  // silence of no length
    if (musicFile_ && unlocked_) startMusicNow();
}

void WebMixerAudio::stopMusic() {
    musicFile_.reset();
    musicStarted_ = musicPaused_ = false;
    mixer_.setMusic(nullptr);
}

void WebMixerAudio::pauseMusic() {
    if (!musicFile_) return;
    musicPaused_ = true;
    mixer_.pauseMusic();
}

void WebMixerAudio::resumeMusic() {
    if (!musicFile_) return;
    musicPaused_ = false;
    mixer_.resumeMusic();
}

bool WebMixerAudio::isMusicPlaying() const {
    if (!musicFile_ || musicPaused_) return false;
    // Before it can start, the music counts as playing: it starts at the first touch.
    return musicStarted_ ? mixer_.musicPlaying() : true;
}

void WebMixerAudio::setMusicVolume(float volume) { mixer_.setMusicVolume(volume); }

EffectId WebMixerAudio::playEffect(const std::string& file, const EffectParams& params) {
    return startEffect(file, params, nullptr);
}

EffectId WebMixerAudio::startEffect(const std::string& file, const EffectParams& params,
                                    bool* refused) {
    // An effect never preloaded is decoded because of this call, but is itself dropped unless the
    // clip is ready by the lookup below.
    request(file);
    std::shared_ptr<const AudioClip> clip;
    if (unlocked_) {
        auto s = sounds_.find(resolve(file));
        if (s != sounds_.end() && s->second.ready) clip = s->second.clip;
    } else if (haveContext_ && !loggedDropped_) {
        loggedDropped_ = true;
        logLine("audio: sound effects are dropped until the page is first touched");
    }
    bool wasRefused = false;
    // The mixer is asked even without a clip, so the caller still gets an id and the mixer's own
    // word on whether it refused.
    const EffectId id = mixer_.play(clip, params, &wasRefused);
    // Not played now is never played: an effect heard late would come in a burst.
    if (!clip && !wasRefused) mixer_.stop(id);
    if (refused) *refused = wasRefused;
    return id;
}

void WebMixerAudio::unloadEffect(const std::string& file) {
    const std::string path = resolve(file);
    // The current music keeps its entry, since startMusicNow may still have to find it there.
    if (musicFile_ && *musicFile_ == path) return;
    sounds_.erase(path);  // voices playing it keep their own reference
}

}  // namespace moor::web
