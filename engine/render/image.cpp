// PNG decoding (stb_image), encoding (zlib, in stripes on threads; stb_image_write in the
// browser build) and crash-safe saving.
#include "render/image.h"

#include "base/regular_file.h"

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#if MOOR_RENDER_PNG_WITH_STB
#include <stb_image_write.h>
#else
#include <zlib.h>

#include <new>
#include <system_error>
#include <thread>
#endif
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

uint32_t readBigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// stb's failure reasons are terse codes ("outofdata"); a person adding art needs to
// know what is wrong with the file.
std::string describeStbFailure(const char* reason) {
    struct Sentence {
        const char* code;
        const char* text;
    };
    static constexpr Sentence kSentences[] = {
        {"outofdata", "the picture data ends early (is the file cut short?)"},
        {"no IDAT", "the file has no picture data"},
        {"not enough pixels", "the picture data is shorter than the declared size"},
        {"bad zlib header", "the compressed picture data has a bad header"},
        {"zlib corrupt", "the compressed picture data is damaged"},
        {"bad codelengths", "the compressed picture data is damaged"},
        {"bad huffman code", "the compressed picture data is damaged"},
        {"bad dist", "the compressed picture data is damaged"},
        {"read past buffer", "the compressed picture data is damaged"},
        {"output buffer limit", "the compressed picture data holds more than the declared size"},
        {"no preset dict", "the compressed picture data asks for a preset dictionary"},
        {"bad compression", "the picture data uses an unknown compression"},
        {"first not IHDR", "the file does not start with a header chunk"},
        {"multiple IHDR", "the file has more than one header chunk"},
        {"bad IHDR len", "the header chunk has the wrong length"},
        {"1/2/4/8/16-bit only", "the bit depth is not one PNG allows"},
        {"bad ctype", "the colour type is not one PNG allows"},
        {"bad comp method", "the compression method is not one PNG allows"},
        {"bad filter method", "the filter method is not one PNG allows"},
        {"bad interlace method", "the interlace method is not one PNG allows"},
        {"invalid filter", "a row of the picture uses an unknown filter"},
        {"no PLTE", "the picture needs a palette and has none"},
        {"invalid PLTE", "the palette is malformed"},
        {"tRNS after IDAT", "the transparency chunk comes after the picture data"},
        {"tRNS before PLTE", "the transparency chunk comes before the palette"},
        {"bad tRNS len", "the transparency chunk has the wrong length"},
        {"tRNS with alpha", "the transparency chunk is given for a picture that has alpha"},
        {"0-pixel image", "the declared size has no pixels"},
        {"too large", "the declared size is too large"},
        {"bad sizes", "the declared size is too large"},
        {"invalid width", "the declared width is not valid"},
        {"outofmem", "there was not enough memory to decode it"},
        {"unknown image type", "the decoder could not read it"},
    };
    const std::string code = reason ? reason : "";
    for (const Sentence& s : kSentences) {
        if (code == s.code) return std::string("damaged PNG: ") + s.text;
    }
    return "damaged PNG: the decoder reported \"" + code + "\"";
}

// round(c * a / 255), exactly.
inline uint8_t premultiplyChannel(uint32_t c, uint32_t a) {
    const uint32_t t = c * a + 128;
    return uint8_t((t + (t >> 8)) >> 8);
}

// One row of premultiplied RGBA as a PNG stores it: straight RGBA, or without alpha the
// picture as seen over black (the premultiplied colour).
void straightRow(const uint8_t* p, uint8_t* q, int width, bool rgba) {
    if (!rgba) {
        for (int x = 0; x < width; ++x, p += 4, q += 3) q[0] = p[0], q[1] = p[1], q[2] = p[2];
        return;
    }
    for (int x = 0; x < width; ++x, p += 4, q += 4) {
        const uint32_t a = p[3];
        q[3] = uint8_t(a);
        if (a == 255) {  // most pixels: already straight
            q[0] = p[0], q[1] = p[1], q[2] = p[2];
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            if (a == 0) {
                q[c] = 0;
            } else {
                const uint32_t v = (p[c] * 255u + a / 2) / a;  // round(c * 255 / a)
                q[c] = uint8_t(v > 255 ? 255 : v);
            }
        }
    }
}

