// Progress-timer shapes: radial sweeps and cropped bars.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/render.h"
#include "render_test_util.h"

namespace moor {
namespace {

// Checks the convex pieces that radialProgressShape and barProgressShape return, first as geometry
// and then as pixels. The geometry tests sum the pieces' areas (a shoelace sum, made absolute so
// either winding works) and look at corners; the drawing tests send the pieces through
// drawImagePolygon and compare each pixel with a result worked out separately. Area alone would
// miss a piece in the wrong place or two pieces sharing a seam pixel, which the drawing tests
// catch.
double area(const ConvexPolygon& p) {
    double a = 0;
    for (int i = 0; i < p.count; ++i) {
        const Vec2 u = p.points[i], v = p.points[(i + 1) % p.count];
        a += double(u.x) * v.y - double(v.x) * u.y;
    }
    return std::fabs(a) / 2;
}

double totalArea(const ProgressShape& s) {
    double a = 0;
    for (const ConvexPolygon& p : s) a += area(p);
    return a;
}

// Walks the corners and requires the cross products of neighbouring edges to share one sign.
// Nearly zero products are skipped, so a point in the middle of a straight side or a repeated
// corner does not fail the check.
bool convex(const ConvexPolygon& p) {
    int sign = 0;
    for (int i = 0; i < p.count; ++i) {
        const Vec2 a = p.points[i], b = p.points[(i + 1) % p.count],
                   c = p.points[(i + 2) % p.count];
        const double cross = double(b.x - a.x) * (c.y - b.y) - double(b.y - a.y) * (c.x - b.x);
        if (std::fabs(cross) < 1e-9) continue;
        const int s = cross > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    return true;
}

TEST(RadialProgress, SweepsClockwiseFromTwelve) {
    // On a square around its centre, every eighth of a turn uncovers an eighth of the area.
    const Size size{40, 40};
    // Each eighth on the 40 by 40 square is a triangle with legs of 20 and 20, area 200, so 37.5%
    // must give 600.
    for (int eighth = 1; eighth <= 8; ++eighth) {
        const float p = 12.5f * eighth;
        const ProgressShape s = radialProgressShape(size, p);
        ASSERT_GE(s.count, 1) << p;
        // A sweep of more than half a turn has a reflex angle at the centre, so 5, 6 and 7 eighths
        // take two convex pieces. The full turn is the plain rectangle again, in one piece.
        EXPECT_EQ(s.count, eighth > 4 && eighth < 8 ? 2 : 1) << p;
        for (const ConvexPolygon& piece : s) EXPECT_TRUE(convex(piece)) << p;
        EXPECT_NEAR(totalArea(s), 1600.0 * eighth / 8, 1e-3) << p;
    }
    // A quarter of any rectangle is its top-right quadrant.
    const ProgressShape quarter = radialProgressShape({60, 20}, 25);
    ASSERT_EQ(quarter.count, 1);
    // The quadrant is 30 by 10.
    EXPECT_NEAR(area(quarter.pieces[0]), 300, 1e-3);
    for (const Vec2& v : quarter.pieces[0].view()) {
        EXPECT_GE(v.x, 30 - 1e-4);
        EXPECT_LE(v.y, 10 + 1e-4);  // y runs down: the top half
    }
}

TEST(RadialProgress, ClampsThePercentage) {
    struct Case {
        float percentage;
        double wantArea;
    } cases[] = {
        {0, 0}, {-5, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {100, 200}, {150, 200},
    };
    // The full shape is 20 by 10, area 200. Negative and NaN percentages count as 0, and 150
    // counts as 100.
    for (const Case& c : cases) {
        const ProgressShape s = radialProgressShape({20, 10}, c.percentage);
        EXPECT_NEAR(totalArea(s), c.wantArea, 1e-6) << c.percentage;
    }
    // A size with no width gives no pieces, whatever the percentage.
    EXPECT_EQ(radialProgressShape({0, 10}, 50).count, 0);
}

TEST(BarProgress, CropsFromTheMidpoint) {
    // A rate of 1 makes that axis shrink with the percentage, and 0 keeps it whole. The midpoint's
    // y runs up while the corners run down: midpoint y 0 at 30% of height 100 leaves rows 70 to
    // 100.
    struct Case {
        const char* what;
        Size size;
        Vec2 midpoint, rate;
        float percentage;
        float x0, y0, x1, y1;  // local, y down; all zero for nothing
    } cases[] = {
        {"fills upwards", {10, 100}, {1, 0}, {0, 1}, 30, 0, 70, 10, 100},
        {"from the left", {40, 20}, {0, 0.5f}, {1, 0}, 25, 0, 0, 10, 20},
        {"from the right", {40, 20}, {1, 0.5f}, {1, 0}, 25, 30, 0, 40, 20},
        {"from the top", {40, 20}, {0, 1}, {0, 1}, 50, 0, 0, 40, 10},
        {"from the centre", {40, 20}, {0.5f, 0.5f}, {1, 1}, 50, 10, 5, 30, 15},
        {"empty", {40, 20}, {0, 0}, {0, 1}, 0, 0, 0, 0, 0},
        {"rate zero stays whole", {40, 20}, {0, 0}, {0, 0}, 0, 0, 0, 40, 20},
        {"clamped", {40, 20}, {0, 0}, {1, 0}, 250, 0, 0, 40, 20},
    };
    for (const Case& c : cases) {
        const ProgressShape s = barProgressShape(c.size, c.percentage, c.midpoint, c.rate);
        // An x1 of 0 marks the cases that expect no shape; a visible bar in this table has its
        // right edge above 0.
        if (c.x1 == 0) {
            EXPECT_EQ(s.count, 0) << c.what;
            continue;
        }
        ASSERT_EQ(s.count, 1) << c.what;
        const ConvexPolygon& r = s.pieces[0];
        ASSERT_EQ(r.count, 4) << c.what;
        // Corners 0 and 2 are opposite, top-left and bottom-right, so they fix the whole
        // rectangle.
        EXPECT_FLOAT_EQ(r.points[0].x, c.x0) << c.what;
        EXPECT_FLOAT_EQ(r.points[0].y, c.y0) << c.what;
        EXPECT_FLOAT_EQ(r.points[2].x, c.x1) << c.what;
        EXPECT_FLOAT_EQ(r.points[2].y, c.y1) << c.what;
    }
}

// Draws every piece, each adding 1 to the pixels it covers.
Surface drawShape(const ProgressShape& shape, const Image& im, const Affine& m) {
    // With the caller's translation of (4, 4) this leaves a border of 4 pixels on each side, where
    // spilled pixels would show.
    Surface s(im.width + 8, im.height + 8);
    ImageDraw d{ImageView(im)};
    // At opacity 1 a white texel adds 1, so a seam pixel drawn by two pieces would read 2.
    d.transform = m, d.blend = BlendFunc::additive(), d.opacity = 1;
    for (const ConvexPolygon& piece : shape) drawImagePolygon(s, d, piece.view());
    return s;
}

TEST(RadialProgress, DrawsEachPixelOfTheSweepOnce) {
    const Image white = [] {
        Image im = test::blankImage(20, 14);
        std::fill(im.pixels.begin(), im.pixels.end(), 255);
        return im;
    }();
    for (float p : {8.0f, 37.0f, 50.0f, 73.0f, 99.0f}) {
        const Surface s =
            drawShape(radialProgressShape({20, 14}, p), white, Affine::translation(4, 4));
        const double sweep = 360.0 * p / 100;
        for (int y = 0; y < s.height(); ++y) {
            for (int x = 0; x < s.width(); ++x) {
                // The angle of the pixel centre, clockwise from 12 o'clock around (10, 7).
                const double lx = x + 0.5 - 4, ly = y + 0.5 - 4;
                // Passing x first and negated y second turns atan2 into a clockwise angle from the
                // top. The pixel centre (15.5, 7.5) gives atan2(5.5, -0.5), about 95 degrees:
                // inside the 133.2 degrees of 37%, outside the 28.8 of 8%.
                double angle = std::atan2(lx - 10, -(ly - 7)) * 180 / 3.14159265358979323846;
                if (angle < 0) angle += 360;
                const bool inside = lx > 0 && lx < 20 && ly > 0 && ly < 14 && angle < sweep;
                EXPECT_EQ(s.pixel(x, y).a, inside ? 1 : 0) << p << "% at " << x << "," << y;
            }
        }
    }
}

TEST(BarProgress, ShowsTheCroppedTexelsUnscaled) {
    Random rng(3);
    const Image im = test::randomImage(rng, 6, 10);
    Surface s(6, 10);
    ImageDraw d{ImageView(im)};
    // Replace keeps blending out of the result, so the texels can be compared byte for byte.
    d.blend = BlendFunc::replace();
    const ProgressShape bar = barProgressShape({6, 10}, 40, {0, 0}, {0, 1});
    ASSERT_EQ(bar.count, 1);
    drawImagePolygon(s, d, bar.pieces[0].view());
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 6; ++x) {
            const uint8_t* t = im.row(y) + 4 * x;
            // 40% of 10 rows, grown from the bottom, is rows 6 to 9. The rows above must keep the
            // empty value of a new surface.
            const Color4B want = y >= 6 ? Color4B{t[0], t[1], t[2], t[3]} : Color4B{};
            EXPECT_EQ(s.pixel(x, y), want) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace moor
