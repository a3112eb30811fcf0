// Progress timers: the visible geometry, the percentage bounds, and the progress actions.
#include <gtest/gtest.h>

#include <cmath>

#include "core/action.h"
#include "core/progress.h"
#include "sprite_fixture.h"

namespace moor {
namespace {

// Twice the signed area (positive counter-clockwise).
double signedArea2(const ProgressPolygon& p) {
    // Shoelace sum, kept in double to limit rounding. A 40 x 20 rectangle gives 1600, so callers
    // halve the result.
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        // The modulo joins the last corner back to the first and closes the outline.
        const Vec2 u = p[i].local, v = p[(i + 1) % p.size()].local;
        a += double(u.x) * v.y - double(v.x) * u.y;
    }
    return a;
}

// Takes the cross product of each two successive edges, wrapping at the end. A negative value is a
// clockwise turn; the small tolerance lets corners on a straight line and rounding errors pass.
bool isConvexCounterClockwise(const ProgressPolygon& p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vec2 a = p[i].local, b = p[(i + 1) % p.size()].local, c = p[(i + 2) % p.size()].local;
        const double cross = double(b.x - a.x) * (c.y - b.y) - double(b.y - a.y) * (c.x - b.x);
        if (cross < -1e-3) return false;
    }
    return true;
}

// Grows one box around the corners of all pieces. With no corners the start values remain and give
// a box of negative size, so callers must leave out empty results first.
Rect bounds(const std::vector<ProgressPolygon>& pieces) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const auto& p : pieces)
        for (const ProgressVertex& v : p) {
            x0 = std::min(x0, v.local.x);
            y0 = std::min(y0, v.local.y);
            x1 = std::max(x1, v.local.x);
            y1 = std::max(y1, v.local.y);
        }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Supplies the cropped picture. Its offset (10, 5) and size 40 x 20 reappear as plain numbers in
// the expected texture positions.
class ProgressTest : public SpriteTest {
protected:
    // A 40 x 20 picture cut from (10, 5) of a larger texture.
    Sprite* picture() {
        return Sprite::createWithTexture(Texture2D::create(solidImage(64, 32, {0, 255, 0, 255})),
                                         Rect(10, 5, 40, 20));
    }
};

TEST_F(ProgressTest, VisiblePartIsCroppedFromThePicture) {
    struct Case {
        const char* what;
        ProgressType type;
        // Both are fractions per axis. For a bar, the midpoint is the place that stays put and a
        // rate of 0 keeps that axis at full extent: midpoint x = 1 with rate (1, 0) at 25 percent
        // leaves x from 30 to 40. For a radial timer the midpoint is the centre of the sweep.
        Vec2 midpoint, rate;
        float percent;
        // A sweep beyond half a turn about the centre is not convex, so three quarters come as two
        // pieces; nothing visible means none.
        std::size_t pieces;
        Rect box;  // in the 40 x 20 content
        double areaFraction;
    };
    // Radial sweeps run clockwise from the top, with angles measured as if the content were
    // square. At 12.5 percent from the centre the edge therefore meets the corner (40, 20), giving
    // a triangle of 100 out of 800, or 0.125. A true 45 degrees in the 40 x 20 box would give only
    // half of that.
    const Case cases[] = {
        {"bar from the left, half", ProgressType::Bar, {0, 0}, {1, 0}, 50, 1, {0, 0, 20, 20}, 0.5},
        {"bar from the bottom (effort bar)",
         ProgressType::Bar,
         {1, 0},
         {0, 1},
         30,
         1,
         {0, 0, 40, 6},
         0.3},
        {"bar from the right", ProgressType::Bar, {1, 1}, {1, 0}, 25, 1, {30, 0, 10, 20}, 0.25},
        {"bar from the centre, both axes",
         ProgressType::Bar,
         {0.5f, 0.5f},
         {1, 1},
         50,
         1,
         {10, 5, 20, 10},
         0.25},
        {"bar full", ProgressType::Bar, {0, 0}, {1, 0}, 100, 1, {0, 0, 40, 20}, 1},
        {"bar empty", ProgressType::Bar, {0, 0}, {1, 0}, 0, 0, {}, 0},
        {"bar that does not change", ProgressType::Bar, {0, 0}, {0, 0}, 10, 1, {0, 0, 40, 20}, 1},
        {"radial eighth",
         ProgressType::Radial,
         {0.5f, 0.5f},
         {},
         12.5f,
         1,
         {20, 10, 20, 10},
         0.125},
        {"radial quarter is the top-right quarter",
         ProgressType::Radial,
         {0.5f, 0.5f},
         {},
         25,
         1,
         {20, 10, 20, 10},
         0.25},
        {"radial half is the right half",
         ProgressType::Radial,
         {0.5f, 0.5f},
         {},
         50,
         1,
         {20, 0, 20, 20},
         0.5},
        {"radial three quarters",
         ProgressType::Radial,
         {0.5f, 0.5f},
         {},
         75,
         2,
         {0, 0, 40, 20},
         0.75},
        {"radial about a corner", ProgressType::Radial, {0, 0}, {}, 12.5f, 1, {0, 0, 40, 20}, 0.5},
        {"radial full", ProgressType::Radial, {0.5f, 0.5f}, {}, 100, 1, {0, 0, 40, 20}, 1},
        {"radial empty", ProgressType::Radial, {0.5f, 0.5f}, {}, 0, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new timer for each case, so no setting carries over from the one before.
        ProgressTimer* t = ProgressTimer::create(picture());
        t->setType(c.type);
        t->setMidpoint(c.midpoint);
        t->setBarChangeRate(c.rate);
        t->setPercentage(c.percent);
        const auto pieces = t->visiblePolygons();
        ASSERT_EQ(pieces.size(), c.pieces);
        if (pieces.empty()) continue;
        const Rect box = bounds(pieces);
        EXPECT_NEAR(box.minX(), c.box.minX(), 1e-3);
        EXPECT_NEAR(box.minY(), c.box.minY(), 1e-3);
        EXPECT_NEAR(box.maxX(), c.box.maxX(), 1e-3);
        EXPECT_NEAR(box.maxY(), c.box.maxY(), 1e-3);
        double area = 0;
        for (const auto& p : pieces) {
            // Checked along with the area, because a clockwise piece would count as negative in
            // the sum.
            EXPECT_TRUE(isConvexCounterClockwise(p));
            area += signedArea2(p) / 2;
        }
        EXPECT_NEAR(area / (40.0 * 20.0), c.areaFraction, 1e-4);
        // Cropped, not squashed: each corner samples the texel under it.
        for (const auto& p : pieces)
            for (const ProgressVertex& v : p) {
                EXPECT_NEAR(v.texPixel.x, 10 + v.local.x, 1e-3);
                // Texture rows count downwards while local y counts upwards: the top edge y = 20
                // samples row 5 and the bottom edge y = 0 samples row 25.
                EXPECT_NEAR(v.texPixel.y, 5 + (20 - v.local.y), 1e-3);
            }
    }
}

TEST_F(ProgressTest, FollowsThePicturesFlipAndIgnoresItsScale) {
    Sprite* pic = picture();
    // The picture's own scale must not reach the timer; taken in, it would make the content 120 x
    // 10.
    pic->setScale(3, 0.5f);
    pic->setFlippedX(true);
    ProgressTimer* t = ProgressTimer::create(pic);
    EXPECT_EQ(t->contentSize(), Size(40, 20));
    t->setType(ProgressType::Bar);
    t->setMidpoint({0, 0});
    t->setBarChangeRate({1, 0});
    t->setPercentage(25);
    const auto pieces = t->visiblePolygons();
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(bounds(pieces), Rect(0, 0, 10, 20));
    // The flip mirrors the sampling, not the geometry: local x = 0 reads texel 50, the right edge
    // of the crop, and x = 10 reads texel 40.
    for (const ProgressVertex& v : pieces[0])
        EXPECT_NEAR(v.texPixel.x, 10 + (40 - v.local.x), 1e-3);

    RecordingRenderer r;
    t->setOpacity(128);
    pic->setOpacity(128);
    t->draw(r, Affine::identity());
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].polygon.size(), 4u);
    EXPECT_EQ(r.calls[0].texture, pic->texture());
    // The two opacities multiply: 128 * 128 / 255 is about 64.
    EXPECT_EQ(r.calls[0].state.opacity, 64);

    // A timer without a picture is still created and just has nothing to show.
    EXPECT_TRUE(ProgressTimer::create(nullptr)->visiblePolygons().empty());
}