#if !MOOR_RENDER_PNG_WITH_STB
void putBigEndian32(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

void putChunk(std::vector<uint8_t>& out, const char type[4], std::span<const uint8_t> data) {
    putBigEndian32(out, uint32_t(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, out.data() + typeAt, 4);
    // Not with an empty chunk's null data: zlib answers a null buffer with the initial value.
    if (!data.empty()) crc = crc32(crc, data.data(), uInt(data.size()));
    putBigEndian32(out, uint32_t(crc));
}

int paethPredictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// One stripe of rows as PNG scanlines (a filter byte, then the row), deflated as a raw
// stream that ends on a byte boundary, or finishes the whole stream when it is the last.
struct Stripe {
    int first = 0, end = 0;
    bool last = false;
    std::vector<uint8_t> deflated;
    uLong adler = 0;
    std::size_t rawBytes = 0;
    bool ok = false;
};

void deflateStripeOrThrow(const ImageRows& rows, bool rgba, PngCompression compression,
                          Stripe& stripe) {
    const std::size_t rowBytes = std::size_t(rows.width) * (rgba ? 4 : 3);
    const int bpp = rgba ? 4 : 3;
    const bool paeth = compression == PngCompression::Small;
    std::vector<uint8_t> line(rowBytes + 1), current(rowBytes), prior(rowBytes, 0);
    // Paeth reads the row above, which may lie in the stripe before.
    if (paeth && stripe.first > 0)
        straightRow(rows.row(stripe.first - 1), prior.data(), rows.width, rgba);
    z_stream z{};
    const int level = paeth ? Z_DEFAULT_COMPRESSION : Z_BEST_SPEED;
    const int strategy = paeth ? Z_RLE : Z_DEFAULT_STRATEGY;
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) return;
    struct Ender {
        z_stream* z;
        ~Ender() { deflateEnd(z); }
    } ender{&z};
    stripe.adler = adler32(0, nullptr, 0);
    std::vector<uint8_t>& out = stripe.deflated;
    out.resize(deflateBound(&z, uLong((rowBytes + 1) * std::size_t(stripe.end - stripe.first))) +
               64);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    // Deflates what is in, growing the output as needed; false on a zlib error.
    auto run = [&](int flush) {
        for (;;) {
            if (z.avail_out == 0) {
                const std::size_t used = out.size();
                out.resize(used * 2 + 4096);
                z.next_out = out.data() + used;
                z.avail_out = uInt(out.size() - used);
            }
            const int result = deflate(&z, flush);
            if (result == Z_STREAM_ERROR) return false;
            if (flush == Z_FINISH ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0)
                return true;
        }
    };
    bool ok = true;
    for (int y = stripe.first; y < stripe.end && ok; ++y) {
        straightRow(rows.row(y), current.data(), rows.width, rgba);
        if (paeth) {
            line[0] = 4;
            for (std::size_t i = 0; i < rowBytes; ++i) {
                const int left = i >= std::size_t(bpp) ? current[i - bpp] : 0;
                const int upLeft = i >= std::size_t(bpp) ? prior[i - bpp] : 0;
                line[i + 1] = uint8_t(current[i] - paethPredictor(left, prior[i], upLeft));
            }
            current.swap(prior);
        } else {
            line[0] = 0;
            std::memcpy(line.data() + 1, current.data(), rowBytes);
        }
        stripe.adler = adler32(stripe.adler, line.data(), uInt(line.size()));
        stripe.rawBytes += line.size();
        z.next_in = line.data();
        z.avail_in = uInt(line.size());
        const bool lastRow = y + 1 == stripe.end;
        ok = run(!lastRow ? Z_NO_FLUSH : stripe.last ? Z_FINISH : Z_SYNC_FLUSH);
    }
    out.resize(std::size_t(z.next_out - out.data()));
    stripe.ok = ok;
}

// Runs on helper threads, where an exception would end the process: out of memory, the
// stripe fails and the save with it.
void deflateStripe(const ImageRows& rows, bool rgba, PngCompression compression, Stripe& stripe) {
    try {
        deflateStripeOrThrow(rows, rgba, compression, stripe);
    } catch (const std::bad_alloc&) {
        stripe.ok = false;
    }
}

// Stripes of at least this many bytes go to threads of their own, up to kMaxStripes. The
// split depends on the picture alone, so the file is the same on any number of cores.
constexpr std::size_t kStripeBytes = std::size_t(512) << 10;
constexpr int kMaxStripes = 4;

// PNG by hand around zlib: the rows are deflated in stripes at once, joined into one zlib
// stream with the Adler-32 of the whole, as parallel gzip tools do. Small: Paeth-filtered
// rows, run-length deflate. Fast: unfiltered rows at the lowest level.
bool writePng(const ImageRows& rows, bool rgba, PngCompression compression,
              std::vector<uint8_t>& out) {
    const std::size_t rowBytes = std::size_t(rows.width) * (rgba ? 4 : 3) + 1;
    const std::size_t total = rowBytes * std::size_t(rows.height);
    const int count =
        int(std::clamp<std::size_t>(total / kStripeBytes, 1, std::min(kMaxStripes, rows.height)));
    std::vector<Stripe> stripes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        stripes[std::size_t(i)].first = int(std::int64_t(rows.height) * i / count);
        stripes[std::size_t(i)].end = int(std::int64_t(rows.height) * (i + 1) / count);
        stripes[std::size_t(i)].last = i + 1 == count;
    }
    std::vector<std::thread> helpers;
    try {
        for (int i = 1; i < count; ++i)
            helpers.emplace_back(deflateStripe, std::cref(rows), rgba, compression,
                                 std::ref(stripes[std::size_t(i)]));
    } catch (const std::system_error&) {
        // No thread to be had: what is left is deflated here.
    }
    deflateStripe(rows, rgba, compression, stripes[0]);
    for (std::size_t i = helpers.size() + 1; i < stripes.size(); ++i)
        deflateStripe(rows, rgba, compression, stripes[i]);
    for (std::thread& t : helpers) t.join();

    std::vector<uint8_t> data;
    std::size_t deflatedBytes = 0;
    for (const Stripe& stripe : stripes) {
        if (!stripe.ok) return false;
        deflatedBytes += stripe.deflated.size();
    }
    data.reserve(deflatedBytes + 6);
    // The zlib header: deflate with a 32K window, the level's hint, no dictionary.
    data.insert(data.end(), {0x78, uint8_t(compression == PngCompression::Fast ? 0x01 : 0x9c)});
    uLong adler = stripes[0].adler;
    for (std::size_t i = 0; i < stripes.size(); ++i) {
        data.insert(data.end(), stripes[i].deflated.begin(), stripes[i].deflated.end());
        if (i > 0) adler = adler32_combine(adler, stripes[i].adler, z_off_t(stripes[i].rawBytes));
    }
    putBigEndian32(data, uint32_t(adler));

    out.clear();
    out.reserve(data.size() + 64);
    out.insert(out.end(), std::begin(kPngSignature), std::end(kPngSignature));
    std::vector<uint8_t> header;
    putBigEndian32(header, uint32_t(rows.width));
    putBigEndian32(header, uint32_t(rows.height));
    header.insert(header.end(), {8, uint8_t(rgba ? 6 : 2), 0, 0, 0});
    putChunk(out, "IHDR", header);
    putChunk(out, "IDAT", data);
    putChunk(out, "IEND", {});
    return true;
}
#endif

}  // namespace

