// The compositor: blend formulas, coverage, sampling, clipping, and fast paths against
// the reference on seeded random draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "render/raster.h"
#include "render/render.h"
#include "render_test_util.h"

namespace moor {
namespace {

using BF = BlendFactor;

// Each call takes one number from the generator, so adding, dropping or moving a call changes the
// later cases of a test that shares the seed.
float uniform(Random& rng, float lo, float hi) { return lo + float(rng.unit()) * (hi - lo); }
// Both ends are included: between(rng, 1, 64) takes a remainder of 0 to 63 and adds 1. hi must not
// be below lo; with hi equal to lo - 1 the remainder would be taken by zero.
int between(Random& rng, int lo, int hi) { return lo + int(rng.next() % uint32_t(hi - lo + 1)); }

// Replaces the blank pixel's bytes as a whole, in memory order r, g, b, a. The colour goes in as
// given, without being multiplied by its alpha.
Image onePixel(Color4B c) {
    Image im = test::blankImage(1, 1);
    im.pixels = {c.r, c.g, c.b, c.a};
    return im;
}

// Runs `body` once per kernel set and restores the default set afterwards.
template <class F>
void forEachKernelSet(F body) {
    // The kernel set is state shared by later draws, so it is read first and put back after the
    // loop. A failed ASSERT inside a lambda body returns from that lambda only: the remaining sets
    // still run and the old set is restored. A test that must stop then has to ask
    // HasFatalFailure() itself.
    const KernelSet before = kernelSet();
    for (KernelSet k : availableKernelSets()) {
        setKernelSet(k);
        SCOPED_TRACE(std::string("kernels ") + std::string(kernelSetName(k)));
        body();
    }
    setKernelSet(before);
}

// Draws through the fast path and through the reference, checking each against `want`.
template <class Draw, class RefDraw>
void expectBoth(const Surface& start, Draw fast, RefDraw ref, int x, int y, Color4B want,
                const std::string& what) {
    // Each kernel set draws on its own copy of start, since a blend reads what is already there
    // and a second draw on the same surface would give other values. Fast and reference results
    // are each held against want rather than against each other, so a mistake common to both still
    // fails.
    forEachKernelSet([&] {
        Surface s = start;
        fast(s);
        EXPECT_EQ(s.pixel(x, y), want) << what << " (fast)";
    });
    Surface r = start;
    ref(r);
    EXPECT_EQ(r.pixel(x, y), want) << what << " (reference)";
}

TEST(Blend, GlNumbersNameTheTenFactors) {
    const std::pair<int64_t, BF> known[] = {
        {0, BF::Zero},         {1, BF::One},
        {0x0300, BF::SrcColor}, {0x0301, BF::OneMinusSrcColor},
        {0x0302, BF::SrcAlpha}, {0x0303, BF::OneMinusSrcAlpha},
        {0x0304, BF::DstAlpha}, {0x0305, BF::OneMinusDstAlpha},
        {0x0306, BF::DstColor}, {0x0307, BF::OneMinusDstColor},
    };
    for (auto [number, factor] : known) EXPECT_EQ(blendFactorFromGl(number), factor) << number;
    // These sit just outside the valid numbers: 2 after One, 0x02ff and 0x0308 on either side of
    // the run of eight. The last one has 0x0300 in its low 32 bits, so a lookup that narrowed the
    // number to 32 bits first would wrongly accept it.
    for (int64_t bad : {2LL, -1LL, 0x02ffLL, 0x0308LL, 0x1000000300LL})
        EXPECT_FALSE(blendFactorFromGl(bad)) << bad;
}

// Factors are fractions of 255. For "over", red is 100 + 200 * 127/255 = 199.6, rounded to 200,
// and alpha is 128 + 255 * 127/255 = 255. For "through mask", the destination alpha 51 is a fifth,
// so red 100 becomes 20 and alpha 128 becomes 25.6, rounded to 26.
TEST(Blend, PixelsFollowTheGlFormula) {
    // Worked by hand: result = s*Fs + d*Fd per channel, clamped, rounded to a byte.
    struct Case {
        const char* what;
        Color4B src, dst;
        // An empty {} stands for One and OneMinusSrcAlpha, which is "over" for colours already
        // multiplied by their alpha. "straight over" multiplies by alpha in the blend instead, so
        // its alpha is scaled too: 128 * 128/255 + 127 = 191.
        BlendFunc blend;
        // A channel switched off keeps the destination's byte. In "colour only" alpha stays 100,
        // where the formula alone would give 128 + 100 * 127/255 = 178.
        ColorMask mask;
        Color3B tint;
        // Opacity scales all four source channels before the blend, while the tint scales only the
        // colours. In "tinted and faded" red is 200 * 128/255 = 100, green is removed by the
        // tint's 0, and alpha falls from 200 to 100 as well.
        uint8_t opacity;
        Color4B want;
    } cases[] = {
        {"over", {100, 50, 0, 128}, {200, 200, 200, 255}, {}, {}, {}, 255, {200, 150, 100, 255}},
        {"straight over", {100, 50, 0, 128}, {200, 200, 200, 255},
         {BF::SrcAlpha, BF::OneMinusSrcAlpha}, {}, {}, 255, {150, 125, 100, 191}},
        {"add saturates", {100, 50, 0, 128}, {200, 230, 10, 200}, BlendFunc::additive(), {}, {},
         255, {255, 255, 10, 255}},
        {"erase alpha only", {0, 0, 0, 255}, {200, 100, 50, 255}, {BF::Zero, BF::OneMinusSrcAlpha},
         ColorMask::alphaOnly(), {}, 255, {200, 100, 50, 0}},
        {"erase all", {0, 0, 0, 255}, {200, 100, 50, 255}, {BF::Zero, BF::OneMinusSrcAlpha}, {}, {},
         255, {0, 0, 0, 0}},
        {"through mask", {100, 50, 0, 128}, {9, 9, 9, 51}, {BF::DstAlpha, BF::Zero}, {}, {}, 255,
         {20, 10, 0, 26}},
        {"multiply", {255, 128, 0, 255}, {100, 200, 50, 255}, {BF::DstColor, BF::Zero}, {}, {}, 255,
         {100, 100, 0, 255}},
        {"screen", {128, 128, 128, 255}, {100, 200, 0, 255}, {BF::OneMinusDstColor, BF::One}, {},
         {}, 255, {178, 228, 128, 255}},
        {"source squared", {128, 255, 0, 200}, {50, 50, 50, 50}, {BF::SrcColor, BF::Zero}, {}, {},
         255, {64, 255, 0, 157}},
        {"one minus source colour", {128, 255, 0, 200}, {50, 50, 50, 50},
         {BF::OneMinusSrcColor, BF::Zero}, {}, {}, 255, {64, 0, 0, 43}},
        {"under", {100, 50, 0, 128}, {10, 20, 30, 64}, {BF::OneMinusDstAlpha, BF::One}, {}, {}, 255,
         {85, 57, 30, 160}},
        {"tinted and faded", {200, 100, 50, 200}, {0, 0, 0, 0}, {}, {}, {255, 0, 255}, 128,
         {100, 0, 25, 100}},
        {"colour only", {100, 50, 0, 128}, {200, 200, 200, 100}, {}, {true, true, true, false}, {},
         255, {200, 150, 100, 100}},
    };
    for (const Case& c : cases) {
        Surface start(1, 1);
        start.clear(c.dst);
        const Image im = onePixel(c.src);
        ImageDraw d{ImageView(im)};
        d.blend = c.blend, d.mask = c.mask, d.tint = c.tint, d.opacity = c.opacity;
        expectBoth(
            start, [&](Surface& s) { drawImage(s, d); },
            [&](Surface& s) { reference::drawImage(s, d); }, 0, 0, c.want, c.what);
    }
}

TEST(Blend, FillsUseTheSameFormula) {
    struct Case {
        const char* what;
        // The colour is not yet multiplied by its opacity; the fill does that before blending.
        // "replace" shows it directly: {255, 0, 0} at opacity 51 is stored as {51, 0, 0, 51}.
        // White at opacity 10 adds 10 to each channel, so 250 stops at 255 and 100 becomes 110.
        Color3B color;
        uint8_t opacity;
        BlendFunc blend;
        ColorMask mask;
        Color4B dst, want;
    } cases[] = {
        {"fade to black", {0, 0, 0}, 128, {}, {}, {200, 100, 50, 255}, {100, 50, 25, 255}},
        {"opaque colour layer", {10, 20, 30}, 255, {}, {}, {200, 100, 50, 255}, {10, 20, 30, 255}},
        {"replace", {255, 0, 0}, 51, BlendFunc::replace(), {}, {1, 2, 3, 4}, {51, 0, 0, 51}},
        {"additive", {255, 255, 255}, 10, BlendFunc::additive(), {}, {250, 0, 5, 100},
         {255, 10, 15, 110}},
        {"alpha only", {0, 0, 0}, 255, {BF::Zero, BF::OneMinusSrcAlpha}, ColorMask::alphaOnly(),
         {200, 100, 50, 255}, {200, 100, 50, 0}},
    };
    for (const Case& c : cases) {
        Surface start(3, 2);
        start.clear(c.dst);
        FillDraw f;
        // The fill is exactly as large as the surface, and the pixel checked below is (2, 1), the
        // far corner. A fill that stopped one row or column short would leave the old colour
        // there.
        f.size = {3, 2}, f.color = c.color, f.opacity = c.opacity, f.blend = c.blend, f.mask = c.mask;
        expectBoth(
            start, [&](Surface& s) { fill(s, f); }, [&](Surface& s) { reference::fill(s, f); }, 2, 1,
            c.want, c.what);
    }
}

// Each draw adds 1 to every channel of the pixels it covers.
void addOne(Surface& s, std::span<const Vec2> polygon, const Affine& m) {
    // White at opacity 1 is a source of {1, 1, 1, 1}, so under the additive blend a pixel's value
    // counts how often it was drawn: 0 is a gap, 2 is an overlap. The polygons used are far larger
    // than this 1x1 picture; their shape alone is expected to decide the coverage.
    static const Image white = onePixel({255, 255, 255, 255});
    ImageDraw d{ImageView(white)};
    d.transform = m, d.blend = BlendFunc::additive(), d.opacity = 1;
    drawImagePolygon(s, d, polygon);
}

TEST(Coverage, ShapesSharingEdgesDrawEachPixelOnce) {
    // Tilings whose shared edges run through pixel centres, at pixel-aligned offsets and in
    // general position: every pixel of the union is drawn exactly once.
    struct Tiling {
        const char* what;
        std::vector<std::vector<Vec2>> pieces;
        Affine m;
    };
    // The shared edge at x = 4.5 moves to 6.5 under the first tiling's translation of 2, which is
    // exactly the centre of column 6. Both halves touch that centre, and just one may claim it: by
    // the top and left rule, the right half.
    const std::vector<Vec2> left = {{0, 0}, {4.5f, 0}, {4.5f, 9}, {0, 9}};
    const std::vector<Vec2> right = {{4.5f, 0}, {9, 0}, {9, 9}, {4.5f, 9}};
    const std::vector<Vec2> upper = {{0, 0}, {9, 0}, {9, 9}};
    const std::vector<Vec2> lower = {{0, 0}, {9, 9}, {0, 9}};
    const Vec2 c{4.3f, 5.1f};
    // Four triangles meet at c, so each inner edge is walked in opposite directions by its two
    // neighbours, and the same edge must settle each pixel the same way from both sides.
    const std::vector<std::vector<Vec2>> fan = {{c, {0, 0}, {9, 0}}, {c, {9, 0}, {9, 9}},
                                                 {c, {9, 9}, {0, 9}}, {c, {0, 9}, {0, 0}}};
    const Tiling tilings[] = {
        {"halves on a pixel centre", {left, right}, Affine::translation(2, 3)},
        {"halves turned", {left, right}, Affine::translation(2, 12) * Affine::rotationClockwise(90)},
        {"diagonal", {upper, lower}, Affine::translation(2.5f, 1.5f)},
        {"fan", fan, Affine::translation(2, 2)},
        {"rotated fan", fan, Affine::translation(6, 7) * Affine::rotationClockwise(33)},
        {"scaled fan", fan, Affine::translation(1, 1.25f) * Affine::scaling(1.5f, 1.25f)},
    };
    for (const Tiling& t : tilings) {
        Surface s(24, 24);
        for (const auto& piece : t.pieces) addOne(s, piece, t.m);
        // The union is the 9x9 square through the same transform.
        Surface whole(24, 24);
        // Drawn in one piece, the square has no inner edges and serves as the expected picture.
        // Comparing counts pixel by pixel then finds gaps and double draws along the seams without
        // working out the outline by hand for each transform.
        const Vec2 square[] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}};
        addOne(whole, square, t.m);
        int covered = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                EXPECT_EQ(s.pixel(x, y), whole.pixel(x, y)) << t.what << " at " << x << "," << y;
                // Alpha is 1 for each covered pixel, so the sum is the number of pixels. The
                // unscaled square has an area of 81; the lower bound of 70 leaves room for edges
                // in general position and keeps the test from passing when nothing is drawn at
                // all.
                covered += whole.pixel(x, y).a;
            }
        }
        EXPECT_GE(covered, 70) << t.what;
    }
}

