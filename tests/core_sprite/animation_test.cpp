// Frame animations: names from patterns, frame timing, ends, restarts and missing frames.
#include <gtest/gtest.h>

#include "core/actions.h"
#include "core/animation.h"
#include "core/picture_loader.h"
#include "sprite_fixture.h"

namespace moor {
namespace {

TEST(FrameFileName, FormatsTheOneInteger) {
    struct Case {
        const char* pattern;
        int index;
        const char* name;
    };
    const Case cases[] = {
        {"char-1_%d.png", 311, "char-1_311.png"},
        {"tride mill-Run_%d.png", 0, "tride mill-Run_0.png"},
        {"f%03d.png", 7, "f007.png"},
        {"f%3d.png", 7, "f  7.png"},
        {"f%d.png", -4, "f-4.png"},
        {"100%%_%d.png", 5, "100%_5.png"},
        {"%s_%d.png", 2, "%s_2.png"},  // other conversions stay literal text
        {"plain.png", 9, "plain.png"},
        {"end%", 1, "end%"},
    };
    for (const Case& c : cases) EXPECT_EQ(frameFileName(c.pattern, c.index), c.name) << c.pattern;
}

class AnimateTest : public SpriteTest {
protected:
    // Frame i of "f_%d.png" is (i + 1) pixels wide, so the content size names the frame.
    void writeFrames(int count) {
        for (int i = 0; i < count; ++i) writePicture("f_" + std::to_string(i) + ".png", i + 1, 1);
    }
    static int shownFrame(const Sprite* s) { return int(s->contentSize().width) - 1; }
};

TEST_F(AnimateTest, FrameKShowsFromKTimesTheDelay) {
    writeFrames(4);
    struct Case {
        const char* what;
        float delay;
        unsigned loops;
        std::vector<float> steps;      // dt of each step after the first (which applies 0)
        std::vector<int> framesShown;  // after the first step, then after each listed step
        bool doneAtEnd;
    };
    const float f = 1.0f / 60;
    const Case cases[] = {
        {"half delays",
         0.1f,
         1,
         {0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f},
         {0, 0, 1, 1, 2, 2, 3, 3, 3},
         true},
        // 12 frame steps of 1/60 s are exactly 0.2 s: frame 1 begins there, not one step late.
        {"frame steps",
         0.2f,
         1,
         std::vector<float>(12, f),
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         false},
        {"jump past the end", 0.1f, 1, {5.0f}, {0, 3}, true},
        {"jump into the middle", 0.1f, 1, {0.25f}, {0, 2}, false},
        {"two loops wrap, then end on the last",
         0.1f,
         2,
         {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f},
         {0, 1, 2, 3, 0, 1, 2, 3, 3},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<Sprite> s(Sprite::create());
        s->setFlippedX(true);
        s->setPosition(10, 20);
        RefPtr<Animate> a(
            Animate::create(Animation::createWithFilePattern("f_%d.png", 0, 3, c.delay, c.loops)));
        EXPECT_EQ(s->contentSize(), Size(0, 0));  // nothing changes before the first step
        a->startWithTarget(s.get());
        EXPECT_EQ(s->contentSize(), Size(0, 0));
        std::vector<int> shown;
        a->step(f);
        shown.push_back(shownFrame(s.get()));
        for (float dt : c.steps) {
            a->step(dt);
            shown.push_back(shownFrame(s.get()));
        }
        EXPECT_EQ(shown, c.framesShown);
        EXPECT_EQ(a->isDone(), c.doneAtEnd);
        EXPECT_TRUE(s->isFlippedX());
        EXPECT_EQ(s->position(), Vec2(10, 20));
    }
}

TEST_F(AnimateTest, RestartsAtFrameZero) {
    writeFrames(3);
    RefPtr<Sprite> s(Sprite::create());
    RefPtr<Animate> a(Animate::create(Animation::createWithFilePattern("f_%d.png", 0, 2, 0.1f)));
    a->startWithTarget(s.get());
    a->step(0);
    a->step(0.15f);
    ASSERT_EQ(shownFrame(s.get()), 1);
    a->stop();
    a->startWithTarget(s.get());
    a->step(0.1f);  // a first step applies time 0
    EXPECT_EQ(shownFrame(s.get()), 0);

    // Each cycle of a repeat starts over at frame 0.
    RefPtr<RepeatForever> forever(RepeatForever::create(Animate::create(a->animation())));
    forever->startWithTarget(s.get());
    std::vector<int> shown;
    forever->step(0);
    shown.push_back(shownFrame(s.get()));
    for (int i = 0; i < 6; ++i) {
        forever->step(0.1f);
        shown.push_back(shownFrame(s.get()));
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
}

TEST_F(AnimateTest, MissingFramesAreSkippedWithOneLogLineEach) {
    writePicture("g_0.png", 1, 1);
    writePicture("g_2.png", 3, 1);
    for (int build = 0; build < 3; ++build) {
        Animation* anim = Animation::createWithFilePattern("g_%d.png", 0, 2, 0.5f);
        ASSERT_EQ(anim->frameCount(), 2u);
        EXPECT_FLOAT_EQ(anim->duration(), 1.0f);
    }
    EXPECT_EQ(logsMentioning("\"g_1.png\""), 1u);

    // Counting down works too, and an animation of nothing plays nothing without spinning.
    EXPECT_EQ(Animation::createWithFilePattern("g_%d.png", 2, 0, 0.5f)->frames()[0]->rect().size,
              Size(3, 1));
    RefPtr<Sprite> s(Sprite::create("g_0.png"));
    RefPtr<RepeatForever> nothing(RepeatForever::create(
        Animate::create(Animation::createWithFilePattern("none_%d.png", 0, 9, 0.1f))));
    nothing->startWithTarget(s.get());
    for (int i = 0; i < 5; ++i) nothing->step(1.0f);
    EXPECT_EQ(s->contentSize(), Size(1, 1));
    EXPECT_EQ(logsMentioning("none_"), 10u);
}

TEST_F(AnimateTest, RebuildingFromCachedPicturesSharesTheTextures) {
    writeFrames(4);
    Animation* first = Animation::createWithFilePattern("f_%d.png", 0, 3, 0.1f);
    const std::size_t loaded = textureCache().count();
    Animation* second = Animation::createWithFilePattern("f_%d.png", 0, 3, 0.1f);
    EXPECT_EQ(textureCache().count(), loaded);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(first->frames()[i]->texture(), second->frames()[i]->texture());
}

// Frames are sized from their headers when the animation is built and decoded when first
// shown, with the workers off and on alike.
class LazyFramesTest : public AnimateTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        AnimateTest::SetUp();
        pictureLoader().setWorkers(GetParam());
    }
    void TearDown() override {
        pictureLoader().waitIdle();
        AnimateTest::TearDown();
        pictureLoader().setWorkers(PictureLoader::defaultWorkers());
    }
};

TEST_P(LazyFramesTest, FramesAreSizedAtOnceAndDecodedWhenShown) {
    for (int i = 0; i < 8; ++i)
        writePicture("l_" + std::to_string(i) + ".png", i + 1, 2, {10, 20, uint8_t(30 * i), 128});
    RefPtr<Animation> anim(Animation::createWithFilePattern("l_%d.png", 0, 7, 0.1f));
    ASSERT_EQ(anim->frameCount(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        Texture2D* t = anim->frames()[i]->texture();
        EXPECT_FALSE(t->isLoaded()) << i;
        EXPECT_TRUE(t->image().empty()) << i;
        EXPECT_EQ(anim->frames()[i]->rect().size, Size(float(i + 1), 2)) << i;
        EXPECT_EQ(t->contentSize(), Size(float(i + 1), 2)) << i;
    }
    EXPECT_EQ(textureCache().bytes(), 0u);

    RefPtr<Sprite> s(Sprite::create());
    RefPtr<Animate> a(Animate::create(anim.get()));
    a->startWithTarget(s.get());
    a->step(0);
    a->step(0.25f);  // frame 2: frame 1 is skipped
    ASSERT_EQ(shownFrame(s.get()), 2);
    const auto& frames = anim->frames();
    EXPECT_TRUE(frames[0]->texture()->isLoaded());
    EXPECT_TRUE(frames[2]->texture()->isLoaded());
    EXPECT_FALSE(frames[7]->texture()->isLoaded());  // beyond the frames fetched ahead
    // The shown pixels are exactly what an eager load decodes.
    auto eager = loadPngFile(assets() + "/l_2.png");
    ASSERT_TRUE(eager.has_value());
    EXPECT_EQ(s->texture()->image().pixels, eager->pixels);
    RecordingRenderer r;
    s->draw(r, s->nodeToWorldTransform());
    EXPECT_EQ(r.calls.size(), 1u);

    // A sprite made from a frame's picture by name gets the same texture, decoded.
    Sprite* byName = Sprite::create("l_6.png");
    EXPECT_EQ(byName->texture(), frames[6]->texture());
    EXPECT_EQ(byName->texture()->image().pixels.size(), 7u * 2 * 4);

    // Purges drop lazy pictures nothing else holds, as any other.
    AutoreleasePool::instance().drain();
    textureCache().removeUnusedTextures();
    EXPECT_EQ(textureCache().count(), 8u);  // the animation holds them all
    a.reset();
    s.reset();
    anim.reset();
    textureCache().removeUnusedTextures();
    EXPECT_EQ(textureCache().count(), 0u);
}

TEST_P(LazyFramesTest, AFrameThatFailsToDecodeKeepsItsSizeAndShowsNothing) {
    // Failures are logged once per name in a process: each run has names of its own.
    const std::string d = "d" + std::to_string(GetParam());
    auto quoted = [&](int i) { return "\"" + d + "_" + std::to_string(i) + ".png\""; };
    writePicture(d + "_0.png", 3, 3);
    const std::string good = [] {
        auto b = encodePng(solidImage(5, 4, {1, 2, 3, 255}), PngChannels::Rgba);
        return std::string(b->begin(), b->end());
    }();
    // A sound header followed by too little picture data; a file with a bad header and a
    // missing file are still left out when the animation is built.
    writeBytes(d + "_1.png", good.substr(0, 40));
    writeBytes(d + "_2.png", "not a picture at all");
    Animation* anim = Animation::createWithFilePattern(d + "_%d.png", 0, 3, 0.1f);
    ASSERT_EQ(anim->frameCount(), 2u);
    EXPECT_EQ(logsMentioning(quoted(2)), 1u);
    EXPECT_EQ(logsMentioning(quoted(3)), 1u);
    EXPECT_EQ(logsMentioning(quoted(1)), 0u);

    RefPtr<Sprite> s(Sprite::create());
    s->setPosition(40, 50);
    for (int lap = 0; lap < 3; ++lap) {
        RefPtr<Animate> a(Animate::create(anim));
        a->startWithTarget(s.get());
        a->step(0);
        a->step(0.1f);
        ASSERT_EQ(s->texture(), anim->frames()[1]->texture());
        EXPECT_EQ(s->contentSize(), Size(5, 4));
        EXPECT_EQ(s->boundingBox(), Rect(37.5f, 48, 5, 4));
        RecordingRenderer r;
        s->draw(r, s->nodeToWorldTransform());
        EXPECT_TRUE(r.calls.empty());
    }
    EXPECT_EQ(logsMentioning(quoted(1)), 1u);
    // Asked for by name, the bad picture is refused as any bad picture is.
    EXPECT_EQ(Sprite::create(d + "_1.png")->texture(), nullptr);
    EXPECT_EQ(logsMentioning(quoted(1)), 1u);
}

INSTANTIATE_TEST_SUITE_P(Workers, LazyFramesTest, ::testing::Values(0, 2),
                         [](const auto& info) { return "workers" + std::to_string(info.param); });

}  // namespace
}  // namespace moor
