// The gesture layer, the touch-down menu and the paged scroller, driven by injected touches.
#include <cmath>
#include <limits>
#include <sstream>

#include "MenuTouchDown.h"
#include "QorScrollview.h"
#include "SceneNodes.h"
#include "XTLayer.h"
#include "base/log.h"
#include "core/layer.h"
#include "core/menu.h"
#include "core/texture.h"
#include "game_fixture.h"
#include "platform/platform.h"

using namespace moor;

namespace {

// Exercises the input widgets by injecting touches and stepping frames, then comparing what the
// widgets reported or where they moved. A base fixture runs an empty scene of 768 x 1024 points,
// and derived fixtures add a gesture recorder, a touch-down menu or a paged strip of buttons to
// it. Time moves only with the frames, so durations are exact multiples of 1/60 s. Touches are
// sent first and a frame is run afterwards, before the result is read. The last part builds
// sprites from a table and checks where each one lands.
class GestureProbe : public XTLayer {
public:
    static GestureProbe* create() { return createAutoreleased<GestureProbe>(); }
    // Only the direction goes into the log, which keeps the expected lists short; distance and
    // speed are kept for the latest swipe only. By the strokes below, 0 is right, 1 left, 2 down
    // and 3 up.
    void xtSwipeGesture(XTTouchDirection d, float distance, float speed) override {
        std::ostringstream s;
        s << "swipe " << int(d);
        log.push_back(s.str());
        lastDistance = distance;
        lastSpeed = speed;
    }
    void xtTapGesture(Vec2) override { log.push_back("tap"); }
    void xtDoubleTapGesture(Vec2 p) override {
        log.push_back("double");
        lastPoint = p;
    }
    void xtLongTapGesture(Vec2) override { log.push_back("long"); }
    // Logged like the gestures, so the lists also fix the order: a swipe or long press comes
    // before "ended", a tap after it.
    void xtTouchesEnded(Vec2) override { log.push_back("ended"); }

    std::vector<std::string> log;
    float lastDistance = 0, lastSpeed = 0;
    Vec2 lastPoint;
};

class WidgetTest : public GameFixture {
protected:
    // Derived fixtures call this first and then add their nodes to scene_, which has been handed
    // to the director by then.
    void SetUp() override {
        GameFixture::SetUp();
        Director::instance().setDesignResolution({768, 1024});
        scene_ = Scene::create();
        Director::instance().runWithScene(scene_);
        frames(1);
    }
    Scene* scene_ = nullptr;
};

class GestureTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        probe_ = GestureProbe::create();
        scene_->addChild(probe_);
        probe_->setTouchEnabled(true);
        frames(1);
    }
    // Down at `from`, one move per frame, up at `to` after `n` frames (n = 0: same frame).
    // A still finger (from == to) sends no moves at all.
    void stroke(Vec2 from, Vec2 to, int n) {
        down(from);
        for (int i = 1; i <= n; ++i) {
            frames(1);
            // Moves are spaced evenly and the last lands on `to`: from x 100 to 253.6 in 12
            // frames, each step is 12.8 points.
            if (from != to) move(from + (to - from) * (float(i) / float(n)));
        }
        // With no frame between down and up, both carry the same time, which gives a stroke of 0
        // ms. The move is still sent, so the travel is seen.
        if (n == 0 && from != to) move(to);
        up(to);
        frames(1);
    }
    GestureProbe* probe_ = nullptr;
};

}  // namespace