// Pixel (x, y) has its centre at (x + 0.5, y + 0.5). The "thin row" runs from y = 1.5 to 2.5: row
// 1 has its centre on the top edge and is in, row 2 has its centre on the bottom edge and is out.
// A shape of zero height has both edges on one line and covers nothing, and the winding must make
// no difference.
TEST(Coverage, CentresOnEdgesBelongToTopAndLeftEdges) {
    // Shapes whose edges pass through pixel centres; rows and columns listed are covered.
    struct Case {
        const char* what;
        std::vector<Vec2> shape;
        int x0, x1, y0, y1;  // covered pixels: [x0, x1) x [y0, y1)
    } cases[] = {
        {"square on centres", {{0.5f, 0.5f}, {2.5f, 0.5f}, {2.5f, 2.5f}, {0.5f, 2.5f}}, 0, 2, 0, 2},
        {"same, other winding", {{0.5f, 0.5f}, {0.5f, 2.5f}, {2.5f, 2.5f}, {2.5f, 0.5f}}, 0, 2, 0, 2},
        {"thin row", {{1, 1.5f}, {4, 1.5f}, {4, 2.5f}, {1, 2.5f}}, 1, 4, 1, 2},
        {"thin column", {{3.5f, 0}, {4.5f, 0}, {4.5f, 4}, {3.5f, 4}}, 3, 4, 0, 4},
        {"zero height", {{0, 1.5f}, {4, 1.5f}, {4, 1.5f}, {0, 1.5f}}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Surface s(6, 6);
        addOne(s, c.shape, {});
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 6; ++x) {
                // The ranges are half open, so a case with equal ends, such as "zero height",
                // expects no pixel.
                const bool want = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                EXPECT_EQ(s.pixel(x, y).a, want ? 1 : 0) << c.what << " at " << x << "," << y;
            }
        }
    }
}

