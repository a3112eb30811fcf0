// The emitter simulation: emission by rate, gravity and radius modes, position types.
#include <cmath>

#include "base/random.h"
#include "particles/particles.h"

namespace moor {

namespace {

// Simulates an emitter's particles in its local space. update emits what the elapsed time has
// earned, then ages, moves and removes particles in one pass, so a newborn already moves by the
// same dt. emit turns drawn start and finish values into rates per second, and drawData reads the
// result without changing it. The order of random draws is part of the behaviour: adding or moving
// one changes what a seed produces.
constexpr float kDegToRad = 3.14159265358979323846f / 180.f;

// Base 10 with variance 2 spans 8 to 12. A variance of 0 still uses up one random number.
float draw(const Varied& v) { return v.base + v.variance * random().minusOneToOne(); }

float clamp01(float v) { return std::clamp(v, 0.f, 1.f); }

Color4F drawColor(const VariedColor& c) {
    // Channels in a fixed order so a seed always gives the same particles.
    const float r = clamp01(c.base.r + c.variance.r * random().minusOneToOne());
    const float g = clamp01(c.base.g + c.variance.g * random().minusOneToOne());
    const float b = clamp01(c.base.b + c.variance.b * random().minusOneToOne());
    const float a = clamp01(c.base.a + c.variance.a * random().minusOneToOne());
    return {r, g, b, a};
}

// One shared default config stands in for null, so config_ can be dereferenced without tests.
std::shared_ptr<const EmitterConfig> emptyConfig() {
    static const auto empty = std::make_shared<const EmitterConfig>();
    return empty;
}

}  // namespace

ParticleSystem::ParticleSystem() : ParticleSystem(nullptr) {}

// The later initialisers read config_, as the parameter has been moved from; config_ must
// therefore be declared before them.
ParticleSystem::ParticleSystem(std::shared_ptr<const EmitterConfig> config)
    : config_(config ? std::move(config) : emptyConfig()),
      positionType_(config_->positionType),
      active_(emits()) {
    if (emits()) particles_.reserve(std::size_t(config_->maxParticles));
}

// Living particles are kept; reset is the call that clears them.
void ParticleSystem::start() {
    active_ = emits();
    elapsed_ = 0;
    emitCounter_ = 0;
}

// Only emission ends: update goes on moving the living particles until they expire.
void ParticleSystem::stop() {
    active_ = false;
    emitCounter_ = 0;
}

void ParticleSystem::reset() {
    particles_.clear();
    start();
}

void ParticleSystem::emit() {
    const EmitterConfig& c = *config_;
    Particle p;
    // Drawn first because the rates below divide by it.
    p.timeToLive = std::max(0.f, draw(c.life));
    const float life = p.timeToLive;
    // Deltas over a zero life would be infinite; such a particle dies on this update anyway.
    auto perSecond = [life](float change) { return life > 0 ? change / life : 0.f; };

    p.pos = {c.sourcePositionVariance.x * random().minusOneToOne(),
             c.sourcePositionVariance.y * random().minusOneToOne()};

    const Color4F start = drawColor(c.startColor);
    const Color4F end = drawColor(c.finishColor);
    p.color = start;
    p.deltaColor = {perSecond(end.r - start.r), perSecond(end.g - start.g),
                    perSecond(end.b - start.b), perSecond(end.a - start.a)};

    p.size = std::max(0.f, draw(c.startSize));
    const float endSize = std::max(0.f, draw(c.finishSize));
    // Size 20 to 10 over 2 seconds gives -5 per second. endSize is drawn even when unused, so the
    // sentinel does not shift later draws.
    if (c.finishSize.base != kSizeSameAsStart) p.deltaSize = perSecond(endSize - p.size);

    p.rotation = draw(c.startSpin);
    p.deltaRotation = perSecond(draw(c.finishSpin) - p.rotation);

    // Remembers where the emitter stood at birth; drawData uses it to leave the particle behind.
    // Grouped particles move with the emitter and need none.
    if (positionType_ != PositionType::Grouped) p.origin = tracked_.apply({0, 0});

    const float angle = draw(c.angle) * kDegToRad;
    if (c.mode == EmitterMode::Gravity) {
        const float speed = draw(c.speed);
        p.dir = {std::cos(angle) * speed, std::sin(angle) * speed};
        p.radialAccel = draw(c.radialAccel);
        p.tangentialAccel = draw(c.tangentialAccel);
        // Negated, so a heading of 90 degrees gives a rotation of -90. This replaces the rotation
        // drawn above.
        if (c.rotationIsDir) p.rotation = -std::atan2(p.dir.y, p.dir.x) / kDegToRad;
    } else {
        const float startRadius = draw(c.maxRadius);
        const float endRadius = draw(c.minRadius);
        p.radius = startRadius;
        if (c.minRadius.base != kRadiusSameAsStart)
            p.deltaRadius = perSecond(endRadius - startRadius);
        p.angle = angle;
        // Holds radians per second despite its name, to match `angle`, which update advances with
        // it.
        p.degreesPerSecond = draw(c.rotatePerSecond) * kDegToRad;
    }
    particles_.push_back(p);
}

void ParticleSystem::update(float dt) {
    // The negated comparison also rejects NaN.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    const EmitterConfig& c = *config_;
    const std::size_t max = std::size_t(std::max(0, c.maxParticles));

    if (active_) {
        // Rate 50 gives 0.02: a dt of 0.05 from zero emits two particles and carries 0.01 over.
        // Rate 0 gives an infinite interval that the counter never exceeds.
        const double interval = 1.0 / double(c.emissionRate);
        // Time only accrues while there is room, so a full system does not burst later.
        if (particles_.size() < max) emitCounter_ += dt;
        while (particles_.size() < max && emitCounter_ > interval) {
            emit();
            emitCounter_ -= interval;
        }
        elapsed_ += dt;
        // Checked after emission, so the update that passes the end still emits. A negative
        // duration never stops.
        if (c.duration >= 0 && double(c.duration) < elapsed_) stop();
    }

    for (std::size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.timeToLive -= dt;
        if (!(p.timeToLive > 0)) {
            // Swap-remove: order among the survivors changes, but identically for a seed.
            p = particles_.back();
            // `i` stays put, so the particle moved into this slot is updated next instead of
            // skipped.
            particles_.pop_back();
            continue;
        }
        if (c.mode == EmitterMode::Gravity) {
            Vec2 radial;
            // At the exact centre there is no outward direction, and dividing by the length would
            // give NaN.
            if (p.pos.x != 0 || p.pos.y != 0) {
                const float len = p.pos.length();
                if (len > 0 && std::isfinite(len)) radial = p.pos / len;
            }
            const Vec2 tangential = Vec2{-radial.y, radial.x} * p.tangentialAccel;
            const Vec2 accel = radial * p.radialAccel + tangential + c.gravity;
            // Velocity changes before position, so the new velocity already acts in this step.
            p.dir += accel * dt;
            p.pos += p.dir * dt;
        } else {
            p.angle += p.degreesPerSecond * dt;
            p.radius += p.deltaRadius * dt;
            // Recomputed from angle and radius each time; angle 0 lies on the negative x side.
            p.pos = {-std::cos(p.angle) * p.radius, -std::sin(p.angle) * p.radius};
        }
        p.color.r += p.deltaColor.r * dt;
        p.color.g += p.deltaColor.g * dt;
        p.color.b += p.deltaColor.b * dt;
        p.color.a += p.deltaColor.a * dt;
        p.size = std::max(0.f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }
}

void ParticleSystem::drawData(std::vector<ParticleDraw>& out) const {
    out.clear();
    out.reserve(particles_.size());
    // Particles that stay behind are drawn at their birth origin, taken back into the
    // emitter's local space through the inverse of its current linear part.
    const Vec2 current = tracked_.apply({0, 0});
    // The translation is dropped because subtracting two positions has already cancelled it. Born
    // at (10, 0) with the unscaled emitter now at (30, 0), a particle shifts by -20. A matrix
    // without an inverse, such as zero scale, falls back to the local position.
    Affine linear = tracked_;
    linear.tx = linear.ty = 0;
    Affine inverse;
    const bool follows = positionType_ != PositionType::Grouped && linear.inverse(inverse);
    for (const Particle& p : particles_) {
        ParticleDraw d;
        d.position = follows ? p.pos + inverse.apply(p.origin - current) : p.pos;
        d.size = p.size;
        d.rotation = p.rotation;
        // An infinite channel clamps to 0 or 1, so the test below looks only for NaN in colours.
        d.color = {clamp01(p.color.r), clamp01(p.color.g), clamp01(p.color.b), clamp01(p.color.a)};
        // Extreme file values can overflow a particle; the renderer only ever gets finite quads.
        if (!std::isfinite(d.position.x) || !std::isfinite(d.position.y) ||
            !std::isfinite(d.size) || !std::isfinite(d.rotation) || std::isnan(p.color.r) ||
            std::isnan(p.color.g) || std::isnan(p.color.b) || std::isnan(p.color.a))
            continue;
        out.push_back(d);
    }
}

}  // namespace moor
