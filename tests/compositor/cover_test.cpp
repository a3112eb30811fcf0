// Draws skip what later draws of their scene write over whole: which tiles count as
// covered, that frames come out as if everything were drawn by one thread, and that the
// tile maps of render textures follow every pass; pictures of alike rows are found.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "compositor_fixture.h"

namespace moor {
namespace {

using test::checkerImage;
using test::colorBox;
using test::discImage;
using test::solidImage;
using test::spriteAt;

// Checks the tile bookkeeping that lets the compositor leave out hidden draws. One table of
// occluders serves two tests: the first counts the tiles that an occluder covers alone, the second
// lays it over a busy scene and compares the frame with one drawn in full. The remaining tests
// compare a render texture's kept tile map with one computed afresh after a pass, and check which
// pictures report alike rows. Expected counts follow from tiles of 8 x 8 pixels on the fixture's
// 96 x 128 frame, drawn 1:1.
constexpr Color4B kRed{255, 0, 0, 255}, kTeal{0, 160, 160, 255};

using CoverTest = test::CompositorTest;

// The tiles `node` alone would cover in the fixture's frame, once it has been drawn
// unchanged before (pictures' tile maps are made on the second sight of their pixels).
int coveredTiles(Node* node, const Transform2d& worldToFrame) {
    // Holds the node through both visits and lets it go on return, so callers can pass a newly
    // made one.
    RefPtr<Node> keep(node);
    std::vector<DrawCommand> commands;
    for (int sight = 0; sight < 2; ++sight) {
        // Drops the first sight's commands; otherwise the node would be counted from two
        // recordings.
        commands.clear();
        SceneRenderer recorder(commands, worldToFrame);
        recorder.visit(*node);
    }
    TileCover cover;
    cover.reset(CoverTest::kWidth, CoverTest::kHeight);
    for (std::size_t i = 0; i < commands.size(); ++i)
        markCovered(commands[i], uint32_t(i), CoverTest::kWidth, CoverTest::kHeight, cover);
    int n = 0;
    // Zero stands for a tile that no command covers. Commands are numbered from 0, so markCovered
    // has to leave a nonzero entry even for the first one.
    for (uint32_t w : cover.lastWriter) n += w != 0;
    return n;
}

// Render texture holding an opaque square in its lower-left quarter, clear elsewhere.
Node* halfFilledCanvas() {
    RenderTexture* rt = RenderTexture::create(64, 64);
    // The position is the canvas's centre: 64 points around 48 span 16 to 80. The square fills 16
    // to 48 both ways, which is 4 x 4 whole tiles.
    rt->setPosition(32 + 16, 32 + 16);
    rt->begin();
    rt->visit(spriteAt(solidImage(32, 32, kTeal), {0, 0}));
    rt->end();
    return rt;
}

// Holds a factory and not a node, because both tests need a fresh node of their own.
struct Occluder {
    const char* name;
    std::function<Node*()> make;
    int tiles;  // -1: some, but fewer than the picture's
};

const std::vector<Occluder>& occluders() {
    // Built once and kept for the whole run. No node is made until a test calls make, so none
    // outlives the fixture's reset.
    static const std::vector<Occluder> cases = {
        {"opaque picture on the tile grid",
         [] {
             // Spans 8 to 40 both ways, so 4 x 4 tiles.
             return spriteAt(solidImage(32, 32, kRed), {8, 8});
         },
         16},
        {"opaque picture off the grid: whole tiles only",
         [] {
             // Spans 9 to 41 across: only the columns from 16 to 40 are whole, so 3 x 4 tiles.
             return spriteAt(solidImage(32, 32, kRed), {9, 8});
         },
         12},
        {"mirrored",
         [] {
             Sprite* s = spriteAt(solidImage(32, 32, kRed), {8, 8});
             s->setFlippedX(true);
             return s;
         },
         16},
        {"opaque picture scaled",
         [] {
             // Scaling grows from the bottom-left anchor, so 16 texels doubled fill the same 8 to
             // 40.
             Sprite* s = spriteAt(solidImage(16, 16, kRed), {8, 8});
             s->setScale(2);
             return s;
         },
         16},
        {"soft disc: its opaque middle",
         [] {
             // The opaque part reaches 0.6 of the radius of 32, about 19 pixels from the centre,
             // enough for some whole tiles but not for the corners.
             return spriteAt(discImage(64, 64, {200, 90, 30}), {16, 32});
         },
         -1},
        {"soft disc scaled",
         [] {
             // Covers the same area as the disc above, yet counts nothing: once scaled, a partly
             // opaque picture gets no credit for its middle, while the fully opaque one does.
             Sprite* s = spriteAt(discImage(32, 32, {200, 90, 30}), {16, 32});
             s->setScale(2);
             return s;
         },
         0},
        {"half opacity",
         [] {
             Sprite* s = spriteAt(solidImage(32, 32, kRed), {8, 8});
             s->setOpacity(128);
             return s;
         },
         0},
        {"a blend reading the destination",
         [] {
             Sprite* s = spriteAt(solidImage(32, 32, kRed), {8, 8});
             // The result is source times destination, so what was drawn before still matters and
             // may not be skipped.
             s->setBlendFunc({BlendFactor::DstColor, BlendFactor::Zero});
             return s;
         },
         0},
        {"a replacing blend, whatever the alpha",
         [] {
             Sprite* s = spriteAt(discImage(32, 32, {200, 90, 30}), {8, 8});
             // One and Zero write the source as it is. Even the disc's clear corners replace what
             // lay below, so all 16 tiles count.
             s->setBlendFunc({BlendFactor::One, BlendFactor::Zero});
             return s;
         },
         16},
        {"turned",
         [] {
             Sprite* s = spriteAt(solidImage(32, 32, kRed), {8, 8});
             // Whole tiles do fit inside the turned square, but a rotated draw is not credited
             // with any.
             s->setRotation(30);
             return s;
         },
         0},
        {"opaque colour box",
         [] {
             return colorBox(kRed, {8, 8, 32, 32});
         },
         16},
        {"translucent colour box",
         [] {
             return colorBox({255, 0, 0, 128}, {8, 8, 32, 32});
         },
         0},
        {"render texture: its opaque part", [] { return halfFilledCanvas(); }, 16},
    };
    return cases;
}

TEST_F(CoverTest, TilesCountAsCoveredOnlyWhenDrawnOverWhole) {
    for (const Occluder& c : occluders()) {
        SCOPED_TRACE(c.name);
        const int tiles = coveredTiles(c.make(), worldToFrame());
        if (c.tiles >= 0) {
            EXPECT_EQ(tiles, c.tiles);
        } else {
            EXPECT_GT(tiles, 0);
            // 64 is the disc's full square: 64 pixels make 8 tiles each way.
            EXPECT_LT(tiles, 64);
        }
    }
}

// Below each occluder a busy scene (pictures sampled every way, boxes, a render texture);
// the covered frame is drawn over a stale one, so a tile skipped wrongly shows.
TEST_F(CoverTest, FramesComeOutAsIfEverythingWereDrawn) {
    for (const Occluder& c : occluders()) {
        SCOPED_TRACE(c.name);
        // Held by reference because the same scene is composed twice, so both frames come from
        // identical nodes.
        RefPtr<Scene> scene(Scene::create());
        {
            scene->addChild(
                spriteAt(checkerImage(96, 128, {250, 250, 250, 255}, {30, 60, 90, 255}), {0, 0}));
            Sprite* turned = spriteAt(discImage(40, 40, {255, 255, 255}), {20, 30});
            turned->setRotation(20);
            scene->addChild(turned);
            Sprite* squashed =
                spriteAt(checkerImage(30, 50, {0, 0, 0, 255}, {255, 200, 0, 200}), {5, 5});
            squashed->setScale(1.3f, 0.8f);
            scene->addChild(squashed);
            scene->addChild(colorBox({40, 200, 40, 160}, {30, 60, 50, 30}));
            scene->addChild(halfFilledCanvas());
            // Added last and so drawn last, which makes everything beneath it a candidate for
            // skipping.
            scene->addChild(c.make());
        }
        Compositor& comp = compositor();
        // The reference frame: one band and no skipping, so that neither feature under test can
        // affect it.
        comp.setSkipCovered(false);
        comp.setBands(1);
        Surface everything(kWidth, kHeight);
        comp.compose(everything, worldToFrame(), scene.get());
        // And in two bands on two threads, each exactly what one thread draws there.
        comp.setSkipCovered(true);
        comp.setBands(2);
        Surface covered(kWidth, kHeight);
        covered.clear(Color4B{255, 0, 255, 255});
        comp.compose(covered, worldToFrame(), scene.get());
        // The compositor is shared, so the band count is put back before the next occluder and
        // later tests. Skipping stays on.
        comp.setBands(Compositor::defaultBands());
        // No tolerance, alpha included: skipping and banding may not change a single byte.
        EXPECT_EQ(test::maxDifference(covered, everything), 0);
    }
}

TEST_F(CoverTest, RenderTextureTileMapsFollowEveryPass) {
    // With 8-pixel tiles this makes 9 columns, the last 6 wide, and 6 rows, the last 5 high.
    RenderTexture* rt = RenderTexture::create(70, 45);  // tiles cut at both edges
    RefPtr<Node> keep(rt);
    Texture2D* texture = rt->sprite()->texture();
    auto expectUpToDate = [&](const char* step) {
        SCOPED_TRACE(step);
        // The kept map is the one maintained across passes; the other is worked out from the
        // current pixels. Comparing both lists catches a tile that was not updated.
        const ClearTiles& kept = texture->clearTiles();
        const ClearTiles fresh = clearTiles(ImageView(texture->image()));
        EXPECT_EQ(kept.clear, fresh.clear);
        EXPECT_EQ(kept.opaque, fresh.opaque);
    };
    expectUpToDate("new");
    // The steps build on one another, as nothing resets the canvas between them. Reordering them
    // could leave the erasing steps with nothing to erase.
    const struct {
        const char* name;
        std::function<void()> pass;
    } steps[] = {
        {"a stamp",
         [&] {
             rt->visit(spriteAt(solidImage(10, 10, kRed), {3, 4}));
         }},
        {"a soft stamp across tiles",
         [&] {
             rt->visit(spriteAt(discImage(20, 20, {9, 9, 9}), {30, 20}));
         }},
        {"a stamp over the right edge",
         [&] {
             // Reaches from 62 to 78, beyond the width of 70, so the update has to stop at the
             // last, narrower column.
             rt->visit(spriteAt(solidImage(16, 16, kTeal), {62, 30}));
         }},
        {"an erasing stamp",
         [&] {
             Sprite* s = spriteAt(solidImage(12, 12, kRed), {0, 0});
             // The opaque source scales the destination by 1 - 1 = 0, so this stamp clears its
             // square and tiles can lose their opaque state.
             s->setBlendFunc({BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha});
             rt->visit(s);
         }},
        {"a clear to colour", [&] { rt->clear(0, 0, 1, 1); }},
        {"alpha only",
         [&] {
             // Only alpha is written, so blue from the step before stays under alpha 0. The mask
             // is set back within the step because the next one uses the same canvas.
             rt->setColorMask(ColorMask::alphaOnly());
             Sprite* s = spriteAt(solidImage(20, 20, kRed), {10, 10});
             s->setBlendFunc({BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha});
             rt->visit(s);
             rt->setColorMask(ColorMask::all());
         }},
        {"a clear", [&] { rt->clear(0, 0, 0, 0); }},
    };
    for (const auto& step : steps) {
        rt->begin();
        step.pass();
        rt->end();
        expectUpToDate(step.name);
    }
}

TEST_F(CoverTest, PicturesOfAlikeRowsAreFoundAndRenderTexturesNeverScanned) {
    Image odd = solidImage(6, 5, kRed);
    test::setPixel(odd, 5, 4, kTeal);  // the very last texel
    const struct {
        const char* name;
        Image image;
        bool alike;
    } cases[] = {
        {"flat", solidImage(6, 5, kRed), true},
        {"sideways gradient",
         [] {
             // Texels differ along a row, from 0 to 200 in steps of 40, but all five rows are the
             // same; only the comparison between rows matters.
             Image im = test::blankImage(6, 5);
             for (int y = 0; y < 5; ++y)
                 for (int x = 0; x < 6; ++x) test::setPixel(im, x, y, {uint8_t(40 * x), 0, 0, 255});
             return im;
         }(),
         true},
        {"last texel differs", odd, false},
        {"one row", solidImage(6, 1, kRed), false},
        {"empty", Image{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Alike needs at least two rows to compare, so the single row and the empty picture give
        // false.
        EXPECT_EQ(test::textureOf(c.image)->rowsAlike(), c.alike);
    }
    RenderTexture* rt = RenderTexture::create(8, 8);
    RefPtr<Node> keep(rt);
    // False even for an untouched canvas: its pixels change with later passes, so an answer found
    // once could go stale.
    EXPECT_FALSE(rt->sprite()->texture()->rowsAlike());
}

}  // namespace
}  // namespace moor