TEST(Coverage, RowSpansAgreeWithThePerPixelRuleOnThinAndNearlyFlatShapes) {
    // span() settles only the edges a row crosses and checks the others at the span's
    // ends; slivers, needles and nearly collinear points are where that could go wrong.
    using detail::Point2d;
    struct Case {
        const char* what;
        std::vector<Point2d> points;
    };
    std::vector<Case> cases = {
        {"needle", {{1.2, 0.3}, {30.7, 20.1}, {30.70001, 20.10002}}},
        {"nearly collinear triangle", {{0.5, 0.5}, {40.5, 20.5}, {20.5, 10.5000001}}},
        {"sliver along a row of centres", {{0.25, 3.5}, {39.75, 3.5}, {39.75, 3.5000001}, {0.25, 3.4999999}}},
        {"one-pixel-wide diagonal", {{0, 0}, {1, 0}, {40, 39}, {39, 39}}},
        {"vertex on a centre", {{10.5, 2.5}, {20.5, 12.5}, {10.5, 22.5}, {0.5, 12.5}}},
        {"near-horizontal edges", {{0, 5}, {40, 5.0000003}, {40, 9}, {0, 8.9999997}}},
        {"many points", {{5, 0.5}, {15, 0.25}, {30, 3}, {39, 12}, {38, 25}, {25, 38}, {10, 37}, {1, 20}}},
    };
    Random rng(5150);
    for (int k = 0; k < 200; ++k) {
        // Thin random triangles: two close points and a far one.
        const Point2d a{uniform(rng, 0, 40), uniform(rng, 0, 40)};
        // The second point lies a distance len from the first in direction t. With len from
        // 0.000001 to 0.3 of a pixel, and the third point anywhere up to 5 pixels outside the
        // area, most of the length of such a triangle is narrower than a pixel.
        const double t = uniform(rng, 0, 6.2832f), len = uniform(rng, 1e-6f, 0.3f);
        cases.push_back({"random sliver",
                         {a, {a.x + len * std::cos(t), a.y + len * std::sin(t)},
                          {uniform(rng, -5, 45), uniform(rng, -5, 45)}}});
    }
    // The second clip covers x from 3 to 19 and y from 2 to 32, so it cuts through shapes that the
    // first one holds whole. Spans then end at the clip as well as at edges.
    const IntRect clips[] = {{0, 0, 40, 40}, {3, 2, 17, 31}};
    for (const Case& c : cases) {
        for (const IntRect& clip : clips) {
            detail::Shape shape;
            // build answers false when it leaves no shape to draw, and such a case is passed over.
            // The comparison below needs a shape that was built for this very clip.
            if (!shape.build(c.points, clip)) continue;
            for (int j = clip.y; j < clip.bottom(); ++j) {
                int x0 = 0, x1 = 0;
                const bool any = shape.span(j, x0, x1);
                for (int i = clip.x; i < clip.right(); ++i) {
                    // When span finds nothing, x0 and x1 are not looked at and each pixel of the
                    // row must be uncovered. Otherwise the span is half open, from x0 up to but
                    // not including x1.
                    const bool inSpan = any && i >= x0 && i < x1;
                    ASSERT_EQ(inSpan, shape.covers(i, j)) << c.what << " at " << i << "," << j;
                }
            }
        }
    }
}

TEST(Coverage, IntegerTranslationCopiesTexelsExactly) {
    Random rng(7);
    const Image im = test::randomImage(rng, 3, 2);
    struct Case {
        const char* what;
        Affine m;
        // Where the drawn picture's top left pixel lands, after any flip. With "flip x" the 3
        // texels run from 8 back to 5, so ox is 5, not 8: pixel 5 has its centre at 5.5 = 8 - 2.5
        // and shows texel 2. "partly off" begins at -1, so pixel (0, 0) shows texel (1, 1).
        int ox, oy;
        bool flipX, flipY;
    } cases[] = {
        {"translation", Affine::translation(5, 7), 5, 7, false, false},
        {"flip x", Affine::translation(8, 7) * Affine::scaling(-1, 1), 5, 7, true, false},
        {"flip y", Affine::translation(5, 9) * Affine::scaling(1, -1), 5, 7, false, true},
        {"half turn", Affine::translation(8, 9) * Affine::scaling(-1, -1), 5, 7, true, true},
        {"partly off", Affine::translation(-1, -1), -1, -1, false, false},
    };
    for (const Case& c : cases) {
        forEachKernelSet([&] {
            Surface s(16, 16);
            ImageDraw d{ImageView(im)};
            d.transform = c.m;
            // Replace leaves the destination out of the result, so the stored bytes must be the
            // texel's own, whatever its alpha.
            d.blend = BlendFunc::replace();
            drawImage(s, d);
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    const int tx = x - c.ox, ty = y - c.oy;
                    // Pixels outside the 3x2 picture are expected to keep the zeros that a new
                    // surface starts with.
                    Color4B want{};
                    if (tx >= 0 && tx < 3 && ty >= 0 && ty < 2) {
                        const uint8_t* p = im.row(c.flipY ? 1 - ty : ty) + 4 * (c.flipX ? 2 - tx : tx);
                        want = {p[0], p[1], p[2], p[3]};
                    }
                    ASSERT_EQ(s.pixel(x, y), want) << c.what << " at " << x << "," << y;
                }
            }
        });
    }
}

// A pixel's centre is carried back into the picture, and texel centres lie at half units. Pixel 2
// is at 2.5 / 4 = 0.625, which is 0.125 past the first texel's centre: 0.125 * 255 = 31.9, rounded
// to 32. Pixel 0 falls before that centre and pixel 7 past the second one; both clamp to the edge
// texel. Nearest simply changes texel between pixels 3 and 4, at 0.875 and 1.125.
TEST(Sampling, BilinearSamplesPixelCentresAndClampsToTheEdge) {
    Image ramp = test::blankImage(2, 1);
    ramp.pixels = {0, 0, 0, 255, 255, 255, 255, 255};
    struct Case {
        Filter filter;
        uint8_t want[8];
    } cases[] = {
        {Filter::Linear, {0, 0, 32, 96, 159, 223, 255, 255}},
        {Filter::Nearest, {0, 0, 0, 0, 255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        // The second argument marks the picture as opaque, which holds here because both texels
        // have alpha 255.
        ImageDraw d{ImageView(ramp, true)};
        d.transform = Affine::scaling(4, 1);
        d.filter = c.filter;
        auto check = [&](const Surface& s, const char* path) {
            for (int x = 0; x < 8; ++x) EXPECT_EQ(s.pixel(x, 0).r, c.want[x]) << path << " x=" << x;
        };
        forEachKernelSet([&] {
            Surface s(8, 1);
            drawImage(s, d);
            check(s, "fast");
        });
        Surface r(8, 1);
        reference::drawImage(r, d);
        check(r, "reference");
    }
}

TEST(Sampling, NeverReadsOutsideTheSourceRectangle) {
    // A red frame around a green middle; drawing only the middle, enlarged and turned,
    // must show no red at all.
    Image im = test::blankImage(6, 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool inner = x > 0 && x < 5 && y > 0 && y < 5;
            test::setPixel(im, x, y, inner ? 0 : 255, inner ? 255 : 0, 0, inner ? 200 : 255);
        }
    }
    for (Filter f : {Filter::Linear, Filter::Nearest}) {
        ImageDraw d{ImageView(im)};
        // Exactly the green texels 1 to 4 in each direction. Linear samples near the border of
        // this rectangle would reach a red neighbour unless they clamp to the rectangle instead of
        // to the whole picture.
        d.source = {1, 1, 4, 4};
        d.filter = f;
        d.transform = Affine::translation(20, 3) * Affine::rotationClockwise(-20) * Affine::scaling(3.7f, 4.1f);
        forEachKernelSet([&] {
            Surface s(40, 40);
            drawImage(s, d);
            int drawn = 0;
            for (int y = 0; y < 40; ++y) {
                for (int x = 0; x < 40; ++x) {
                    EXPECT_EQ(s.pixel(x, y).r, 0) << x << "," << y;
                    drawn += s.pixel(x, y).g > 0;
                }
            }
            // The drawn square measures 4 * 3.7 by 4 * 4.1, about 243 pixels, with a small corner
            // above the surface. Without this bound a draw that produced nothing would pass the
            // check for red.
            EXPECT_GT(drawn, 150);
        });
    }
}

TEST(Degenerate, OddTransformsDrawNothingOrSomethingSane) {
    const Image im = test::discSprite(8, 8);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        // Applied to both the 8x8 picture and an 8x8 fill. "tiny" shrinks them to a point at 8.2,
        // which is no pixel centre, so nothing is covered. "enormous, covering" stretches them
        // from -4e6 to 4e6, so the surface lies near the middle of the disc.
        Affine m;
        bool drawsAll;  // else draws nothing
    } cases[] = {
        {"scale 0", Affine::translation(8, 8) * Affine::scaling(0, 0), false},
        {"scale x 0", Affine::translation(8, 8) * Affine::scaling(0, 3), false},
        {"tiny", Affine::translation(8.2f, 8.2f) * Affine::scaling(1e-30f, 1e-30f), false},
        {"parked far away", Affine::translation(1e8f, 1e8f), false},
        {"parked at 10000", Affine::translation(10000, 10000), false},
        {"nan", Affine{nan, 0, 0, 1, 0, 0}, false},
        {"infinite offset", Affine::translation(inf, 0), false},
        {"infinite scale", Affine::scaling(inf, inf), false},
        {"enormous, covering", Affine::translation(-4e6f, -4e6f) * Affine::scaling(1e6f, 1e6f), true},
    };
    for (const Case& c : cases) {
        forEachKernelSet([&] {
            Surface s(16, 16);
            // A background unlike any cleared pixel: with the replace blend, even a fully
            // transparent texel written by mistake would turn {1, 2, 3, 4} into zeros and be
            // noticed.
            s.clear(Color4B{1, 2, 3, 4});
            ImageDraw d{ImageView(im)};
            d.transform = c.m;
            d.blend = BlendFunc::replace();
            drawImage(s, d);
            FillDraw f;
            f.size = {8, 8}, f.transform = c.m, f.blend = BlendFunc::replace();
            fill(s, f);
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    if (c.drawsAll)
                        ASSERT_EQ(s.pixel(x, y).a, 255) << c.what;
                    else
                        ASSERT_EQ(s.pixel(x, y), (Color4B{1, 2, 3, 4})) << c.what;
                }
            }
        });
    }
}

