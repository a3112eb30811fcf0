// Node transforms, bounding boxes and conversions between world and node space.
#include <gtest/gtest.h>

#include <cmath>

#include "tree_fixture.h"

namespace moor::tree_test {
namespace {

// An absolute tolerance, even for huge coordinates. Near 1e8 neighbouring floats are 8 apart, so
// the "parked far away" case passes only if its corner comes out as exactly 1e8 - 32.
constexpr float kTol = 1e-3f;

// Compares the lower corner and the signed size. A mirrored node must therefore report a positive
// width: a box of width -10 fails against the expected 10 even though it covers the same area.
void expectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.minX(), expected.minX(), kTol);
    EXPECT_NEAR(actual.minY(), expected.minY(), kTol);
    EXPECT_NEAR(actual.size.width, expected.size.width, kTol);
    EXPECT_NEAR(actual.size.height, expected.size.height, kTol);
}

using Transform = TreeTest;

TEST_F(Transform, BoundingBoxInParentSpace) {
    struct Case {
        const char* what;
        // The anchor is a fraction of the content size, so {0.5, 0.5} is the centre. The position
        // is where that anchor point lands in the parent, unless ignoreAnchor is set.
        Vec2 position, anchor;
        Size size;
        // Rotation is in degrees, clockwise when positive, with y pointing up.
        float scaleX, scaleY, rotation;
        bool ignoreAnchor;
        Rect expected;
    };
    // Three rows worked out. Scaled: the left edge is 200 - 0.5 * 100 * 2 = 100 and the bottom 300
    // - 0.5 * 50 * 0.5 = 287.5. Quarter turn: corner (100, 0) goes to (0, -100) and (0, 50) to
    // (50, 0), which gives {0, -100, 50, 100}. Ignored anchor with scale 0.5: the unscaled box
    // starts at the position, its centre (50, 25) stays put, and the edges move in to 50 - 25 = 25
    // and 25 - 12.5 = 12.5.
    const Case cases[] = {
        {"centred anchor",
         {200, 300},
         {0.5f, 0.5f},
         {100, 50},
         1,
         1,
         0,
         false,
         {150, 275, 100, 50}},
        {"corner anchor", {200, 300}, {0, 0}, {100, 50}, 1, 1, 0, false, {200, 300, 100, 50}},
        {"scaled about the anchor",
         {200, 300},
         {0.5f, 0.5f},
         {100, 50},
         2,
         0.5f,
         0,
         false,
         {100, 287.5f, 200, 25}},
        {"mirrored by negative scale",
         {0, 0},
         {0.5f, 0.5f},
         {10, 20},
         -1,
         1,
         0,
         false,
         {-5, -10, 10, 20}},
        {"quarter turn clockwise", {0, 0}, {0, 0}, {100, 50}, 1, 1, 90, false, {0, -100, 50, 100}},
        {"45 degrees made axis aligned",
         {0, 0},
         {0.5f, 0.5f},
         {10, 10},
         1,
         1,
         45,
         false,
         {-7.0711f, -7.0711f, 14.1421f, 14.1421f}},
        {"scale 0 is a point at the position",
         {30, 40},
         {0.5f, 0.5f},
         {100, 50},
         0,
         0,
         0,
         false,
         {30, 40, 0, 0}},
        {"x scale 0 keeps the height",
         {30, 40},
         {0.5f, 0.5f},
         {100, 50},
         0,
         1,
         0,
         false,
         {30, 15, 0, 50}},
        {"ignored anchor: position is the corner",
         {10, 20},
         {0.5f, 0.5f},
         {100, 50},
         1,
         1,
         0,
         true,
         {10, 20, 100, 50}},
        {"ignored anchor still scales about it",
         {0, 0},
         {0.5f, 0.5f},
         {100, 50},
         0.5f,
         0.5f,
         0,
         true,
         {25, 12.5f, 50, 25}},
        {"parked far away",
         {1e8f, 1e8f},
         {0.5f, 0.5f},
         {64, 64},
         1,
         1,
         0,
         false,
         {1e8f - 32, 1e8f - 32, 64, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<Node> n(Node::create());
        n->setContentSize(c.size);
        n->setAnchorPoint(c.anchor);
        n->setIgnoreAnchorPointForPosition(c.ignoreAnchor);
        n->setScale(c.scaleX, c.scaleY);
        n->setRotation(c.rotation);
        n->boundingBox();  // cache, then move: the box follows the current properties
        n->setPosition(c.position);
        n->setVisible(false);  // hidden markers are hit targets too
        expectRect(n->boundingBox(), c.expected);
    }
}

// Closed means that the borders belong to the box: a covers 0 to 10 in x and b starts at 10, so
// they share an edge without overlapping and must still count as meeting.
TEST_F(Transform, BoxTestsAreClosed) {
    RefPtr<Node> a(Node::create());
    RefPtr<Node> b(Node::create());
    a->setContentSize({10, 10});
    b->setContentSize({10, 10});
    b->setPosition(10, 0);  // edges touch
    EXPECT_TRUE(a->boundingBox().intersectsRect(b->boundingBox()));
    EXPECT_TRUE(a->boundingBox().containsPoint({10, 10}));
    // Scale 0 shrinks b to its position, (10, 0), which is a corner of a. An empty box must not be
    // treated as meeting nothing.
    b->setScale(0);  // a point on a's edge still meets it
    EXPECT_TRUE(a->boundingBox().intersectsRect(b->boundingBox()));
}

// With the anchor ignored for positioning, the layer's corner stays at the origin while scaling
// still works about its centre, (384, 512).
TEST_F(Transform, WindowLayerScalesChildrenAboutItsCentre) {
    RefPtr<Node> layer(Node::create());
    layer->setContentSize({768, 1024});
    layer->setAnchorPoint({0.5f, 0.5f});
    layer->setIgnoreAnchorPointForPosition(true);
    layer->setScaleY(0.8f);
    Node* child = Node::create();
    layer->addChild(child);
    // 512 is the fixed height. A child at y 0 lands at 512 - 0.8 * 512 = 102.4 and one at y 1000
    // at 902.4, while x stays 40 because just the y scale was changed.
    for (float y : {0.0f, 100.0f, 512.0f, 1000.0f}) {
        child->setPosition(40, y);
        const Vec2 w = child->convertToWorldSpace({0, 0});
        EXPECT_NEAR(w.x, 40, kTol);
        EXPECT_NEAR(w.y, 512 + 0.8f * (y - 512), kTol) << "y " << y;
    }

    // A menu with anchor (0, 0) scales about its origin, where its item sits.
    RefPtr<Node> menu(Node::create());
    menu->setContentSize({768, 1024});
    menu->setIgnoreAnchorPointForPosition(true);
    menu->setAnchorPoint({0, 0});
    menu->setPosition(300, 400);
    menu->setScale(2);
    Node* item = Node::create();
    menu->addChild(item);
    const Vec2 at = item->convertToWorldSpace({0, 0});
    EXPECT_NEAR(at.x, 300, kTol);
    EXPECT_NEAR(at.y, 400, kTol);
    // The box on screen goes through every transform up the chain.
    item->setContentSize({10, 20});
    item->setAnchorPoint({0.5f, 0.5f});
    // In the menu's space the item's box is {-5, -10, 10, 20}. Doubling gives {-10, -20, 20, 40},
    // and the menu's position (300, 400) moves that to {290, 380, 20, 40}.
    expectRect(item->worldBoundingBox(), {290, 380, 20, 40});
    // boundingBox() stops at the parent's space, so the menu's scale and position must not show in
    // it.
    expectRect(item->boundingBox(), {-5, -10, 10, 20});
}

// The anchor of a scene may move the centre of its scaling and rotation but not the scene itself:
// at scale 1 the child stays at (100, 100) for each of the three anchors.
TEST_F(Transform, ReanchoringTheSceneDoesNotMoveIt) {
    Scene* scene = runScene();
    Node* child = Node::create();
    child->setPosition(100, 100);
    scene->addChild(child);
    for (Vec2 anchor : {Vec2{0, 0}, Vec2{0.5f, 0.5f}, Vec2{1, 1}}) {
        scene->setAnchorPoint(anchor);
        const Vec2 w = child->convertToWorldSpace({0, 0});
        EXPECT_NEAR(w.x, 100, kTol);
        EXPECT_NEAR(w.y, 100, kTol);
    }
    // The loop leaves the anchor at (1, 1). Scaling about that corner would add half the scene's
    // size to the result, so the anchor goes back to the origin to get 100 * 0.5 = 50.
    scene->setAnchorPoint({0, 0});
    scene->setScale(0.5f);
    const Vec2 w = child->convertToWorldSpace({0, 0});
    EXPECT_NEAR(w.x, 50, kTol);
    EXPECT_NEAR(w.y, 50, kTol);
}

TEST_F(Transform, WorldToNodeRoundTripsAndSingularChainsGiveNoHit) {
    RefPtr<Node> root(Node::create());
    Node* mid = Node::create();
    Node* leaf = Node::create();
    root->addChild(mid);
    mid->addChild(leaf);
    root->setPosition(50, -20);
    root->setRotation(30);
    // An uneven scale between two rotated nodes makes the whole chain a shear. Inverting it by
    // undoing one overall rotation and one overall scale would not bring the point back.
    mid->setScale(2, 0.5f);
    mid->setAnchorPoint({0.5f, 0.5f});
    mid->setContentSize({40, 40});
    leaf->setPosition(7, 9);
    leaf->setRotation(-75);

    const Vec2 local{3, -4};
    Vec2 back;
    ASSERT_TRUE(leaf->convertToNodeSpace(leaf->convertToWorldSpace(local), back));
    EXPECT_NEAR(back.x, local.x, kTol);
    EXPECT_NEAR(back.y, local.y, kTol);

    // Makes the root, the middle node and the leaf singular in turn, since a zero scale at any
    // level of the chain leaves it without an inverse.
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        Node* zeroed = which == 0 ? root.get() : which == 1 ? mid : leaf;
        const float sx = zeroed->scaleX(), sy = zeroed->scaleY();
        // One axis at zero is enough: the determinant becomes 0 even though the y scale is intact.
        zeroed->setScaleX(0);
        // Arbitrary marker values, so that a write to the output on failure shows up.
        Vec2 out{123, 456};
        EXPECT_FALSE(leaf->convertToNodeSpace({10, 10}, out));
        EXPECT_EQ(out, (Vec2{123, 456}));  // untouched
        // This overload has no way to report failure, so the test asks just that its result is
        // free of NaN and leaves the value itself open.
        const Vec2 fallback = leaf->convertToNodeSpace(Vec2{10, 10});
        EXPECT_FALSE(std::isnan(fallback.x) || std::isnan(fallback.y));
        Affine inv;
        EXPECT_FALSE(leaf->worldToNodeTransform(inv));
        // Restores both axes, so that the next round fails because of its own node and not this
        // one.
        zeroed->setScale(sx, sy);
    }

    // Overflowing scales are as good as singular: no infinities handed out.
    leaf->setScale(1e-30f);
    // Together the scales give 1e-60, whose inverse of 1e60 is far beyond the float maximum of
    // about 3.4e38. One such scale alone would still have an inverse that fits, 1e30.
    mid->setScale(1e-30f);
    Vec2 out;
    EXPECT_FALSE(leaf->convertToNodeSpace({10, 10}, out));
}

}  // namespace
}  // namespace moor::tree_test
