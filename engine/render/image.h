// Decoded pictures: premultiplied RGBA8 pixels, top row first.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace moor {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes, premultiplied RGBA, top row first

    bool empty() const { return width <= 0 || height <= 0; }
    uint8_t* row(int y) { return pixels.data() + std::size_t(y) * width * 4; }
    const uint8_t* row(int y) const { return pixels.data() + std::size_t(y) * width * 4; }
};

// Pictures larger than this on either side are refused (a corrupt header must not
// make us allocate gigabytes).
inline constexpr int kMaxImageSide = 8192;
// Nor may one picture's decoded pixels take more than this: the game's largest picture is
// 768 x 1024 (3 MiB); the budget leaves room for art up to 2048 x 2048 while a 261 KB file
// declaring 8192 x 8192 (256 MiB) is refused before it is decoded.
inline constexpr std::size_t kMaxDecodedImageBytes = std::size_t(16) << 20;

struct PngSize {
    int width = 0, height = 0;
};
// The size a PNG's header declares, checked as decodePng checks a header (signature, header
// chunk, the limits above) without decoding the pixels: the first few hundred bytes of a
// file are enough. Nullopt with `error` set, worded as decodePng words it, on any failure.
std::optional<PngSize> readPngSize(std::span<const uint8_t> bytes, std::string* error = nullptr);

// Decodes a PNG and premultiplies it; nullopt with `error` set on any failure.
std::optional<Image> decodePng(std::span<const uint8_t> bytes, std::string* error = nullptr);
std::optional<Image> loadPngFile(const std::string& path, std::string* error = nullptr);

// A view of premultiplied RGBA rows: row y of `height` starts at top + y * stride bytes. A
// negative stride walks a picture stored bottom row first (a render texture) upright.
struct ImageRows {
    const uint8_t* top = nullptr;
    std::ptrdiff_t stride = 0;
    int width = 0, height = 0;

    static ImageRows of(const Image& image) {
        return {image.pixels.data(), std::ptrdiff_t(image.width) * 4, image.width, image.height};
    }
    const uint8_t* row(int y) const { return top + std::ptrdiff_t(y) * stride; }
};

enum class PngChannels { Rgba, Rgb };
// Small is for files that are kept; Fast trades a larger file for an encode several times
// quicker, for a file that is read back at once.
enum class PngCompression { Small, Fast };
// Encodes (un-premultiplying); Rgb drops alpha, keeping the picture as seen over black
// (the premultiplied colour), so soft edges stay soft.
std::optional<std::vector<uint8_t>> encodePng(const Image& image, PngChannels channels,
                                              PngCompression compression = PngCompression::Small);
std::optional<std::vector<uint8_t>> encodePng(const ImageRows& rows, PngChannels channels,
                                              PngCompression compression = PngCompression::Small);
// Exactly what decodePng gives back for any PNG encodePng makes of `rows`, made without
// encoding or decoding: a picture just saved is read back from memory, not decoded again.
Image decodedAsPng(const ImageRows& rows, PngChannels channels);
// Writes through a temporary name and a rename; false with `error` set on any failure.
bool savePngFile(const Image& image, const std::string& path, PngChannels channels,
                 std::string* error = nullptr, PngCompression compression = PngCompression::Small);

}  // namespace moor