TEST(SurfaceTest, ClipAndMaskLimitDrawsAndClears) {
    Surface s(10, 8);
    s.clear(Color4B{9, 9, 9, 9});
    // Covers columns 3 to 6 and rows 2 to 4. The fill that follows is far larger than the surface,
    // so only the clip limits it.
    s.setClip({3, 2, 4, 3});
    FillDraw f;
    f.size = {100, 100}, f.transform = Affine::translation(-50, -50);
    f.color = {200, 100, 0};
    fill(s, f);
    // clear obeys the clip and its mask too. Only blue is switched on, so inside the clip 0
    // becomes 77 while red, green and the alpha of 255 stay as the fill left them; the 88 is never
    // stored.
    s.clear(Color4B{0, 0, 77, 88}, {false, false, true, false});
    s.setClip({-5, -5, 100, 8});  // kept inside the surface
    // Rows -5 to 2 meet the surface in rows 0 to 2, and the 100 columns are cut to 10. The new
    // clip replaces the old one instead of being cut by it, or it would still begin at column 3.
    EXPECT_EQ(s.clip(), (IntRect{0, 0, 10, 3}));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 3 && x < 7 && y >= 2 && y < 5;
            EXPECT_EQ(s.pixel(x, y), (inside ? Color4B{200, 100, 77, 255} : Color4B{9, 9, 9, 9}))
                << x << "," << y;
        }
    }
}

TEST(SurfaceTest, EmptyAndPaddedSurfaces) {
    const Image im = test::discSprite(4, 4);
    ImageDraw d{ImageView(im)};
    d.transform = Affine::scaling(10, 10);
    // A surface made without a size and one of 0x0 must both take draws and do nothing, and
    // reading an empty one gives an empty picture.
    Surface none;
    Surface zero(0, 0);
    drawImage(none, d);
    drawImage(zero, d);
    fill(zero, FillDraw{});
    EXPECT_TRUE(readUpright(zero, RowOrder::BottomFirst).empty());

    // The third argument is the distance between rows in bytes. Five pixels use 20 of the 64, and
    // the loop below checks that bytes 20 to 63 stay zero although both draws reach beyond the
    // right edge.
    Surface padded(5, 3, 64);
    EXPECT_EQ(padded.stride(), 64u);
    FillDraw f;
    f.size = {100, 100}, f.color = {255, 255, 255};
    fill(padded, f);
    drawImage(padded, d);
    for (int y = 0; y < 3; ++y) {
        for (std::size_t b = 20; b < 64; ++b) ASSERT_EQ(padded.row(y)[b], 0) << y << ":" << b;
    }
    Surface one(1, 1);
    // The 4x4 sprite becomes 40x40 and starts at -19.5. The only pixel has its centre at 0.5,
    // which maps back to (0.5 + 19.5) / 10 = 2, the middle of the disc, so something must be
    // drawn.
    d.transform = Affine::translation(-19.5f, -19.5f) * Affine::scaling(10, 10);
    drawImage(one, d);
    EXPECT_GT(one.pixel(0, 0).a, 0);
}

TEST(SurfaceTest, AnAdoptedPictureIsDrawnInPlaceAndHandedBack) {
    Image im = test::blankImage(3, 2);
    test::setPixel(im, 2, 1, 9, 8, 7, 255);
    // Noted before the move. The same address is expected in the surface and again in the vector
    // given back, which proves that the buffer changed hands twice without a copy.
    const uint8_t* before = im.pixels.data();
    Surface s = Surface::adopt(std::move(im.pixels), 3, 2);
    ASSERT_EQ(s.width(), 3);
    EXPECT_EQ(s.row(0), before);  // no copy
    EXPECT_EQ(s.pixel(2, 1), (Color4B{9, 8, 7, 255}));
    FillDraw f;
    f.size = {1, 1}, f.color = {255, 0, 0};
    fill(s, f);
    std::vector<uint8_t> back = s.release();
    EXPECT_TRUE(s.empty());
    // 3 * 2 pixels of 4 bytes make 24. Byte 0 is the red of the pixel just filled; byte 20 is (1 *
    // 3 + 2) * 4, the red of pixel (2, 1), which the fill did not touch.
    ASSERT_EQ(back.size(), 24u);
    EXPECT_EQ(back.data(), before);
    EXPECT_EQ(back[0], 255);
    EXPECT_EQ(back[20], 9);
    // Pixels that do not fit the size are refused (and left with the caller).
    std::vector<uint8_t> shortRows(20, 0);
    EXPECT_TRUE(Surface::adopt(std::move(shortRows), 3, 2).empty());
}

TEST(SurfaceTest, ReadUprightFlipsBottomFirstSurfaces) {
    Surface s(2, 3);
    // Marks the rows 10, 11 and 12 in memory order. Read as bottom first, memory row 2 is the top
    // of the picture, so the upright copy begins with 12 and ends with 10.
    for (int y = 0; y < 3; ++y) s.row(y)[0] = uint8_t(10 + y);
    const Image top = readUpright(s, RowOrder::TopFirst), bottom = readUpright(s, RowOrder::BottomFirst);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(top.row(y)[0], 10 + y);
        EXPECT_EQ(bottom.row(y)[0], 12 - y);
    }
}

// ---- Fast paths against the reference on seeded random draws ----

enum class Placement { Integer, Flipped, Turned, Stretched, HalfPixel, Tiny, Huge, Flat, Far, Squashed };
// The names are looked up by the enumerator's number, so this list must keep the order of
// Placement and gain an entry with it.
const char* placementName(Placement p) {
    static const char* names[] = {"integer", "flipped", "turned", "stretched", "half-pixel",
                                  "tiny", "huge", "flat", "far", "squashed"};
    return names[int(p)];
}


