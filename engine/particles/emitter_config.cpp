// Emitter configs from property lists, embedded textures, and the per-path config cache.
//
// Absent keys take the format's zero, except: duration -1 (forever), finishParticleSize -1
// (same as start), colours opaque white, blend (ONE, ONE_MINUS_SRC_ALPHA), position type
// free. A key of the wrong type or out of range (a string where a number belongs, an
// unknown emitter type or blend factor) takes its default and is listed in `warnings`;
// only an unreadable file or a root that is not a dict makes the config invalid.
#if MOOR_PARTICLES_HAVE_ZLIB
#include <zlib.h>
#endif

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/log.h"
#include "base/regular_file.h"
#include "particles/particles.h"

#ifdef MOOR_PARTICLES_HAVE_PNG
#include "render/image.h"
#endif

namespace moor {

// Turns a property list into an EmitterConfig in stages: the file is read under a size cap, its
// text is parsed, and the keys are pulled out through a Reader that collects warnings instead of
// failing. An embedded texture goes through base64 decoding where it is text, then through
// inflateTexture, and its failure costs only the texture. The cache keeps one shared, constant
// config per path. drawBlendFor stands apart and settles the blend pair for a given texture.
bool blend::isFactor(int64_t v) {
    return v == kZero || v == kOne || (v >= kSrcColor && v <= kOneMinusDstColor);
}

namespace {

// Sums of clamped values stay finite in float.
constexpr double kMaxMagnitude = 1e9;

// Typed access to one dict. Both the dict and the warning list are held by reference and must
// outlive the reader. An absent key is silent; a present one of the wrong type adds a warning, and
// either way the caller's fallback applies.
class Reader {
public:
    Reader(const plist::Value& dict, std::vector<std::string>& warnings)
        : dict_(dict), warnings_(warnings) {}

    // Numbers may be <real>, <integer>, <true>/<false> or a <string> holding a number.
    bool number(std::string_view key, double& out) {
        // `out` is written only on success. Callers that reuse one variable for several keys must
        // therefore test the result before reading it.
        const plist::Value* v = dict_.find(key);
        if (!v) return false;
        double d = 0;
        if (v->isNumber()) {
            d = v->number();
        } else if (v->type == plist::Type::Bool) {
            d = v->boolean ? 1 : 0;
        } else if (v->type != plist::Type::String || !parseNumber(v->text, d)) {
            warn(key, "expected a number");
            return false;
        }
        // 1e12 becomes 1e9 without a warning. The bound also keeps the casts to integer types made
        // by emitterConfigFromPlist in range.
        out = std::clamp(d, -kMaxMagnitude, kMaxMagnitude);
        return true;
    }

    float real(std::string_view key, float fallback) {
        double d = 0;
        return number(key, d) ? float(d) : fallback;
    }
    // The first of several spellings editors use for one key.
    float realAny(std::initializer_list<std::string_view> keys, float fallback) {
        // The first spelling present decides, even when its value is unusable: the fallback is
        // returned then and later spellings are not tried.
        for (std::string_view k : keys)
            if (dict_.find(k)) return real(k, fallback);
        return fallback;
    }

    bool string(std::string_view key, std::string& out) {
        const plist::Value* v = dict_.find(key);
        if (!v) return false;
        // Data is accepted too because texture bytes may come that way; its content sits in `text`
        // just as a string's does.
        if (v->type != plist::Type::String && v->type != plist::Type::Data) {
            warn(key, "expected a string");
            return false;
        }
        out = v->text;
        return true;
    }

    void warn(std::string_view key, std::string_view why) {
        warnings_.push_back(std::string(key) + ": " + std::string(why));
    }

private:
    static bool parseNumber(std::string_view s, double& out) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        // from_chars skips no blanks and ignores the locale, hence the trimming above and a
        // decimal point everywhere.
        const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        // The whole text has to be used up: " 12.5 " gives 12.5, while "12px" fails. from_chars
        // also reads "inf" and "nan", which the last test turns away.
        return !s.empty() && ec == std::errc() && ptr == s.data() + s.size() && std::isfinite(out);
    }