TEST_F(GestureTest, StrokesAreClassifiedOnBothSidesOfEachThreshold) {
    // 768 x 1024 window: 15 % of the width is 115.2 points; a frame is 16.67 ms.
    struct Case {
        const char* name;
        Vec2 from, to;
        int frames;
        // atRelease is the log right after the finger lifts; after is what arrives in the
        // following half second, which is where a single tap shows up.
        std::vector<std::string> atRelease, after;
    } cases[] = {
        {"flick right 20%", {100, 500}, {253.6f, 500}, 12, {"swipe 0", "ended"}, {}},
        {"flick left", {500, 500}, {300, 500}, 6, {"swipe 1", "ended"}, {}},
        {"flick up", {400, 200}, {400, 600}, 6, {"swipe 3", "ended"}, {}},
        {"flick down", {400, 600}, {400, 200}, 6, {"swipe 2", "ended"}, {}},
        {"500 ms is too slow", {100, 500}, {253.6f, 500}, 30, {"ended"}, {}},
        {"483 ms is fast enough", {100, 500}, {253.6f, 500}, 29, {"swipe 0", "ended"}, {}},
        {"exactly 15% is too short", {100, 500}, {215.2f, 500}, 6, {"ended"}, {}},
        {"just over 15%", {100, 500}, {216, 500}, 6, {"swipe 0", "ended"}, {}},
        {"45 degrees never swipes", {100, 100}, {400, 400}, 6, {"ended"}, {}},
        {"vertical fails: no horizontal retry", {100, 100}, {200, 250}, 6, {"ended"}, {}},
        {"still finger taps", {300, 300}, {300, 300}, 3, {"ended"}, {"tap"}},
        {"long press at 2000 ms", {300, 300}, {300, 300}, 120, {"long", "ended"}, {}},
        {"long press ignores travel", {300, 300}, {330, 300}, 150, {"long", "ended"}, {}},
    };
    // The limits are strict for swipes: 29 frames (483 ms) pass and 30 frames (500 ms) do not, 116
    // points pass and 115.2 do not. A long press already counts at its limit, 120 frames or 2000
    // ms.
    for (const Case& c : cases) {
        probe_->log.clear();
        stroke(c.from, c.to, c.frames);
        EXPECT_EQ(probe_->log, c.atRelease) << c.name;
        probe_->log.clear();
        // Half a second also outlasts the 250 ms double-tap window, so a tap in one case cannot
        // pair up with the touch of the next.
        seconds(0.5);
        EXPECT_EQ(probe_->log, c.after) << c.name;
    }
}

TEST_F(GestureTest, SwipeReportsDistanceAndSpeed) {
    stroke({100, 500}, {253.6f, 500}, 12);  // 200 ms
    EXPECT_NEAR(probe_->lastDistance, 153.6f, 1e-3);
    // Speed is in points per millisecond: 153.6 / 200 = 0.768.
    EXPECT_NEAR(probe_->lastSpeed, 153.6f / 200, 1e-4);
}

TEST_F(GestureTest, ZeroMillisecondStrokeIsInfinitelyFast) {
    stroke({100, 500}, {400, 500}, 0);
    // Stops the test here if nothing was logged, since front() on an empty vector is undefined.
    ASSERT_FALSE(probe_->log.empty());
    EXPECT_EQ(probe_->log.front(), "swipe 0");
    // A floating-point distance divided by a duration of 0 gives infinity, which has to pass the
    // speed limit rather than be refused.
    EXPECT_TRUE(std::isinf(probe_->lastSpeed));
}

TEST_F(GestureTest, StrokeAcrossTheClockWrapKeepsItsDuration) {
    // Put the low 32 bits of the millisecond clock 100 ms before they wrap.
    const int64_t wrapMs = int64_t(1) << 32;
    // The down is handled in the next frame, so the offset is worked out for that frame's time and
    // not for the current one. The 64-bit product is formed before the division, which keeps the
    // microseconds exact.
    const int64_t nowMicros = int64_t(Director::instance().frameCount() + 1) * 1000000 / 60;
    clockOffsetMicros_ = (wrapMs - 100) * 1000 - nowMicros;
    // Twelve frames are 200 ms, so the finger goes down 100 ms before the wrap and lifts 100 ms
    // after it. In unsigned 32-bit arithmetic, 100 - 4294967196 still gives 200; a signed or
    // widened difference would be hugely negative.
    stroke({100, 500}, {400, 500}, 12);
    ASSERT_FALSE(probe_->log.empty());
    EXPECT_EQ(probe_->log.front(), "swipe 0");
    EXPECT_NEAR(probe_->lastSpeed, 300.0f / 200, 0.01);
}

TEST_F(GestureTest, TapsResolveAfterTheDoubleTapWindow) {
    // A single tap is reported 250 ms after release, not at release.
    stroke({300, 300}, {300, 300}, 2);
    EXPECT_EQ(probe_->log, (std::vector<std::string>{"ended"}));
    // Ten frames are 167 ms, still inside the window; the six that follow bring it to 267 ms, just
    // past it.
    frames(10);
    EXPECT_EQ(probe_->log, (std::vector<std::string>{"ended"}));
    frames(6);
    EXPECT_EQ(probe_->log, (std::vector<std::string>{"ended", "tap"}));

    probe_->log.clear();
    stroke({300, 300}, {300, 300}, 2);
    // The second tap is 10 points across and 20 up from the first and still makes a pair. The
    // point reported is that of the second tap.
    stroke({310, 320}, {310, 320}, 2);
    seconds(0.5);
    EXPECT_EQ(probe_->log, (std::vector<std::string>{"ended", "ended", "double"}));
    EXPECT_EQ(probe_->lastPoint, (Vec2{310, 320}));

    probe_->log.clear();
    // A third quick tap cancels the pair: neither "tap" nor "double" is reported, only the three
    // releases.
    for (int i = 0; i < 3; ++i) stroke({300, 300}, {300, 300}, 1);
    seconds(0.5);
    EXPECT_EQ(probe_->log, (std::vector<std::string>{"ended", "ended", "ended"}));
}