Affine randomPlacement(Random& rng, Placement p, Size surface, Size source) {
    // Anything from one source size left of or above the surface up to its far edge, so unscaled
    // pictures lie inside, across a border or just outside.
    const Vec2 at{uniform(rng, -source.width, surface.width), uniform(rng, -source.height, surface.height)};
    const Vec2 centre{source.width / 2, source.height / 2};
    // The rightmost factor acts first: the source's centre goes to the origin, inner turns or
    // scales it there, and the result is moved so that the centre lands on at. Without the first
    // step a large scale would also throw the picture far from the chosen point.
    auto about = [&](const Affine& inner) {
        return Affine::translation(at.x, at.y) * inner * Affine::translation(-centre.x, -centre.y);
    };
    switch (p) {
    case Placement::Integer:
        return Affine::translation(std::floor(at.x), std::floor(at.y));
    case Placement::Flipped:
        return Affine::translation(std::floor(at.x), std::floor(at.y)) *
               Affine::scaling(rng.next() % 2 ? -1 : 1, rng.next() % 2 ? -1 : 1);
    case Placement::Turned:
        return about(Affine::rotationClockwise(uniform(rng, -360, 360)) *
                     Affine::scaling(uniform(rng, 0.2f, 5), uniform(rng, 0.2f, 5)));
    case Placement::Stretched:
        return about(Affine::scaling(uniform(rng, -4, 4), uniform(rng, -4, 4)));
    case Placement::HalfPixel:
        // x sits half way between pixels and y at 0, 0.25, 0.5 or 0.75, so linear samples mix
        // neighbouring texels by fixed weights without any scaling.
        return Affine::translation(std::floor(at.x) + 0.5f, std::floor(at.y) + 0.25f * between(rng, 0, 3));
    case Placement::Tiny:
        // At a scale of at most 0.02, a picture 40 texels wide is no more than 0.8 pixels across,
        // so many of these draws cover no pixel centre and must leave the surface alone.
        return about(Affine::scaling(uniform(rng, 1e-4f, 2e-2f), uniform(rng, 1e-4f, 1)));
    case Placement::Huge: {
        // The source's middle, moved sideways by up to 0.4 texels, is placed at the middle of the
        // surface. Each texel spans at least 25 pixels, so long stretches of a row sample between
        // the same neighbours.
        const float k = uniform(rng, 50, 1e4f);
        return Affine::translation(surface.width / 2, surface.height / 2) *
               Affine::rotationClockwise(uniform(rng, 0, 90)) * Affine::scaling(k, k * uniform(rng, 0.5f, 2)) *
               Affine::translation(-centre.x + uniform(rng, -0.4f, 0.4f), -centre.y);
    }
    case Placement::Flat:
        // One axis is scaled to 0, so the area is zero and the transform has no inverse.
        return about(rng.next() % 2 ? Affine::scaling(0, 2) : Affine::scaling(3, 0));
    case Placement::Far:
        return Affine::translation(rng.next() % 2 ? 1e8f : -1e8f, at.y) * Affine::rotationClockwise(10);
    case Placement::Squashed:
        // Whole texels across, any scale and offset down (a sprite in a squashed layer).
        return Affine::translation(std::floor(at.x), at.y) *
               Affine::scaling(1, uniform(rng, 0.3f, 3) * (rng.next() % 2 ? -1 : 1));
    }
    return {};
}

// Everything needed to repeat one draw on several surfaces. draw.image is made from image, so it
// has to be made again whenever image is replaced. The three kinds share one transform, blend,
// mask and tint; makeRandomDraw copies them into fillDraw last.
struct RandomDraw {
    enum Kind { Quad, Polygon, Fill } kind = Quad;
    Image image;
    ImageDraw draw;
    FillDraw fillDraw;
    std::vector<Vec2> polygon;
    IntRect clip;
    Placement placement = Placement::Integer;
    int width = 0, height = 0;
    // The text has to be enough to rebuild a failing case. Blend, mask, tint and opacity are read
    // from draw even for a fill, which is right as long as fillDraw holds the same values.
    std::string describe() const {
        std::ostringstream o;
        const Affine& m = kind == Fill ? fillDraw.transform : draw.transform;
        o << (kind == Quad ? "quad" : kind == Polygon ? "polygon" : "fill") << " on " << width << "x"
          << height << " clip " << clip.x << "," << clip.y << " " << clip.width << "x" << clip.height
          << ", image " << image.width << "x" << image.height << " source " << draw.source.x << ","
          << draw.source.y << " " << draw.source.width << "x" << draw.source.height << ", "
          << placementName(placement) << " [" << m.a << " " << m.b << " " << m.c << " " << m.d << " "
          << m.tx << " " << m.ty << "], blend " << blendFactorName(draw.blend.src) << "/"
          << blendFactorName(draw.blend.dst) << ", mask " << draw.mask.r << draw.mask.g
          << draw.mask.b << draw.mask.a << ", tint " << int(draw.tint.r) << "," << int(draw.tint.g)
          << "," << int(draw.tint.b) << " opacity " << int(draw.opacity) << ", "
          << (draw.filter == Filter::Nearest ? "nearest" : "linear")
          << (draw.image.opaque ? ", opaque" : "");
        return o.str();
    }
};

// Builds one draw from the generator, choosing size, picture, source, placement, blend settings,
// clip and kind in that order. Later choices depend on earlier ones, and hot draws skip some
// random numbers, so a change to one step gives different cases from there on for the same seed.
RandomDraw makeRandomDraw(Random& rng, BlendFunc blend, bool large) {
    RandomDraw r;
    r.width = large ? between(rng, 256, 1024) : between(rng, 1, 64);
    r.height = large ? between(rng, 256, 1024) : between(rng, 1, 64);
    const int iw = large ? between(rng, 1, 300) : between(rng, 1, 40);
    const int ih = large ? between(rng, 1, 300) : between(rng, 1, 40);
    r.image = test::randomImage(rng, iw, ih);
    const bool opaque = rng.next() % 5 == 0;
    if (opaque) {
        // Byte 3 of each pixel is its alpha. It is raised to 255 before the view is made, so that
        // the opaque flag given to the view is true of the pixels.
        for (std::size_t i = 3; i < r.image.pixels.size(); i += 4) r.image.pixels[i] = 255;
    }
    r.draw = ImageDraw(ImageView(r.image, opaque));
    const int sx = between(rng, 0, iw - 1), sy = between(rng, 0, ih - 1);
    // Half the draws use the whole picture, the others a part that stays inside it and has at
    // least one texel. With iw = 10 and sx = 7 the width is between 1 and 3.
    r.draw.source = rng.next() % 2 ? IntRect{0, 0, iw, ih}
                                   : IntRect{sx, sy, between(rng, 1, iw - sx), between(rng, 1, ih - sy)};
    // Half the draws take the shapes of the hot paths: pixel-aligned, unmodulated, all
    // channels; the rest spread over every placement.
    const bool hot = rng.next() % 2 == 0;
    // Relies on the order of Placement: a remainder by 2 gives Integer or Flipped, a remainder by
    // 9 gives Integer to Far. Squashed, the tenth, is left out here and is named directly by the
    // integer bilinear test.
    r.placement = hot ? Placement(rng.next() % 2) : Placement(rng.next() % 9);
    const Size src{float(r.draw.source.width), float(r.draw.source.height)};
    r.draw.transform = randomPlacement(rng, r.placement, {float(r.width), float(r.height)}, src);
    r.draw.blend = blend;
    // Each channel is chosen on its own, so all four can be off; such a draw must change nothing.
    if (!hot && rng.next() % 3 == 0) r.draw.mask = {rng.next() % 2 == 0, rng.next() % 2 == 0, rng.next() % 2 == 0, rng.next() % 2 == 0};
    if (!hot && rng.next() % 3 != 0) {
        r.draw.tint = {uint8_t(rng.next()), uint8_t(rng.next()), uint8_t(rng.next())};
        r.draw.opacity = uint8_t(rng.next());
    }
    if (rng.next() % 4 == 0) r.draw.filter = Filter::Nearest;
    if (hot && rng.next() % 2 == 0) {
        // Sprites as drawn: a soft disc, often larger than a kernel group.
        r.image = test::discSprite(iw * 3, ih * 3);
        // The old view described the picture just replaced, so the view and the source rectangle
        // are set again. The new transform is a whole-pixel move, so a placement still labelled
        // Integer or Flipped remains pixel-aligned, which the exact check in runRandomDraw depends
        // on.
        r.draw.image = ImageView(r.image, false);
        r.draw.source = {0, 0, r.image.width, r.image.height};
        r.draw.transform = Affine::translation(std::floor(uniform(rng, -r.image.width, r.width)),
                                               std::floor(uniform(rng, -r.image.height, r.height)));
    }
    r.clip = {0, 0, r.width, r.height};
    if (rng.next() % 3 == 0) {
        const int cx = between(rng, 0, r.width - 1), cy = between(rng, 0, r.height - 1);
        r.clip = {cx, cy, between(rng, 1, r.width - cx), between(rng, 1, r.height - cy)};
    }
    const uint32_t k = rng.next() % 6;
    // A hot draw is always a quad. Of the others, half are quads (0 to 2), a third polygons (3 and
    // 4) and a sixth fills (5).
    r.kind = k < 3 || hot ? RandomDraw::Quad : k < 5 ? RandomDraw::Polygon : RandomDraw::Fill;
    if (r.kind == RandomDraw::Polygon) {
        // Points on an ellipse inside the source rectangle, in order: convex.
        const int n = between(rng, 3, ConvexPolygon::kMaxPoints);
        // Each step is 0.3 to 1.0 of an even share of the circle, so the points go round once
        // without passing the first. With n = 4 a step is at most 1.57, and the fourth point is at
        // most 4.71 past the start. That keeps the polygon convex, as its drawing needs.
        float angle = uniform(rng, 0, 6.2831f);
        for (int i = 0; i < n; ++i, angle += 6.2831f / n * uniform(rng, 0.3f, 1.0f)) {
            r.polygon.push_back({src.width * (0.5f + 0.5f * std::cos(angle)),
                                 src.height * (0.5f + 0.5f * std::sin(angle))});
        }
    }
    r.fillDraw.size = src;
    r.fillDraw.transform = r.draw.transform;
    r.fillDraw.color = r.draw.tint;
    r.fillDraw.opacity = r.draw.opacity;
    r.fillDraw.blend = blend;
    r.fillDraw.mask = r.draw.mask;
    return r;
}