std::optional<PngSize> readPngSize(std::span<const uint8_t> bytes, std::string* error) {
    if (bytes.size() < sizeof kPngSignature ||
        std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) != 0) {
        setError(error, "not a PNG (bad signature)");
        return std::nullopt;
    }
    // Our own size check reads the header first: stb refuses huge sizes with a reason
    // ("unknown image type") that hides the real one.
    // Signature (8), chunk length (4), "IHDR" (4), width (4), height (4).
    constexpr std::size_t kHeaderEnd = 24;
    if (bytes.size() < kHeaderEnd) {
        setError(error, "damaged PNG: the file ends inside its header");
        return std::nullopt;
    }
    if (std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
        setError(error, "damaged PNG: the file does not start with a header chunk");
        return std::nullopt;
    }
    const uint32_t declaredW = readBigEndian32(bytes.data() + 16);
    const uint32_t declaredH = readBigEndian32(bytes.data() + 20);
    const std::string size = std::to_string(declaredW) + "x" + std::to_string(declaredH);
    if (declaredW == 0 || declaredH == 0) {
        setError(error, "PNG size " + size + " has no pixels");
        return std::nullopt;
    }
    if (declaredW > uint32_t(kMaxImageSide) || declaredH > uint32_t(kMaxImageSide)) {
        setError(error, "PNG size " + size + " is beyond the limit of " +
                            std::to_string(kMaxImageSide) + " on each side");
        return std::nullopt;
    }
    // The decoded size, checked before anything is decoded: a small file can declare a
    // picture of hundreds of megabytes.
    const uint64_t decodedBytes = uint64_t(declaredW) * declaredH * 4;
    if (decodedBytes > kMaxDecodedImageBytes) {
        setError(error, "PNG size " + size + " would take " + std::to_string(decodedBytes >> 20) +
                            " MiB decoded, beyond the budget of " +
                            std::to_string(kMaxDecodedImageBytes >> 20) + " MiB for one picture");
        return std::nullopt;
    }
    const int len = int(std::min<std::size_t>(bytes.size(), std::numeric_limits<int>::max()));
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(bytes.data(), len, &w, &h, &comp)) {
        setError(error, describeStbFailure(stbi_failure_reason()));
        return std::nullopt;
    }
    return PngSize{int(declaredW), int(declaredH)};
}

