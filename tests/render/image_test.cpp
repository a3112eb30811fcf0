// PNG decoding, encoding and saving.
#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "render/image.h"
#include "render_test_util.h"

namespace moor {
namespace {

using test::ScratchDir;

// A PNG with straight (not premultiplied) alpha, written with libpng directly.
std::vector<uint8_t> straightPng(int w, int h, const std::vector<uint8_t>& rgba) {
    // libpng's simplified API wants the struct zeroed and its version set before the first call.
    // The zeroing also clears the opaque pointer and the flags.
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(w), png.height = png_uint_32(h);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer the call writes nothing and only stores the number of bytes needed in
    // size. The row stride of 0 means tightly packed rows, w * 4 bytes here, so rgba must hold w *
    // h * 4 bytes. These are EXPECTs because an ASSERT cannot return from a function that has a
    // result.
    EXPECT_TRUE(png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr));
    std::vector<uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&png, out.data(), &size, 0, rgba.data(), 0, nullptr));
    // The second call sets size to the bytes really written, so the buffer is cut to that length.
    out.resize(size);
    return out;
}

// Every channel layout with every compression.
struct PngKind {
    PngChannels channels;
    PngCompression compression;
    const char* name;
};
constexpr PngKind kPngKinds[] = {
    {PngChannels::Rgba, PngCompression::Small, "rgba small"},
    {PngChannels::Rgba, PngCompression::Fast, "rgba fast"},
    {PngChannels::Rgb, PngCompression::Small, "rgb small"},
    {PngChannels::Rgb, PngCompression::Fast, "rgb fast"},
};

// The CRC-32 that PNG chunks carry, worked out bit by bit without a table. The register starts as
// all ones and is inverted at the end, so zero bytes of input give 0.
uint32_t crc32(const uint8_t* p, std::size_t n) {
    uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in only when a one is shifted out.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Rewrites the IHDR size of a valid PNG (keeping its checksum valid).
std::vector<uint8_t> withHeaderSize(std::vector<uint8_t> png, uint32_t w, uint32_t h) {
    // Stores v with the highest byte first, as PNG does: 8193 (0x2001) becomes 00 00 20 01. There
    // is no bounds check, so png must hold at least a whole IHDR chunk, 33 bytes with the
    // signature.
    auto put = [&](std::size_t at, uint32_t v) {
        png[at] = uint8_t(v >> 24), png[at + 1] = uint8_t(v >> 16);
        png[at + 2] = uint8_t(v >> 8), png[at + 3] = uint8_t(v);
    };
    // Signature (8), length (4), "IHDR" (4), then width and height; CRC after 13 data bytes.
    put(16, w), put(20, h);
    // The checksum covers the chunk type and its data but not the length: 4 + 13 = 17 bytes from
    // offset 12. It is taken after both sizes are written, and stored at 16 + 13 = 29.
    put(29, crc32(png.data() + 12, 17));
    return png;
}

// Gives the whole file as raw bytes, or an empty vector if it cannot be opened.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Png, RoundTripKeepsPremultipliedPixelsExactly) {
    // Every alpha with a spread of colours: un-premultiplying and premultiplying again
    // must give back the very same bytes.
    Image im = test::blankImage(256, 4);
    // The column is the alpha, so the width of 256 covers each alpha once, and the four rows vary
    // the colour for it.
    for (int a = 0; a < 256; ++a) {
        for (int y = 0; y < 4; ++y)
            test::setPixel(im, a, y, (a * 7 + y * 60) % 256, 255 - a, y * 85, a);
    }
    std::vector<uint8_t> encoded[2];
    for (PngCompression compression : {PngCompression::Small, PngCompression::Fast}) {
        auto bytes = encodePng(im, PngChannels::Rgba, compression);
        ASSERT_TRUE(bytes);
        std::string error;
        auto back = decodePng(*bytes, &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->width, 256);
        EXPECT_EQ(back->height, 4);
        EXPECT_EQ(back->pixels, im.pixels);
        // The index needs the two enumerators to have the values 0 and 1. Both results are kept
        // until after the loop so that they can be compared.
        encoded[int(compression)] = *bytes;
    }
    // The level reaches the encoder: the fast file is written differently.
    EXPECT_NE(encoded[0], encoded[1]);
}