// Draws r once by the reference, then once per kernel set, on copies of the same surface.
// exactCount goes up by one for each kernel set that agrees to the bit, not once per draw, and
// callers have to scale their totals to match.
void runRandomDraw(Random& rng, const RandomDraw& r, int& exactCount) {
    Surface start(r.width, r.height);
    if (rng.next() % 2) {
        test::randomBytes(rng, start);
    } else {
        Image bg = test::randomImage(rng, r.width, r.height);
        // Copied row by row because the two may differ in the distance between rows; only the
        // width's bytes are sure to match.
        for (int y = 0; y < r.height; ++y) std::memcpy(start.row(y), bg.row(y), std::size_t(r.width) * 4);
    }
    // The clip is set before the copies are made, so reference and fast draws are limited alike.
    // The comparison covers the whole surface, so a pixel written outside the clip is found too.
    start.setClip(r.clip);
    Surface want = start;
    switch (r.kind) {
    case RandomDraw::Quad: reference::drawImage(want, r.draw); break;
    case RandomDraw::Polygon: reference::drawImagePolygon(want, r.draw, r.polygon); break;
    case RandomDraw::Fill: reference::fill(want, r.fillDraw); break;
    }
    forEachKernelSet([&] {
        Surface got = start;
        switch (r.kind) {
        case RandomDraw::Quad: drawImage(got, r.draw); break;
        case RandomDraw::Polygon: drawImagePolygon(got, r.draw, r.polygon); break;
        case RandomDraw::Fill: fill(got, r.fillDraw); break;
        }
        const test::Difference d = test::compare(test::toImage(got), test::toImage(want));
        // One step of difference per channel is allowed because the two paths may round
        // differently. This ASSERT leaves only the lambda, which is why the callers ask
        // HasFatalFailure() after each draw.
        ASSERT_LE(d.maxDiff, 1) << r.describe() << "\n  differs by " << d.maxDiff << " at " << d.x
                                << "," << d.y << " channel " << d.channel;
        // Unmodulated nearest draws run on integers and must match to the bit.
        const bool integer = r.kind != RandomDraw::Fill && r.draw.tint == Color3B{} &&
                             r.draw.opacity == 255 &&
                             (r.draw.filter == Filter::Nearest ||
                              r.placement == Placement::Integer || r.placement == Placement::Flipped);
        // Integer and Flipped count even with the linear filter: their pixel centres fall exactly
        // on texel centres, so each sample has one texel at full weight and there is nothing to
        // round.
        if (integer) {
            EXPECT_EQ(d.maxDiff, 0) << r.describe();
        }
        exactCount += d.maxDiff == 0;
    });
}

TEST(FastPaths, MatchTheReferenceForEveryBlendPair) {
    Random rng(20240611);
    int exact = 0, total = 0;
    for (BlendFactor src : kAllBlendFactors) {
        for (BlendFactor dst : kAllBlendFactors) {
            // Gives each ordered pair of source and destination factors 24 draws of its own, all
            // from one generator. A pair's cases therefore depend on the number of draws made
            // before it.
            for (int k = 0; k < 24; ++k) {
                const RandomDraw r = makeRandomDraw(rng, {src, dst}, false);
                runRandomDraw(rng, r, exact);
                // Counts in the same unit as exact. With two kernel sets, one draw adds 2 here and
                // at most 2 there.
                total += int(availableKernelSets().size());
                if (HasFatalFailure()) return;
            }
        }
    }
    // Most draws agree to the bit; the float paths may differ by one in rare roundings.
    EXPECT_GT(exact, total * 9 / 10);
}

TEST(FastPaths, MatchTheReferenceOnLargeSurfaces) {
    Random rng(99);
    const BlendFunc blends[] = {BlendFunc::premultiplied(), BlendFunc::additive(),
                                {BF::SrcAlpha, BF::OneMinusSrcAlpha}, {BF::Zero, BF::OneMinusSrcAlpha},
                                {BF::DstColor, BF::OneMinusSrcAlpha}, BlendFunc::replace()};
    // Needed for the call but not judged here: this test asks only for the limits that
    // runRandomDraw itself checks. The 12 draws go through the six blends twice.
    int exact = 0;
    for (int k = 0; k < 12; ++k) {
        const RandomDraw r = makeRandomDraw(rng, blends[k % std::size(blends)], true);
        runRandomDraw(rng, r, exact);
        if (HasFatalFailure()) return;
    }
}

TEST(FastPaths, IntegerBilinearBlendsMatchTheReference) {
    // The blends that bilinear draws run in integers (over, additive, additive by source
    // alpha, replace), tinted or not, across rows long enough for several blocks and
    // stretches, with sources clamped at every edge and sub-rectangles of larger pictures.
    // Tinted pixel-aligned draws of these blends take the same integer arithmetic, and
    // sprites squashed only vertically a walk of their own.
    Random rng(31337);
    const BlendFunc blends[] = {BlendFunc::premultiplied(), BlendFunc::additive(),
                                {BF::SrcAlpha, BF::One}, BlendFunc::replace()};
    const Placement placements[] = {Placement::Turned, Placement::Stretched, Placement::HalfPixel,
                                    Placement::Huge,   Placement::Tiny,      Placement::Integer,
                                    Placement::Flipped, Placement::Squashed};
    for (int k = 0; k < 256; ++k) {
        const BlendFunc blend = blends[k % std::size(blends)];
        // The placement moves on only after all four blends have had their turn, so 32 cases pair
        // each blend with each of the eight placements and 256 cases go round eight times. Using k
        // directly for both would tie each placement to a single blend.
        const Placement placement = placements[(k / 4) % std::size(placements)];
        const int w = between(rng, 16, 300), h = between(rng, 16, 200);
        // At least 2 texels each way, because the sub-rectangle below takes its corner from 0 to
        // iw - 2 and then a width of 2 to iw - sx. A smaller picture would leave between an empty
        // range.
        const int iw = between(rng, 2, 120), ih = between(rng, 2, 120);
        const Image im = k % 3 == 0 ? test::discSprite(iw, ih) : test::randomImage(rng, iw, ih);
        ImageDraw d{ImageView(im)};
        if (k % 5 == 0) {
            const int sx = between(rng, 0, iw - 2), sy = between(rng, 0, ih - 2);
            d.source = {sx, sy, between(rng, 2, iw - sx), between(rng, 2, ih - sy)};
        }
        d.transform = randomPlacement(rng, placement, {float(w), float(h)},
                                      {float(d.source.width), float(d.source.height)});
        d.blend = blend;
        if (k % 2) {
            d.tint = {uint8_t(rng.next()), uint8_t(rng.next()), uint8_t(rng.next())};
            d.opacity = uint8_t(rng.next());
        }
        Surface start(w, h);
        if (k % 4 < 2) {
            test::randomBytes(rng, start);
        } else {
            const Image bg = test::randomImage(rng, w, h);
            for (int y = 0; y < h; ++y) std::memcpy(start.row(y), bg.row(y), std::size_t(w) * 4);
        }
        Surface want = start;
        // The reference draws once per case, and the same result judges each kernel set.
        reference::drawImage(want, d);
        forEachKernelSet([&] {
            Surface got = start;
            drawImage(got, d);
            const test::Difference diff = test::compare(test::toImage(got), test::toImage(want));
            ASSERT_LE(diff.maxDiff, 1) << "case " << k << " " << placementName(placement) << " blend "
                                       << blendFactorName(blend.src) << "/" << blendFactorName(blend.dst)
                                       << " differs at " << diff.x << "," << diff.y << " channel "
                                       << diff.channel;
        });
        if (HasFatalFailure()) return;
    }
}

