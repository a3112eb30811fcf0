// Particle emitters: configs read from emitter property lists, and the simulation.
//
// The simulation knows nothing of the node tree. A wrapper node owns a ParticleSystem,
// calls update(dt) from its per-frame callback while it is in the running scene (hidden
// or not), tells it where the emitter stands (setEmitterTransform) and draws drawData()
// through its own node transform, so node scale scales spread and size about the emitter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/math.h"
#include "particles/plist.h"

namespace moor {

struct Image;

enum class EmitterMode { Gravity = 0, Radius = 1 };
// Free: particles stay where they were emitted in world space. Relative: they stay in the
// parent's space (following the parent, not the emitter). Grouped: they move with the emitter.
enum class PositionType { Free = 0, Relative = 1, Grouped = 2 };

// GL blend factor enums, as the files store them.
namespace blend {
inline constexpr uint32_t kZero = 0, kOne = 1, kSrcColor = 0x0300, kOneMinusSrcColor = 0x0301,
                          kSrcAlpha = 0x0302, kOneMinusSrcAlpha = 0x0303, kDstAlpha = 0x0304,
                          kOneMinusDstAlpha = 0x0305, kDstColor = 0x0306,
                          kOneMinusDstColor = 0x0307;
bool isFactor(int64_t value);
}  // namespace blend

struct ParticleBlend {
    uint32_t src = blend::kOne, dst = blend::kOneMinusSrcAlpha;
    bool operator==(const ParticleBlend&) const = default;
};

// A value and its symmetric variance: each particle draws base + variance * [-1, 1].
struct Varied {
    float base = 0, variance = 0;
};

struct VariedColor {
    Color4F base{1, 1, 1, 1};
    Color4F variance{0, 0, 0, 0};
};

// Particle counts above this are clamped (a corrupt file must not allocate without bound).
inline constexpr int kMaxParticlesCap = 16384;
// Inflated embedded textures larger than this are refused.
inline constexpr std::size_t kMaxEmbeddedTextureBytes = 16u << 20;
// "Same as start" / "forever" markers of the format.
inline constexpr float kSizeSameAsStart = -1;
inline constexpr float kDurationForever = -1;
inline constexpr float kRadiusSameAsStart = -1;  // as minRadius

// Everything an emitter file says. Defaults are those of an absent key (see emitter_config.cpp).
struct EmitterConfig {
    bool valid = false;  // false: missing or malformed file; such an emitter never emits

    EmitterMode mode = EmitterMode::Gravity;
    int maxParticles = 0;
    float duration = kDurationForever;  // seconds; negative means forever
    Varied life;                        // seconds
    Varied angle;                       // degrees, counter-clockwise from +x
    // Where the editor placed the emitter. The simulation emits about the emitter's own
    // origin; a wrapper may take this as the node's initial position.
    Vec2 sourcePosition;
    Vec2 sourcePositionVariance;
    Varied startSize, finishSize{kSizeSameAsStart, 0};
    Varied startSpin, finishSpin;  // degrees, clockwise
    VariedColor startColor, finishColor;
    ParticleBlend blendFunc;
    PositionType positionType = PositionType::Free;

    // Gravity mode.
    Vec2 gravity;
    Varied speed;
    Varied radialAccel, tangentialAccel;
    bool rotationIsDir = false;

    // Radius mode: radius runs from maxRadius at birth to minRadius at death (minRadius -1:
    // the radius stays as drawn at birth).
    Varied maxRadius, minRadius;
    Varied rotatePerSecond;  // degrees per second

    float emissionRate = 0;  // particles per second: maxParticles / life (0 when life <= 0)

    // Texture: a file name (relative, no ".." segments) and/or the embedded picture.
    std::string textureFileName;
    std::string directory;                       // of the file read, for joining the name
    std::vector<uint8_t> embeddedPng;            // inflated from textureImageData
    std::shared_ptr<const Image> embeddedImage;  // decoded, when the PNG decoder is linked

    // Keys present with an unusable value; each fell back to its default.
    std::vector<std::string> warnings;

