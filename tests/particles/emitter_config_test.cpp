// Emitter configs: every key, defaults, unusable values, files, the cache, embedded textures.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "base/log.h"
#include "particles/particles.h"

#ifdef MOOR_PARTICLES_HAVE_PNG
#include "render/image.h"
#endif

namespace moor {
namespace {

// Follows an emitter file from property-list text to the values used for drawing. Small helpers
// wrap a dict body in a document and parse it, so most tests give only the keys they are about and
// compare fields and warnings. File tests go through the loader or the cache and also watch the
// log, using scratch files written by the test. Texture tests build their own base64 and zlib
// input from the picture in the sample file, and the last test covers the choice of blend factors.
std::string plistOf(const std::string& dictBody) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" +
           dictBody + "\n</dict>\n</plist>\n";
}

// For documents that must parse. A failure is reported with the parser's message but is not fatal,
// and the config is returned anyway. Tests of broken documents call the parser directly instead.
EmitterConfig configOf(const std::string& dictBody) {
    std::string error;
    EmitterConfig c = emitterConfigFromText(plistOf(dictBody), &error);
    EXPECT_TRUE(c.valid) << error;
    return c;
}

// Captures log lines for the life of the object.
struct LogCapture {
    std::vector<std::string> lines;
    LogSink previous;
    LogCapture() {
        // The sink holds a pointer to this object, so the object must stay where it was
        // constructed. While it is installed the previous sink gets no lines. The view is copied
        // into a string because the text behind it need not outlast the call.
        previous = setLogSink([this](std::string_view l) { lines.emplace_back(l); });
    }
    // Puts the old sink back before the lines vector is destroyed. Nested captures must therefore
    // end in reverse order, as locals do.
    ~LogCapture() { setLogSink(std::move(previous)); }
};

const std::string kData = MOOR_PARTICLES_TEST_DATA;

TEST(EmitterConfig, ReadsEveryKeyOfAnEditorFile) {
    // Installed before the load, since the loader may log while it reads.
    LogCapture log;
    const EmitterConfig c = loadEmitterConfigFile(kData + "/sparkle.plist");
    ASSERT_TRUE(c.valid);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(c.warnings.empty());

    struct Field {
        const char* name;
        float actual, expected;
    };
    // The last row is derived, not read from a key: 120 particles over a lifespan of 1.2 gives 100
    // per second. The lifespan variance of 0.4 plays no part in it.
    const Field fields[] = {
        {"angle", c.angle.base, 90},
        {"angleVariance", c.angle.variance, 360},
        {"duration", c.duration, -1},
        {"gravityx", c.gravity.x, 0},
        {"gravityy", c.gravity.y, -60},
        {"particleLifespan", c.life.base, 1.2f},
        {"particleLifespanVariance", c.life.variance, 0.4f},
        {"speed", c.speed.base, 110},
        {"speedVariance", c.speed.variance, 30},
        {"radialAcceleration", c.radialAccel.base, -20},
        {"tangentialAcceleration", c.tangentialAccel.base, 15},
        {"startParticleSize", c.startSize.base, 24},
        {"startParticleSizeVariance", c.startSize.variance, 6},
        {"finishParticleSize", c.finishSize.base, 4},
        {"FinishParticleSizeVariance", c.finishSize.variance, 2},
        {"rotationStartVariance", c.startSpin.variance, 45},
        {"rotationEnd", c.finishSpin.base, 180},
        {"startColorBlue", c.startColor.base.b, 0.6f},
        {"startColorVarianceBlue", c.startColor.variance.b, 0.2f},
        {"finishColorGreen", c.finishColor.base.g, 0.8f},
        {"finishColorAlpha", c.finishColor.base.a, 0},
        {"sourcePositionx", c.sourcePosition.x, 160},
        {"sourcePositiony", c.sourcePosition.y, 240},
        {"sourcePositionVariancex", c.sourcePositionVariance.x, 12},
        {"sourcePositionVariancey", c.sourcePositionVariance.y, 8},
        {"emission rate = maxParticles / particleLifespan", c.emissionRate, 100},
    };
    // Compared with a tolerance of a few float steps, since values such as 1.2 and 0.6 have no
    // exact binary form.
    for (const Field& f : fields) EXPECT_FLOAT_EQ(f.actual, f.expected) << f.name;
    EXPECT_EQ(c.mode, EmitterMode::Gravity);
    EXPECT_EQ(c.maxParticles, 120);  // written as <real>
    EXPECT_EQ(c.blendFunc, (ParticleBlend{blend::kSrcAlpha, blend::kOne}));
    EXPECT_EQ(c.positionType, PositionType::Free);
    EXPECT_EQ(c.textureFileName, "sparkle_star.png");
    // The config remembers its file's directory, so a texture name without a path can be looked up
    // beside the file.
    EXPECT_EQ(c.directory, kData);
    EXPECT_EQ(c.texturePathBesideFile(), kData + "/sparkle_star.png");
    // Fatal because a byte is indexed next. A PNG file has the letters PNG from its second byte
    // on, so index 1 shows that the data came out decoded and inflated.
    ASSERT_EQ(c.embeddedPng.size(), 80u);
    EXPECT_EQ(c.embeddedPng[1], 'P');
}

TEST(EmitterConfig, ReadsRadiusModeKeys) {
    const EmitterConfig c = configOf(R"(
        <key>emitterType</key><integer>1</integer>
        <key>maxParticles</key><integer>40</integer>
        <key>particleLifespan</key><real>2</real>
        <key>maxRadius</key><real>90</real><key>maxRadiusVariance</key><real>10</real>
        <key>minRadius</key><real>5</real><key>minRadiusVariance</key><real>3</real>
        <key>rotatePerSecond</key><real>120</real><key>rotatePerSecondVariance</key><real>30</real>
        <key>rotationIsDir</key><true/>
        <key>positionType</key><integer>2</integer>
        <key>radialAccelVariance</key><real>7</real>
        <key>tangentialAccelerationVariance</key><real>9</real>)");
    EXPECT_EQ(c.mode, EmitterMode::Radius);
    EXPECT_FLOAT_EQ(c.maxRadius.base, 90);
    EXPECT_FLOAT_EQ(c.maxRadius.variance, 10);
    EXPECT_FLOAT_EQ(c.minRadius.base, 5);
    EXPECT_FLOAT_EQ(c.minRadius.variance, 3);
    EXPECT_FLOAT_EQ(c.rotatePerSecond.base, 120);
    EXPECT_FLOAT_EQ(c.rotatePerSecond.variance, 30);
    EXPECT_TRUE(c.rotationIsDir);
    EXPECT_EQ(c.positionType, PositionType::Grouped);
    // 40 particles over a lifespan of 2 gives 20, so the rate is worked out in radius mode too.
    EXPECT_FLOAT_EQ(c.emissionRate, 20);
    // Both spellings of the acceleration variances are in use.
    EXPECT_FLOAT_EQ(c.radialAccel.variance, 7);
    // The radial key above uses the short form, Accel, and this one the long form, Acceleration.
    // Dropping either spelling from the reader breaks one of the two checks.
    EXPECT_FLOAT_EQ(c.tangentialAccel.variance, 9);
}

TEST(EmitterConfig, AbsentKeysTakeDefaults) {
    // An empty dict is a complete document: it is valid, and missing keys cause no warnings.
    const EmitterConfig c = configOf("");
    EXPECT_TRUE(c.valid);
    EXPECT_EQ(c.mode, EmitterMode::Gravity);
    EXPECT_EQ(c.maxParticles, 0);
    EXPECT_EQ(c.duration, kDurationForever);
    // A missing finish size gives a marker meaning the start size, not a size of zero, so
    // particles do not shrink away by default.
    EXPECT_EQ(c.finishSize.base, kSizeSameAsStart);
    EXPECT_EQ(c.startColor.base, (Color4F{1, 1, 1, 1}));
    EXPECT_EQ(c.finishColor.base, (Color4F{1, 1, 1, 1}));
    EXPECT_EQ(c.startColor.variance, (Color4F{0, 0, 0, 0}));
    EXPECT_EQ(c.blendFunc, (ParticleBlend{blend::kOne, blend::kOneMinusSrcAlpha}));
    EXPECT_EQ(c.positionType, PositionType::Free);
    EXPECT_EQ(c.emissionRate, 0);  // no lifespan: nothing to emit
    EXPECT_TRUE(c.textureFileName.empty());
    EXPECT_TRUE(c.embeddedPng.empty());
    EXPECT_TRUE(c.warnings.empty());
}

TEST(EmitterConfig, UnusableValuesFallBackAndAreListed) {
    struct Case {
        std::string body;
        std::function<bool(const EmitterConfig&)> check;
        // Only the start is compared, which names the key at fault and leaves the rest of the
        // wording free.
        const char* warning;  // prefix of the one expected warning; null for none
    };
    // Text holding a number is accepted with blanks around it, while "abc" falls back to 0 with a
    // warning. A particle count of 1e12 is cut to the cap and -5 to 0, both with a warning, but
    // gravity is limited to 1e9 without one. An unknown blend factor discards the pair, so the
    // valid 770 beside 12345 is not kept. Texture names with a parent step, a leading slash or a
    // backslash are dropped; "star..png" passes because its dots are part of a name. The last two
    // rows tell a base64 failure from a decompression failure.
    const Case cases[] = {
        {"<key>angle</key><string>abc</string>", [](auto& c) { return c.angle.base == 0; },
         "angle"},
        {"<key>angle</key><string> 45 </string>", [](auto& c) { return c.angle.base == 45; },
         nullptr},
        {"<key>angle</key><dict/>", [](auto& c) { return c.angle.base == 0; }, "angle"},
        {"<key>speed</key><integer>12</integer>", [](auto& c) { return c.speed.base == 12; },
         nullptr},
        {"<key>rotationIsDir</key><integer>1</integer>", [](auto& c) { return c.rotationIsDir; },
         nullptr},
        {"<key>emitterType</key><integer>7</integer>",
         [](auto& c) { return c.mode == EmitterMode::Gravity; }, "emitterType"},
        {"<key>positionType</key><real>1.5</real>",
         [](auto& c) { return c.positionType == PositionType::Free; }, "positionType"},
        {"<key>maxParticles</key><real>1e12</real>",
         [](auto& c) { return c.maxParticles == kMaxParticlesCap; }, "maxParticles"},
        {"<key>maxParticles</key><integer>-5</integer>",
         [](auto& c) { return c.maxParticles == 0; }, "maxParticles"},
        {"<key>blendFuncSource</key><integer>770</integer><key>blendFuncDestination</key>"
         "<integer>12345</integer>",
         [](auto& c) { return c.blendFunc == ParticleBlend{}; }, "blendFunc"},
        {"<key>blendFuncSource</key><integer>774</integer><key>blendFuncDestination</key>"
         "<integer>0</integer>",
         [](auto& c) {
             // Zero is a real blend factor, so a destination of 0 is kept and not taken for a
             // missing value.
             return c.blendFunc == ParticleBlend{blend::kDstColor, blend::kZero};
         },
         nullptr},
        {"<key>gravityy</key><real>1e300</real>", [](auto& c) { return c.gravity.y == 1e9f; },
         nullptr},
        {"<key>textureFileName</key><string>../../secret.png</string>",
         [](auto& c) { return c.textureFileName.empty(); }, "textureFileName"},
        {"<key>textureFileName</key><string>/etc/passwd</string>",
         [](auto& c) { return c.textureFileName.empty(); }, "textureFileName"},
        {"<key>textureFileName</key><string>a\\b.png</string>",
         [](auto& c) { return c.textureFileName.empty(); }, "textureFileName"},
        {"<key>textureFileName</key><string>fx/star..png</string>",
         [](auto& c) { return c.textureFileName == "fx/star..png"; }, nullptr},
        {"<key>textureFileName</key><integer>3</integer>",
         [](auto& c) { return c.textureFileName.empty(); }, "textureFileName"},
        {"<key>textureImageData</key><string>!!notbase64</string>",
         [](auto& c) { return c.embeddedPng.empty(); }, "textureImageData: bad base64"},
        {"<key>textureImageData</key><string>AAAAAAAA</string>",
         [](auto& c) { return c.embeddedPng.empty(); }, "textureImageData: bad compressed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // configOf also expects a valid result, so a bad value in one key must not spoil the whole
        // document.
        const EmitterConfig config = configOf(c.body);
        EXPECT_TRUE(c.check(config));
        if (c.warning) {
            ASSERT_EQ(config.warnings.size(), 1u);
            // rfind with start position 0 can match only at the beginning, which makes this a
            // prefix test.
            EXPECT_EQ(config.warnings[0].rfind(c.warning, 0), 0u) << config.warnings[0];
        } else {
            EXPECT_TRUE(config.warnings.empty());
        }
    }
}

TEST(EmitterConfig, UnusableDocumentsGiveAnInvalidConfig) {
    struct Case {
        std::string text, error;
    };
    const Case cases[] = {
        {"<plist version=\"1.0\"><array/></plist>", "root is not a dict"},
        {"<plist version=\"1.0\">\n<dict><key>a</key></dict></plist>",
         "line 2: key 'a' has no value"},
        {"", "line 1: expected <plist>"},
    };
    for (const Case& c : cases) {
        std::string error;
        const EmitterConfig config = emitterConfigFromText(c.text, &error);
        EXPECT_FALSE(config.valid);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// Scratch files live in the build tree, wherever the binary is run from.
const std::string kOut = MOOR_PARTICLES_TEST_OUT;

// The temporary stream closes at the end of its statement, so the text is flushed before the path
// is returned. Binary mode keeps newlines as given, and with them the line numbers and file sizes
// the tests depend on. An existing file of that name is overwritten.
std::string writeFile(const std::string& name, const std::string& text) {
    const std::string path = kOut + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(EmitterConfig, MissingAndMalformedFilesLogOneLineEachThroughTheCache) {
    const std::string malformed = writeFile(
        "malformed.plist", "<plist version=\"1.0\">\n<dict>\n<key>a</key>\n</dict></plist>");
    // Three particles, a value that differs from the default of 0, so a config that was never read
    // from the file would be noticed.
    const std::string good =
        writeFile("good.plist", plistOf("<key>maxParticles</key><integer>3</integer>"));
    const std::string warned =
        writeFile("warned.plist", plistOf("<key>angle</key><string>up</string>"));
    // Ten bytes more than 4 MiB (4194304). It is all blanks and would not parse either, so the
    // test checks for the message about size.
    const std::string huge = writeFile("huge.plist", std::string((4u << 20) + 10, ' '));
    EmitterConfigCache cache;
    LogCapture log;

    // A failed load still returns an object, marked invalid, so callers can look at valid without
    // a null check.
    const auto missing = cache.load("no/such/file.plist");
    EXPECT_FALSE(missing->valid);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("no/such/file.plist"), std::string::npos);
    // Compares the pointers, not the contents: failures are cached as well, and the file is not
    // tried again.
    EXPECT_EQ(cache.load("no/such/file.plist"), missing);  // cached: no second line
    EXPECT_EQ(log.lines.size(), 1u);

    EXPECT_FALSE(cache.load(malformed)->valid);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[1].find("line 4: key 'a' has no value"), std::string::npos) << log.lines[1];

    EXPECT_FALSE(cache.load(huge)->valid);
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_NE(log.lines[2].find("bytes, the limit is"), std::string::npos) << log.lines[2];

    EXPECT_FALSE(cache.load(kOut)->valid);  // a directory
    EXPECT_EQ(log.lines.size(), 4u);

    const auto goodConfig = cache.load(good);
    EXPECT_TRUE(goodConfig->valid);
    EXPECT_EQ(goodConfig->maxParticles, 3);
    EXPECT_EQ(goodConfig->directory, kOut);
    EXPECT_EQ(cache.load(good).get(), goodConfig.get());
    // Still four lines: a file without problems logs nothing, whether loaded or taken from the
    // cache.
    EXPECT_EQ(log.lines.size(), 4u);

    // Values that fell back are reported in one line for the file.
    EXPECT_TRUE(cache.load(warned)->valid);
    ASSERT_EQ(log.lines.size(), 5u);
    EXPECT_NE(log.lines[4].find("angle: expected a number"), std::string::npos) << log.lines[4];

    // Six paths: missing, malformed, huge, the directory, good and warned. Failures take an entry,
    // and the repeated loads added none.
    EXPECT_EQ(cache.size(), 6u);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
}

// Packs three bytes into 24 bits and writes them as four digits of 6 bits. Missing bytes at the
// end count as zero bits and their digits become '='. The single byte 0x4D gives 0x4D0000, digits
// 19 and 16, so the result is "TQ==".
std::string base64(const std::vector<uint8_t>& bytes) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= bytes[i + 2];
        s += a[n >> 18 & 63];
        s += a[n >> 12 & 63];
        s += i + 1 < bytes.size() ? a[n >> 6 & 63] : '=';
        s += i + 2 < bytes.size() ? a[n & 63] : '=';
    }
    return s;
}

// compressBound gives the worst-case size for the buffer, and compress2 then overwrites size with
// the length really used. Without the resize, unused bytes at the end would be encoded along with
// the data.
std::vector<uint8_t> zlibCompress(const std::vector<uint8_t>& in) {
    uLongf size = compressBound(uLong(in.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, in.data(), uLong(in.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

TEST(EmitterConfig, EmbeddedTextureVariants) {
    const EmitterConfig fixture = loadEmitterConfigFile(kData + "/sparkle.plist");
    const std::vector<uint8_t>& png = fixture.embeddedPng;
    // This picture is the reference for the round trips below, so nothing after this makes sense
    // if it did not load.
    ASSERT_EQ(png.size(), 80u);

    std::string error;
    // Two forms must give the same bytes back: the picture compressed with zlib, and on the next
    // line the picture encoded as it is.
    EXPECT_EQ(inflateEmbeddedTexture(base64(zlibCompress(png)), &error), png) << error;
    EXPECT_EQ(inflateEmbeddedTexture(base64(png), &error), png) << error;  // stored raw

    // Truncated compressed data is refused, not returned half-inflated.
    std::vector<uint8_t> cut = zlibCompress(png);
    // Half the stream keeps a valid zlib header, so the data is recognised as compressed and the
    // failure comes only when the stream ends early.
    cut.resize(cut.size() / 2);
    EXPECT_TRUE(inflateEmbeddedTexture(base64(cut), &error).empty());
    EXPECT_EQ(error, "bad compressed texture data");

    // A small input that inflates past the cap is refused without inflating it all.
    const std::vector<uint8_t> bomb =
        zlibCompress(std::vector<uint8_t>(kMaxEmbeddedTextureBytes + 1));
    // Zero bytes compress extremely well, so the input is small though its output is one byte over
    // the cap. The refusal must therefore come from counting the output, not from the input's
    // length.
    EXPECT_LT(bomb.size(), 40000u);
    EXPECT_TRUE(inflateEmbeddedTexture(base64(bomb), &error).empty());
    EXPECT_EQ(error, "embedded texture too large");
    // Exactly at the cap is still accepted; with the case above this fixes the limit to the byte.
    // The content is all zeros, so inflating does not check that the result is a picture.
    EXPECT_EQ(inflateEmbeddedTexture(
                  base64(zlibCompress(std::vector<uint8_t>(kMaxEmbeddedTextureBytes))), &error)
                  .size(),
              kMaxEmbeddedTextureBytes);

    // A <data> value holds the compressed bytes already decoded.
    const EmitterConfig fromData =
        configOf("<key>textureImageData</key><data>" + base64(zlibCompress(png)) + "</data>");
    // The plist reader undoes the base64 of a data element, leaving only the inflating, and the
    // result must match the string form.
    EXPECT_EQ(fromData.embeddedPng, png);
}

TEST(EmitterConfig, EmbeddedTextureIsDecoded) {
#ifdef MOOR_PARTICLES_HAVE_PNG
    const EmitterConfig c = loadEmitterConfigFile(kData + "/sparkle.plist");
    // Fatal because the image is dereferenced below.
    ASSERT_TRUE(c.embeddedImage);
    EXPECT_EQ(c.embeddedImage->width, 4);
    EXPECT_EQ(c.embeddedImage->height, 4);
    // Corner pixel: white at alpha 64, stored premultiplied.
    EXPECT_EQ(c.embeddedImage->pixels[3], 64);
    // White at alpha 64 is stored as 255 * 64 / 255 = 64 instead of 255. The tolerance of 1 allows
    // for different rounding in the multiplication.
    EXPECT_NEAR(c.embeddedImage->pixels[0], 64, 1);
#else
    // Reported as skipped, so a build without the decoder does not look as if decoding had been
    // tested.
    GTEST_SKIP() << "built without the picture decoder";
#endif
}

TEST(EmitterConfig, DrawBlend) {
    struct Case {
        ParticleBlend file;
        // Whether the texture's colours are already multiplied by their alpha.
        bool premultipliedTexture;
        ParticleBlend expected;
        // Whether the particle's colour has to be multiplied by its own alpha before drawing, to
        // match a source factor of one.
        bool premultiplyColor;
    };
    const ParticleBlend premul{blend::kOne, blend::kOneMinusSrcAlpha};
    const ParticleBlend straight{blend::kSrcAlpha, blend::kOneMinusSrcAlpha};
    const ParticleBlend additive{blend::kSrcAlpha, blend::kOne};
    // Only the premultiplied pair depends on the texture. With a straight texture a source factor
    // of one would add full colour even where alpha is 0, so the source factor becomes the source
    // alpha and the particle colour stays as it is. The other pairs already scale by source alpha,
    // so they are kept, and multiplying the colour as well would apply alpha twice.
    const Case cases[] = {
        {premul, true, premul, true},       {premul, false, straight, false},
        {straight, true, straight, false},  {additive, true, additive, false},
        {additive, false, additive, false},
    };
    for (const Case& c : cases) {
        const DrawBlend b = drawBlendFor(c.file, c.premultipliedTexture);
        EXPECT_EQ(b.func, c.expected);
        EXPECT_EQ(b.premultiplyColor, c.premultiplyColor);
    }
}

}  // namespace
}  // namespace moor