// Blocks of flat colour, opaque or not, with a round hole and stray texels: the flat
// opaque areas of full-window masks and backdrops.
Image flatBlocks(Random& rng, int w, int h) {
    Image im = test::blankImage(w, h);
    const int bw = between(rng, 3, 40), bh = between(rng, 3, 40);
    Color4B colours[6];
    for (Color4B& c : colours) {
        // Two colours in three are opaque on average. The rest get any alpha, and their channels
        // are passed through premul with it, so the picture holds runs that may be written whole
        // next to runs that must be blended.
        const int a = rng.next() % 3 ? 255 : int(rng.next() % 256);
        c = {test::premul(int(rng.next() % 256), a), test::premul(int(rng.next() % 256), a),
             test::premul(int(rng.next() % 256), a), uint8_t(a)};
    }
    const double cx = between(rng, 0, w), cy = between(rng, 0, h), r = between(rng, 0, 30);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Neighbouring blocks take different entries: one block to the right adds 7, which is
            // 1 modulo 6, and one block down adds 3. So block (1, 0) uses colour 1 and block (0,
            // 1) colour 3, and runs really end at block borders.
            Color4B c = colours[((x / bw) * 7 + (y / bh) * 3) % 6];
            // Distance is measured from the texel's centre. With r = 0 no texel is closer than
            // that, so some pictures have no hole.
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) < r) c = {};
            // About one texel in 97 breaks its block. It is opaque like many blocks, so a run that
            // looked at alpha alone and not at the colour would go wrong here.
            if (rng.next() % 97 == 0) c = {uint8_t(rng.next()), 0, 0, 255};
            std::memcpy(im.row(y) + 4 * x, &c, 4);
        }
    return im;
}

TEST(FastPaths, FlatAreasDrawnAsSolidRunsMatchTheReference) {
    // Magnified, axis-aligned draws of pictures with flat areas: runs whose every tap is
    // one opaque texel are written whole. Their ends must stop where a sample first
    // reaches another texel, at any scale and offset, in sub-rectangles, under clips, for
    // the blends that keep the texel (over, replace) and those that do not.
    Random rng(4242);
    const BlendFunc blends[] = {BlendFunc::premultiplied(), BlendFunc::replace(),
                                BlendFunc::additive(), {BF::SrcAlpha, BF::OneMinusSrcAlpha}};
    for (int k = 0; k < 160; ++k) {
        const BlendFunc blend = blends[k % std::size(blends)];
        const int w = between(rng, 40, 400), h = between(rng, 20, 120);
        const Image im = flatBlocks(rng, between(rng, 8, 160), between(rng, 8, 80));
        // Not flagged as opaque, since the blocks, and the hole above all, may hold transparent
        // texels.
        ImageDraw d{ImageView(im, false)};
        if (k % 5 == 1) {
            const int sx = between(rng, 0, im.width - 2), sy = between(rng, 0, im.height - 2);
            d.source = {sx, sy, between(rng, 2, im.width - sx), between(rng, 2, im.height - sy)};
        }
        // Mostly magnified; now and then 1:1 at a fraction of a pixel, or flipped.
        const float sx = k % 7 == 3 ? 1.0f : uniform(rng, 1.0f, 6.0f) * (k % 11 == 5 ? -1 : 1);
        // Vertically the scale may go down to 0.5, so some draws skip rows while still magnifying
        // across. When k % 7 is 3 both scales are 1 and the random offset alone puts samples
        // between texels.
        const float sy = k % 7 == 3 ? 1.0f : uniform(rng, 0.5f, 6.0f) * (k % 9 == 4 ? -1 : 1);
        d.transform = Affine::translation(uniform(rng, -60, float(w)), uniform(rng, -40, float(h))) *
                      Affine::scaling(sx, sy);
        d.blend = blend;
        // 0 and 255 are left out, so this draw is really faded: its opaque texels are no longer
        // opaque once scaled and may not be copied as they are.
        if (k % 13 == 6) d.opacity = uint8_t(between(rng, 1, 254));
        Surface start(w, h);
        // Random bytes beneath make a missing or overlong run visible, as it would not be on a
        // flat background.
        test::randomBytes(rng, start);
        if (k % 3 == 2) {
            const int cx = between(rng, 0, w - 1), cy = between(rng, 0, h - 1);
            start.setClip({cx, cy, between(rng, 1, w - cx), between(rng, 1, h - cy)});
        }
        Surface want = start;
        reference::drawImage(want, d);
        forEachKernelSet([&] {
            Surface got = start;
            drawImage(got, d);
            const test::Difference diff = test::compare(test::toImage(got), test::toImage(want));
            ASSERT_LE(diff.maxDiff, 1) << "case " << k << " blend " << blendFactorName(blend.src) << "/"
                                       << blendFactorName(blend.dst) << " scale " << sx << "," << sy
                                       << " differs at " << diff.x << "," << diff.y << " channel "
                                       << diff.channel;
        });
        if (HasFatalFailure()) return;
    }
}

TEST(WholePicture, OpaquenessAndClearnessLookAtEveryPixel) {
    // Odd pixel counts leave a pixel after the last whole word; -1 changes nothing.
    struct Case {
        int w, h, x, y;
    } cases[] = {{3, 3, -1, -1}, {3, 3, 2, 2}, {3, 3, 0, 0}, {4, 2, 1, 1}, {5, 1, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.x));
        const bool changed = c.x >= 0;
        Image opaque = test::blankImage(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) test::setPixel(opaque, x, y, 10, 20, 30, 255);
        // 254 is the smallest step away from opaque, so a test that only looked at the high bits
        // of alpha would miss it.
        if (changed) test::setPixel(opaque, c.x, c.y, 10, 20, 30, 254);
        EXPECT_EQ(opaqueness(opaque), !changed);
        for (int channel = 0; channel < 4; ++channel) {
            Image clear = test::blankImage(c.w, c.h);
            // The value 1 is tried in each channel by turn: a picture with colour but zero alpha
            // is not clear either.
            if (changed) clear.row(c.y)[4 * c.x + channel] = 1;
            EXPECT_EQ(clearness(clear), !changed) << "channel " << channel;
        }
    }
}