// What a saved picture is read back as, made from memory, must be exactly what decoding its
// file gives, including colours brighter than their alpha (additive blends make them),
// which un-premultiplying clamps.
TEST(Png, DecodedAsPngIsWhatDecodingTheEncodedFileGives) {
    // Every colour value with every alpha.
    Image im = test::blankImage(256, 256);
    for (int a = 0; a < 256; ++a) {
        // The row gives red directly and green in reverse. Blue steps by 7, which is odd, so it
        // too takes each value from 0 to 255 once in a column.
        for (int c = 0; c < 256; ++c) test::setPixel(im, a, c, c, 255 - c, (c * 7 + a) % 256, a);
    }
    // The same pixels stored bottom row first, as a render texture keeps them.
    Image stored = im;
    for (int y = 0; y < im.height; ++y)
        std::memcpy(stored.row(y), im.row(im.height - 1 - y), std::size_t(im.width) * 4);
    const ImageRows upright = ImageRows::of(im);
    // This view starts at the last row in memory and steps back 256 * 4 = 1024 bytes per row. Its
    // first row is therefore the top of the picture, and it describes the same image as upright.
    // It points into stored, which has to outlive it.
    const ImageRows flipped{stored.row(stored.height - 1), -std::ptrdiff_t(stored.width) * 4,
                            stored.width, stored.height};
    for (const PngKind& kind : kPngKinds) {
        SCOPED_TRACE(kind.name);
        const PngChannels channels = kind.channels;
        const PngCompression compression = kind.compression;
        auto bytes = encodePng(im, channels, compression);
        ASSERT_TRUE(bytes);
        auto fromFlipped = encodePng(flipped, channels, compression);
        ASSERT_TRUE(fromFlipped);
        // The direction in which rows lie in memory must not show in the file.
        EXPECT_EQ(*fromFlipped, *bytes);
        auto decoded = decodePng(*bytes);
        ASSERT_TRUE(decoded);
        // Both views are held against the one decoded file, so decodedAsPng has to follow the
        // stride's sign and treat colour as the chosen channel layout does.
        for (const ImageRows& rows : {upright, flipped}) {
            const Image made = decodedAsPng(rows, channels);
            EXPECT_EQ(made.width, decoded->width);
            EXPECT_EQ(made.height, decoded->height);
            EXPECT_EQ(made.pixels, decoded->pixels);
        }
    }
    EXPECT_TRUE(decodedAsPng(ImageRows{}, PngChannels::Rgba).empty());
}

