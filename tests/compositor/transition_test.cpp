// Transitions: every kind from the out scene to the in scene, directions, the director's
// frame, and game-defined transitions.
#include <gtest/gtest.h>

#include <vector>

#include "compositor_fixture.h"
#include "core/transition.h"

namespace moor {
namespace {

using test::at;
using test::colorBox;
using test::near;
using test::solidImage;
using test::spriteAt;

// The three colours lie far apart compared with the tolerance of 2 used in classify(), so one
// pixel cannot match two of them.
constexpr Color4B kOut{230, 120, 20, 255}, kIn{20, 60, 220, 255}, kBlack{0, 0, 0, 255};

class TransitionDrawTest : public test::CompositorTest {
protected:
    // Plain scenes, so that a pixel tells which scene it shows.
    static Scene* solidScene(Color4B c) { return test::solidScene(c, kWidth, kHeight); }
    // Patterned scenes also reveal a picture that is shifted, scaled or mirrored, which a solid
    // colour would hide. They suit comparisons of whole frames, while the solid ones suit single
    // probes.
    static Scene* outScene() { return test::patternedOutScene(); }
    static Scene* inScene() { return test::patternedInScene(); }

    // Draws the transition at a progress chosen by the caller, so no clock has to run. The
    // transition must have been started first, as that is what gives it its out scene. The frame
    // is cleared to black beforehand, so any area that neither scene covers reads as black.
    Surface frameOf(Transition& t, float progress) {
        Surface frame(kWidth, kHeight);
        frame.clear(kBlack);
        compositor().drawTransition(frame, worldToFrame(), t, progress);
        return frame;
    }
};

enum class Shows { Out, In, Black, Other };

// Sorts a pixel by the scene it shows. A blend of the two scenes, or of a scene and black, is
// close to none of the three colours and comes out as Other.
Shows classify(Color4B p) {
    if (near(p, kOut, 2)) return Shows::Out;
    if (near(p, kIn, 2)) return Shows::In;
    if (near(p, kBlack, 2)) return Shows::Black;
    return Shows::Other;
}

// Gives the tests words to compare, so a failed probe prints "in" against "out" rather than enum
// numbers.
const char* nameOf(Shows s) {
    switch (s) {
        case Shows::Out: return "out";
        case Shows::In: return "in";
        case Shows::Black: return "black";
        case Shows::Other: return "other";
    }
    return "?";
}

TEST_F(TransitionDrawTest, EveryKindStartsAsTheOutSceneAndEndsAsTheInScene) {
    Scene* out = outScene();
    Scene* in = inScene();
    // Each scene composed alone, without a transition, is the reference for both ends.
    const Surface outPicture = compose(out), inPicture = compose(in);
    for (int k = 0; k < kBuiltInTransitionCount; ++k) {
        // The cast relies on the built-in kinds being numbered from 0 to kBuiltInTransitionCount -
        // 1 without gaps.
        const auto kind = TransitionKind(k);
        SCOPED_TRACE(transitionKindName(kind));
        Transition* t = Transition::create(kind, 1, in);
        t->start(out);
        // A difference of 1 leaves room for rounding in blends; anything larger means the end
        // frame is not the plain scene.
        EXPECT_LE(test::maxDifference(frameOf(*t, 0), outPicture), 1);
        EXPECT_LE(test::maxDifference(frameOf(*t, 1), inPicture), 1);
        const Surface half = frameOf(*t, 0.5f);
        // Halfway it has left the out scene; only the plain cut already shows the in scene.
        EXPECT_GT(test::maxDifference(half, outPicture), 8);
        if (kind != TransitionKind::Progress) {
            EXPECT_GT(test::maxDifference(half, inPicture), 8);
        }
    }
}

TEST_F(TransitionDrawTest, AScenePictureLeftUndrawnIsNeverShown) {
    // Frames skip drawing the scene a kind does not show; a junk picture in its place
    // must not change the frame.
    const Surface outPicture = compose(outScene()), inPicture = compose(inScene());
    Surface junk(kWidth, kHeight);
    junk.clear(Color4B{255, 0, 255, 255});
    for (int k = 0; k < kBuiltInTransitionCount; ++k) {
        const auto kind = TransitionKind(k);
        SCOPED_TRACE(transitionKindName(kind));
        // Seventeen steps from 0 to 1 take in both ends and, at step 8, exactly 0.5, where several
        // kinds change from one scene to the other. Sixteenths are exact in a float.
        for (int step = 0; step <= 16; ++step) {
            const float p = float(step) / 16;
            const TransitionScenes shown = transitionScenesShown(kind, p);
            ASSERT_TRUE(shown.out || shown.in);
            Surface both(kWidth, kHeight), skipped(kWidth, kHeight);
            drawBuiltInTransition(both, outPicture, inPicture, kind, {0, 0, 0}, p);
            // The second drawing gets junk in place of whichever scene is reported as not shown.
            // If transitionScenesShown() claimed too little, magenta would leak into this frame
            // and not into the other.
            drawBuiltInTransition(skipped, shown.out ? outPicture : junk,
                                  shown.in ? inPicture : junk, kind, {0, 0, 0}, p);
            // No tolerance here: both frames come from the same drawing code, so they must match
            // to the last bit.
            ASSERT_EQ(test::maxDifference(both, skipped), 0) << "at " << p;
        }
    }
}

TEST_F(TransitionDrawTest, EachKindMovesInTheDirectionItNames) {
    // A point in frame pixels, with y counted down from the top, and what it must show there. In
    // the 96 x 128 frame (48, 64) is the centre and (93, 125) lies near the bottom right corner.
    struct Probe {
        int x, y;
        Shows shows;
    };
    struct Case {
        TransitionKind kind;
        float progress;
        std::vector<Probe> probes;
    };
    using K = TransitionKind;
    using S = Shows;
    // Probes sit well inside the area a scene should cover, away from moving edges. For example, a
    // clockwise radial at 0.25 has swept only the top right quarter, so (90, 10) is in while (90,
    // 120) and (10, 10) are still out. SplitColumns at 0.5 has neighbouring columns moving
    // opposite ways: x 16 shows the in scene at the bottom, x 48 at the top. Other marks a mix,
    // such as a cross fade at its middle.
    const Case cases[] = {
        {K::CrossFade, 0.5f, {{48, 64, S::Other}}},
        {K::FadeThroughColor, 0.25f, {{48, 64, S::Other}}},
        {K::FadeThroughColor, 0.5f, {{48, 64, S::Black}, {2, 2, S::Black}}},
        {K::TileFadeFromBottomLeft, 0.5f, {{2, 125, S::In}, {93, 2, S::Out}}},
        {K::TileFadeDown, 0.5f, {{48, 2, S::In}, {48, 125, S::Out}}},
        {K::TileFadeFromTopRight, 0.5f, {{93, 2, S::In}, {2, 125, S::Out}}},
        {K::TileFadeUp, 0.5f, {{48, 125, S::In}, {48, 2, S::Out}}},
        {K::FlipAngular, 0.25f, {{48, 64, S::Out}, {2, 2, S::Black}}},
        {K::FlipAngular, 0.75f, {{48, 64, S::In}, {93, 125, S::Black}}},
        {K::FlipHorizontal, 0.25f, {{48, 64, S::Out}, {2, 64, S::Black}, {48, 2, S::Out}}},
        {K::FlipHorizontal, 0.75f, {{48, 64, S::In}, {93, 64, S::Black}}},
        {K::FlipVertical, 0.25f, {{48, 64, S::Out}, {48, 2, S::Black}, {2, 64, S::Out}}},
        {K::FlipVertical, 0.75f, {{48, 64, S::In}, {48, 125, S::Black}}},
        {K::JumpZoom, 0.5f, {{10, 30, S::Out}, {85, 30, S::In}, {48, 100, S::Black}}},
        {K::MoveInFromLeft, 0.5f, {{10, 64, S::In}, {90, 64, S::Out}}},
        {K::MoveInFromRight, 0.5f, {{90, 64, S::In}, {10, 64, S::Out}}},
        {K::MoveInFromTop, 0.5f, {{48, 10, S::In}, {48, 120, S::Out}}},
        {K::MoveInFromBottom, 0.5f, {{48, 120, S::In}, {48, 10, S::Out}}},
        {K::PageTurnForwards, 0.5f, {{10, 64, S::Out}, {60, 64, S::Other}, {90, 64, S::In}}},
        {K::Progress, 0.49f, {{48, 64, S::Out}}},
        {K::Progress, 0.5f, {{48, 64, S::In}}},
        {K::ProgressHorizontal, 0.5f, {{10, 64, S::In}, {90, 64, S::Out}}},
        {K::ProgressVertical, 0.5f, {{48, 120, S::In}, {48, 10, S::Out}}},
        {K::ProgressInOut, 0.5f, {{48, 64, S::In}, {2, 2, S::Out}}},
        {K::ProgressOutIn, 0.5f, {{48, 64, S::Out}, {2, 2, S::In}}},
        {K::ProgressRadialClockwise, 0.5f, {{90, 64, S::In}, {10, 64, S::Out}}},
        {K::ProgressRadialClockwise, 0.25f, {{90, 10, S::In}, {90, 120, S::Out}, {10, 10, S::Out}}},
        {K::ProgressRadialCounterClockwise, 0.5f, {{10, 64, S::In}, {90, 64, S::Out}}},
        {K::ProgressRadialCounterClockwise,
         0.25f,
         {{10, 10, S::In}, {90, 10, S::Out}, {90, 120, S::Out}}},
        {K::RotoZoom, 0.25f, {{48, 64, S::Out}, {2, 2, S::Black}}},
        {K::RotoZoom, 0.75f, {{48, 64, S::In}, {2, 2, S::Black}}},
        {K::ShrinkGrow, 0.5f, {{20, 64, S::In}, {2, 2, S::Black}}},
        {K::SlideInFromLeft, 0.5f, {{10, 64, S::In}, {90, 64, S::Out}}},
        {K::SlideInFromRight, 0.5f, {{90, 64, S::In}, {10, 64, S::Out}}},
        {K::SlideInFromTop, 0.5f, {{48, 10, S::In}, {48, 120, S::Out}}},
        {K::SlideInFromBottom, 0.5f, {{48, 120, S::In}, {48, 10, S::Out}}},
        {K::SplitColumns,
         0.5f,
         {{16, 100, S::In}, {16, 30, S::Out}, {48, 30, S::In}, {48, 100, S::Out}}},
        {K::SplitRows,
         0.5f,
         {{70, 20, S::In}, {20, 20, S::Out}, {20, 64, S::In}, {70, 64, S::Out}}},
        {K::ZoomFlipAngular, 0.25f, {{48, 64, S::Out}, {2, 2, S::Black}}},
        {K::ZoomFlipHorizontal, 0.25f, {{48, 64, S::Out}, {20, 64, S::Black}, {48, 10, S::Black}}},
        {K::ZoomFlipVertical, 0.25f, {{48, 64, S::Out}, {10, 64, S::Black}, {48, 10, S::Black}}},
        {K::ZoomFlipVertical, 0.75f, {{48, 64, S::In}, {48, 10, S::Black}}},
    };
    // Solid scenes, since classify() knows only flat colours. The same pair serves every case,
    // with a new transition made for each.
    Scene* out = solidScene(kOut);
    Scene* in = solidScene(kIn);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << transitionKindName(c.kind) << " at " << c.progress);
        Transition* t = Transition::create(c.kind, 1, in);
        t->start(out);
        const Surface frame = frameOf(*t, c.progress);
        for (const Probe& p : c.probes)
            EXPECT_STREQ(nameOf(classify(at(frame, p.x, p.y))), nameOf(p.shows))
                << p.x << "," << p.y;
    }
}

