// Sound decoding with ffmpeg's libraries: mp3 and m4a to interleaved stereo floats at
// the mixer's rate, whole (effects) or a piece at a time (music).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "desktop/mixer.h"

namespace moor::desktop {

enum class DecodeError {
    None,
    NotFound,   // no such file
    NotAudio,   // not a container we read, or no audio stream in it
    NoDecoder,  // a codec this build cannot decode
    Corrupt,    // opened, but not one frame decoded
    TooLong,    // longer than the cap (whole-file decodes only); the clip is cut there
};
const char* decodeErrorName(DecodeError e);

// Reads one file incrementally. Frames come out already resampled to `sampleRate`,
// encoder delay and padding removed, so a file played twice in a row has no gap.
class StreamDecoder {
public:
    // `path` is a file system path, never a URL: only plain files are read, and only
    // the mp3 and MPEG-4 audio containers are probed.
    static std::unique_ptr<StreamDecoder> open(const std::string& path, int sampleRate,
                                               DecodeError* error, std::string* detail = nullptr);
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Writes up to `frames` stereo frames; fewer only at the end of the file.
    std::size_t read(float* out, std::size_t frames);
    bool atEnd() const;
    // Frames delivered so far.
    std::size_t framesRead() const;
    // Packets that failed to decode and were skipped (a damaged stretch of the file).
    std::size_t damagedPackets() const;

private:
    struct State;
    explicit StreamDecoder(std::unique_ptr<State> s);
    std::unique_ptr<State> s_;
};

// Effects longer than this are cut (the cache keeps whole clips in memory).
inline constexpr double kMaxClipSeconds = 120.0;

struct DecodeResult {
    std::shared_ptr<AudioClip> clip;  // never null; empty on failure
    DecodeError error = DecodeError::None;
    std::string detail;
};
DecodeResult decodeFile(const std::string& path, int sampleRate,
                        double maxSeconds = kMaxClipSeconds);

}  // namespace moor::desktop