// A window-sized picture is deflated in stripes on several threads and joined into one
// stream: the file must be one that a strict reader (libpng checks every checksum) reads back
// exactly, with Paeth rows reaching across the stripes' seams.
TEST(Png, AWindowSizedPictureDeflatedInStripesReadsBackExactly) {
    // 768 * 1024 * 4 is 3 MiB, well inside the 16 MiB that decodePng accepts.
    Image im = test::blankImage(768, 1024);
    for (int y = 0; y < im.height; ++y) {
        for (int x = 0; x < im.width; ++x) {
            const int a = (y / 128) % 2 ? 255 : (x * 3 + y) % 256;  // opaque and soft bands
            // The three patterns change from pixel to pixel along both axes. Scaling by a / 255
            // below keeps each colour at or under its alpha: r = 200 with a = 100 gives 78.
            const int r = ((x ^ y) * 7) % 256, g = (x + y * 5) % 256, b = (x * y) % 256;
            test::setPixel(im, x, y, r * a / 255, g * a / 255, b * a / 255, a);
        }
    }
    for (const PngKind& kind : kPngKinds) {
        SCOPED_TRACE(kind.name);
        const PngChannels channels = kind.channels;
        const PngCompression compression = kind.compression;
        auto bytes = encodePng(im, channels, compression);
        ASSERT_TRUE(bytes);
        // Encoding the same pixels again must not depend on how the threads happen to be
        // scheduled.
        EXPECT_EQ(encodePng(im, channels, compression), bytes);  // the same bytes each time
        // Every chunk's checksum, the end's included (stb never reads them).
        std::vector<std::string> chunks;
        // Chunks start after the 8-byte signature. Each has 12 bytes besides its data: length,
        // type and checksum. The loop stops when fewer than that remain.
        for (std::size_t at = 8; at + 12 <= bytes->size();) {
            const uint8_t* p = bytes->data() + at;
            const uint32_t length =
                uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
            // The length comes from the file, so it is checked before the checksum behind the data
            // is read.
            ASSERT_LE(at + 12 + length, bytes->size());
            const uint8_t* c = p + 8 + length;
            const uint32_t stored =
                uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | uint32_t(c[3]);
            chunks.emplace_back(reinterpret_cast<const char*>(p + 4), 4);
            // The type is part of the checksum and the length field is not, hence p + 4 and 4 +
            // length.
            EXPECT_EQ(stored, crc32(p + 4, 4 + length)) << chunks.back();
            at += 12 + length;
        }
        // The stripes must end up in a single IDAT chunk, and no optional chunks are written.
        EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        auto ours = decodePng(*bytes);
        ASSERT_TRUE(ours);
        EXPECT_EQ(ours->pixels, decodedAsPng(ImageRows::of(im), channels).pixels);

        png_image png;
        std::memset(&png, 0, sizeof png);
        png.version = PNG_IMAGE_VERSION;
        // Reads the header and fills in the size and the file's own format. The pixels are not
        // decoded yet.
        ASSERT_TRUE(png_image_begin_read_from_memory(&png, bytes->data(), bytes->size()))
            << png.message;
        // Replaces the file's format with the wanted one. It must come before PNG_IMAGE_SIZE,
        // which depends on it. RGB files then also give four bytes per pixel, with alpha 255, and
        // can be compared in the same way.
        png.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> straight(PNG_IMAGE_SIZE(png));
        ASSERT_TRUE(png_image_finish_read(&png, nullptr, straight.data(), 0, nullptr))
            << png.message;
        ASSERT_EQ(straight.size(), ours->pixels.size());
        // libpng gives straight colour; premultiplied, it is what our decoder gives.
        std::size_t differing = 0;
        for (std::size_t i = 0; i < straight.size(); i += 4) {
            const uint32_t a = straight[i + 3];
            for (int c = 0; c < 3; ++c) {
                // Rounded division by 255 without dividing. For colour 255 and alpha 128, t =
                // 32640 + 128 = 32768, and (32768 + 128) >> 8 = 128.
                const uint32_t t = straight[i + c] * a + 128;
                differing += uint8_t((t + (t >> 8)) >> 8) != ours->pixels[i + c];
            }
            // Alpha is never multiplied, so it is compared as it stands.
            differing += straight[i + 3] != ours->pixels[i + 3];
        }
        EXPECT_EQ(differing, 0u);
    }
}

TEST(Png, DecodePremultipliesWithRounding) {
    // Each want is colour * alpha / 255 rounded to nearest. In the last case 3 * 51 / 255 = 0.6
    // becomes 1, where cutting off would give 0, while 101 * 51 / 255 = 20.2 becomes 20.
    struct Case {
        uint8_t in[4], want[4];
    } cases[] = {
        {{255, 128, 0, 128}, {128, 64, 0, 128}},
        {{200, 100, 50, 0}, {0, 0, 0, 0}},  // clear pixels lose their colour
        {{255, 255, 255, 1}, {1, 1, 1, 1}},
        {{1, 127, 254, 255}, {1, 127, 254, 255}},
        {{101, 3, 77, 51}, {20, 1, 15, 51}},
    };
    std::vector<uint8_t> rgba;
    for (const Case& c : cases) rgba.insert(rgba.end(), c.in, c.in + 4);
    // The cases lie side by side in a picture one row high, so case i is pixel i and starts at
    // byte i * 4.
    auto image = decodePng(straightPng(int(std::size(cases)), 1, rgba));
    ASSERT_TRUE(image);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(image->pixels[i * 4 + ch], cases[i].want[ch])
                << "pixel " << i << " ch " << ch;
    }
}