TEST_F(TransitionDrawTest, TurnOffTilesSwitchesAShareOfTilesInAFixedOrder) {
    Transition* t = Transition::create(TransitionKind::TurnOffTiles, 1, solidScene(kIn));
    t->start(solidScene(kOut));
    // Predicts the next number from a copy of the game's generator, which leaves the generator
    // itself where it was. The check at the end of the test compares against this value.
    const uint32_t expectedNext = Random(random()).next();
    std::vector<bool> previous;
    for (const float p : {0.25f, 0.5f, 0.75f}) {
        SCOPED_TRACE(p);
        const Surface frame = frameOf(*t, p);
        // 12 x 16 tiles of 8 x 8 pixels; sample each tile's centre.
        std::vector<bool> switched;
        int count = 0;
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 12; ++i) {
                // Tile (0, 0) is read at (4, 4) and the last one, (11, 15), at (92, 124).
                const Shows s = classify(at(frame, i * 8 + 4, j * 8 + 4));
                // Each tile shows one scene or the other, with no blend in between.
                ASSERT_NE(s, Shows::Other);
                switched.push_back(s == Shows::In);
                count += s == Shows::In;
            }
        // 192 is 12 x 16 tiles, so 48, 96 and 144 of them have switched at the three steps.
        EXPECT_EQ(count, int(p * 192));
        // A tile once switched stays switched, and the order is not row by row.
        for (std::size_t k = 0; k < previous.size(); ++k)
            if (previous[k]) {
                EXPECT_TRUE(switched[k]) << k;
            }
        if (p == 0.25f) {
            // A row by row order would have switched the first 48 tiles by now, and with them
            // these first four.
            EXPECT_FALSE(switched[0] && switched[1] && switched[2] && switched[3]);
        }
        previous = switched;
        // Drawing the same progress again must pick the same tiles, so the order cannot be rolled
        // anew per frame.
        EXPECT_EQ(test::maxDifference(frame, frameOf(*t, p)), 0);
    }
    // Drawing never draws from the game's random source.
    EXPECT_EQ(random().next(), expectedNext);
}

