// The particle node: when it emits, bad files, scale about the emitter, and staying put.
#include <gtest/gtest.h>

#include <map>

#include "base/random.h"
#include "core/particle_node.h"
#include "sprite_fixture.h"

namespace moor {
namespace {

// Runs particle nodes from property-list files written into the test's asset directory.
// emitterFile turns a map of keys and values into such a file, shortBurst gives a working set of
// values that a test can copy and alter, and the tests load the result by name through
// ParticleNode::create. Two tests let director frames update the node inside a running scene,
// while the scale test calls update and draw itself and compares the recorded draw calls. Files
// and pictures have to be on disk before create asks for them.
std::string emitterFile(const std::map<std::string, std::string>& values) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n";
    for (const auto& [key, value] : values) {
        // The texture name is the one value written as a string element; the others go out as real
        // numbers, even a count such as maxParticles.
        const bool isText = key == "textureFileName";
        text += "<key>" + key + "</key>" + (isText ? "<string>" : "<real>") + value +
                (isText ? "</string>\n" : "</real>\n");
    }
    return text + "</dict></plist>\n";
}

// Five particles a second for 0.3 s, each living 0.5 s.
std::map<std::string, std::string> shortBurst() {
    return {{"maxParticles", "5"},         {"particleLifespan", "0.5"},
            {"duration", "0.3"},           {"speed", "40"},
            {"speedVariance", "10"},       {"angleVariance", "180"},
            {"startParticleSize", "6"},    {"blendFuncSource", "770"},
            {"blendFuncDestination", "1"}, {"sourcePositionx", "11"},
            {"sourcePositiony", "22"},     {"textureFileName", "dot.png"}};
}

using ParticleNodeTest = SpriteTest;

TEST_F(ParticleNodeTest, MissingOrMalformedFilesGiveSystemsThatNeverEmit) {
    // Cut off inside the value, so none of the open elements is closed.
    writeBytes("broken.plist", "<plist><dict><key>maxParticles</key><real>5");
    // Well-formed, but the top value is an array where an emitter needs a dictionary.
    writeBytes("array.plist", "<plist version=\"1.0\"><array><real>1</real></array></plist>");
    writeBytes("lifeless.plist", emitterFile({{"maxParticles", "5"}, {"particleLifespan", "0"}}));
    Scene* scene = runScene();
    for (const char* name : {"absent.plist", "broken.plist", "array.plist", "lifeless.plist"}) {
        SCOPED_TRACE(name);
        // The second round asks for the same name again: the result must be the same, and the
        // absent file may still be logged just once in total.
        for (int copy = 0; copy < 2; ++copy) {
            ParticleNode* p = ParticleNode::create(name);
            ASSERT_NE(p, nullptr);
            scene->addChild(p);
            frames(60);
            EXPECT_EQ(p->particleCount(), 0u);
            EXPECT_FALSE(p->isActive());
            // A reset must not bring a system without usable values to life.
            p->resetSystem();
            frames(10);
            EXPECT_EQ(p->particleCount(), 0u);
            EXPECT_EQ(p->parent(), scene);
        }
    }
    EXPECT_EQ(logsMentioning("\"absent.plist\""), 1u);
}

TEST_F(ParticleNodeTest, EmitsFromEnteringKeepsGoingHiddenAndNeverRemovesItself) {
    writePicture("dot.png", 4, 4, {255, 255, 255, 255});
    writeBytes("burst.plist", emitterFile(shortBurst()));
    Scene* scene = runScene();
    // The RefPtr owns the node during the 30 frames in which it has no parent.
    RefPtr<ParticleNode> p(ParticleNode::create("burst.plist"));
    EXPECT_EQ(p->position(), Vec2(11, 22));  // where the file placed the emitter
    ASSERT_NE(p->texture(), nullptr);
    // 770 and 1 in the file are the GL numbers for these two factors.
    EXPECT_EQ(p->blendFunc(), BlendFunc({gl::SRC_ALPHA, gl::ONE}));

    frames(30);  // not in the scene yet
    EXPECT_EQ(p->particleCount(), 0u);
    scene->addChild(p.get());
    // Hidden before its first frame in the scene, so emission cannot depend on being drawn.
    p->setVisible(false);
    // 15 frames at 60 a second are 0.25 s: beyond the 0.2 s checked below, yet within the 0.3 s
    // duration.
    frames(15);
    EXPECT_GT(p->particleCount(), 0u);
    EXPECT_GT(p->simulation().elapsed(), 0.2f);

    frames(60);  // past the duration and every particle's life
    EXPECT_TRUE(p->isDone());
    EXPECT_EQ(p->parent(), scene);
    EXPECT_EQ(p->refCount(), 2u);  // the scene and us

    // A finished system starts again without leaving the scene.
    p->resetSystem();
    frames(10);
    EXPECT_GT(p->particleCount(), 0u);
    p->stopSystem();
    // Stopping ends emission only; one second is enough for particles with a 0.5 s life to run
    // out.
    frames(60);
    EXPECT_TRUE(p->isDone());
    EXPECT_EQ(p->parent(), scene);
}

TEST_F(ParticleNodeTest, NodeScaleScalesSpreadAndSizeAboutTheEmitter) {
    writePicture("dot.png", 4, 4, {255, 255, 255, 255});
    auto values = shortBurst();
    // The 20 steps below cover about 0.67 s, so a 0.3 s burst would have stopped emitting before
    // the draw.
    values["duration"] = "-1";
    values["gravityy"] = "-30";
    writeBytes("burst.plist", emitterFile(values));

    // Same seed, same steps: the only difference is the node's scale.
    auto simulate = [](float scale) {
        // Reseeding comes before create so that both runs draw the same random speeds and angles;
        // otherwise particle i would differ between them.
        random().reseed(7);
        ParticleNode* p = ParticleNode::create("burst.plist");
        p->setPosition(100, 200);
        p->setScale(scale);
        for (int i = 0; i < 20; ++i) p->update(1.0f / 30);
        RecordingRenderer r;
        p->draw(r, p->nodeToWorldTransform());
        return r.calls;
    };
    const auto plain = simulate(1);
    const auto doubled = simulate(2);
    // The loop indexes both lists together, so their sizes must match.
    ASSERT_GT(plain.size(), 1u);
    ASSERT_EQ(plain.size(), doubled.size());
    const Vec2 emitter{100, 200};
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // Compared in world space, so it doesn't matter whether the scale is applied in the local
        // rectangle or in the transform.
        const Rect a = plain[i].state.world.applyToRect(plain[i].local);
        const Rect b = doubled[i].state.world.applyToRect(doubled[i].local);
        EXPECT_NEAR(b.size.width, 2 * a.size.width, 1e-3);
        // A particle centred at x = 103 in the plain run must be at 106 in the doubled one, since
        // its offset from 100 grows from 3 to 6.
        EXPECT_NEAR(b.center().x - emitter.x, 2 * (a.center().x - emitter.x), 1e-2);
        EXPECT_NEAR(b.center().y - emitter.y, 2 * (a.center().y - emitter.y), 1e-2);
        EXPECT_EQ(plain[i].state.blend, BlendFunc({gl::SRC_ALPHA, gl::ONE}));
    }
}

}  // namespace
}  // namespace moor