TEST(Png, RgbIsThePictureOverBlack) {
    Image im = test::blankImage(3, 1);
    test::setPixel(im, 0, 0, 255, 0, 0, 255);
    test::setPixel(im, 1, 0, 0, 255, 0, 128);
    test::setPixel(im, 2, 0, 0, 0, 255, 0);
    auto bytes = encodePng(im, PngChannels::Rgb);
    ASSERT_TRUE(bytes);
    auto back = decodePng(*bytes);
    ASSERT_TRUE(back);
    // Opaque red stays as it is, green at alpha 128 darkens to 128, and the pixel with alpha 0
    // turns black. An RGB file has no alpha, so each pixel reads back as 255.
    const std::vector<uint8_t> want = {255, 0, 0, 255, 0, 128, 0, 255, 0, 0, 0, 255};
    EXPECT_EQ(back->pixels, want);
}

// Flips a byte inside the first IDAT chunk's compressed data (keeping its checksum valid).
std::vector<uint8_t> withDamagedData(std::vector<uint8_t> png) {
    std::size_t at = 8;
    // Walks the chunks from behind the signature. Without an IDAT chunk the bytes come back
    // unchanged.
    while (at + 8 <= png.size()) {
        const uint32_t len = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 |
                             uint32_t(png[at + 2]) << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) {
            // The low half of this byte names the compression method, 8 for deflate. Flipping it
            // gives 7, which no zlib reader accepts.
            png[at + 8] ^= 0xff;  // the zlib header's first byte
            // With the checksum made to match again, the only thing wrong is the compressed data,
            // so the decoder cannot refuse the file for a bad CRC instead.
            const uint32_t c = crc32(&png[at + 4], len + 4);
            png[at + 8 + len] = uint8_t(c >> 24), png[at + 9 + len] = uint8_t(c >> 16);
            png[at + 10 + len] = uint8_t(c >> 8), png[at + 11 + len] = uint8_t(c);
            break;
        }
        at += 12 + len;
    }
    return png;
}

TEST(Png, RejectsBadBytesWithASentence) {
    // The base for the damaged variants. The size cases change only its header and keep the data
    // of a 2 by 2 picture, so their messages show that the size is judged before the pixel data.
    const std::vector<uint8_t> good = straightPng(2, 2, std::vector<uint8_t>(16, 200));
    const std::vector<uint8_t> signature(good.begin(), good.begin() + 8);
    std::vector<uint8_t> garbage = signature;
    garbage.insert(garbage.end(), 64, 0x5a);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* want;  // part of the message
    } cases[] = {
        {"empty", {}, "not a PNG"},
        {"not a png", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0}, "not a PNG"},
        {"signature only", signature, "ends inside its header"},
        {"garbage after signature", garbage, "does not start with a header chunk"},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2),
         "damaged PNG: the"},
        {"damaged data", withDamagedData(good), "compressed picture data"},
        {"too wide", withHeaderSize(good, kMaxImageSide + 1, 1),
         "PNG size 8193x1 is beyond the limit"},
        {"too tall", withHeaderSize(good, 1, kMaxImageSide + 1),
         "PNG size 1x8193 is beyond the limit"},
        {"huge", withHeaderSize(good, 0x7fffffff, 0x7fffffff),
         "PNG size 2147483647x2147483647 is beyond the limit"},
        {"beyond int", withHeaderSize(good, 0xffffffff, 2),
         "PNG size 4294967295x2 is beyond the limit"},
        {"zero width", withHeaderSize(good, 0, 2), "PNG size 0x2 has no pixels"},
        // Within the sides, but 256 MiB and 16 MiB + 4 bytes decoded.
        {"bomb", withHeaderSize(good, kMaxImageSide, kMaxImageSide), "would take 256 MiB decoded"},
        {"just over the budget", withHeaderSize(good, 2048, 2049), "beyond the budget of 16 MiB"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so a message from an earlier one cannot satisfy the
        // checks.
        std::string error;
        EXPECT_FALSE(decodePng(c.bytes, &error)) << c.name;
        EXPECT_NE(error.find(c.want), std::string::npos) << c.name << ": " << error;
        // No bare decoder codes.
        EXPECT_EQ(error.find("outofdata"), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(error.find("unknown image type"), std::string::npos) << c.name << ": " << error;
    }
    // The cap itself is allowed.
    auto wide =
        decodePng(straightPng(kMaxImageSide, 1, std::vector<uint8_t>(kMaxImageSide * 4, 9)));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width, kMaxImageSide);
    // So is a picture that fills the budget exactly.
    auto full =
        decodePng(straightPng(2048, 2048, std::vector<uint8_t>(std::size_t(2048) * 2048 * 4, 9)));
    ASSERT_TRUE(full);
    // 2048 * 2048 * 4 is 16,777,216 bytes, exactly 16 MiB. The 2048 by 2049 case above is one row,
    // 8192 bytes, over it.
    EXPECT_EQ(full->pixels.size(), kMaxDecodedImageBytes);
}

