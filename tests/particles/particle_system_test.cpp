// The simulation: determinism, emission, duration/stop/reset, mode math, position types.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "base/random.h"
#include "particles/particles.h"

namespace moor {
namespace {

constexpr float kDt = 1.f / 60.f;

// A config built in code: every variance zero unless the test sets one.
std::shared_ptr<const EmitterConfig> make(const std::function<void(EmitterConfig&)>& edit) {
    auto c = std::make_shared<EmitterConfig>();
    c->valid = true;
    c->maxParticles = 100;
    c->life = {1, 0};
    edit(*c);
    c->emissionRate = c->life.base > 0 ? float(c->maxParticles / double(c->life.base)) : 0.f;
    return c;
}

void run(ParticleSystem& s, int frames) {
    for (int i = 0; i < frames; ++i) s.update(kDt);
}

std::shared_ptr<const EmitterConfig> noisy() {
    return make([](EmitterConfig& c) {
        c.maxParticles = 200;
        c.life = {1.5f, 0.5f};
        c.angle = {90, 180};
        c.speed = {80, 40};
        c.gravity = {0, -30};
        c.radialAccel = {5, 10};
        c.tangentialAccel = {-4, 8};
        c.startSize = {20, 8};
        c.finishSize = {4, 2};
        c.startSpin = {0, 90};
        c.finishSpin = {180, 90};
        c.startColor = {{1, 0.5f, 0.2f, 1}, {0, 0.5f, 0.5f, 0.3f}};
        c.finishColor = {{0.2f, 0.2f, 1, 0}, {0.2f, 0.2f, 0, 0}};
        c.sourcePositionVariance = {10, 6};
    });
}

bool sameDraws(const std::vector<ParticleDraw>& a, const std::vector<ParticleDraw>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].position != b[i].position || a[i].size != b[i].size ||
            a[i].rotation != b[i].rotation || a[i].color != b[i].color)
            return false;
    return true;
}

TEST(ParticleSystem, SameSeedSameParticles) {
    auto once = [](uint64_t seed) {
        random().reseed(seed);
        ParticleSystem s(noisy());
        run(s, 90);
        return s.drawData();
    };
    const auto a = once(7), b = once(7), c = once(8);
    ASSERT_GT(a.size(), 100u);
    EXPECT_TRUE(sameDraws(a, b));
    EXPECT_FALSE(sameDraws(a, c));
}

TEST(ParticleSystem, DrawsStayWithinTheirVariances) {
    random().reseed(3);
    // Still particles of constant size: each shows its birth draws for its whole life.
    ParticleSystem still(make([](EmitterConfig& c) {
        c.maxParticles = 300;
        c.life = {10, 0};
        c.startSize = {20, 8};
        c.sourcePositionVariance = {10, 6};
    }));
    run(still, 600);
    ASSERT_GT(still.particleCount(), 150u);
    float minSize = 100, maxSize = 0;
    for (const ParticleDraw& d : still.drawData()) {
        minSize = std::min(minSize, d.size);
        maxSize = std::max(maxSize, d.size);
        EXPECT_LE(std::abs(d.position.x), 10);
        EXPECT_LE(std::abs(d.position.y), 6);
    }
    EXPECT_GE(minSize, 12);
    EXPECT_LE(maxSize, 28);
    EXPECT_LT(minSize, 14);  // the draws do spread over the range
    EXPECT_GT(maxSize, 26);

    // Wide colour variances clamp to [0, 1]; sizes never go negative.
    ParticleSystem wild(noisy());
    for (int i = 0; i < 200; ++i) {
        wild.update(kDt);
        for (const ParticleDraw& d : wild.drawData()) {
            ASSERT_GE(d.size, 0);
            for (float ch : {d.color.r, d.color.g, d.color.b, d.color.a}) {
                ASSERT_GE(ch, 0);
                ASSERT_LE(ch, 1);
            }
        }
    }
}

