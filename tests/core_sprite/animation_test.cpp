// Frame animations: names from patterns, frame timing, ends, restarts and missing frames.
#include <gtest/gtest.h>

#include "core/actions.h"
#include "core/animation.h"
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

}  // namespace
}  // namespace moor
