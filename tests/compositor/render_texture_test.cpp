// Drawing into render textures: the capture rule, storage order, masks, and the texture's life.
#include <gtest/gtest.h>

#include "compositor_fixture.h"

namespace moor {
namespace {

using test::at;
using test::near;
using test::pixelOf;
using test::solidImage;
using test::spriteAt;

constexpr Color4B kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kClear{0, 0, 0, 0}, kBlack{0, 0, 0, 255};

using RenderTextureDrawTest = test::CompositorTest;

// Texel (x, row) as stored: row 0 is the bottom of the picture.
Color4B stored(const RenderTexture& rt, int x, int row) {
    return pixelOf(rt.texture()->image(), x, row);
}

TEST_F(RenderTextureDrawTest, TheWorldRectangleMapsOneToOneBottomRowFirst) {
    Scene* scene = Scene::create();
    RenderTexture* rt = RenderTexture::create(32, 16);
    rt->setPosition(70, 100);  // where the node stands does not matter
    scene->addChild(rt);
    // The parent's offset is not applied: only the node's own transform counts.
    Node* parent = Node::create();
    parent->setPosition(50, 50);
    Sprite* s = spriteAt(solidImage(4, 4, kRed), {4, 2});
    parent->addChild(s);

    rt->begin();
    rt->visit(s);
    // Drawn at once: the pixels are there before the pass ends.
    EXPECT_EQ(stored(*rt, 4, 2), kRed);
    rt->end();

    for (int row = 0; row < 16; ++row)
        for (int x = 0; x < 32; ++x) {
            const bool inside = x >= 4 && x < 8 && row >= 2 && row < 6;
            ASSERT_EQ(stored(*rt, x, row), inside ? kRed : kClear) << x << "," << row;
        }
    const Image upright = rt->newImage();
    EXPECT_EQ(pixelOf(upright, 4, 16 - 1 - 2), kRed);
    EXPECT_EQ(pixelOf(upright, 4, 2), kClear);

    // The node shows its texture upright where it stands (centre anchor: 54..86, 92..108).
    const Surface frame = compose(scene);
    const int top = kHeight - (92 + 6);  // frame row of world y 97
    EXPECT_EQ(at(frame, 58, top), kRed);
    EXPECT_EQ(at(frame, 61, top + 3), kRed);
    EXPECT_EQ(at(frame, 58, top + 4), kBlack);
    EXPECT_EQ(at(frame, 62, top), kBlack);
}

TEST_F(RenderTextureDrawTest, StateIsTakenAtDrawTimeAndHiddenNodesDrawNothing) {
    RenderTexture* rt = RenderTexture::create(16, 16);
    Sprite* s = spriteAt(solidImage(4, 4, kRed), {0, 0});
    Sprite* hiddenChild = spriteAt(solidImage(4, 4, kGreen), {8, 0});
    hiddenChild->setVisible(false);
    s->addChild(hiddenChild);
    Sprite* hidden = spriteAt(solidImage(4, 4, kBlue), {0, 8});
    hidden->setVisible(false);

    rt->begin();
    rt->visit(s);
    rt->visit(hidden);
    rt->end();
    // Moved and hidden after the pass: what was drawn stays.
    s->setPosition(10, 10);
    s->setVisible(false);
    EXPECT_EQ(stored(*rt, 1, 1), kRed);
    EXPECT_EQ(stored(*rt, 9, 1), kClear);
    EXPECT_EQ(stored(*rt, 1, 9), kClear);
}

TEST_F(RenderTextureDrawTest, TheColourMaskAppliesToExactlyTheDrawsBetweenItsChanges) {
    RenderTexture* rt = RenderTexture::create(48, 8);
    Sprite* eraser = spriteAt(solidImage(8, 8, {255, 255, 255, 255}), {0, 0});
    eraser->setBlendFunc({BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha});
    Sprite* paint = spriteAt(solidImage(8, 8, kGreen), {16, 0});

    rt->beginWithClear(1, 0, 0, 1);
    rt->setColorMask(ColorMask::alphaOnly());
    rt->visit(eraser);  // alpha cut to 0, the colour kept
    rt->setColorMask(ColorMask::all());
    rt->visit(paint);
    rt->end();
    EXPECT_EQ(stored(*rt, 2, 2), Color4B({255, 0, 0, 0}));
    EXPECT_EQ(stored(*rt, 18, 2), kGreen);
    EXPECT_EQ(stored(*rt, 30, 2), kRed);

    // A new pass starts with every channel again.
    eraser->setPosition(32, 0);
    rt->begin();
    rt->visit(eraser);
    rt->end();
    EXPECT_EQ(stored(*rt, 34, 2), kClear);
    EXPECT_EQ(stored(*rt, 2, 2), Color4B({255, 0, 0, 0}));
}

TEST_F(RenderTextureDrawTest, APassEqualsDrawingStraightIntoTheWholeTexture) {
    // Only the part a pass touches goes through the compositor: check against a whole
    // surface, with translucent, rotated, masked and partly outside draws.
    Random rng(7);
    Image noise = test::blankImage(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            test::setPixel(noise, x, y, {uint8_t(rng.next()), uint8_t(rng.next()),
                                         uint8_t(rng.next()), uint8_t(rng.next() % 256)});
    Sprite* base = spriteAt(noise, {0, 0});
    base->setBlendFunc(BlendFunc::replace());
    Sprite* disc = Sprite::createWithTexture(test::textureOf(test::discImage(12, 12, {255, 200, 40})));
    disc->setPosition(17.3f, 11.6f);
    disc->setRotation(33);
    disc->setOpacity(200);
    Sprite* edge = spriteAt(solidImage(10, 10, kBlue), {35, 24});  // runs off the corner
    Sprite* masked = spriteAt(solidImage(6, 6, kGreen), {3, 3});

    RenderTexture* rt = RenderTexture::create(40, 30);
    rt->begin();
    rt->visit(base);
    rt->visit(disc);
    rt->visit(edge);
    rt->setColorMask({true, false, true, false});
    rt->visit(masked);
    rt->end();

    Surface expected(40, 30);
    SceneRenderer direct(expected, Transform2d{});
    direct.visit(*base);
    direct.visit(*disc);
    direct.visit(*edge);
    direct.setColorMask({true, false, true, false});
    direct.visit(*masked);
    int worst = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40 * 4; ++x)
            worst = std::max(worst, std::abs(int(rt->texture()->image().row(y)[x]) -
                                             int(expected.row(y)[x])));
    EXPECT_LE(worst, 1);
}

// A pass drawing the texture into itself (its own sprite, moved and see-through) reads it as
// it was before the pass, however much of it the pass writes over.
TEST_F(RenderTextureDrawTest, APassDrawingTheTextureIntoItselfReadsItAsItWas) {
    RenderTexture* rt = RenderTexture::create(32, 24);
    rt->begin();
    rt->visit(spriteAt(test::checkerImage(32, 24, kRed, {0, 0, 255, 128}), {0, 0}));
    rt->end();
    Image before = rt->texture()->image();
    Sprite* self = rt->sprite();
    const Vec2 home = self->position();
    self->setPosition(home.x + 5, home.y + 3);
    self->setOpacity(180);
    rt->begin();
    rt->visit(self);
    rt->end();
    self->setPosition(home);
    self->setOpacity(255);

    Surface expected = Surface::adopt(Image(before).pixels, 32, 24);
    Sprite* twin = Sprite::createWithTexture(Texture2D::create(before, true));
    twin->setFlippedY(true);
    twin->setPosition(home.x + 5, home.y + 3);
    twin->setOpacity(180);
    twin->setBlendFunc(self->blendFunc());
    SceneRenderer direct(expected, Transform2d{});
    direct.visit(*twin);
    int worst = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32 * 4; ++x)
            worst = std::max(worst, std::abs(int(rt->texture()->image().row(y)[x]) -
                                             int(expected.row(y)[x])));
    EXPECT_LE(worst, 1);
}

TEST_F(RenderTextureDrawTest, ASpriteOfTheTextureOutlivesItAndShowsItUpsideDown) {
    RefPtr<Sprite> shown;
    {
        RefPtr<RenderTexture> rt(RenderTexture::create(8, 8));
        rt->begin();
        rt->visit(spriteAt(solidImage(8, 4, kRed), {0, 4}));   // top half
        rt->visit(spriteAt(solidImage(8, 4, kBlue), {0, 0}));  // bottom half
        rt->end();
        shown = Sprite::createWithTexture(rt->texture());
        shown->setAnchorPoint({0, 0});
        shown->setPosition(10, 10);
        AutoreleasePool::instance().drain();
    }  // the render texture is gone; its texture lives on in the sprite
    AutoreleasePool::instance().drain();
    Scene* scene = Scene::create();
    scene->addChild(shown.get());
    const Surface frame = compose(scene);
    // Stored bottom row first, a plain sprite shows the bottom half at the top.
    EXPECT_EQ(at(frame, 12, kHeight - 1 - 17), kBlue);
    EXPECT_EQ(at(frame, 12, kHeight - 1 - 11), kRed);
    shown->setFlippedY(true);
    EXPECT_EQ(at(compose(scene), 12, kHeight - 1 - 17), kRed);
}

TEST_F(RenderTextureDrawTest, TheRenderTexturesSpriteBlendShowsTheSceneThroughAnErasedHole) {
    Scene* scene = Scene::create();
    scene->addChild(test::colorBox(kGreen, {0, 0, 32, 32}));
    RenderTexture* rt = RenderTexture::create(32, 32);
    rt->setPosition(16, 16);
    rt->sprite()->setBlendFunc({BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha});
    scene->addChild(rt);
    Sprite* lens = spriteAt(solidImage(8, 8, {255, 255, 255, 255}), {12, 12});
    lens->setBlendFunc({BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha});

    rt->beginWithClear(0, 0, 1, 1);
    rt->setColorMask(ColorMask::alphaOnly());
    rt->visit(lens);
    rt->setColorMask(ColorMask::all());
    rt->end();

    const Surface frame = compose(scene);
    EXPECT_EQ(at(frame, 4, kHeight - 1 - 4), kBlue);
    EXPECT_EQ(at(frame, 15, kHeight - 1 - 15), kGreen);  // through the lens
    EXPECT_TRUE(near(at(frame, 11, kHeight - 1 - 15), kBlue));
}

TEST_F(RenderTextureDrawTest, AClearTextureKeepsWhatItsBlendKeepsAndShowsItsNextDrawing) {
    // A clear texture's draw may be skipped only where its blend keeps the destination.
    Scene* scene = Scene::create();
    scene->addChild(test::colorBox(kGreen, {0, 0, 32, 32}));
    RenderTexture* rt = RenderTexture::create(32, 32);
    rt->setPosition(16, 16);
    scene->addChild(rt);
    const int row = kHeight - 1 - 4;
    struct Case {
        BlendFunc blend;
        bool keepsGreen;
    } cases[] = {
        {{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha}, true},
        {BlendFunc::premultiplied(), true},
        {BlendFunc::additive(), true},
        {{BlendFactor::DstColor, BlendFactor::OneMinusSrcColor}, true},
        {BlendFunc::replace(), false},
        {{BlendFactor::Zero, BlendFactor::SrcAlpha}, false},
    };
    for (const Case& c : cases) {
        rt->sprite()->setBlendFunc(c.blend);
        const Color4B got = at(compose(scene), 4, row);
        EXPECT_EQ(got == kGreen, c.keepsGreen) << blendFactorName(c.blend.src) << "/"
                                               << blendFactorName(c.blend.dst);
    }
    // Drawn into, then cleared again: each change shows in the next frame.
    rt->sprite()->setBlendFunc({BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha});
    rt->beginWithClear(0, 0, 0, 0);
    rt->visit(spriteAt(solidImage(8, 8, kRed), {0, 0}));
    rt->end();
    EXPECT_EQ(at(compose(scene), 4, row), kRed);
    rt->beginWithClear(0, 0, 0, 0);
    rt->end();
    EXPECT_EQ(at(compose(scene), 4, row), kGreen);
}

}  // namespace
}  // namespace moor