TEST(ParticleSystem, EmitsAtMaxParticlesOverLifespanAndCaps) {
    struct Case {
        int maxParticles;
        float life;
        int frames;
        int expectedMin, expectedMax;
    };
    const Case cases[] = {
        {30, 2, 60, 14, 15},      // 15 per second, none dead yet
        {10, 100, 6100, 10, 10},  // long lives: fills to the maximum and stays there
        {60, 1, 600, 58, 60},     // steady state: births balance deaths
        {1, 0.5f, 45, 1, 1},      // the one particle, born after half a second
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxParticles);
        ParticleSystem s(make([&](EmitterConfig& e) {
            e.maxParticles = c.maxParticles;
            e.life = {c.life, 0};
        }));
        std::size_t peak = 0;
        for (int i = 0; i < c.frames; ++i) {
            s.update(kDt);
            peak = std::max(peak, s.particleCount());
        }
        EXPECT_GE(int(s.particleCount()), c.expectedMin);
        EXPECT_LE(int(s.particleCount()), c.expectedMax);
        EXPECT_LE(peak, std::size_t(c.maxParticles));
    }
}

TEST(ParticleSystem, AStallDoesNotOverfill) {
    ParticleSystem s(make([](EmitterConfig& c) {
        c.maxParticles = 50;
        c.life = {5, 0};
    }));
    s.update(30.f);                    // would be 300 particles' worth of time
    EXPECT_EQ(s.particleCount(), 0u);  // all emitted and already past their 5 s
    s.update(kDt);
    EXPECT_LE(s.particleCount(), 50u);
}

TEST(ParticleSystem, DurationStopsEmissionButKeepsTheSystem) {
    ParticleSystem s(make([](EmitterConfig& c) {
        c.maxParticles = 100;
        c.life = {2, 0};
        c.duration = 0.5f;
    }));
    EXPECT_TRUE(s.isActive());
    run(s, 29);
    EXPECT_TRUE(s.isActive());
    run(s, 2);
    EXPECT_FALSE(s.isActive());
    const std::size_t live = s.particleCount();
    EXPECT_NEAR(double(live), 25, 1);
    run(s, 30);
    EXPECT_EQ(s.particleCount(), live);  // no new ones; the old ones still live
    EXPECT_FALSE(s.isDone());
    run(s, 120);
    EXPECT_EQ(s.particleCount(), 0u);
    EXPECT_TRUE(s.isDone());
    // Still usable: a reset emits again with a fresh duration.
    s.reset();
    EXPECT_TRUE(s.isActive());
    run(s, 30);
    EXPECT_NEAR(double(s.particleCount()), 25, 1);
}

TEST(ParticleSystem, StopStartReset) {
    ParticleSystem s(make([](EmitterConfig& c) {
        c.maxParticles = 60;
        c.life = {2, 0};
    }));
    run(s, 60);
    const std::size_t live = s.particleCount();
    ASSERT_NEAR(double(live), 30, 1);

    s.stop();
    EXPECT_FALSE(s.isActive());
    run(s, 60);
    EXPECT_EQ(s.particleCount(), live);  // live particles finish their lives
    run(s, 61);
    EXPECT_EQ(s.particleCount(), 0u);

    s.start();
    run(s, 60);
    EXPECT_NEAR(double(s.particleCount()), 30, 1);

    s.reset();
    EXPECT_EQ(s.particleCount(), 0u);  // cleared at once
    EXPECT_TRUE(s.isActive());
    EXPECT_EQ(s.elapsed(), 0);
    run(s, 30);
    EXPECT_NEAR(double(s.particleCount()), 15, 1);
}

TEST(ParticleSystem, EmptyOrBrokenEmittersNeverEmit) {
    auto broken = std::make_shared<EmitterConfig>();  // what a missing file gives
    auto noLife = make([](EmitterConfig& c) { c.life = {0, 0}; });
    auto noRoom = make([](EmitterConfig& c) { c.maxParticles = 0; });
    ParticleSystem systems[] = {ParticleSystem(), ParticleSystem(broken), ParticleSystem(noLife),
                                ParticleSystem(noRoom), ParticleSystem(nullptr)};
    for (ParticleSystem& s : systems) {
        EXPECT_FALSE(s.isActive());
        run(s, 120);
        s.start();
        run(s, 120);
        s.reset();
        run(s, 120);
        EXPECT_EQ(s.particleCount(), 0u);
        EXPECT_FALSE(s.isActive());
    }
}

TEST(ParticleSystem, BadTimeStepsAreIgnored) {
    ParticleSystem s(make([](EmitterConfig&) {}));
    run(s, 10);
    const auto before = s.drawData();
    for (float dt : {0.f, -1.f, std::nanf(""), INFINITY}) s.update(dt);
    EXPECT_TRUE(sameDraws(before, s.drawData()));
    EXPECT_FLOAT_EQ(s.elapsed(), 10 * kDt);
}

