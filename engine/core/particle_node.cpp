// The particle node: file loading, per-frame simulation and drawing.
#include "core/particle_node.h"

#include <cmath>
#include <unordered_set>

#include "base/log.h"
#include "platform/files.h"
#include "render/image.h"

namespace moor {
namespace {

// One log line per missing file name, however many nodes ask for it.
void reportMissingFile(const std::string& name) {
    // Keyed by the name as requested, before any path lookup, so two spellings of one missing file
    // each get their own line.
    static std::unordered_set<std::string> reported;
    if (reported.insert(name).second)
        logLine("particles: no such emitter file \"" + name + "\"; it will not emit");
}

// Clamping comes first because a float outside 0 to 255 has no defined conversion to a byte.
// Halves round up: 0.5 gives 127.5, stored as 128.
uint8_t unitToByte(float v) { return uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

}  // namespace

ParticleNode* ParticleNode::create(const std::string& plistFile) {
    return createAutoreleased<ParticleNode>(plistFile);
}

// Returns true on every path: after a failed load the node keeps its default system_ and a null
// texture_, which draw() skips.
bool ParticleNode::init(const std::string& plistFile) {
    const std::string path = files().fullPathFor(plistFile);
    if (path.empty()) {
        reportMissingFile(plistFile);
        return true;  // the default simulation never emits
    }
    std::shared_ptr<const EmitterConfig> config = emitterConfigCache().load(path);
    if (!config || !config->valid) return true;  // the loader has logged why
    system_ = ParticleSystem(config);
    // Replaces any position set before init, so callers place the node afterwards.
    setPosition(config->sourcePosition);
    loadTexture(*config, path);
    return true;
}

void ParticleNode::loadTexture(const EmitterConfig& config, const std::string& resolvedPath) {
    const bool embedded = config.embeddedImage != nullptr || !config.embeddedPng.empty();
    if (!config.textureFileName.empty()) {
        // Beside the emitter file first, then through the search paths.
        std::string beside;
        if (!config.directory.empty())
            beside = config.directory + (config.directory.back() == '/' ? "" : "/") +
                     config.textureFileName;
        // Once the neighbouring file resolves, the search paths are not tried, even if it then
        // fails to load.
        if (!beside.empty() && !files().fullPathFor(beside).empty())
            texture_ = textureCache().addImage(beside);
        else if (!embedded || !files().fullPathFor(config.textureFileName).empty())
            texture_ = textureCache().addImage(config.textureFileName);  // logs when missing
        if (texture_) return;
    }
    if (!embedded) return;
    // Nodes made from the same emitter file share one texture through this key, so the picture is
    // decoded only for the first.
    const std::string key = resolvedPath + "#embedded";
    if (Texture2D* cached = textureCache().textureForName(key)) {
        texture_ = cached;
        return;
    }
    std::optional<Image> image;
    if (config.embeddedImage) {
        // A copy, because the config is shared and const; the move below then empties only this
        // local image.
        image = *config.embeddedImage;
    } else {
        std::string error;
        image = decodePng(config.embeddedPng, &error);
        if (!image) {
            logLine("particles: cannot decode the embedded picture of \"" + resolvedPath +
                    "\": " + error);
            return;
        }
    }
    texture_ = Texture2D::create(std::move(*image));
    textureCache().addTexture(texture_.get(), key);
}

void ParticleNode::onEnter() {
    Node::onEnter();
    // Scheduled on each entry, not once in init, because cleanup() removes the node's timers and a
    // node added again must resume simulating.
    scheduleUpdate();
}

void ParticleNode::trackEmitter() {
    switch (system_.positionType()) {
        case PositionType::Free: system_.setEmitterTransform(nodeToWorldTransform()); break;
        case PositionType::Relative: system_.setEmitterTransform(nodeToParentTransform()); break;
        case PositionType::Grouped: break;
    }
}

void ParticleNode::update(float dt) {
    trackEmitter();
    system_.update(dt);
}

// Unknown GL factors (a corrupt file) fall back to the premultiplied default.
static BlendFunc toBlendFunc(const ParticleBlend& b) {
    BlendFunc f;
    // Each factor falls back on its own, so one unknown value leaves the other as the file gave
    // it.
    if (auto src = blendFactorFromGl(int64_t(b.src))) f.src = *src;
    if (auto dst = blendFactorFromGl(int64_t(b.dst))) f.dst = *dst;
    return f;
}

BlendFunc ParticleNode::blendFunc() const {
    const DrawBlend b =
        drawBlendFor(system_.blendFunc(), !texture_ || texture_->hasPremultipliedAlpha());
    return toBlendFunc(b.func);
}

void ParticleNode::draw(Renderer& renderer, const Affine& worldTransform) {
    if (!texture_ || texture_->image().empty() || system_.particleCount() == 0) return;
    // The node may have moved since update(), so the transform is refreshed before the particles
    // are read out.
    trackEmitter();
    system_.drawData(scratch_);
    const DrawBlend blend = drawBlendFor(system_.blendFunc(), texture_->hasPremultipliedAlpha());
    const Rect texRect({0, 0}, texture_->contentSize());
    const uint8_t nodeOpacity = displayedOpacity();
    DrawState state;
    state.blend = toBlendFunc(blend.func);
    for (const ParticleDraw& p : scratch_) {
        // Written as a negation so that a NaN size is skipped too.
        if (!(p.size > 0)) continue;
        // The compositor scales the picture by the tint and the opacity, which is how a
        // premultiplied colour modulates a premultiplied texel.
        state.color = {unitToByte(p.color.r), unitToByte(p.color.g), unitToByte(p.color.b)};
        // The product is computed as int, so 255 * 255 does not overflow; the division truncates,
        // so 128 * 128 / 255 gives 64.
        state.opacity = uint8_t(unitToByte(p.color.a) * nodeOpacity / 255);
        if (state.opacity == 0 && blend.premultiplyColor) continue;
        // The rightmost factor applies first: the centre moves to the origin, the turn happens
        // there, and the centre moves back. With centre (10, 10) and 90 degrees, the point (12,
        // 10) becomes (2, 0), then (0, -2), then (10, 8).
        state.world = p.rotation == 0
                          ? worldTransform
                          : worldTransform * Affine::translation(p.position.x, p.position.y) *
                                Affine::rotationClockwise(p.rotation) *
                                Affine::translation(-p.position.x, -p.position.y);
        // The particle's position is the quad's centre: position (10, 10) with size 4 gives a 4 by
        // 4 square whose corner is at (8, 8).
        const Rect quad(p.position.x - p.size / 2, p.position.y - p.size / 2, p.size, p.size);
        renderer.drawTexture(*texture_, texRect, quad, false, false, state);
    }
}

}  // namespace moor
