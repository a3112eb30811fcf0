// Fuzz entry: the property-list reader, and the emitter built from whatever it accepts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "particles/particles.h"

namespace {

// Invariants a fuzzer can only see if they crash.
void require(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace moor;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const plist::Result parsed = plist::parse(text);
    if (!parsed) {
        const plist::Error& e = parsed.error;
        require(!e.message.empty());
        require(e.code == plist::Errc::InputTooLarge ? e.line == 0 : e.line >= 1);
        return 0;
    }
    auto config = std::make_shared<EmitterConfig>(emitterConfigFromPlist(*parsed.value));
    require(config->maxParticles >= 0 && config->maxParticles <= kMaxParticlesCap);
    require(blend::isFactor(config->blendFunc.src) && blend::isFactor(config->blendFunc.dst));
    require(config->emissionRate >= 0 && std::isfinite(config->emissionRate));
    // A short run is enough to reach every emission and update path; keep it cheap.
    config->maxParticles = std::min(config->maxParticles, 64);
    ParticleSystem system(config);
    system.setEmitterTransform(Affine::translation(5, 7) * Affine::scaling(2, 0.5f));
    std::vector<ParticleDraw> draws;
    for (int frame = 0; frame < 8; ++frame) {
        system.update(1.f / 60.f);
        if (frame == 3) system.setEmitterTransform(Affine::translation(-40, 12));
        system.drawData(draws);
        require(system.particleCount() <= std::size_t(config->maxParticles));
        for (const ParticleDraw& d : draws) {
            require(std::isfinite(d.position.x) && std::isfinite(d.position.y));
            require(d.size >= 0 && d.color.a >= 0 && d.color.a <= 1);
        }
    }
    return 0;
}
