// Fuzz entry: the sound decoder (our ffmpeg wrapper) on a file holding the input.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "desktop/decoder.h"
#include "fuzz_check.h"

namespace {

// One file per process, rewritten for every input: the decoder reads only plain files.
const std::string& scratchPath() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("moor-audio-fuzz-" + std::to_string(::getpid()) + ".bin"))
                                        .string();
    return path;
}

struct RemoveAtExit {
    ~RemoveAtExit() { std::remove(scratchPath().c_str()); }
} removeAtExit;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace moor::desktop;
    using moor::fuzz::require;
    std::FILE* f = std::fopen(scratchPath().c_str(), "wb");
    if (!f) return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (!written) return 0;
    // A short cap keeps each input cheap; the cut is reported as TooLong.
    constexpr int kRate = 22050;
    constexpr double kSeconds = 2.0;
    const DecodeResult r = decodeFile(scratchPath(), kRate, kSeconds);
    require(r.clip != nullptr);
    require(r.clip->sampleRate == kRate);
    require(r.clip->samples.size() % 2 == 0);
    require(r.clip->frames() <= std::size_t(kSeconds * kRate));
    require(r.error == DecodeError::None || r.error == DecodeError::TooLong ||
            r.clip->samples.empty());
    require(r.error == DecodeError::None || !r.detail.empty());
    for (float s : r.clip->samples) require(!std::isnan(s));
    return 0;
}