    const plist::Value& dict_;
    std::vector<std::string>& warnings_;
};

// A missing variance is 0, so the value is then the same for each particle.
Varied varied(Reader& r, std::string_view key, std::string_view varianceKey, float base = 0) {
    return {r.real(key, base), r.real(varianceKey, 0)};
}

// The channel names are appended to the prefix: "startColor" reads "startColorRed" and so on. The
// fallback is 1 for colours and 0 for their variances.
Color4F color(Reader& r, const std::string& prefix, float fallback) {
    return {r.real(prefix + "Red", fallback), r.real(prefix + "Green", fallback),
            r.real(prefix + "Blue", fallback), r.real(prefix + "Alpha", fallback)};
}

// A texture name is looked up beside the file and on the search paths, so it must stay a
// plain relative name: no root, no drive, no ".." segment.
bool safeTextureName(std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    if (name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    // Compares whole segments between slashes: "fx/../a.png" is refused at its second segment,
    // while "a..b.png" passes because the dots are only part of a name.
    std::size_t start = 0;
    // `<=` lets a name ending in a slash yield one last empty segment, after which `start` passes
    // the end and the loop stops.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

namespace {

// A null `raw` stands for base64 that did not decode, so both callers share one error path.
// Failures return an empty vector with the reason in `error`, if given.
std::vector<uint8_t> inflateTexture(const std::string* raw, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return std::vector<uint8_t>{};
    };
    if (!raw) return fail("bad base64");
    if (raw->empty()) return fail("empty texture data");
    static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Data that is already a PNG is returned unchanged; anything else is taken to be compressed.
    if (raw->size() >= 8 &&
        std::equal(kPngSignature, kPngSignature + 8, reinterpret_cast<const uint8_t*>(raw->data())))
        return {raw->begin(), raw->end()};

#if !MOOR_PARTICLES_HAVE_ZLIB
    return fail("compressed texture data is not supported in this build");
#else
    z_stream zs{};
    // 15 + 32: accept a gzip or a zlib header.
    if (inflateInit2(&zs, 15 + 32) != Z_OK) return fail("inflate init failed");
    // zlib's input pointer is not const by default, but inflate only reads through it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw->data()));
    zs.avail_in = uInt(raw->size());
    std::vector<uint8_t> out;
    int rc = Z_OK;
    // One byte of room past the cap tells "exactly the cap" from "too large".
    for (;;) {
        // `have` never exceeds the cap plus one, so the subtraction cannot wrap. Once it gets
        // there the chunk is 0 and the loop ends.
        const std::size_t have = out.size();
        const std::size_t chunk =
            std::min<std::size_t>(64u << 10, kMaxEmbeddedTextureBytes + 1 - have);
        if (chunk == 0) break;
        out.resize(have + chunk);
        zs.next_out = out.data() + have;
        zs.avail_out = uInt(chunk);
        rc = inflate(&zs, Z_NO_FLUSH);
        // Shrinks the buffer to the bytes really written, so the next round appends directly after
        // them.
        out.resize(have + (chunk - zs.avail_out));
        // Leaves on the normal end of the stream as well as on errors; the checks after the loop
        // tell them apart.
        if (rc != Z_OK) break;
        // Room left and no input left: the stream was cut short.
        if (zs.avail_in == 0 && zs.avail_out != 0) break;
    }
    inflateEnd(&zs);
    // Tested before the return code: an oversized stream leaves the loop with Z_OK and would
    // otherwise be reported as bad data.
    if (out.size() > kMaxEmbeddedTextureBytes) return fail("embedded texture too large");
    if (rc != Z_STREAM_END) return fail("bad compressed texture data");
    return out;
#endif
}

}  // namespace

// `raw` owns the decoded bytes and has to live until the call returns, since only a pointer is
// passed on.
std::vector<uint8_t> inflateEmbeddedTexture(std::string_view base64, std::string* error) {
    const auto raw = plist::decodeBase64(base64);
    return inflateTexture(raw ? &*raw : nullptr, error);
}

EmitterConfig emitterConfigFromPlist(const plist::Value& root, std::string* error) {
    EmitterConfig c;
    if (root.type != plist::Type::Dict) {
        if (error) *error = "the root is not a dict";
        return c;
    }
    // From here on, problems only add warnings and the config stays valid.
    c.valid = true;
    Reader r(root, c.warnings);

    double d = 0;
    if (r.number("emitterType", d)) {
        // Compared exactly, so 0.5 is warned about rather than truncated to mode 0.
        if (d == 0 || d == 1)
            c.mode = EmitterMode(int(d));
        else
            r.warn("emitterType", "unknown emitter type");
    }
    // A negative count keeps the default, one above the cap is cut to it, and a fraction is
    // dropped: 150.7 gives 150.
    if (r.number("maxParticles", d)) {
        if (d < 0) {
            r.warn("maxParticles", "negative");
        } else if (d > kMaxParticlesCap) {
            r.warn("maxParticles", "clamped");
            c.maxParticles = kMaxParticlesCap;
        } else {
            c.maxParticles = int(d);
        }
    }
    c.duration = r.real("duration", kDurationForever);
    c.life = varied(r, "particleLifespan", "particleLifespanVariance");
    c.angle = varied(r, "angle", "angleVariance");
    c.speed = varied(r, "speed", "speedVariance");
    c.gravity = {r.real("gravityx", 0), r.real("gravityy", 0)};
    c.radialAccel = {r.real("radialAcceleration", 0),
                     r.realAny({"radialAccelVariance", "radialAccelerationVariance"}, 0)};
    c.tangentialAccel = {
        r.real("tangentialAcceleration", 0),
        r.realAny({"tangentialAccelVariance", "tangentialAccelerationVariance"}, 0)};
    c.startSize = varied(r, "startParticleSize", "startParticleSizeVariance");
    // ParticleSystem::emit looks for exactly this sentinel in the base and then leaves the size
    // without a rate of change.
    c.finishSize = {r.real("finishParticleSize", kSizeSameAsStart),
                    r.realAny({"finishParticleSizeVariance", "FinishParticleSizeVariance"}, 0)};
    c.startSpin = varied(r, "rotationStart", "rotationStartVariance");
    c.finishSpin = varied(r, "rotationEnd", "rotationEndVariance");
    c.startColor = {color(r, "startColor", 1), color(r, "startColorVariance", 0)};
    c.finishColor = {color(r, "finishColor", 1), color(r, "finishColorVariance", 0)};
    c.sourcePosition = {r.real("sourcePositionx", 0), r.real("sourcePositiony", 0)};
    c.sourcePositionVariance = {r.real("sourcePositionVariancex", 0),
                                r.real("sourcePositionVariancey", 0)};
    c.maxRadius = varied(r, "maxRadius", "maxRadiusVariance");
    c.minRadius = varied(r, "minRadius", "minRadiusVariance");
    c.rotatePerSecond = varied(r, "rotatePerSecond", "rotatePerSecondVariance");
    if (r.number("rotationIsDir", d)) c.rotationIsDir = d != 0;

    // Starts from the default pair, so a file that names only one factor keeps the default for the
    // other.
    ParticleBlend fileBlend = c.blendFunc;
    const bool hasSrc = r.number("blendFuncSource", d);
    bool blendOk = true;
    if (hasSrc) {
        // isFactor sees the truncated integer; comparing back to double is what refuses a fraction
        // such as 1.5.
        blendOk = blend::isFactor(int64_t(d)) && double(int64_t(d)) == d;
        // The 0 is only a filler: with blendOk false the pair is dropped as a whole.
        fileBlend.src = uint32_t(blendOk ? int64_t(d) : 0);
    }
    if (r.number("blendFuncDestination", d)) {
        const bool ok = blend::isFactor(int64_t(d)) && double(int64_t(d)) == d;
        // Keeps an earlier failure of the source factor, so a good destination cannot hide it.
        blendOk = blendOk && ok;
        fileBlend.dst = uint32_t(ok ? int64_t(d) : 0);
    }
    // A pair is only meaningful whole; a bad half falls back to the default pair.
    if (blendOk)
        c.blendFunc = fileBlend;
    else
        r.warn("blendFunc", "unknown blend factor");

    if (r.number("positionType", d)) {
        if (d == 0 || d == 1 || d == 2)
            c.positionType = PositionType(int(d));
        else
            r.warn("positionType", "unknown position type");
    }

    // The rate that replaces particles as fast as they expire: 200 particles living 4 seconds need
    // 50 per second. A life of 0 or less gives rate 0 and so no emission. Needs maxParticles and
    // life to be read already.
    c.emissionRate = c.life.base > 0 ? float(c.maxParticles / double(c.life.base)) : 0.f;

    std::string name;
    if (r.string("textureFileName", name) && !name.empty()) {
        if (safeTextureName(name))
            c.textureFileName = std::move(name);
        else
            r.warn("textureFileName", "not a plain relative name");
    }
    std::string data;
    // Success means the key is present, so the find below can be dereferenced without a test.
    if (r.string("textureImageData", data) && !data.empty()) {
        std::string why;
        // Files hold base64 text in a <string>; a <data> value arrives already decoded.
        if (root.find("textureImageData")->type == plist::Type::Data) {
            c.embeddedPng = inflateTexture(&data, &why);
        } else {
            const auto raw = plist::decodeBase64(data);
            c.embeddedPng = inflateTexture(raw ? &*raw : nullptr, &why);
        }
        if (c.embeddedPng.empty()) {
            r.warn("textureImageData", why);
        } else {
#ifdef MOOR_PARTICLES_HAVE_PNG
            // Decoding once here lets copies of the config share the same pixels through the
            // pointer. The PNG bytes stay in embeddedPng even when decoding fails.
            auto image = decodePng(c.embeddedPng, &why);
            if (image)
                c.embeddedImage = std::make_shared<const Image>(std::move(*image));
            else
                r.warn("textureImageData", why);
#endif
        }
    }
    return c;
}

// A parse error returns a default config, whose `valid` is false.
EmitterConfig emitterConfigFromText(std::string_view text, std::string* error) {
    const plist::Result parsed = plist::parse(text);
    if (!parsed) {
        if (error) *error = parsed.error.message;
        return {};
    }
    return emitterConfigFromPlist(*parsed.value, error);
}

// Failures are logged here and come back as an invalid default config, so callers test `valid` and
// get no error text.
EmitterConfig loadEmitterConfigFile(const std::string& path) {
    const std::size_t cap = plist::Limits{}.maxBytes;
    std::string text;
    std::string error;
    std::string why;
    if (std::FILE* f = openRegularFile(path, &why)) {
        // Stop once past the cap: the parser then refuses the input as too large.
        char buf[64 << 10];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
            text.append(buf, n);
            // Bounds the text at the cap plus one buffer, however long the file is.
            if (text.size() > cap) break;
        }
        // fread returns 0 both at the end and on an error. Without this check a partly read file
        // would go to the parser.
        if (std::ferror(f)) error = "cannot read";
        std::fclose(f);
    } else {
        error = "cannot open (" + why + ")";
    }
    EmitterConfig c;
    if (error.empty()) c = emitterConfigFromText(text, &error);
    if (!c.valid) {
        logLine("particles: " + path + ": " + error);
        return EmitterConfig{};
    }
    // "fx/fire.plist" gives "fx"; a path without a slash leaves the directory at its default.
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) c.directory = path.substr(0, slash);
    // All warnings go into one log line, joined by "; ", including those for values that were
    // clamped rather than ignored.
    if (!c.warnings.empty()) {
        std::string line = "particles: " + path + ": ignored";
        for (std::size_t i = 0; i < c.warnings.size(); ++i)
            line += (i ? "; " : " ") + c.warnings[i];
        logLine(line);
    }
    return c;
}

// Failed loads are cached too, so a bad file is read and logged once and later calls get the same
// invalid config. The path is the key as given: two spellings of one file make two entries.
std::shared_ptr<const EmitterConfig> EmitterConfigCache::load(const std::string& resolvedPath) {
    auto it = configs_.find(resolvedPath);
    if (it != configs_.end()) return it->second;
    auto config = std::make_shared<const EmitterConfig>(loadEmitterConfigFile(resolvedPath));
    configs_.emplace(resolvedPath, config);
    return config;
}

EmitterConfigCache& emitterConfigCache() {
    static EmitterConfigCache cache;
    return cache;
}

// A pair other than the default is used as the file gave it. The default (ONE,
// ONE_MINUS_SRC_ALPHA) suits colours already multiplied by alpha; for a straight texture the
// source factor becomes SRC_ALPHA, so that blending does the multiplication.
DrawBlend drawBlendFor(ParticleBlend func, bool premultipliedTexture) {
    if (func != ParticleBlend{}) return {func, false};
    if (premultipliedTexture) return {func, true};
    return {{blend::kSrcAlpha, blend::kOneMinusSrcAlpha}, false};
}

}  // namespace moor