TEST(ClearTileMap, MarksTilesWhoseEveryByteIsZero) {
    // 20x12: tiles of 8x8 make a 3x2 map, the last column and row partly outside.
    Image im = test::blankImage(20, 12);
    im.row(2)[4 * 9 + 1] = 7;   // colour without alpha still adds under (ONE, ONE)
    im.row(11)[4 * 19 + 3] = 1; // the last texel, in a partial tile
    const ClearTiles t = clearTiles(ImageView(im));
    // Texel (9, 2) lies in tile column 9 / 8 = 1 of row 0, entry 1. Texel (19, 11) lies in column
    // 2 of row 1, entry 1 * 3 + 2 = 5. The map runs row by row, so those two entries are 0 and the
    // other four are 1.
    ASSERT_EQ(t.columns, 3);
    ASSERT_EQ(t.rows, 2);
    EXPECT_EQ(t.clear, (std::vector<uint8_t>{1, 0, 1, 1, 1, 0}));
    EXPECT_TRUE(t.fits(20, 12));
    // Another size is refused even when it has as many tiles.
    EXPECT_FALSE(t.fits(24, 12));
    EXPECT_FALSE(t.fits(20, 9));
}

TEST(FastPaths, ClearTileMapsChangeNothingButSpeed) {
    // Pictures with large clear areas, drawn with and without their map: the results must
    // be identical, whatever the blend (replace must still write the clear texels), the
    // placement, the source rectangle or the clip, and a map of another size is ignored.
    Random rng(8086);
    const BlendFunc blends[] = {BlendFunc::premultiplied(), BlendFunc::additive(),
                                {BF::SrcAlpha, BF::One}, {BF::SrcAlpha, BF::OneMinusSrcAlpha},
                                BlendFunc::replace(), {BF::DstColor, BF::OneMinusSrcAlpha},
                                {BF::One, BF::OneMinusSrcColor}};
    const Placement placements[] = {Placement::Integer, Placement::Flipped, Placement::Turned,
                                    Placement::Stretched, Placement::HalfPixel};
    // All clear, for a picture of nearly the same size as each drawn one.
    ClearTiles wrongSize;
    for (int k = 0; k < 140; ++k) {
        const BlendFunc blend = blends[k % std::size(blends)];
        const Placement placement = placements[(k / 7) % std::size(placements)];
        const int w = between(rng, 8, 160), h = between(rng, 8, 120);
        Image im = test::discSprite(between(rng, 10, 90), between(rng, 10, 90));
        // Clear blocks at random places, on and off the tile grid.
        for (int b = 0; b < 3; ++b) {
            const int bx = between(rng, 0, im.width - 1), by = between(rng, 0, im.height - 1);
            const int bw = between(rng, 1, 24), bh = between(rng, 1, 24);
            // The block is cut at the right and bottom borders, since its corner may be the last
            // texel; without the cut memset would run on into the next row or past the end.
            for (int y = by; y < std::min(im.height, by + bh); ++y)
                std::memset(im.row(y) + 4 * bx, 0, 4 * std::size_t(std::min(bw, im.width - bx)));
        }
        const ClearTiles tiles = clearTiles(ImageView(im));
        // One column wider and wholly clear. If a draw used it without comparing sizes, visible
        // texels would pass for clear ones and misfit would differ from plain.
        wrongSize = clearTiles(ImageView(test::blankImage(im.width + 1, im.height)));
        ImageDraw d{ImageView(im)};
        if (k % 4 == 1) {
            const int sx = between(rng, 0, im.width - 2), sy = between(rng, 0, im.height - 2);
            d.source = {sx, sy, between(rng, 2, im.width - sx), between(rng, 2, im.height - sy)};
        }
        d.transform = randomPlacement(rng, placement, {float(w), float(h)},
                                      {float(d.source.width), float(d.source.height)});
        d.blend = blend;
        if (k % 3 == 0) {
            d.tint = {uint8_t(rng.next()), uint8_t(rng.next()), uint8_t(rng.next())};
            d.opacity = uint8_t(rng.next());
        }
        Surface start(w, h);
        test::randomBytes(rng, start);
        if (k % 2) {
            const int cx = between(rng, 0, w - 1), cy = between(rng, 0, h - 1);
            start.setClip({cx, cy, between(rng, 1, w - cx), between(rng, 1, h - cy)});
        }
        Surface want = start;
        reference::drawImage(want, d);
        forEachKernelSet([&] {
            // Three copies of one start: no map, the right map and the misfit. The first two must
            // agree to the byte, since a map may only save work. Only the comparison with the
            // reference allows a difference of 1.
            Surface plain = start, mapped = start, misfit = start;
            drawImage(plain, d);
            ImageDraw withMap = d;
            withMap.image.clearTiles = &tiles;
            drawImage(mapped, withMap);
            withMap.image.clearTiles = &wrongSize;
            drawImage(misfit, withMap);
            const std::string what = std::string("case ") + std::to_string(k) + " " +
                                     placementName(placement) + " blend " +
                                     std::string(blendFactorName(blend.src)) + "/" +
                                     std::string(blendFactorName(blend.dst));
            ASSERT_TRUE(test::sameSurface(mapped, plain)) << what;
            ASSERT_TRUE(test::sameSurface(misfit, plain)) << what;
            ASSERT_LE(test::compare(test::toImage(mapped), test::toImage(want)).maxDiff, 1) << what;
        });
        if (HasFatalFailure()) return;
    }
}

// A picture whose rows are all alike may be read through a stride of 0 (its first row over
// and over): every kernel walk must then give the very pixels of the whole picture.
TEST(FastPaths, PicturesOfAlikeRowsDrawTheSameFromTheirFirstRow) {
    Random rng(23);
    using BF = BlendFactor;
    const BlendFunc blends[] = {BlendFunc::premultiplied(), BlendFunc::additive(),
                                BlendFunc::replace(), {BF::DstColor, BF::OneMinusSrcAlpha}};
    const Placement placements[] = {Placement::Integer, Placement::Flipped, Placement::Turned,
                                    Placement::Stretched, Placement::HalfPixel};
    for (int k = 0; k < 60; ++k) {
        const Placement placement = placements[k % std::size(placements)];
        Image im = test::blankImage(between(rng, 2, 120), between(rng, 2, 90));
        for (int x = 0; x < im.width; ++x) {
            const uint8_t a = k % 3 == 0 ? 255 : uint8_t(rng.next());
            uint8_t* p = im.row(0) + 4 * x;
            // A remainder by a + 1 keeps each colour at or below alpha, as premultiplied pixels
            // require. The sum is made in int, so alpha 255 gives 256 instead of wrapping to 0,
            // and alpha 0 leaves only colour 0.
            p[0] = uint8_t(rng.next() % (a + 1)), p[1] = uint8_t(rng.next() % (a + 1));
            p[2] = uint8_t(rng.next() % (a + 1)), p[3] = a;
        }
        // Makes the condition for a stride of 0 true: each row holds the same bytes as the first.
        for (int y = 1; y < im.height; ++y) std::memcpy(im.row(y), im.row(0), 4 * std::size_t(im.width));
        const int w = between(rng, 8, 160), h = between(rng, 8, 120);
        ImageDraw d{ImageView(im, k % 3 == 0)};
        d.transform = randomPlacement(rng, placement, {float(w), float(h)},
                                      {float(im.width), float(im.height)});
        // The blend changes after five cases, once each placement has been used, so 20 cases pair
        // them all and 60 go round three times.
        d.blend = blends[(k / 5) % std::size(blends)];
        if (k % 2) d.opacity = uint8_t(rng.next());
        Surface start(w, h);
        test::randomBytes(rng, start);
        forEachKernelSet([&] {
            Surface whole = start, firstRow = start;
            drawImage(whole, d);
            ImageDraw alike = d;
            // The address of row y is the first row plus y times the stride, so each row now reads
            // the first. The height stays as it was, so coverage and clamping do not change.
            alike.image.stride = 0;
            drawImage(firstRow, alike);
            // No tolerance here: both draws run the same kernels on the same texel values, so even
            // a difference of 1 would mean that a walk steps between rows by something other than
            // the stride.
            ASSERT_TRUE(test::sameSurface(firstRow, whole)) << "case " << k << " " << placementName(placement);
        });
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace moor