std::optional<Image> decodePng(std::span<const uint8_t> bytes, std::string* error) {
    if (!readPngSize(bytes, error)) return std::nullopt;
    if (bytes.size() > std::size_t(std::numeric_limits<int>::max())) {
        setError(error, "PNG too large");
        return std::nullopt;
    }
    const int len = int(bytes.size());
    int w = 0, h = 0, comp = 0;
    stbi_uc* data = stbi_load_from_memory(bytes.data(), len, &w, &h, &comp, 4);
    if (!data) {
        setError(error, describeStbFailure(stbi_failure_reason()));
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
    std::string why;
    std::FILE* f = openRegularFile(path, &why);
    if (!f) {
        setError(error, "cannot open " + path + ": " + why);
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
    const int readErrno = errno;
    std::fclose(f);
    if (tooLarge) {
        setError(error, path + ": file too large for a picture");
        return std::nullopt;
    }
    if (readError) {
        setError(error, "cannot read " + path + ": " + std::strerror(readErrno));
        return std::nullopt;
    }
    auto image = decodePng(bytes, &why);
    if (!image) setError(error, path + ": " + why);
    return image;
}

std::optional<std::vector<uint8_t>> encodePng(const Image& image, PngChannels channels,
                                              PngCompression compression) {
    if (image.empty() || image.pixels.size() != std::size_t(image.width) * image.height * 4)
        return std::nullopt;
    return encodePng(ImageRows::of(image), channels, compression);
}

std::optional<std::vector<uint8_t>> encodePng(const ImageRows& rows, PngChannels channels,
                                              PngCompression compression) {
    if (!rows.top || rows.width <= 0 || rows.height <= 0) return std::nullopt;
    const bool rgba = channels == PngChannels::Rgba;
#if MOOR_RENDER_PNG_WITH_STB
    const int bpp = rgba ? 4 : 3;
    const std::size_t rowBytes = std::size_t(rows.width) * bpp;
    std::vector<uint8_t> straight(rowBytes * rows.height);
    for (int y = 0; y < rows.height; ++y)
        straightRow(rows.row(y), straight.data() + rowBytes * y, rows.width, rgba);
    std::vector<uint8_t> out;
    auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(context);
        bytes->insert(bytes->end(), static_cast<uint8_t*>(data),
                      static_cast<uint8_t*>(data) + size);
    };
    // The writer's level is a global: set for this call only.
    const int keptLevel = stbi_write_png_compression_level;
    if (compression == PngCompression::Fast) stbi_write_png_compression_level = 1;
    const int written = stbi_write_png_to_func(append, &out, rows.width, rows.height, bpp,
                                               straight.data(), int(rowBytes));
    stbi_write_png_compression_level = keptLevel;
    if (!written) return std::nullopt;
    return out;
#else
    std::vector<uint8_t> out;
    if (!writePng(rows, rgba, compression, out)) return std::nullopt;
    return out;
#endif
}

Image decodedAsPng(const ImageRows& rows, PngChannels channels) {
    Image out;
    if (!rows.top || rows.width <= 0 || rows.height <= 0) return out;
    out.width = rows.width;
    out.height = rows.height;
    const std::size_t rowBytes = std::size_t(rows.width) * 4;
    // Copied row by row into reserved memory: no zero fill of a buffer about to be written.
    out.pixels.reserve(rowBytes * rows.height);
    for (int y = 0; y < rows.height; ++y)
        out.pixels.insert(out.pixels.end(), rows.row(y), rows.row(y) + rowBytes);
    uint8_t* p = out.pixels.data();
    const std::size_t count = std::size_t(rows.width) * rows.height;
    if (channels == PngChannels::Rgb) {  // decoded without alpha: opaque
        for (std::size_t i = 0; i < count; ++i) p[i * 4 + 3] = 255;
        return out;
    }
    // The file holds straight colour, and decoding premultiplies it again: every colour comes
    // back as it was, except one brighter than its alpha (an additive blend makes them),
    // which un-premultiplying clamped and so comes back as the alpha.
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        const uint8_t alpha = p[3];
        p[0] = std::min(p[0], alpha);
        p[1] = std::min(p[1], alpha);
        p[2] = std::min(p[2], alpha);
    }
    return out;
}

bool savePngFile(const Image& image, const std::string& path, PngChannels channels,
                 std::string* error, PngCompression compression) {
    auto bytes = encodePng(image, channels, compression);
    if (!bytes) {
        setError(error, "cannot encode " + std::to_string(image.width) + "x" +
                            std::to_string(image.height) + " picture as PNG for " + path);
        return false;
    }
    // A temporary beside the target, so the rename stays within one file system.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        setError(error, "cannot create a temporary file for " + path + ": " + std::strerror(errno));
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