// Configs that emit many identical particles on the first update, so drawData()[0] is
// one particle whose whole path the test knows.
std::shared_ptr<const EmitterConfig> single(const std::function<void(EmitterConfig&)>& edit) {
    return make([&](EmitterConfig& c) {
        c.maxParticles = 6000;
        c.life = {1, 0};
        edit(c);
    });
}

TEST(ParticleSystem, GravityModeIntegratesVelocityThenPosition) {
    ParticleSystem s(single([](EmitterConfig& c) {
        c.angle = {0, 0};
        c.speed = {100, 0};
        c.gravity = {0, -50};
    }));
    const int n = 30;
    run(s, n);
    const std::vector<ParticleDraw> d = s.drawData();
    // The oldest particles were born on the first update and stepped n times:
    // v_k = v0 + k g dt, x_n = sum v_k dt.
    const float x = 100 * kDt * n;
    const float y = -50 * kDt * kDt * n * (n + 1) / 2;
    bool found = false;
    for (const ParticleDraw& p : d)
        if (std::abs(p.position.x - x) < 1e-3f && std::abs(p.position.y - y) < 1e-3f) found = true;
    EXPECT_TRUE(found) << "expected a particle at " << x << ", " << y;
}

TEST(ParticleSystem, RadialAndTangentialAccelerationDirections) {
    struct Case {
        float radial, tangential;
        std::function<bool(Vec2)> check;
        const char* what;
    };
    // All start moving along +x from the origin at 10 points per second.
    const Case cases[] = {
        {0, 0, [](Vec2 p) { return std::abs(p.x - 5) < 0.01f && p.y == 0; }, "straight line"},
        {100, 0, [](Vec2 p) { return p.x > 15 && p.y == 0; }, "radial pushes outward"},
        {-100, 0, [](Vec2 p) { return std::abs(p.x) < 1 && p.y == 0; },
         "negative radial pulls back"},
        {0, 100, [](Vec2 p) { return p.y > 1; }, "positive tangential turns counter-clockwise"},
        {0, -100, [](Vec2 p) { return p.y < -1; }, "negative tangential turns clockwise"},
    };
    for (const Case& c : cases) {
        ParticleSystem s(single([&](EmitterConfig& e) {
            e.speed = {10, 0};
            e.radialAccel = {c.radial, 0};
            e.tangentialAccel = {c.tangential, 0};
        }));
        run(s, 30);
        // The first-born particles are the oldest; index 0 is one of them.
        EXPECT_TRUE(c.check(s.drawData()[0].position))
            << c.what << ": " << s.drawData()[0].position.x << ", " << s.drawData()[0].position.y;
    }
}

TEST(ParticleSystem, RadiusModeCirclesInward) {
    struct Case {
        float minRadius;
        float expectedRadius;
    };
    for (const Case& c : {Case{0, 50}, Case{kRadiusSameAsStart, 100}}) {
        ParticleSystem s(single([&](EmitterConfig& e) {
            e.mode = EmitterMode::Radius;
            e.maxRadius = {100, 0};
            e.minRadius = {c.minRadius, 0};
            e.rotatePerSecond = {90, 0};
        }));
        run(s, 30);  // the oldest are half way through their life
        const Vec2 p = s.drawData()[0].position;
        const float a = 45 * 3.14159265f / 180;
        EXPECT_NEAR(p.x, -std::cos(a) * c.expectedRadius, 1e-2);
        EXPECT_NEAR(p.y, -std::sin(a) * c.expectedRadius, 1e-2);
    }
}