    // The texture name joined to the file's directory (empty without a name); editors
    // save the picture beside the emitter file. Search-path lookup of the bare name is
    // the caller's second choice.
    std::string texturePathBesideFile() const {
        if (textureFileName.empty()) return {};
        return directory.empty() ? textureFileName : directory + "/" + textureFileName;
    }
};

// Reads the emitter dict. A root that is not a dict gives an invalid config with `error` set.
EmitterConfig emitterConfigFromPlist(const plist::Value& root, std::string* error = nullptr);
// Parses text; an unusable input gives an invalid config and sets `error`.
EmitterConfig emitterConfigFromText(std::string_view text, std::string* error = nullptr);
// Reads a file (size-capped). Failures give an invalid config and one log line.
EmitterConfig loadEmitterConfigFile(const std::string& path);

// base64 text -> gzip/zlib inflate -> PNG bytes (raw PNG is taken as is). Empty on failure.
std::vector<uint8_t> inflateEmbeddedTexture(std::string_view base64, std::string* error = nullptr);

// Each file is read once; failures are cached too, so a bad name logs once.
class EmitterConfigCache {
public:
    // `resolvedPath` is a full path (search-path resolution is the caller's).
    std::shared_ptr<const EmitterConfig> load(const std::string& resolvedPath);
    void clear() { configs_.clear(); }
    std::size_t size() const { return configs_.size(); }

private:
    std::unordered_map<std::string, std::shared_ptr<const EmitterConfig>> configs_;
};
EmitterConfigCache& emitterConfigCache();

// What the wrapper draws for one particle, in the emitter's local space.
struct ParticleDraw {
    Vec2 position;       // quad centre
    float size = 0;      // quad side
    float rotation = 0;  // degrees, clockwise
    Color4F color;       // straight (not premultiplied) RGBA in [0, 1]
};

// The blend to draw with. The format's default pair (ONE, ONE_MINUS_SRC_ALPHA) means
// "premultiplied": with a premultiplied texture the particle colour is premultiplied too (so
// alpha fades work); with a straight texture the pair becomes (SRC_ALPHA, ONE_MINUS_SRC_ALPHA).
// Any other pair is used as the file says.
struct DrawBlend {
    ParticleBlend func;
    bool premultiplyColor = false;
};
DrawBlend drawBlendFor(ParticleBlend func, bool premultipliedTexture);

class ParticleSystem {
public:
    ParticleSystem();  // an empty emitter that never emits
    explicit ParticleSystem(std::shared_ptr<const EmitterConfig> config);

    // A new system is active: it emits from its first update. The wrapper only updates it
    // while it is in the running scene, so emission starts when it enters.
    void update(float dt);
    // Emission on again from the start of the duration; live particles are kept.
    void start();
    // No more emission; live particles finish their lives.
    void stop();
    // Clears every particle and starts emitting again.
    void reset();

    bool isActive() const { return active_; }
    // Stopped (or duration over) and no particle left.
    bool isDone() const { return !active_ && particles_.empty(); }
    std::size_t particleCount() const { return particles_.size(); }
    float elapsed() const { return float(elapsed_); }

    // Where the emitter stands: its local-to-world transform for Free, local-to-parent for
    // Relative (ignored for Grouped). Particles remember the emitter origin at birth.
    void setEmitterTransform(const Affine& localToTracked) { tracked_ = localToTracked; }
    void setPositionType(PositionType t) { positionType_ = t; }
    PositionType positionType() const { return positionType_; }

    const EmitterConfig& config() const { return *config_; }
    ParticleBlend blendFunc() const { return config_->blendFunc; }

    // One entry per live particle with finite geometry, in draw order.
    void drawData(std::vector<ParticleDraw>& out) const;
    std::vector<ParticleDraw> drawData() const {
        std::vector<ParticleDraw> v;
        drawData(v);
        return v;
    }

private:
    struct Particle {
        Vec2 pos;     // local, relative to the emitter origin
        Vec2 origin;  // tracked-space emitter origin at birth
        Color4F color, deltaColor;
        float size = 0, deltaSize = 0;
        float rotation = 0, deltaRotation = 0;
        float timeToLive = 0;
        // Gravity mode.
        Vec2 dir;
        float radialAccel = 0, tangentialAccel = 0;
        // Radius mode (radians).
        float angle = 0, degreesPerSecond = 0, radius = 0, deltaRadius = 0;
    };

    void emit();
    bool emits() const {
        return config_->valid && config_->maxParticles > 0 && config_->emissionRate > 0;
    }

    std::shared_ptr<const EmitterConfig> config_;
    std::vector<Particle> particles_;
    PositionType positionType_ = PositionType::Free;
    Affine tracked_;
    bool active_ = false;
    double elapsed_ = 0, emitCounter_ = 0;
};

}  // namespace moor
