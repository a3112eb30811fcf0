// Fuzz entry: the settings file decoder, and the encoder on whatever it accepts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace moor;
    using fuzz::require;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto values = decodeSettings(text, &error);
    if (!values) {
        require(!error.empty());
        return 0;
    }
    // Whatever was accepted is written and read back to the same file, byte for byte
    // (compared as text: NaN is not equal to itself).
    const std::string first = encodeSettings(*values);
    const auto again = decodeSettings(first, &error);
    require(again.has_value() && again->size() == values->size());
    require(encodeSettings(*again) == first);
    return 0;
}