TEST_F(GestureTest, CancelledTouchIsNeitherClassifiedNorReported) {
    down({300, 300});
    frames(2);
    // The event is put together by hand, with finger id 0 and the point converted to frame
    // coordinates.
    InputEvent e;
    e.kind = InputEvent::Kind::TouchCancel;
    e.points.push_back({0, toFrame({300, 300})});
    Director::instance().queueInput(std::move(e));
    frames(1);
    // Waits past the double-tap window, so a tap reported late would be caught too. Even "ended"
    // must be missing.
    seconds(0.5);
    EXPECT_TRUE(probe_->log.empty());
}

TEST_F(GestureTest, ModeSwitchRebuildsTheListenerOnlyWhenItChanges) {
    EventListener* before = probe_->touchListener();
    probe_->xtTouchMode(TouchMode::AllAtOnce);
    // The layer is in this mode already, so the same listener object has to survive the call.
    EXPECT_EQ(probe_->touchListener(), before);
    probe_->xtTouchMode(TouchMode::OneByOne);
    ASSERT_NE(probe_->touchListener(), nullptr);
    // The type is compared rather than the pointer, because a new listener may be given the
    // address of the freed one.
    EXPECT_EQ(probe_->touchListener()->type(), EventListener::Type::TouchOneByOne);
    // Recognition has to work the same through the rebuilt listener.
    stroke({100, 500}, {400, 500}, 6);
    EXPECT_EQ(probe_->log.front(), "swipe 0");
}

namespace {

// The item keeps the raw pointer to its counter, so the counter has to outlive it; the callers
// pass members of their fixture. With the centre anchor, a 100-point box reaches 50 points to each
// side of its position.
MenuItem* boxItem(int* fired, float size = 100) {
    MenuItem* item = MenuItem::create([fired](Ref*) { ++*fired; });
    item->setContentSize({size, size});
    item->setAnchorPoint({0.5f, 0.5f});
    return item;
}

struct SceneListenerLog {
    int began = 0, moved = 0, ended = 0;
};

}  // namespace

class TouchDownMenuTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        shelf_ = Layer::create();
        scene_->addChild(shelf_);
        item_ = boxItem(&fired_);
        menu_ = MenuTouchDown::create(item_, nullptr);
        // The single button is centred here and covers x 150 to 250 and y 250 to 350, the numbers
        // the edge test relies on.
        menu_->setPosition(200, 300);
        shelf_->addChild(menu_);
        auto* l = TouchOneByOneListener::create();
        // This listener sits on the menu's parent and claims every touch it is offered, so its
        // counts show whether the menu let the touch through.
        l->onTouchBegan = [this](Touch*, Event*) {
            ++seen_.began;
            return true;
        };
        l->onTouchMoved = [this](Touch*, Event*) { ++seen_.moved; };
        l->onTouchEnded = [this](Touch*, Event*) { ++seen_.ended; };
        Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(l, shelf_);
        frames(1);
    }
    Layer* shelf_ = nullptr;
    MenuItem* item_ = nullptr;
    MenuTouchDown* menu_ = nullptr;
    int fired_ = 0;
    SceneListenerLog seen_;
};

TEST_F(TouchDownMenuTest, FiresOnTouchDownAndLetsTheTouchThrough) {
    down({200, 300});
    frames(1);
    EXPECT_EQ(fired_, 1);
    EXPECT_TRUE(item_->isSelected());
    move({400, 300});  // off the button: only the highlight changes
    frames(1);
    EXPECT_FALSE(item_->isSelected());
    move({210, 290});
    frames(1);
    EXPECT_TRUE(item_->isSelected());
    up({210, 290});
    frames(1);
    // Lifting over the button must not fire it a second time: it fired on the way down, and coming
    // back onto it only restored the highlight.
    EXPECT_EQ(fired_, 1);
    EXPECT_FALSE(item_->isSelected());
    EXPECT_EQ(seen_.began, 1);
    EXPECT_EQ(seen_.moved, 2);
    EXPECT_EQ(seen_.ended, 1);
    EXPECT_EQ(menu_->state(), Menu::State::Waiting);
}

