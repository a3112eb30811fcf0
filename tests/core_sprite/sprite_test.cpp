// Sprites: picture changes keep the node's properties; drawing hands the right quad over.
#include <gtest/gtest.h>

#include <functional>

#include "core/actions.h"
#include "sprite_fixture.h"

namespace moor {
namespace {

using SpriteChangeTest = SpriteTest;

// Each kind of change runs on a fresh sprite whose other properties hold distinctive values, so
// one that is reset or mixed up with its neighbour fails its own check.
TEST_F(SpriteChangeTest, ChangingThePictureKeepsEverythingButTextureRectAndSize) {
    writePicture("small.png", 2, 3);
    writePicture("big.png", 9, 4);
    struct Change {
        const char* how;
        std::function<void(Sprite*)> apply;
    };
    const Change changes[] = {
        {"file through the cache", [](Sprite* s) { s->setTexture(std::string("big.png")); }},
        {"texture object", [](Sprite* s) { s->setTexture(textureCache().addImage("big.png")); }},
        {"sprite frame",
         [](Sprite* s) {
             s->setSpriteFrame(SpriteFrame::create(textureCache().addImage("big.png")));
         }},
        {"another sprite's texture",
         [](Sprite* s) { s->setTexture(Sprite::create("big.png")->texture()); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.how);
        Scene* scene = runScene();
        Sprite* s = Sprite::create("small.png");
        scene->addChild(s);
        s->setPosition(100, 200);
        s->setAnchorPoint({0.25f, 1});
        s->setScale(2, 0.5f);
        s->setRotation(30);
        s->setFlippedX(true);
        s->setColor({1, 2, 3});
        s->setOpacity(77);
        s->setVisible(false);
        s->setBlendFunc({gl::SRC_ALPHA, gl::ONE});
        // The endless action moves the rotation away from the 30 set above. The value to compare
        // with is therefore read after the frame, and no frame runs between that reading and the
        // checks, so exact equality holds.
        s->runAction(RepeatForever::create(RotateBy::create(1, 10)));
        frames(1);
        const float rotationBefore = s->rotation();

        c.apply(s);

        EXPECT_EQ(s->contentSize(), Size(9, 4));
        EXPECT_EQ(s->textureRect(), Rect(0, 0, 9, 4));
        // addImage gives back the cached texture for a known picture, so comparing pointers shows
        // that all four kinds of change end on the same shared texture, not on a copy.
        EXPECT_EQ(s->texture(), textureCache().addImage("big.png"));
        EXPECT_EQ(s->position(), Vec2(100, 200));
        EXPECT_EQ(s->anchorPoint(), Vec2(0.25f, 1));
        EXPECT_EQ(s->scaleX(), 2);
        EXPECT_EQ(s->scaleY(), 0.5f);
        EXPECT_EQ(s->rotation(), rotationBefore);
        EXPECT_TRUE(s->isFlippedX());
        EXPECT_FALSE(s->isFlippedY());
        EXPECT_EQ(s->color(), Color3B({1, 2, 3}));
        EXPECT_EQ(s->opacity(), 77);
        EXPECT_FALSE(s->isVisible());
        EXPECT_EQ(s->blendFunc(), BlendFunc({gl::SRC_ALPHA, gl::ONE}));
        EXPECT_EQ(s->numberOfRunningActions(), 1u);
        frames(1);
        EXPECT_GT(s->rotation(), rotationBefore);  // the action still runs
    }
}

TEST_F(SpriteChangeTest, BlendFollowsTheTextureUntilSet) {
    Sprite* s = Sprite::createWithTexture(Texture2D::create(solidImage(1, 1, {})));
    EXPECT_EQ(s->blendFunc(), BlendFunc({gl::ONE, gl::ONE_MINUS_SRC_ALPHA}));
    Texture2D* straight = Texture2D::create(solidImage(1, 1, {}));
    // The flag is cleared before the sprite gets the texture. The test thus covers picking the
    // blend on a texture change, not a flag that changes under a sprite already using it.
    straight->setPremultipliedAlpha(false);
    s->setTexture(straight);
    EXPECT_EQ(s->blendFunc(), BlendFunc({gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA}));
    // ZERO as the source factor matches neither of the two automatic pairs, so a blend recomputed
    // by the next setTexture could not pass unnoticed.
    s->setBlendFunc({gl::ZERO, gl::ONE_MINUS_SRC_ALPHA});
    s->setTexture(Texture2D::create(solidImage(1, 1, {})));
    EXPECT_EQ(s->blendFunc(), BlendFunc({gl::ZERO, gl::ONE_MINUS_SRC_ALPHA}));
}

TEST_F(SpriteChangeTest, DrawHandsOverTheRectangleFlipTintAndBlend) {
    Texture2D* tex = Texture2D::create(solidImage(8, 6, {9, 9, 9, 255}));
    // The rectangle is smaller than the 8 by 6 texture and starts off its corner. That tells the
    // two rectangles of the draw call apart: texRect keeps the offset (2, 1), while local starts
    // at (0, 0) with the same size.
    Sprite* s = Sprite::createWithTexture(tex, Rect(2, 1, 4, 3));
    EXPECT_EQ(s->contentSize(), Size(4, 3));
    s->setFlippedY(true);
    s->setColor({10, 20, 30});
    s->setOpacity(128);
    // draw is called directly, without a scene, so the matrix in the call can only be the one
    // passed in here.
    const Affine world = Affine::translation(5, 7) * Affine::scaling(2, 2);
    RecordingRenderer r;
    s->draw(r, world);
    ASSERT_EQ(r.calls.size(), 1u);
    const DrawCall& c = r.calls[0];
    EXPECT_EQ(c.texture, tex);
    EXPECT_EQ(c.texRect, Rect(2, 1, 4, 3));
    EXPECT_EQ(c.local, Rect(0, 0, 4, 3));
    EXPECT_FALSE(c.flipX);
    // A flip travels as a flag; texRect above stays unmirrored.
    EXPECT_TRUE(c.flipY);
    EXPECT_EQ(c.state.world, world);
    EXPECT_EQ(c.state.color, Color3B({10, 20, 30}));
    // Opacity is handed over beside the colour and not multiplied into it: the tint is still {10,
    // 20, 30} at opacity 128.
    EXPECT_EQ(c.state.opacity, 128);
    EXPECT_EQ(c.state.blend, BlendFunc({gl::ONE, gl::ONE_MINUS_SRC_ALPHA}));
}

TEST_F(SpriteChangeTest, TextureRectangleStaysInsideThePixels) {
    Texture2D* tex = Texture2D::create(solidImage(4, 4, {}));
    struct Case {
        Rect asked, kept;
    };
    // The kept rectangle is the overlap with the 4 by 4 pixels. Asking for x -3 with width 5
    // covers -3 to 2, which leaves 0 to 2, so width 2. A rectangle wholly outside, at (6, 6), ends
    // as an empty one at the corner (4, 4).
    const Case cases[] = {
        {{1, 1, 2, 2}, {1, 1, 2, 2}},
        {{2, 2, 10, 10}, {2, 2, 2, 2}},
        {{-3, 1, 5, 1}, {0, 1, 2, 1}},
        {{6, 6, 2, 2}, {4, 4, 0, 0}},
    };
    for (const Case& c : cases) {
        Sprite* s = Sprite::createWithTexture(tex, c.asked);
        EXPECT_EQ(s->textureRect(), c.kept);
        EXPECT_EQ(s->contentSize(), c.kept.size);
    }
}

TEST_F(SpriteChangeTest, MissingFrameNameLogsOnce) {
    Sprite* s = Sprite::createWithSpriteFrameName("nowhere");
    // Creation has already looked the name up once; this second miss must add no log line. The
    // quotes in the search below match the name as the log prints it.
    s->setSpriteFrame(std::string("nowhere"));
    EXPECT_EQ(s->contentSize(), Size(0, 0));
    EXPECT_EQ(logsMentioning("\"nowhere\""), 1u);
    spriteFrameCache().addSpriteFrame(SpriteFrame::create(Texture2D::create(solidImage(3, 3, {}))),
                                      "somewhere");
    // The earlier misses leave the sprite usable: a name that is found gives it a size again.
    s->setSpriteFrame(std::string("somewhere"));
    EXPECT_EQ(s->contentSize(), Size(3, 3));
    EXPECT_TRUE(s->isFrameDisplayed(spriteFrameCache().spriteFrameByName("somewhere")));
}

}  // namespace
}  // namespace moor