TEST_F(TransitionDrawTest, TheDirectorsFrameShowsTheRunningTransitionAtItsProgress) {
    Director& d = Director::instance();
    d.runWithScene(solidScene({200, 0, 0, 255}));
    // The red scene runs for a frame first, so that the transition has a running scene to take as
    // its out scene.
    d.stepFrame();
    Transition* t = Transition::create(TransitionKind::CrossFade, 1, solidScene({0, 0, 200, 255}));
    d.replaceScene(t);
    // The transition lasts 1 s, so 31 frames bring it to about the middle. The range below accepts
    // a frame or so either way, and the expected colour is worked out from the actual progress.
    for (int i = 0; i < 31; ++i) d.stepFrame();
    ASSERT_EQ(d.runningScene(), t);
    const float p = t->progress();
    EXPECT_GT(p, 0.4f);
    EXPECT_LT(p, 0.6f);
    const Surface& frame = compositor().composeFrame();
    // The blend goes through a whole-number opacity first. With op 128 the red is 200 * 127 / 255,
    // rounded to 100, and the blue 200 * 128 / 255, also 100.
    const uint8_t op = uint8_t(std::lround(p * 255));
    const Color4B expected{uint8_t(std::lround(200.0 * (255 - op) / 255)), 0,
                           uint8_t(std::lround(200.0 * op / 255)), 255};
    EXPECT_TRUE(near(at(frame, 48, 64), expected, 1)) << testing::PrintToString(at(frame, 48, 64));

    // A fade through a colour shows the colour halfway.
    Transition* fade = Transition::create(TransitionKind::FadeThroughColor, 1, solidScene(kIn));
    fade->setFadeColor({0, 255, 0});
    // Started by hand and never given to the director, so its progress is whatever frameOf()
    // passes in.
    fade->start(solidScene(kOut));
    EXPECT_EQ(at(frameOf(*fade, 0.5f), 10, 10), Color4B({0, 255, 0, 255}));
}