TEST_F(TouchDownMenuTest, EdgesHitAndOutsideMisses) {
    struct Case {
        Vec2 p;
        int fires;
    } cases[] = {{{150, 250}, 1}, {{250, 350}, 1}, {{251, 300}, 0}, {{200, 249}, 0}};
    for (const Case& c : cases) {
        fired_ = 0;
        tap(c.p);
        EXPECT_EQ(fired_, c.fires) << c.p.x << "," << c.p.y;
    }
}

TEST_F(TouchDownMenuTest, DisabledMenuItemOrHiddenParentIgnoresTouches) {
    menu_->setEnabled(false);
    tap({200, 300});
    EXPECT_EQ(fired_, 0);
    menu_->setEnabled(true);
    item_->setEnabled(false);
    tap({200, 300});
    EXPECT_EQ(fired_, 0);
    item_->setEnabled(true);
    shelf_->setVisible(false);
    tap({200, 300});
    EXPECT_EQ(fired_, 0);
    shelf_->setVisible(true);
    // With everything switched back on the same tap fires, which shows that the zeros above came
    // from the switches and not from a missed button.
    tap({200, 300});
    EXPECT_EQ(fired_, 1);
}

TEST_F(TouchDownMenuTest, DisablingDuringATouchStillEndsItNormally) {
    down({200, 300});
    frames(1);
    menu_->setEnabled(false);
    up({200, 300});
    frames(1);
    // If disabling swallowed the release, the menu would go on tracking a finger that is gone and
    // refuse the next touch.
    EXPECT_EQ(menu_->state(), Menu::State::Waiting);
    EXPECT_FALSE(item_->isSelected());
}

TEST_F(TouchDownMenuTest, SecondFingerIsRefusedWhileOneIsTracked) {
    // Multi-touch must be on for the second finger to be delivered. It lands inside the button
    // too, so the count would be 2 if it were accepted. The platform object is shared, hence the
    // switch back at the end.
    platform().setMultiTouch(true);
    touch(InputEvent::Kind::TouchDown, {200, 300}, 0);
    frames(1);
    touch(InputEvent::Kind::TouchDown, {210, 310}, 1);
    frames(1);
    EXPECT_EQ(fired_, 1);
    platform().setMultiTouch(false);
}

TEST_F(TouchDownMenuTest, OutOfStateEventsAreLoggedAndSurvived) {
    std::vector<std::string> lines;
    LogSink old = setLogSink([&](std::string_view l) { lines.emplace_back(l); });
    // Null arguments are enough here: in the waiting state both handlers must report the problem
    // before they touch the event.
    menu_->onTouchEnded(nullptr, nullptr);
    menu_->onTouchCancelled(nullptr, nullptr);
    // The old sink goes back before any assertion, because a failed ASSERT leaves the function
    // while the test's sink still refers to the local `lines`.
    setLogSink(std::move(old));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[Menu ccTouchEnded] -- invalid state");
    EXPECT_EQ(lines[1], "[Menu ccTouchCancelled] -- invalid state");
    EXPECT_EQ(menu_->state(), Menu::State::Waiting);
}

class ScrollerTest : public WidgetTest {
protected:
    // The parent is a parameter so that the strip can also be placed under a scaled layer. Each
    // button writes to its own counter, which tells the tests which one fired.
    void build(Node* parent) {
        std::vector<MenuItem*> items;
        for (int i = 0; i < 10; ++i) {
            MenuItem* item = boxItem(&fired_[i]);
            item->setTag(i + 1);
            items.push_back(item);
        }
        scroller_ = QorScroll::create(items, 10, {100, 217}, SlideHorizontal);
        ASSERT_NE(scroller_, nullptr);
        parent->addChild(scroller_);
        frames(1);
    }
    float menuX() const { return scroller_->menu->position().x; }
    // Goes through the world transform, so the result includes the menu's scroll position and any
    // scale of its parents.
    float centreOfItem(int i) const {
        Node* item = scroller_->menu->children()[std::size_t(i)];
        const Size s = item->contentSize();
        return item->nodeToWorldTransform().applyToRect({0, 0, s.width, s.height}).midX();
    }
    // Down at `from`, `n` moves of `step` each (one per frame), up.
    void drag(Vec2 from, Vec2 step, int n) {
        // The finger travels `step` times `n` in all, and lifts in the frame after the last move,
        // without resting.
        down(from);
        frames(1);
        Vec2 p = from;
        for (int i = 0; i < n; ++i) {
            p += step;
            move(p);
            frames(1);
        }
        up(p);
        frames(1);
    }
    int fired_[10] = {};
    QorScroll* scroller_ = nullptr;
};