TEST(Png, EncodeRefusesEmptyOrInconsistentImages) {
    Image empty;
    EXPECT_FALSE(encodePng(empty, PngChannels::Rgba));
    Image shortPixels = test::blankImage(4, 4);
    // A 4 by 4 picture needs 64 bytes, so width and height no longer agree with the 10 that are
    // left.
    shortPixels.pixels.resize(10);
    EXPECT_FALSE(encodePng(shortPixels, PngChannels::Rgb));
}

TEST(PngFile, LoadReportsMissingAndCorruptFiles) {
    ScratchDir dir;
    std::string error;
    EXPECT_FALSE(loadPngFile(dir / "missing.png", &error));
    // The message has to name the file, not only the reason.
    EXPECT_NE(error.find("missing.png"), std::string::npos) << error;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(dir / "bad.png", std::ios::binary) << "not a picture";
    // Cleared so that the next check sees only what the next call reports.
    error.clear();
    EXPECT_FALSE(loadPngFile(dir / "bad.png", &error));
    EXPECT_NE(error.find("bad.png"), std::string::npos) << error;
    // A directory opens but cannot be read: the reason comes from the system.
    std::filesystem::create_directory(dir / "folder.png");
    error.clear();
    EXPECT_FALSE(loadPngFile(dir / "folder.png", &error));
    EXPECT_NE(error.find(std::strerror(EISDIR)), std::string::npos) << error;
}

TEST(PngFile, SaveReplacesTheFileAndLeavesNothingElse) {
    ScratchDir dir;
    // The name holds a control character, which must reach the file system and the directory
    // listing unchanged.
    const std::string name = std::string("finel") + char(0x10) + "_photo.png";
    const Image first = test::discSprite(20, 10);
    Image second = test::blankImage(3, 3);
    test::setPixel(second, 1, 1, 10, 20, 30, 40);
    std::string error;
    ASSERT_TRUE(savePngFile(first, dir / name, PngChannels::Rgba, &error)) << error;
    ASSERT_TRUE(savePngFile(second, dir / name, PngChannels::Rgba, &error)) << error;
    // Checked after two saves: neither may leave a temporary file beside the target.
    EXPECT_EQ(dir.list(), std::vector<std::string>{name});
    auto back = loadPngFile(dir / name, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->pixels, second.pixels);
    // Compares the file on disk byte for byte. This relies on encodePng giving the same bytes for
    // the same picture, and on both functions using the same compression when none is named.
    EXPECT_EQ(readFile(dir / name), *encodePng(second, PngChannels::Rgba));
}

TEST(PngFile, SaveFailuresReturnFalseAndLeaveNoTemporary) {
    ScratchDir dir;
    // These two entries are the obstacles for the cases below, and the only names the directory
    // may hold after each of them.
    std::ofstream(dir / "plain-file") << "x";
    std::filesystem::create_directory(dir / "occupied.png");
    const Image picture = test::discSprite(8, 8);
    struct Case {
        const char* name;
        std::string path;
        Image image;
    } cases[] = {
        {"missing directory", dir / "no-such-dir/out.png", picture},
        {"parent is a file", dir / "plain-file/out.png", picture},
        {"target is a directory", dir / "occupied.png", picture},
        {"nothing to encode", dir / "empty.png", Image{}},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(savePngFile(c.image, c.path, PngChannels::Rgba, &error)) << c.name;
        // Whatever the failure, even one before any file is touched, the message must contain the
        // full target path.
        EXPECT_NE(error.find(c.path), std::string::npos) << c.name << ": " << error;
        // Listed after each case, so a leftover file is reported under the case that made it.
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"occupied.png", "plain-file"})) << c.name;
    }
    // The directory in the target's place must survive the failed save with nothing put inside it.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "occupied.png"));
}

}  // namespace
}  // namespace moor