TEST(ParticleSystem, SizeColourAndSpinInterpolateOverLife) {
    struct Case {
        std::function<void(EmitterConfig&)> edit;
        std::function<bool(const ParticleDraw&)> check;
        const char* what;
    };
    const Case cases[] = {
        {[](EmitterConfig& c) {
             c.startSize = {10, 0};
             c.finishSize = {30, 0};
         },
         [](const ParticleDraw& d) { return std::abs(d.size - 20) < 1e-3f; }, "size half way"},
        {[](EmitterConfig& c) {
             c.startSize = {10, 0};
             c.finishSize = {kSizeSameAsStart, 0};
         },
         [](const ParticleDraw& d) { return d.size == 10; }, "finish size -1 keeps the start"},
        {[](EmitterConfig& c) {
             c.startSize = {10, 0};
             c.finishSize = {-30, 0};
         },
         [](const ParticleDraw& d) { return std::abs(d.size - 5) < 1e-3f; },
         "a negative finish size is taken as 0"},
        {[](EmitterConfig& c) {
             c.startColor = {{1, 0, 0, 1}, {}};
             c.finishColor = {{0, 0, 1, 0}, {}};
         },
         [](const ParticleDraw& d) {
             return std::abs(d.color.r - 0.5f) < 1e-3f && std::abs(d.color.b - 0.5f) < 1e-3f &&
                    std::abs(d.color.a - 0.5f) < 1e-3f && d.color.g == 0;
         },
         "colour half way"},
        {[](EmitterConfig& c) {
             c.startSpin = {0, 0};
             c.finishSpin = {180, 0};
         },
         [](const ParticleDraw& d) { return std::abs(d.rotation - 90) < 1e-3f; }, "spin half way"},
        {[](EmitterConfig& c) {
             c.angle = {90, 0};
             c.speed = {10, 0};
             c.rotationIsDir = true;
         },
         [](const ParticleDraw& d) { return std::abs(d.rotation + 90) < 1e-3f; },
         "rotation follows the initial direction (clockwise degrees)"},
    };
    for (const Case& c : cases) {
        ParticleSystem s(single(c.edit));
        run(s, 30);
        EXPECT_TRUE(c.check(s.drawData()[0])) << c.what;
    }
}

TEST(ParticleSystem, PositionTypes) {
    // A still particle emitted with the emitter at world (100, 0), then the emitter moves
    // to (300, 0) and doubles its scale. Local draw positions, seen through the new
    // transform, show where each type puts it.
    struct Case {
        PositionType type;
        Vec2 expectedLocal;
    };
    const Case cases[] = {
        {PositionType::Free, {-100, 0}},      // world 300 + 2 * -100 = 100: stays where born
        {PositionType::Relative, {-100, 0}},  // the same rule, in the parent's space
        {PositionType::Grouped, {0, 0}},      // moves with the emitter
    };
    for (const Case& c : cases) {
        ParticleSystem s(make([&](EmitterConfig& e) {
            e.maxParticles = 10;
            e.life = {1, 0};
            e.positionType = c.type;
        }));
        EXPECT_EQ(s.positionType(), c.type);
        s.setEmitterTransform(Affine::translation(100, 0));
        s.update(0.1f + 1e-4f);
        ASSERT_EQ(s.particleCount(), 1u);  // born this update, not yet dead
        s.setEmitterTransform(Affine::translation(300, 0) * Affine::scaling(2, 2));
        const Vec2 p = s.drawData()[0].position;
        EXPECT_NEAR(p.x, c.expectedLocal.x, 1e-3);
        EXPECT_NEAR(p.y, c.expectedLocal.y, 1e-3);
    }
    // Particles born after the move are not offset; a collapsed (scale 0) emitter gives
    // finite positions.
    ParticleSystem s(single([](EmitterConfig&) {}));
    s.setEmitterTransform(Affine::translation(50, 50));
    s.update(kDt);
    EXPECT_EQ(s.drawData()[0].position, (Vec2{0, 0}));
    s.setEmitterTransform(Affine::scaling(0, 0));
    for (const ParticleDraw& d : s.drawData()) EXPECT_TRUE(std::isfinite(d.position.x));
}

TEST(ParticleSystem, RunsFromAFileConfig) {
    random().reseed(11);
    auto config = emitterConfigCache().load(MOOR_PARTICLES_TEST_DATA "/sparkle.plist");
    ASSERT_TRUE(config->valid);
    ParticleSystem s(config);
    run(s, 120);
    EXPECT_GT(s.particleCount(), 80u);
    EXPECT_LE(s.particleCount(), 120u);
    EXPECT_EQ(s.blendFunc(), (ParticleBlend{blend::kSrcAlpha, blend::kOne}));
    // Gravity pulls the spray down on average.
    float y = 0;
    for (const ParticleDraw& d : s.drawData()) y += d.position.y;
    EXPECT_LT(y, 0);
}

}  // namespace
}  // namespace moor