TEST_F(ScrollerTest, RestsFiftyFivePointsFromEitherEdge) {
    build(scene_);
    EXPECT_FLOAT_EQ(scroller_->first_page_x, 600);
    // Ten buttons of 100 points with 10-point gaps make a strip of 10 x 100 + 9 x 10 = 1090, and
    // its middle lies at 55 + 545 = 600.
    EXPECT_FLOAT_EQ(menuX(), 600);
    // The first button's left edge rests 55 points from the window's left edge.
    EXPECT_FLOAT_EQ(centreOfItem(0) - 50, 55);
    scroller_->moveToNextPage();
    seconds(0.2);
    // The right rest puts the strip's right edge at 768 - 55 = 713, and 713 - 545 = 168. One page
    // forward stops there.
    EXPECT_FLOAT_EQ(menuX(), 168);
}

TEST_F(ScrollerTest, ButtonsFireOnlyWhenTheFingerStayedNearby) {
    build(scene_);
    tap({105, 217});
    EXPECT_EQ(fired_[0], 1);
    // The press starts on the third button, which covers x 275 to 375.
    drag({305, 217}, {-10, 0}, 4);  // 40 points: a drag, not a press
    EXPECT_EQ(fired_[2], 0);
    seconds(0.5);
    drag({305, 217}, {-5, 0}, 4);  // 20 points: still a press
    // The first drag has shifted the strip, so another button may be under the finger now. The sum
    // is checked instead: one from the tap, one from the short drag.
    int total = 0;
    for (int f : fired_) total += f;
    EXPECT_EQ(total, 2);
}

TEST_F(ScrollerTest, SnapsBackFromBeyondEitherEnd) {
    build(scene_);
    // From the left rest at 600 the strip can still be pulled 50 points too far, to 650, and
    // slides back after the release.
    drag({300, 217}, {10, 0}, 5);
    EXPECT_FLOAT_EQ(menuX(), 650);
    seconds(0.2);
    EXPECT_FLOAT_EQ(menuX(), 600);
    drag({700, 217}, {-20, 0}, 25);  // 500 points left: past the right rest
    seconds(0.2);
    EXPECT_FLOAT_EQ(menuX(), 168);
}

TEST_F(ScrollerTest, QuickDragFlingsByThreeLastSteps) {
    build(scene_);
    drag({700, 217}, {-20, 0}, 5);  // menu at 500, last step 20
    EXPECT_FLOAT_EQ(menuX(), 500);
    seconds(0.3);
    // The fling adds three times the last step: 500 - 3 x 20 = 440, which is within the two rests
    // and so is not pulled back.
    EXPECT_NEAR(menuX(), 440, 0.01);
}

TEST_F(ScrollerTest, SuspendedScrollingStillFiresButtons) {
    build(scene_);
    scroller_->offScrolling(true);
    drag({300, 217}, {-10, 0}, 5);
    EXPECT_FLOAT_EQ(menuX(), 600);
    tap({105, 217});
    EXPECT_EQ(fired_[0], 1);
}

TEST_F(ScrollerTest, DragStartingOutsideTheBandDoesNotMove) {
    build(scene_);
    // The buttons reach up to y 267, and the finger goes down 13 points above that.
    drag({300, 280}, {-10, 0}, 5);
    EXPECT_FLOAT_EQ(menuX(), 600);
}

TEST_F(ScrollerTest, BandsUnderAParentVerticalScale) {
    // The began test reads screen points, the moved test the scroller's own points: under
    // a 0.8 vertical scale they overlap only between screen y 245.6 and 267.
    Layer* squeezed = Layer::create();
    squeezed->setScaleY(0.8f);
    scene_->addChild(squeezed);
    build(squeezed);
    struct Case {
        float screenY;
        bool moves;
    } cases[] = {{255, true}, {230, false}, {300, false}};
    // 255 lies in the overlap and moves the strip; 230 is below it and 300 above it, so one of the
    // two tests fails for each.
    for (const Case& c : cases) {
        // Stops a slide left over from the case before and returns to 600, because movement is
        // recognised only as a position other than 600.
        scroller_->menu->stopAllActions();
        scroller_->menu->setPositionX(600);
        drag({300, c.screenY}, {-10, 0}, 3);
        EXPECT_EQ(menuX() != 600, c.moves) << c.screenY;
        seconds(0.5);
    }
}

