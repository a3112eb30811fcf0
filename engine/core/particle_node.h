// The particle node: an emitter simulation placed in the tree, drawn as textured quads.
#pragma once

#include <string>
#include <vector>

#include "core/node.h"
#include "core/renderer.h"
#include "core/texture.h"
#include "particles/particles.h"

namespace moor {

// Emits from when it enters the running scene; keeps simulating while hidden; never
// removes itself when its particles are done (callers keep pointers to it). Particles
// live in the node's space around its origin, so the node's scale scales their spread
// and size about the emitter.
class ParticleNode : public Node {
public:
    // Never null; a missing or malformed file gives a node that never emits. The node
    // starts where the file placed the emitter.
    static ParticleNode* create(const std::string& plistFile);
    ParticleNode() = default;
    using Node::init;
    bool init(const std::string& plistFile);
    const char* typeName() const override { return "ParticleNode"; }

    void onEnter() override;
    void update(float dt) override;
    void draw(Renderer& renderer, const Affine& worldTransform) override;

    // Emission off; live particles finish their lives.
    void stopSystem() { system_.stop(); }
    // Clears every particle and emits again from the start of the duration.
    void resetSystem() { system_.reset(); }
    bool isActive() const { return system_.isActive(); }
    // Stopped (or out of duration) with no particle left.
    bool isDone() const { return system_.isDone(); }
    std::size_t particleCount() const { return system_.particleCount(); }

    void setPositionType(PositionType type) { system_.setPositionType(type); }
    PositionType positionType() const { return system_.positionType(); }
    BlendFunc blendFunc() const;
    Texture2D* texture() const { return texture_.get(); }
    void setTexture(Texture2D* texture) { texture_ = texture; }
    const ParticleSystem& simulation() const { return system_; }

private:
    void trackEmitter();
    void loadTexture(const EmitterConfig& config, const std::string& resolvedPath);

    ParticleSystem system_;
    RefPtr<Texture2D> texture_;
    std::vector<ParticleDraw> scratch_;
};

}  // namespace moor