TEST_F(ProgressTest, PercentageIsClampedAndStoresTheBoundExactly) {
    // NaN fails every comparison, so it needs a defined result, here 0. The bounds are compared
    // exactly, which is why 100.0001 must become 100 and not something close to it.
    const std::pair<float, float> cases[] = {
        {-5, 0},          {0, 0},     {37.5f, 37.5f}, {100, 100},
        {100.0001f, 100}, {150, 100}, {NAN, 0},       {INFINITY, 100},
    };
    ProgressTimer* t = ProgressTimer::create(picture());
    for (auto [in, out] : cases) {
        t->setPercentage(in);
        EXPECT_EQ(t->percentage(), out) << in;
    }
}

// The later-started progress action shows while both run; the older one shows again after.
TEST_F(ProgressTest, ProgressActionsStackLikeOtherActions) {
    Scene* scene = runScene();
    ProgressTimer* bar = ProgressTimer::create(picture());
    scene->addChild(bar);
    bar->setPercentage(50);
    bar->runAction(ProgressFromTo::create(10, 50, 0));  // the drain
    frames(61);                                         // 1 s after its first step
    // The first step counts as time zero, so 61 frames are 60 / 60 s: one tenth of the way from 50
    // to 0.
    EXPECT_NEAR(bar->percentage(), 45, 0.01);
    const float target = bar->percentage() + 20;
    bar->runAction(ProgressTo::create(2, target));  // the increase
    frames(1);  // the drain steps first; the increase then reads its value as the start
    // One more frame has passed, so the drain stands at 61 / 60 s, about 44.92.
    const double start = 50 - 5 * (61 / 60.0);
    EXPECT_NEAR(bar->percentage(), start, 0.01);
    // 60 frames are half of the two-second increase, hence the midpoint between start and target.
    frames(60);
    EXPECT_NEAR(bar->percentage(), start + (target - start) / 2, 0.01);
    frames(60);
    // The end value has to be hit exactly, without any interpolation error.
    EXPECT_EQ(bar->percentage(), target);
    frames(1);  // the increase is done: the drain's value shows again
    // 183 frames have run since the drain began, and the first was time zero: 182 / 60 s leave
    // about 34.83. The drain kept its own time while it was covered.
    EXPECT_NEAR(bar->percentage(), 50 - 5 * (182 / 60.0), 0.01);

    // Clears the drain, which would otherwise show again once the next action finishes.
    bar->stopAllActions();
    bar->runAction(ProgressFromTo::create(0.5f, 90, 130));
    // 40 frames outlast the half second, so the action has reached 130 and the timer holds it at
    // 100.
    frames(40);
    EXPECT_EQ(bar->percentage(), 100);
}

}  // namespace
}  // namespace moor
