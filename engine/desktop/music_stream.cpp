// Streamed music: the ring, the decoding worker and the loop restart.
#include "desktop/music_stream.h"

#include <algorithm>
#include <bit>
#include <chrono>

namespace moor::desktop {
namespace {
// A producer decodes the file in chunks into a ring, and the audio thread empties it through
// read() without waiting. open() does the first fill() on the caller's thread before the worker
// starts, so the decoder has one user at a time; in Manual mode the owner goes on calling fill().
// When decoding is over decodeDone_ is set, and read() sets ended_ only after the ring has run
// dry.
constexpr std::size_t kChunkFrames = 2048;
// The ring holds a second of sound, so waking every few milliseconds keeps it full.
constexpr auto kWorkerNap = std::chrono::milliseconds(5);
}  // namespace

// A power of two lets a mask stand in for the modulo: 48000 frames become 65536, with mask 65535
// and two floats per frame.
FrameRing::FrameRing(std::size_t frames)
    : data_(std::bit_ceil(std::max<std::size_t>(frames, 2)) * 2),
      mask_(std::bit_ceil(std::max<std::size_t>(frames, 2)) - 1) {}

std::size_t FrameRing::readable() const {
    // Both counters run on without wrapping to the ring, so a difference of 0 means empty and one
    // of capacity() means full.
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
}

std::size_t FrameRing::write(const float* in, std::size_t frames) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    const std::size_t n = std::min(frames, capacity() - (head - tail));
    for (std::size_t i = 0; i < n; ++i) {
        // With capacity 8, frame 10 goes to place 2, which is float 4.
        const std::size_t at = ((head + i) & mask_) * 2;
        data_[at] = in[2 * i];
        data_[at + 1] = in[2 * i + 1];
    }
    // Published after the copy, so a consumer that sees the new head also sees the samples.
    head_.store(head + n, std::memory_order_release);
    return n;
}

std::size_t FrameRing::read(float* out, std::size_t frames) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    const std::size_t n = std::min(frames, head - tail);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = ((tail + i) & mask_) * 2;
        out[2 * i] = data_[at];
        out[2 * i + 1] = data_[at + 1];
    }
    // Hands the places back to the producer, so it must come after they are copied out.
    tail_.store(tail + n, std::memory_order_release);
    return n;
}

MusicStream::MusicStream(std::string path, int sampleRate, bool loop,
                         std::unique_ptr<StreamDecoder> d)
    : path_(std::move(path)),
      rate_(sampleRate),
      loop_(loop),
      decoder_(std::move(d)),
      ring_(std::size_t(kBufferSeconds * sampleRate)),
      chunk_(kChunkFrames * 2) {}

std::shared_ptr<MusicStream> MusicStream::open(const std::string& path, int sampleRate, bool loop,
                                               Mode mode, DecodeError* error, std::string* detail) {
    auto decoder = StreamDecoder::open(path, sampleRate, error, detail);
    if (!decoder) return nullptr;
    std::shared_ptr<MusicStream> s(new MusicStream(path, sampleRate, loop, std::move(decoder)));
    s->fill(std::size_t(kPrefillSeconds * sampleRate));
    // A file that opens but yields no frame is refused here instead of becoming a stream that ends
    // at once.
    if (s->decodeDone_ && s->ring_.readable() == 0) {
        if (error) *error = DecodeError::Corrupt;
        if (detail) *detail = "no sound in it";
        return nullptr;
    }
    // The thread holds a plain pointer, so it does not keep the stream alive; the destructor has
    // to join it.
    if (mode == Mode::Worker) s->worker_ = std::thread([p = s.get()] { p->work(); });
    return s;
}

MusicStream::~MusicStream() {
    // Set before the join, or a looping worker would never leave work().
    stop_ = true;
    if (worker_.joinable()) worker_.join();
}

void MusicStream::fill(std::size_t limit) {
    while (!decodeDone_) {
        // The inner min keeps the unsigned subtraction from wrapping: with limit 12000 and 13000
        // buffered the room is 0.
        const std::size_t room =
            std::min(ring_.writable(), limit - std::min(limit, ring_.readable()));
        const std::size_t want = std::min(room, kChunkFrames);
        if (want == 0) return;
        const std::size_t got = decoder_->read(chunk_.data(), want);
        ring_.write(chunk_.data(), got);
        if (got == want) continue;
        // The end of the file. A loop opens it afresh, so the encoder's delay is skipped
        // again and the seam has no gap; a file that gave nothing would spin, so it ends.
        if (!loop_ || decoder_->framesRead() == 0) {
            decodeDone_ = true;
            return;
        }
        decoder_ = StreamDecoder::open(path_, rate_, nullptr);
        // If the file cannot be opened again, the music ends after what is buffered, and
        // decodeDone_ keeps the null decoder from being used.
        if (!decoder_) {
            decodeDone_ = true;
            return;
        }
        ++loops_;
    }
}

void MusicStream::work() {
    while (!stop_ && !decodeDone_) {
        fill();
        std::this_thread::sleep_for(kWorkerNap);
    }
}

int MusicStream::read(float* out, int frames) {
    const std::size_t n = ring_.read(out, std::size_t(frames));
    // A short read alone may be an underrun. The ring is checked again after the flag because the
    // last frames may have arrived since the read above.
    if (n < std::size_t(frames) && decodeDone_.load(std::memory_order_acquire) &&
        ring_.readable() == 0)
        ended_.store(true, std::memory_order_release);
    return int(n);
}

}  // namespace moor::desktop
