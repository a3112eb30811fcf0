// Streamed background music: a decoder fills a lock-free ring that the audio thread
// drains; a loop starts the file again without a gap.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop/decoder.h"
#include "desktop/mixer.h"

namespace moor::desktop {

// Single producer, single consumer ring of stereo frames.
class FrameRing {
public:
    explicit FrameRing(std::size_t frames);  // rounded up to a power of two
    std::size_t capacity() const { return mask_ + 1; }
    std::size_t readable() const;
    std::size_t writable() const { return capacity() - readable(); }
    std::size_t write(const float* in, std::size_t frames);  // producer
    std::size_t read(float* out, std::size_t frames);        // consumer

private:
    std::vector<float> data_;
    std::size_t mask_;
    std::atomic<std::size_t> head_{0}, tail_{0};  // frames written, frames read
};

class MusicStream final : public MusicSource {
public:
    static constexpr double kBufferSeconds = 1.0;
    // Decoded before open() returns, so the first block of sound is never an underrun.
    static constexpr double kPrefillSeconds = 0.25;

    enum class Mode { Worker, Manual };  // Manual: the owner calls fill() (tests)

    // Null (with `error`) when the file cannot be opened as sound.
    static std::shared_ptr<MusicStream> open(const std::string& path, int sampleRate, bool loop,
                                             Mode mode, DecodeError* error,
                                             std::string* detail = nullptr);
    ~MusicStream() override;

    int read(float* out, int frames) override;
    bool ended() const override { return ended_.load(std::memory_order_acquire); }

    // Decodes until the ring is full (or holds `limit` frames) or the file is done.
    void fill(std::size_t limit = SIZE_MAX);
    std::size_t buffered() const { return ring_.readable(); }
    int loopsStarted() const { return loops_.load(); }

private:
    MusicStream(std::string path, int sampleRate, bool loop, std::unique_ptr<StreamDecoder> d);
    void work();

    const std::string path_;
    const int rate_;
    const bool loop_;
    std::unique_ptr<StreamDecoder> decoder_;  // producer side only
    FrameRing ring_;
    std::vector<float> chunk_;
    std::atomic<bool> decodeDone_{false}, ended_{false}, stop_{false};
    std::atomic<int> loops_{0};
    std::thread worker_;
};

}  // namespace moor::desktop