// A game-defined transition: hides the in scene, adds a marker, later swaps visibility.
class Curtain : public Transition {
public:
    // Returns null if init() fails, after deleting the half-made object. Otherwise the autorelease
    // pool takes over the reference from `new`, so the caller must not delete the result.
    static Curtain* create(Scene* in) {
        auto* t = new Curtain();
        if (!t->init(TransitionKind::Custom, 1, in)) {
            delete t;
            return nullptr;
        }
        t->autorelease();
        return t;
    }
    // Called by the test in place of a plain start(), which has to come first so that the out
    // scene is in place. The marker is a child of the transition itself, not of either scene, so
    // hiding a scene leaves it on screen.
    void begin(Scene* out) {
        start(out);
        inScene()->setVisible(false);
        Sprite* marker = spriteAt(solidImage(8, 8, {0, 255, 0, 255}), {44, 60});
        addChild(marker, 2);
    }
    void swap() {
        outScene()->setVisible(false);
        inScene()->setVisible(true);
    }
};

TEST_F(TransitionDrawTest, AGameDefinedTransitionShowsTheScenesAsItLeftThemAndItsNodesAbove) {
    Curtain* t = Curtain::create(solidScene(kIn));
    t->begin(solidScene(kOut));
    const Color4B kMarker{0, 255, 0, 255};
    Surface frame = compose(t);
    EXPECT_EQ(at(frame, 10, 10), kOut);
    // World y runs up and frame y runs down, so row 128 - 62 is at world height 62, inside the
    // marker's 8 x 8 square.
    EXPECT_EQ(at(frame, 46, 128 - 62), kMarker);
    t->swap();
    frame = compose(t);
    EXPECT_EQ(at(frame, 10, 10), kIn);
    // The marker survives the swap, since only the visibility of the scenes changed.
    EXPECT_EQ(at(frame, 46, 128 - 62), kMarker);
    t->inScene()->setVisible(false);
    // With both scenes hidden only the background is left; the transition does not bring a scene
    // back on its own.
    EXPECT_EQ(at(compose(t), 10, 10), kBlack);
}

}  // namespace
}  // namespace moor