TEST(ScrollerCreate, EmptyListGivesAZeroWidthStrip) {
    // There is no fixture here, so the test resets the director itself. No frame runs either, so
    // it drains the pool by hand to release the scroller.
    Director::instance().reset();
    QorScroll* s = QorScroll::create({}, 10, {0, 0}, SlideHorizontal);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->first_page_x, 0);
    AutoreleasePool::instance().drain();
}

namespace {

class RowScene : public Layer {
public:
    static const NodeRow<RowScene> kRows[];
    QorImage* plain = nullptr;
    QorImage* picked = nullptr;
    QorImage* everything = nullptr;
};

const char* pickByMusic() { return music == 1 ? "imgSoundOn.png" : "imgSoundOff.png"; }

// After the picture come the design point, an offset in plain points, a multiple of I5_Height, the
// scale mode, an extra factor, the rotation, the z order, hidden, flipped and last a function that
// picks the picture. Each row names the member that receives its sprite.
const NodeRow<RowScene> RowScene::kRows[] = {
    {NODE_FIELD(RowScene, plain), "play.png", {100, 200}, {}, 0, NodeScale::None},
    {NODE_FIELD(RowScene, picked),
     nullptr,
     {10, 20},
     {},
     -1,
     NodeScale::Design,
     1,
     0,
     0,
     false,
     false,
     pickByMusic},
    {NODE_FIELD(RowScene, everything),
     "play.png",
     {100, 200},
     {3, -4},
     2,
     NodeScale::Design,
     0.5f,
     30,
     5,
     true,
     true},
};

}  // namespace

// Unequal factors (fx 0.5, fy 2) and a non-zero I5_Height, so a swapped axis, a lift with
// the wrong sign or an offset scaled with the design point shows.
TEST_F(WidgetTest, SceneNodeRowsPlaceScaleAndNameTheirSprites) {
    // Against 768 x 1024 this gives the factors 384 / 768 = 0.5 and 2048 / 1024 = 2.
    Director::instance().setDesignResolution({384, 2048});
    I5_Height = 10;
    music = 0;
    RowScene* scene = createAutoreleased<RowScene>();
    ASSERT_NE(scene, nullptr);
    buildNodes(scene, RowScene::kRows);

    // The third row traced: x = 100 x 0.5 + 3 = 53, y = 200 x 2 - 4 + 2 x 10 = 416, and the scale
    // is 0.5 x (0.5, 2) = (0.25, 1). In the second, y = 20 x 2 - 10 = 30.
    struct Expect {
        QorImage* node;
        const char* name;
        Vec2 position, scale;
        float rotation;
        int z;
        bool visible, flipped;
    } cases[] = {
        {scene->plain, "plain", {50, 400}, {1, 1}, 0, 0, true, false},
        {scene->picked, "picked", {5, 30}, {0.5f, 2}, 0, 0, true, false},
        {scene->everything, "everything", {53, 416}, {0.25f, 1}, 30, 5, false, true},
    };
    // The sizes must agree before the loop below indexes the children.
    ASSERT_EQ(scene->children().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Expect& c = cases[i];
        ASSERT_NE(c.node, nullptr) << c.name;
        EXPECT_EQ(scene->children()[i], c.node) << c.name << ": tree order is table order";
        EXPECT_EQ(c.node->name(), c.name);
        EXPECT_FLOAT_EQ(c.node->position().x, c.position.x) << c.name;
        EXPECT_FLOAT_EQ(c.node->position().y, c.position.y) << c.name;
        EXPECT_FLOAT_EQ(c.node->scaleX(), c.scale.x) << c.name;
        EXPECT_FLOAT_EQ(c.node->scaleY(), c.scale.y) << c.name;
        EXPECT_FLOAT_EQ(c.node->rotation(), c.rotation) << c.name;
        EXPECT_EQ(c.node->localZOrder(), c.z) << c.name;
        EXPECT_EQ(c.node->isVisible(), c.visible) << c.name;
        EXPECT_EQ(c.node->isFlippedX(), c.flipped) << c.name;
    }
    // The picture is chosen when the row is built, from the state at that moment.
    ASSERT_NE(scene->picked->texture(), nullptr);
    EXPECT_EQ(scene->picked->texture(), textureCache().textureForName("imgSoundOff.png"));
}
