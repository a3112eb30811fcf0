// PNG decoding (stb_image), encoding (libpng) and crash-safe saving.
#include "render/image.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <png.h>
#include <stb_image.h>
#include <sys/stat.h>
#include <unistd.h>

namespace moor {
namespace {

// A compressed PNG larger than this is refused before it is read into memory.
constexpr std::size_t kMaxPngFileBytes = std::size_t(256) << 20;

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

// round(c * a / 255), exactly.
inline uint8_t premultiplyChannel(uint32_t c, uint32_t a) {
    const uint32_t t = c * a + 128;
    return uint8_t((t + (t >> 8)) >> 8);
}

}  // namespace

std::optional<Image> decodePng(std::span<const uint8_t> bytes, std::string* error) {
    if (bytes.size() < sizeof kPngSignature ||
        std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) != 0) {
        setError(error, "not a PNG (bad signature)");
        return std::nullopt;
    }
    if (bytes.size() > std::size_t(std::numeric_limits<int>::max())) {
        setError(error, "PNG too large");
        return std::nullopt;
    }
    const int len = int(bytes.size());
    int w = 0, h = 0, comp = 0;
    // Check the header's size before stb allocates for it.
    if (!stbi_info_from_memory(bytes.data(), len, &w, &h, &comp)) {
        setError(error, std::string("corrupt PNG: ") + stbi_failure_reason());
        return std::nullopt;
    }
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) {
        setError(error, "PNG size " + std::to_string(w) + "x" + std::to_string(h) +
                            " outside 1.." + std::to_string(kMaxImageSide));
        return std::nullopt;
    }
    stbi_uc* data = stbi_load_from_memory(bytes.data(), len, &w, &h, &comp, 4);
    if (!data) {
        setError(error, std::string("corrupt PNG: ") + stbi_failure_reason());
        return std::nullopt;
    }
    Image image;
    image.width = w;
    image.height = h;
    image.pixels.assign(data, data + std::size_t(w) * h * 4);
    stbi_image_free(data);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        uint8_t* p = &image.pixels[i];
        const uint8_t a = p[3];
        if (a == 255) continue;
        p[0] = premultiplyChannel(p[0], a);
        p[1] = premultiplyChannel(p[1], a);
        p[2] = premultiplyChannel(p[2], a);
    }
    return image;
}

std::optional<Image> loadPngFile(const std::string& path, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        setError(error, "cannot open " + path + ": " + std::strerror(errno));
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[1 << 16];
    std::size_t n = 0;
    bool tooLarge = false;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        if (bytes.size() + n > kMaxPngFileBytes) {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (tooLarge) {
        setError(error, path + ": file too large for a picture");
        return std::nullopt;
    }
    if (readError) {
        setError(error, "cannot read " + path);
        return std::nullopt;
    }
    std::string why;
    auto image = decodePng(bytes, &why);
    if (!image) setError(error, path + ": " + why);
    return image;
}

std::optional<std::vector<uint8_t>> encodePng(const Image& image, PngChannels channels) {
    if (image.empty() || image.pixels.size() != std::size_t(image.width) * image.height * 4)
        return std::nullopt;
    const bool rgba = channels == PngChannels::Rgba;
    const int bpp = rgba ? 4 : 3;
    std::vector<uint8_t> straight(std::size_t(image.width) * image.height * bpp);
    const std::size_t count = std::size_t(image.width) * image.height;
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* p = &image.pixels[i * 4];
        uint8_t* q = &straight[i * bpp];
        if (!rgba) {
            // Without alpha the picture is shown as over black: the premultiplied colour.
            q[0] = p[0], q[1] = p[1], q[2] = p[2];
            continue;
        }
        const uint32_t a = p[3];
        q[3] = uint8_t(a);
        for (int c = 0; c < 3; ++c) {
            if (a == 0) {
                q[c] = 0;
            } else {
                const uint32_t v = (p[c] * 255u + a / 2) / a;  // round(c * 255 / a)
                q[c] = uint8_t(v > 255 ? 255 : v);
            }
        }
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = rgba ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    const png_int_32 stride = png_int_32(image.width) * bpp;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, straight.data(), stride, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, straight.data(), stride,
                                   nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    png_image_free(&png);
    out.resize(size);
    return out;
}

bool savePngFile(const Image& image, const std::string& path, PngChannels channels,
                 std::string* error) {
    auto bytes = encodePng(image, channels);
    if (!bytes) {
        setError(error, "cannot encode " + std::to_string(image.width) + "x" +
                            std::to_string(image.height) + " picture as PNG for " + path);
        return false;
    }
    // A temporary beside the target, so the rename stays within one file system.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        setError(error, "cannot create a temporary file for " + path + ": " +
                            std::strerror(errno));
        return false;
    }
    auto fail = [&](const char* what) {
        const int e = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        setError(error, std::string(what) + " " + path + ": " + std::strerror(e));
        return false;
    };
    const uint8_t* p = bytes->data();
    std::size_t left = bytes->size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write");
        }
        p += n;
        left -= std::size_t(n);
    }
    // mkstemp makes the file private; a saved picture is an ordinary readable file.
    if (::fchmod(fd, 0644) != 0) return fail("cannot set permissions of");
    if (::fsync(fd) != 0) return fail("cannot flush");
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        setError(error, "cannot close " + path + ": " + std::strerror(e));
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        setError(error, "cannot rename into " + path + ": " + std::strerror(e));
        return false;
    }
    // Make the rename itself durable.
    const std::size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace moor
