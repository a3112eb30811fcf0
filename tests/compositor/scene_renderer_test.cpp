// The node walk and its draws: order, visibility, flips, anchors, colour, mapping, sampling.
#include <gtest/gtest.h>

#include <vector>

#include "compositor_fixture.h"
#include "core/progress.h"

namespace moor {
namespace {

using test::at;
using test::colorBox;
using test::near;
using test::solidImage;
using test::spriteAt;

// Channels are just 0 or 255, so unfiltered draws can be compared exactly. kBlack doubles as the
// colour expected where nothing was drawn.
constexpr Color4B kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kYellow{255, 255, 0, 255}, kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};

using SceneRendererTest = test::CompositorTest;

// Design point (x, y up) to frame pixel row for the 1:1 fixture frame.
int row(float y) { return SceneRendererTest::kHeight - 1 - int(y); }

TEST_F(SceneRendererTest, ChildrenDrawInZThenArrivalOrder) {
    struct Child {
        int z;
        Color4B color;
    };
    struct Case {
        const char* name;
        std::vector<Child> children;  // in order of arrival
        Color4B top;
    };
    // The squares in a case share one place, so the last one drawn hides the others and its colour
    // tells the order. In the mixed case red arrives first but has z 2, so it must still end on
    // top.
    const Case cases[] = {
        {"equal z: later arrival on top", {{0, kRed}, {0, kGreen}, {0, kBlue}}, kBlue},
        {"higher z wins over arrival", {{1, kRed}, {0, kGreen}, {0, kBlue}}, kRed},
        {"negative z below zero", {{0, kRed}, {-1, kGreen}}, kRed},
        {"two negative z", {{-1, kRed}, {-2, kGreen}}, kRed},
        {"mixed", {{2, kRed}, {1, kGreen}, {1, kBlue}, {-5, kYellow}}, kRed},
        {"equal negative z: arrival", {{-3, kGreen}, {-3, kYellow}}, kYellow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene* scene = Scene::create();
        for (const Child& child : c.children)
            scene->addChild(spriteAt(solidImage(8, 8, child.color), {10, 10}), child.z);
        const Surface frame = compose(scene);
        // The squares cover 10..18 on both axes: x 13 is inside, and x 20 is outside and must stay
        // untouched.
        EXPECT_EQ(at(frame, 13, row(13)), c.top);
        EXPECT_EQ(at(frame, 20, row(13)), kBlack);
    }
}

TEST_F(SceneRendererTest, NegativeZChildrenDrawBeforeTheirParentsOwnPicture) {
    // Zero is included because it is the boundary: a child with z 0 draws after its parent's
    // picture, and just those below zero go behind it.
    for (const int z : {-1, 0, 1}) {
        SCOPED_TRACE(z);
        Scene* scene = Scene::create();
        Sprite* parent = spriteAt(solidImage(8, 8, kYellow), {10, 10});
        // Half over the parent, so both show and the overlap tells the order.
        parent->addChild(spriteAt(solidImage(8, 8, kBlue), {4, 0}), z);
        scene->addChild(parent);
        const Surface frame = compose(scene);
        // The child's position counts from the parent's lower left corner, so blue covers x 14..22
        // and yellow 10..18. Samples at 11 and 20 hit one square each, and 16 lies in the overlap,
        // where the later draw wins.
        EXPECT_EQ(at(frame, 11, row(12)), kYellow);
        EXPECT_EQ(at(frame, 20, row(12)), kBlue);
        EXPECT_EQ(at(frame, 16, row(12)), z < 0 ? kYellow : kBlue);
    }
}

TEST_F(SceneRendererTest, HiddenNodesAndTheirSubtreesAreNotDrawn) {
    Scene* scene = Scene::create();
    Sprite* shown = spriteAt(solidImage(8, 8, kRed), {0, 0});
    Sprite* hiddenChild = spriteAt(solidImage(8, 8, kGreen), {10, 0});
    // Two different cases: here the hidden node is a child of a visible sprite, while below a
    // visible sprite sits under a hidden parent and must vanish with it.
    hiddenChild->setVisible(false);
    shown->addChild(hiddenChild);
    Node* hiddenParent = Node::create();
    hiddenParent->setVisible(false);
    hiddenParent->addChild(spriteAt(solidImage(8, 8, kBlue), {40, 0}));
    scene->addChild(shown);
    scene->addChild(hiddenParent);

    const Surface frame = compose(scene);
    EXPECT_EQ(at(frame, 2, row(2)), kRed);
    EXPECT_EQ(at(frame, 12, row(2)), kBlack);
    EXPECT_EQ(at(frame, 42, row(2)), kBlack);

    // Visibility is read again for each frame, so switching the parent back on brings its child
    // back without any other call.
    hiddenParent->setVisible(true);
    EXPECT_EQ(at(compose(scene), 42, row(2)), kBlue);
}

// A 4x4 picture of four 2x2 quadrants: red top-left, green top-right, blue bottom-left,
// white bottom-right.
Image quadrants() {
    Image im = test::blankImage(4, 4);
    // Row 0 is the top of the picture. Four different colours let each flip and turn below be told
    // apart by its corners, except where two of them truly give the same result.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            test::setPixel(im, x, y, y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhite));
    return im;
}

TEST_F(SceneRendererTest, FlipsMirrorThePictureAndRotationTurnsItClockwise) {
    struct Case {
        bool flipX, flipY;
        float rotation;
        Color4B topLeft, topRight, bottomLeft, bottomRight;
    };
    // Expected corners as seen in the frame. A quarter turn clockwise carries the bottom left blue
    // to the top left and the top left red to the top right. Flipping both ways equals half a
    // turn, so those two rows match.
    const Case cases[] = {
        {false, false, 0, kRed, kGreen, kBlue, kWhite},
        {true, false, 0, kGreen, kRed, kWhite, kBlue},
        {false, true, 0, kBlue, kWhite, kRed, kGreen},
        {true, true, 0, kWhite, kBlue, kGreen, kRed},
        {false, false, 90, kBlue, kRed, kWhite, kGreen},
        {false, false, 180, kWhite, kBlue, kGreen, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flipX << c.flipY << " " << c.rotation);
        Scene* scene = Scene::create();
        Sprite* s = Sprite::createWithTexture(test::textureOf(quadrants()));
        s->setPosition(22, 22);  // centre anchor: the square covers 20..24 on both axes
        s->setFlippedX(c.flipX);
        s->setFlippedY(c.flipY);
        s->setRotation(c.rotation);
        scene->addChild(s);
        const Surface frame = compose(scene);
        // Pixels 20 and 23 are the outermost ones of the square, one in each corner. The
        // comparison is approximate because a turned sprite may be sampled between texels.
        EXPECT_TRUE(near(at(frame, 20, row(23)), c.topLeft));
        EXPECT_TRUE(near(at(frame, 23, row(23)), c.topRight));
        EXPECT_TRUE(near(at(frame, 20, row(20)), c.bottomLeft));
        EXPECT_TRUE(near(at(frame, 23, row(20)), c.bottomRight));
        // The flip changes the picture only: the square stays where it was.
        EXPECT_EQ(at(frame, 19, row(22)), kBlack);
        EXPECT_EQ(at(frame, 24, row(22)), kBlack);
    }
}

TEST_F(SceneRendererTest, TheAnchorIsWhereThePositionSits) {
    struct Case {
        Vec2 anchor;
        int left, bottom;  // design points of the drawn square's corner
    };
    // The corner is the position minus anchor times size. With anchor {0.25, 0.75} and size 4,
    // left is 20 - 1 = 19 and bottom is 20 - 3 = 17.
    const Case cases[] = {
        {{0, 0}, 20, 20}, {{0.5f, 0.5f}, 18, 18}, {{1, 1}, 16, 16}, {{0.25f, 0.75f}, 19, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchor.x << "," << c.anchor.y);
        Scene* scene = Scene::create();
        Sprite* s = Sprite::createWithTexture(test::textureOf(solidImage(4, 4, kRed)));
        s->setAnchorPoint(c.anchor);
        s->setPosition(20, 20);
        scene->addChild(s);
        const Surface frame = compose(scene);
        // The first two checks hit opposite corners inside the square, and the next three step one
        // pixel out to the left, below and to the right. Together they catch a shift of a single
        // pixel.
        EXPECT_EQ(at(frame, c.left, row(float(c.bottom))), kRed);
        EXPECT_EQ(at(frame, c.left + 3, row(float(c.bottom + 3))), kRed);
        EXPECT_EQ(at(frame, c.left - 1, row(float(c.bottom))), kBlack);
        EXPECT_EQ(at(frame, c.left, row(float(c.bottom - 1))), kBlack);
        EXPECT_EQ(at(frame, c.left + 4, row(float(c.bottom + 3))), kBlack);
    }
}

TEST_F(SceneRendererTest, OpacityTintAndBlendApplyAsTheNodeSetsThem) {
    struct Case {
        const char* name;
        Color3B tint;
        uint8_t opacity;
        BlendFunc blend;
        Color4B background;
        Color4B expected;
    };
    // Opacity scales colour and alpha alike before blending. Over {0, 0, 200}, white at 51 is one
    // fifth: blue becomes 51 + 200 * 0.8 = 211, and red and green become 51. With tint 128 and
    // opacity 128, green is 128 * 128 / 255, about 64.
    const Case cases[] = {
        {"tint", {255, 128, 0}, 255, BlendFunc::premultiplied(), kBlack, {255, 128, 0, 255}},
        {"opacity", {255, 255, 255}, 128, BlendFunc::premultiplied(), kBlack, {128, 128, 128, 255}},
        {"both", {255, 128, 0}, 128, BlendFunc::premultiplied(), kBlack, {128, 64, 0, 255}},
        {"over a colour",
         {255, 255, 255},
         51,
         BlendFunc::premultiplied(),
         {0, 0, 200, 255},
         {51, 51, 211, 255}},
        {"additive",
         {50, 0, 0},
         255,
         BlendFunc::additive(),
         {100, 100, 100, 255},
         {150, 100, 100, 255}},
        {"multiply",
         {255, 255, 255},
         255,
         {BlendFactor::DstColor, BlendFactor::Zero},
         {100, 50, 200, 255},
         {100, 50, 200, 255}},
        {"erase alpha",
         {255, 255, 255},
         255,
         {BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha},
         {100, 50, 200, 255},
         {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene* scene = Scene::create();
        scene->addChild(colorBox(c.background, {0, 0, 32, 32}));
        Sprite* s = spriteAt(solidImage(8, 8, kWhite), {4, 4});
        s->setColor(c.tint);
        s->setOpacity(c.opacity);
        s->setBlendFunc(c.blend);
        scene->addChild(s);
        const Surface frame = compose(scene);
        // The sprite covers 4..12 and the background box 0..32, so (6, 6) shows the blend and (20,
        // 20) shows the background alone. The second check proves that the blend stays within the
        // sprite.
        EXPECT_TRUE(near(at(frame, 6, row(6)), c.expected))
            << testing::PrintToString(at(frame, 6, row(6)));
        EXPECT_TRUE(near(at(frame, 20, row(20)), c.background));
    }
}

TEST_F(SceneRendererTest, ExactFitStretchesTheDesignOntoAnyFrame) {
    struct Case {
        int w, h;
    };
    // Half size, two sizes near the design's own, and one with clearly unequal scales per axis.
    // The sizes are even, so the middle of the design falls on a pixel edge and the checks around
    // it can be exact.
    for (const Case c : {Case{384, 512}, Case{1024, 768}, Case{768, 1024}, Case{100, 50}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        useDesign(768, 1024, c.w, c.h);
        Scene* scene = Scene::create();
        // Bottom-left and top-right quarters of the design.
        scene->addChild(colorBox(kRed, {0, 0, 384, 512}));
        scene->addChild(colorBox(kGreen, {384, 512, 384, 512}));
        const Surface frame = compose(scene);
        ASSERT_EQ(frame.width(), c.w);
        // The two boxes meet at the middle of the frame. Frame rows count downwards, so the
        // design's lower half is rows my and beyond.
        const int mx = c.w / 2, my = c.h / 2;
        EXPECT_EQ(at(frame, mx / 2, my + my / 2), kRed);
        EXPECT_EQ(at(frame, mx + mx / 2, my / 2), kGreen);
        EXPECT_EQ(at(frame, mx / 2, my / 2), kBlack);
        EXPECT_EQ(at(frame, 0, c.h - 1), kRed);
        // The four pixels around the centre, one per quarter. Each must have its pure colour, so
        // an edge that is rounded the wrong way or blurred by the stretch fails here.
        EXPECT_EQ(at(frame, mx - 1, my), kRed);
        EXPECT_EQ(at(frame, mx, my), kBlack);
        EXPECT_EQ(at(frame, mx - 1, my - 1), kBlack);
        EXPECT_EQ(at(frame, mx, my - 1), kGreen);
        EXPECT_EQ(at(frame, c.w - 1, 0), kGreen);
    }
}

// The draw a sprite turns into, recorded rather than drawn.
Affine recordedTransform(Node& root, const Transform2d& worldToFrame) {
    std::vector<DrawCommand> commands;
    // Built on a command list instead of a surface, the renderer stores its draws there, so the
    // transform can be examined without any pixels.
    SceneRenderer recorder(commands, worldToFrame);
    recorder.visit(root);
    EXPECT_EQ(commands.size(), 1u);
    // EXPECT does not leave the function, so an empty list is handled here rather than indexed.
    // snapped() comes before the exact comparisons in integerTranslation(), which leave no room
    // for float rounding.
    return commands.empty() ? Affine{} : commands[0].toTarget.snapped();
}

bool integerTranslation(const Affine& m) {
    // A value of -1 is accepted, so flips and half turns count as aligned, since each pixel still
    // takes one whole texel. A quarter turn moves the ones into b and c and fails, as does any
    // other scale.
    return std::fabs(m.a) == 1 && std::fabs(m.d) == 1 && m.b == 0 && m.c == 0 &&
           m.tx == std::floor(m.tx) && m.ty == std::floor(m.ty);
}

TEST_F(SceneRendererTest, UnscaledSpritesAtWholePointsGetAnExactPixelTransform) {
    struct Case {
        const char* name;
        int size;
        Vec2 position;
        float layerScaleY, spriteScaleY;
        float rotation;
        bool flipX;
        bool aligned;
    };
    // With a centre anchor, size 8 at 40 starts at 36, but size 7 starts at 36.5 and cannot align.
    // Layer and sprite scales must multiply to 1, as 0.8 * 1.25 does, while 1.5 alone does not.
    const Case cases[] = {
        {"even size, centre anchor", 8, {40, 40}, 1, 1, 0, false, true},
        {"odd size: the corner is on half a pixel", 7, {40, 40}, 1, 1, 0, false, false},
        {"0.8 layer around a 1.25 sprite", 8, {48, 64}, 0.8f, 1.25f, 0, false, true},
        {"half-point position", 8, {40.5f, 40}, 1, 1, 0, false, false},
        {"flipped", 8, {40, 40}, 1, 1, 0, true, true},
        {"rotated", 8, {40, 40}, 1, 1, 90, false, false},
        {"a whole turn", 8, {40, 40}, 1, 1, 360, false, true},
        {"half a turn", 8, {40, 40}, 1, 1, 180, false, true},
        {"scaled", 8, {40, 40}, 1, 1.5f, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene* scene = Scene::create();
        Layer* layer = Layer::create();
        layer->setScaleY(c.layerScaleY);
        Sprite* s = Sprite::createWithTexture(test::textureOf(solidImage(c.size, c.size, kRed)));
        s->setPosition(c.position);
        s->setScaleY(c.spriteScaleY);
        s->setRotation(c.rotation);
        s->setFlippedX(c.flipX);
        layer->addChild(s);
        scene->addChild(layer);
        EXPECT_EQ(integerTranslation(recordedTransform(*scene, worldToFrame())), c.aligned);
    }
    // Where float arithmetic alone lands off the pixel grid: the 0.8 layer of the full
    // design, its 1.25 sprite covering world y 620..628.
    useDesign(768, 1024, 768, 1024);
    {
        Scene* scene = Scene::create();
        Layer* layer = Layer::create();
        layer->setScaleY(0.8f);
        Sprite* s = Sprite::createWithTexture(test::textureOf(solidImage(8, 8, kRed)));
        // The layer scales about its middle, world y 512. The sprite's centre is 140 above that,
        // so it lands at 512 + 140 * 0.8 = 624. Its height is 8 * 1.25 * 0.8 = 8, giving 620..628.
        s->setPosition(100, 652);
        s->setScaleY(1.25f);
        layer->addChild(s);
        scene->addChild(layer);
        const Affine m = recordedTransform(*scene, worldToFrame());
        EXPECT_TRUE(integerTranslation(m));
        // The sprite's top edge at world y 628 lies 1024 - 628 = 396 rows below the top of the
        // frame.
        EXPECT_EQ(m.ty, 1024 - 628);
    }
    // A design drawn at half size is never pixel aligned.
    useDesign(768, 1024, 384, 512);
    Scene* scene = Scene::create();
    scene->addChild(spriteAt(solidImage(8, 8, kRed), {40, 40}));
    // Position cannot help here: the scale itself is 0.5, so a and d are not whole ones.
    EXPECT_FALSE(integerTranslation(recordedTransform(*scene, worldToFrame())));
}

TEST_F(SceneRendererTest, AlignedDrawsKeepTexelsAndOthersFilterUnlessTheTextureSaysNearest) {
    const Image checks = test::checkerImage(8, 8, kWhite, kBlack);
    struct Case {
        const char* name;
        Vec2 position;
        float layerScaleY, spriteScaleY;
        TextureFilter filter;
        bool sharp;
    };
    // Half a pixel off, linear filtering averages neighbouring texels into greys, whereas a
    // nearest texture still picks one texel per pixel and stays sharp.
    const Case cases[] = {
        {"whole points", {10, 20}, 1, 1, TextureFilter::Linear, true},
        {"0.8 layer around a 1.25 sprite", {10, 64}, 0.8f, 1.25f, TextureFilter::Linear, true},
        {"half points, linear", {10.5f, 20}, 1, 1, TextureFilter::Linear, false},
        {"half points, nearest texture", {10.5f, 20}, 1, 1, TextureFilter::Nearest, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene* scene = Scene::create();
        Layer* layer = Layer::create();
        layer->setScaleY(c.layerScaleY);
        Texture2D* tex = test::textureOf(checks);
        tex->setFilter(c.filter);
        Sprite* s = Sprite::createWithTexture(tex);
        // The anchor sits on the left edge, so the x position is the sprite's edge itself and its
        // half point is the whole offset. Vertically, half of 8 is 4, which keeps whole points
        // whole.
        s->setAnchorPoint({0, 0.5f});
        s->setPosition(c.position);
        s->setScaleY(c.spriteScaleY);
        layer->addChild(s);
        scene->addChild(layer);
        const Surface frame = compose(scene);
        int mixed = 0, lit = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const Color4B p = at(frame, x, y);
                // Texels and background are pure black or white, so a red value in between can
                // only come from mixing. Black texels cannot be told from the background and are
                // not counted.
                if (p.r != 0 && p.r != 255) ++mixed;
                if (p.r == 255) ++lit;
            }
        if (c.sharp) {
            EXPECT_EQ(mixed, 0);
            // Half of the 64 texels are white. Finding exactly 32 lit pixels also proves that no
            // row or column was dropped or doubled.
            EXPECT_EQ(lit, 32);
        } else {
            EXPECT_GT(mixed, 32);
        }
    }
}

TEST_F(SceneRendererTest, ProgressTimersShowOnlyTheirVisiblePart) {
    struct Case {
        const char* name;
        ProgressType type;
        float percent;
        Vec2 midpoint, rate;
        bool topLeft, topRight, bottomLeft, bottomRight;
    };
    // Radial progress starts at the top and runs clockwise, so 25 percent shows the top right
    // quarter and 75 percent leaves out the top left. Bars grow from their midpoint along the axes
    // whose rate is 1, so {0.5, 1} with {0, 1} fills from the top down.
    const Case cases[] = {
        {"radial quarter",
         ProgressType::Radial,
         25,
         {0.5f, 0.5f},
         {1, 1},
         false,
         true,
         false,
         false},
        {"radial three quarters",
         ProgressType::Radial,
         75,
         {0.5f, 0.5f},
         {1, 1},
         false,
         true,
         true,
         true},
        {"bar from the left", ProgressType::Bar, 50, {0, 0.5f}, {1, 0}, true, false, true, false},
        {"bar from the top", ProgressType::Bar, 50, {0.5f, 1}, {0, 1}, true, true, false, false},
        {"empty bar", ProgressType::Bar, 0, {0, 0}, {1, 1}, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene* scene = Scene::create();
        Sprite* picture = Sprite::createWithTexture(test::textureOf(solidImage(16, 16, kRed)));
        ProgressTimer* timer = ProgressTimer::create(picture);
        timer->setType(c.type);
        timer->setMidpoint(c.midpoint);
        timer->setBarChangeRate(c.rate);
        timer->setPercentage(c.percent);
        timer->setPosition(40, 40);  // covers 32..48
        scene->addChild(timer);
        const Surface frame = compose(scene);
        // The samples at 36 and 44 are the middles of the four 8-point quarters, well away from
        // the cuts at 40, so smoothing along an edge cannot change the answer.
        auto lit = [&](int x, int y) { return at(frame, x, row(float(y))) == kRed; };
        EXPECT_EQ(lit(36, 44), c.topLeft);
        EXPECT_EQ(lit(44, 44), c.topRight);
        EXPECT_EQ(lit(36, 36), c.bottomLeft);
        EXPECT_EQ(lit(44, 36), c.bottomRight);
    }
}

TEST_F(SceneRendererTest, ColourLayersFillTheirRectangleWithColourAndOpacity) {
    Scene* scene = Scene::create();
    scene->addChild(colorBox({0, 0, 200, 255}, {0, 0, 40, 40}));
    // The veil's own colour is opaque and its opacity makes it one fifth, so blue becomes 51 + 200
    // * 0.8 = 211. It covers 10..30, which leaves (5, 5) as plain background.
    LayerColor* veil = colorBox({255, 255, 255, 255}, {10, 10, 20, 20});
    veil->setOpacity(51);
    scene->addChild(veil);
    const Surface frame = compose(scene);
    EXPECT_TRUE(near(at(frame, 15, row(15)), {51, 51, 211, 255}));
    EXPECT_EQ(at(frame, 5, row(5)), Color4B({0, 0, 200, 255}));
    EXPECT_EQ(at(frame, 45, row(5)), kBlack);
}

TEST_F(SceneRendererTest, DrawCodeRemovingNodesDoesNotDisturbTheWalk) {
    // A node whose draw removes its next sibling: the walk neither crashes nor skips others.
    class Remover : public Node {
    public:
        void draw(Renderer&, const Affine&) override {
            // This shortens the scene's child list while the renderer is going through it. The
            // pointer is cleared next, so drawing the node again would remove nothing.
            if (victim) victim->removeFromParent();
            victim = nullptr;
        }
        Node* victim = nullptr;
    };
    Scene* scene = Scene::create();
    auto* remover = createAutoreleased<Remover>();
    scene->addChild(remover);
    Sprite* victim = spriteAt(solidImage(8, 8, kRed), {0, 0});
    remover->victim = victim;
    scene->addChild(victim);
    // This sibling comes after the removed one. A walk by index over the live list would step past
    // it once the list shifts, so its green pixel shows that nobody was skipped.
    scene->addChild(spriteAt(solidImage(8, 8, kGreen), {20, 0}));
    const Surface frame = compose(scene);
    EXPECT_EQ(at(frame, 22, row(2)), kGreen);
    EXPECT_EQ(victim->parent(), nullptr);
    // The remover and the green sprite remain. Whether the victim still appears in this frame is
    // left open, as no check looks at its pixels.
    EXPECT_EQ(scene->children().size(), 2u);
}

}  // namespace
}  // namespace moor
