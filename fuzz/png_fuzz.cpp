// Fuzz entry: the picture decoder with its caps (sides, decoded-bytes budget).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_check.h"
#include "render/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace moor;
    using fuzz::require;
    std::string error;
    const auto image = decodePng(std::span<const uint8_t>(data, size), &error);
    if (!image) {
        require(!error.empty());
        return 0;
    }
    require(image->width >= 1 && image->height >= 1);
    require(image->width <= kMaxImageSide && image->height <= kMaxImageSide);
    require(image->pixels.size() == std::size_t(image->width) * image->height * 4);
    require(image->pixels.size() <= kMaxDecodedImageBytes);
    // Premultiplied: no colour brighter than its alpha.
    for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
        const uint8_t* p = &image->pixels[i];
        require(p[0] <= p[3] && p[1] <= p[3] && p[2] <= p[3]);
    }
    // What we decoded we can write again, and it reads back the same size.
    if (image->pixels.size() <= (std::size_t(1) << 20)) {
        const auto bytes = encodePng(*image, PngChannels::Rgba);
        require(bytes.has_value());
        const auto again = decodePng(*bytes);
        require(again && again->width == image->width && again->height == image->height);
    }
    return 0;
}
