// Menus: hit rules, one tracked touch, re-selection, activation on release, subclassing,
// and row alignment.
#include "core/menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/layer.h"
#include "stage.h"

namespace moor {
namespace {

using testing_stage::kWinH;
using testing_stage::kWinW;

// Drives menus with simulated touches and checks which item is selected while the touch is held
// and which callbacks run. Item callbacks append to the fixture's list, so a test compares that
// list after touch-down, move, release or cancel and sees both what fired and in which order.
// Tables of cases cover hit areas, stacking, moves and row alignment; separate tests cover removal
// or disabling during a touch, subclassing and item lifetime. Tests that reuse a window position
// take the previous menu out of the scene first, or it could claim the next touch.
const Vec2 kCentre{kWinW / 2, kWinH / 2};

// Counts all-at-once touches that reach it (placed below the menus).
class WatchLayer : public Layer {
public:
    static WatchLayer* create() { return createAutoreleased<WatchLayer>(); }
    // Counts calls, not touches: a call carrying several touches still adds one.
    void onTouchesBegan(const std::vector<Touch*>&, Event*) override { ++began; }
    void onTouchesEnded(const std::vector<Touch*>&, Event*) override { ++ended; }
    int began = 0, ended = 0;
};

// The callbacks capture the fixture and share one list, so a test that loops over cases has to
// clear the list at the start of each.
class MenuTest : public testing_stage::Stage {
protected:
    // A 100 x 50 item whose activations are recorded by tag.
    MenuItem* item(int tag, Vec2 pos = {}) {
        auto* it = MenuItem::create(
            [this](Ref* sender) { fired.push_back(static_cast<MenuItem*>(sender)->tag()); });
        // The item has no picture to give it a size, so its hit area is set by hand.
        it->setContentSize({100, 50});
        it->setTag(tag);
        it->setPosition(pos);
        return it;
    }

    std::vector<int> fired;
};

TEST_F(MenuTest, StartsCentredWithItemsInOrder) {
    MenuItem* a = item(1);
    MenuItem* b = item(2);
    Menu* menu = Menu::create(a, b);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->contentSize(), (Size{kWinW, kWinH}));
    EXPECT_EQ(menu->position(), kCentre);
    EXPECT_EQ(menu->anchorPoint(), (Vec2{0.5f, 0.5f}));
    EXPECT_TRUE(menu->ignoresAnchorPointForPosition());
    EXPECT_TRUE(menu->isEnabled());
    EXPECT_EQ(menu->state(), Menu::State::Waiting);
    EXPECT_TRUE(menu->cascadeOpacityEnabled());
    EXPECT_TRUE(menu->cascadeColorEnabled());
    ASSERT_EQ(menu->children().size(), 2u);
    EXPECT_EQ(menu->children()[0], a);
    // The z order follows the argument order, which is what puts a later item on top where two
    // overlap.
    EXPECT_EQ(a->localZOrder(), 0);
    EXPECT_EQ(b->localZOrder(), 1);

    scene->addChild(menu);
    // An item at the menu's origin sits at the window centre.
    EXPECT_EQ(a->convertToWorldSpace({50, 25}), kCentre);

    // No items gives an empty menu, not null.
    Menu* empty = Menu::create();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->children().empty());
}

// One 100 x 50 item at the origin of a menu under a holder node: it covers
// [334, 434] x [487, 537] of the window.
TEST_F(MenuTest, HitRules) {
    // The holder gives the menu a parent other than the scene, so a case can hide or scale an
    // ancestor without touching the menu itself.
    struct Fixture {
        Node* holder;
        Menu* menu;
        MenuItem* item;
    };
    struct Case {
        const char* name;
        Vec2 point;
        // Runs once the nodes are in the scene and just before the touch-down.
        std::function<void(Fixture&)> setup;
        bool hit;
    };
    const auto none = [](Fixture&) {};
    // Edges count as hits: x 434 and y 537 land, 333.5 and 537.5 miss. Doubling the centred menu
    // takes its origin from (384, 512) to (0, 0), so the item covers [-100, 100] x [-50, 50] and
    // (90, 40) hits. Turned by 45 degrees, the item has a bounding box reaching about 53 from the
    // centre; the point (46, 46) away is inside that, but lies about 65 along one of the item's
    // own axes, past its half length of 50.
    const Case cases[] = {
        {"centre", kCentre, none, true},
        {"left edge", {334, 512}, none, true},
        {"right edge", {434, 512}, none, true},
        {"top edge", {384, 537}, none, true},
        {"bottom-left corner", {334, 487}, none, true},
        {"just left", {333.5f, 512}, none, false},
        {"just above", {384, 537.5f}, none, false},
        {"item scale 0", kCentre, [](Fixture& f) { f.item->setScale(0); }, false},
        {"item scale x 0", kCentre, [](Fixture& f) { f.item->setScaleX(0); }, false},
        {"menu scale 0", kCentre, [](Fixture& f) { f.menu->setScale(0); }, false},
        {"holder scale 0", kCentre, [](Fixture& f) { f.holder->setScale(0); }, false},
        {"item hidden", kCentre, [](Fixture& f) { f.item->setVisible(false); }, false},
        {"item disabled", kCentre, [](Fixture& f) { f.item->setEnabled(false); }, false},
        {"menu hidden", kCentre, [](Fixture& f) { f.menu->setVisible(false); }, false},
        {"ancestor hidden", kCentre, [](Fixture& f) { f.holder->setVisible(false); }, false},
        {"menu disabled", kCentre, [](Fixture& f) { f.menu->setEnabled(false); }, false},
        // Scaling a centred menu moves its origin (and the item) towards (0, 0).
        {"menu scale 2 about its centre", {90, 40}, [](Fixture& f) { f.menu->setScale(2); }, true},
        {"menu scale 2, old place", kCentre, [](Fixture& f) { f.menu->setScale(2); }, false},
        {"menu anchored at origin, scale 2",
         {480, 535},
         [](Fixture& f) {
             // With the anchor at the origin, scaling leaves the menu's origin at (384, 512). The
             // doubled item then covers [284, 484] x [462, 562], which holds (480, 535).
             f.menu->setAnchorPoint({0, 0});
             f.menu->setScale(2);
         },
         true},
        // Inside the rotated item's bounding box but outside the item itself.
        {"rotated 45, box corner", {430, 558}, [](Fixture& f) { f.item->setRotation(45); }, false},
        {"rotated 90, along its length",
         {384, 560},
         [](Fixture& f) { f.item->setRotation(90); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fired.clear();
        Fixture f;
        f.holder = Node::create();
        f.item = item(7);
        f.menu = Menu::create(f.item);
        f.holder->addChild(f.menu);
        scene->addChild(f.holder);
        c.setup(f);

        down(c.point);
        EXPECT_EQ(f.menu->selectedItem(), c.hit ? f.item : nullptr);
        EXPECT_EQ(f.item->isSelected(), c.hit);
        // A refused touch must leave the menu Waiting, otherwise it would turn away the next one.
        EXPECT_EQ(f.menu->state(), c.hit ? Menu::State::Tracking : Menu::State::Waiting);
        EXPECT_TRUE(fired.empty()) << "fires on release only";
        up(c.point);
        EXPECT_EQ(fired, c.hit ? std::vector<int>{7} : std::vector<int>{});
        EXPECT_FALSE(f.item->isSelected());
        EXPECT_EQ(f.menu->state(), Menu::State::Waiting);
        // All cases use the same part of the window, so the old menu has to go before the next one
        // is touched.
        f.holder->removeFromParent();
    }
}

TEST_F(MenuTest, TopMostItemWins) {
    struct Case {
        const char* name;
        std::function<void(MenuItem* low, MenuItem* high)> setup;
        // The tag that should fire, or 0 when nothing should.
        int expected;
    };
    // Both items lie on the same spot with z orders 0 and 1. Raising the low one to 5 puts it in
    // front, and a hidden or disabled top item lets the touch through to the one beneath.
    const Case cases[] = {
        {"later z on top", [](MenuItem*, MenuItem*) {}, 2},
        {"top hidden", [](MenuItem*, MenuItem* high) { high->setVisible(false); }, 1},
        {"top disabled", [](MenuItem*, MenuItem* high) { high->setEnabled(false); }, 1},
        {"low raised", [](MenuItem* low, MenuItem*) { low->setLocalZOrder(5); }, 1},
        {"both hidden",
         [](MenuItem* low, MenuItem* high) {
             low->setVisible(false);
             high->setVisible(false);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fired.clear();
        MenuItem* low = item(1);
        MenuItem* high = item(2);
        Menu* menu = Menu::create(low, high);
        scene->addChild(menu);
        c.setup(low, high);
        tap(kCentre);
        EXPECT_EQ(fired, c.expected ? std::vector<int>{c.expected} : std::vector<int>{});
        menu->removeFromParent();
    }
}

// Items A at x 234..334 and B at 434..534 of the window, both y 487..537.
TEST_F(MenuTest, MovesReselectAndReleaseFiresTheSelection) {
    // The first two are the item centres, 100 either side of the window centre; the third is far
    // above both items.
    const Vec2 onA{284, 512}, onB{484, 512}, off{384, 800};
    struct Case {
        const char* name;
        std::vector<Vec2> path;  // after the touch-down on A
        std::vector<int> fired;
    };
    const Case cases[] = {
        {"no move", {}, {1}}, {"within A", {{300, 520}}, {1}},   {"onto B", {onB}, {2}},
        {"off", {off}, {}},   {"off and back", {off, onA}, {1}}, {"B then off", {onB, off}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fired.clear();
        MenuItem* a = item(1, {-100, 0});
        MenuItem* b = item(2, {100, 0});
        Menu* menu = Menu::create(a, b);
        scene->addChild(menu);

        down(onA);
        // The release is sent at the last point of the path, so it agrees with where the touch was
        // left.
        Vec2 last = onA;
        for (Vec2 p : c.path) {
            move(p);
            last = p;
            // A point that is neither onB nor off counts as A: (300, 520) lies inside 234..334 by
            // 487..537.
            MenuItem* under = p == onB ? b : (p == off ? nullptr : a);
            // Moving off the items clears the selection but not the tracking, which is why "off
            // and back" can select A again and fire it.
            EXPECT_EQ(menu->selectedItem(), under);
            EXPECT_EQ(a->isSelected(), under == a);
            EXPECT_EQ(b->isSelected(), under == b);
        }
        EXPECT_TRUE(fired.empty());
        up(last);
        EXPECT_EQ(fired, c.fired);
        EXPECT_FALSE(a->isSelected() || b->isSelected());
        menu->removeFromParent();
    }
}

TEST_F(MenuTest, CancelUnselectsWithoutFiring) {
    MenuItem* a = item(1);
    Menu* menu = Menu::create(a);
    scene->addChild(menu);
    down(kCentre);
    cancel(kCentre);
    EXPECT_FALSE(a->isSelected());
    EXPECT_EQ(menu->state(), Menu::State::Waiting);
    EXPECT_EQ(menu->selectedItem(), nullptr);
    EXPECT_TRUE(fired.empty());
    // A cancelled touch must not block the next one, so a full tap has to fire as usual.
    tap(kCentre);
    EXPECT_EQ(fired, std::vector<int>{1});
}

TEST_F(MenuTest, DisablingMidTouchLetsTheTrackedTouchEnd) {
    MenuItem* a = item(1);
    Menu* menu = Menu::create(a);
    scene->addChild(menu);

    down(kCentre);
    // Being enabled matters when a touch begins, not when it ends: the touch already tracked still
    // fires on release.
    menu->setEnabled(false);
    up(kCentre);
    EXPECT_EQ(fired, std::vector<int>{1});

    // A new touch on the disabled menu is refused, so the list stays at one entry.
    down(kCentre);
    EXPECT_EQ(menu->selectedItem(), nullptr);
    up(kCentre);
    EXPECT_EQ(fired, std::vector<int>{1});

    menu->setEnabled(true);
    tap(kCentre);
    EXPECT_EQ(fired, (std::vector<int>{1, 1}));
}

TEST_F(MenuTest, SecondTouchIsRefusedWhileOneIsTracked) {
    MenuItem* a = item(1, {-100, 0});
    MenuItem* b = item(2, {100, 0});
    Menu* menu = Menu::create(a, b);
    scene->addChild(menu);

    down({284, 512}, 1);
    // This touch lands on B, which would accept it if touch 1 were not being tracked.
    down({484, 512}, 2);
    EXPECT_EQ(menu->selectedItem(), a);
    EXPECT_FALSE(b->isSelected());
    // Releasing the refused touch must neither fire B nor end the tracking of touch 1.
    up({484, 512}, 2);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(menu->state(), Menu::State::Tracking);
    up({284, 512}, 1);
    EXPECT_EQ(fired, std::vector<int>{1});
}

TEST_F(MenuTest, DefaultListenerSwallowsOnlyTouchesOnItems) {
    auto* watch = WatchLayer::create();
    watch->setTouchEnabled(true);
    // Added before the menu at equal z order, the layer lies behind it and is offered touches
    // after it.
    scene->addChild(watch);
    scene->addChild(Menu::create(item(1)));

    tap(kCentre);
    EXPECT_EQ(fired, std::vector<int>{1});
    EXPECT_EQ(watch->began, 0);
    // This point is far from the item's [334, 434] x [487, 537], so the menu refuses the touch and
    // the layer gets both its start and its end.
    tap({50, 50});
    EXPECT_EQ(watch->began, 1);
    EXPECT_EQ(watch->ended, 1);
}

TEST_F(MenuTest, CallbackMayRemoveOrHideItsMenu) {
    // Declared before the item because the callback captures it by reference; it is assigned only
    // once the item exists, and read when the callback runs.
    Menu* menu = nullptr;
    auto* removing = MenuItem::create([&](Ref* sender) {
        fired.push_back(static_cast<MenuItem*>(sender)->tag());
        // This runs while the menu is still handling the release, and the scene's reference to the
        // menu goes away in the middle of that.
        menu->removeFromParent();
    });
    removing->setContentSize({100, 50});
    removing->setTag(3);
    menu = Menu::create(removing);
    scene->addChild(menu);
    tap(kCentre);
    EXPECT_EQ(fired, std::vector<int>{3});
    EXPECT_TRUE(scene->children().empty());

    auto* hiding = MenuItem::create([&](Ref*) {
        fired.push_back(4);
        menu->setVisible(false);
    });
    hiding->setContentSize({100, 50});
    menu = Menu::create(hiding);
    scene->addChild(menu);
    tap(kCentre);
    // The first tap hid the menu, so this one finds nothing to hit and 4 is recorded once.
    tap(kCentre);
    EXPECT_EQ(fired, (std::vector<int>{3, 4}));
}

TEST_F(MenuTest, SelectedItemRemovedMidTouchIsSafe) {
    MenuItem* a = item(1);
    Menu* menu = Menu::create(a);
    scene->addChild(menu);
    down(kCentre);
    a->removeFromParent();
    Director::instance().stepFrame();  // the pool lets go of the item
    // The release arrives with its selected item gone from the menu; it still has to bring the
    // menu back to Waiting.
    up(kCentre);
    EXPECT_EQ(menu->state(), Menu::State::Waiting);
    EXPECT_EQ(menu->selectedItem(), nullptr);
}

TEST_F(MenuTest, LeavingTheSceneMidTouchResetsTheTracking) {
    MenuItem* a = item(1, {-100, 0});
    MenuItem* b = item(2, {100, 0});
    // The scene's reference ends at the removal, so this one keeps the menu alive to be examined
    // and added again.
    RefPtr<Menu> menu(Menu::create(a, b));
    scene->addChild(menu.get());

    down({284, 512});
    menu->removeFromParent(false);
    // Leaving the scene is enough to end the tracking; the release has not been sent yet.
    EXPECT_EQ(menu->state(), Menu::State::Waiting);
    EXPECT_FALSE(a->isSelected());
    // This late release must fire nothing: the final list holds only item 2 from the tap that
    // follows.
    up({284, 512});

    scene->addChild(menu.get());
    tap({484, 512});
    EXPECT_EQ(fired, std::vector<int>{2});
}

// A menu that fires on touch-down and lets the touch through, built either through the
// constructor's swallow flag or by registering its own listener.
template <bool OwnListener>
class DownMenu : public Menu {
public:
    static DownMenu* create(MenuItem* item) {
        return createAutoreleased<DownMenu>(std::vector<MenuItem*>{item});
    }
    DownMenu() : Menu(/*swallowsTouches=*/false) {}

    bool onTouchBegan(Touch* touch, Event*) override {
        MenuItem* hit = acceptsTouch(touch);
        // Returning false leaves the touch unclaimed, so no end callback follows for it.
        if (!hit) return false;
        // Tracking starts before the callback, so the item is already the selected one when its
        // own code runs.
        track(hit);
        hit->activate();
        return true;
    }
    // Ends the tracking without activating, so the item fires once, on touch-down, and not again
    // on release.
    void onTouchEnded(Touch*, Event*) override { stopTracking(); }

    RefPtr<TouchOneByOneListener> own;

protected:
    void registerTouchListener() override {
        // The base registration is skipped for the own-listener variant, which is why its
        // touchListener() stays null.
        if (!OwnListener) return Menu::registerTouchListener();
        own = TouchOneByOneListener::create();
        own->setSwallowTouches(false);
        own->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
        own->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
        // Tying the listener to this node gives it the menu's place in the drawing order, as scene
        // graph priority does.
        Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(own.get(), this);
    }
};

TEST_F(MenuTest, SubclassFiresOnDownWithoutSwallowing) {
    // Runs the same steps on both variants, since they should behave alike from outside.
    const auto run = [&](Menu* menu, const char* name) {
        SCOPED_TRACE(name);
        fired.clear();
        auto* watch = WatchLayer::create();
        watch->setTouchEnabled(true);
        scene->addChild(watch);
        scene->addChild(menu);

        down(kCentre);
        EXPECT_EQ(fired, std::vector<int>{5});
        // The layer behind sees the touch as well, although the menu claimed it: swallowing is
        // off.
        EXPECT_EQ(watch->began, 1);
        up(kCentre);
        EXPECT_EQ(fired, std::vector<int>{5});
        EXPECT_EQ(watch->ended, 1);
        EXPECT_EQ(menu->state(), Menu::State::Waiting);

        // The override asks acceptsTouch, so a disabled menu still refuses touches here.
        menu->setEnabled(false);
        tap(kCentre);
        EXPECT_EQ(fired, std::vector<int>{5});
        watch->removeFromParent();
        menu->removeFromParent();
    };
    auto* viaFlag = DownMenu<false>::create(item(5));
    // The listener exists straight after creation, before the menu joins a scene.
    ASSERT_NE(viaFlag->touchListener(), nullptr);
    run(viaFlag, "swallow flag from the constructor");
    auto* viaHook = DownMenu<true>::create(item(5));
    EXPECT_EQ(viaHook->touchListener(), nullptr);
    run(viaHook, "own listener");
}

TEST_F(MenuTest, HorizontalAlignment) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> items;  // width, scale x
        float padding;
        std::vector<float> xs;
    };
    // The row is centred on x = 0 and an item takes width times scale. For the scaled widths, the
    // first spans -125..-25 with its centre at -75, the second -15..85 with 35, the third 95..125
    // with 110. Ten buttons make 1000 + 9 * 10 = 1090, so the first centre is -545 + 50 = -495.
    const Case cases[] = {
        {"one", {{100, 1}}, 10, {0}},
        {"two equal", {{100, 1}, {100, 1}}, 10, {-55, 55}},
        // 100 + 2*50 + 30 + 2*10 = 250 wide, from -125.
        {"scaled widths", {{100, 1}, {50, 2}, {30, 1}}, 10, {-75, 35, 110}},
        {"scale 0 takes no room", {{100, 1}, {80, 0}, {100, 1}}, 0, {-50, 0, 50}},
        {"ten buttons",
         std::vector<std::pair<float, float>>(10, {100, 1}),
         10,
         {-495, -385, -275, -165, -55, 55, 165, 275, 385, 495}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MenuItem*> items;
        for (auto [w, s] : c.items) {
            // A start away from zero on both axes shows that the alignment sets x and y, not just
            // x.
            MenuItem* it = item(0, {7, 9});
            it->setContentSize({w, 20});
            it->setScaleX(s);
            items.push_back(it);
        }
        Menu* menu = Menu::createWithArray(items);
        menu->alignItemsHorizontallyWithPadding(c.padding);
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_FLOAT_EQ(items[i]->position().x, c.xs[i]) << "item " << i;
            EXPECT_FLOAT_EQ(items[i]->position().y, 0) << "item " << i;
        }
    }
    // A menu without items must pass through the alignment unchanged.
    Menu* empty = Menu::create();
    empty->alignItemsHorizontallyWithPadding(10);
    EXPECT_TRUE(empty->children().empty());
}

// Counts destructions, to see who keeps an item alive.
class CountedItem : public MenuItem {
public:
    // Shared by all instances, so it must be back at 0 after each pass or the next pass would
    // start from a wrong count.
    static int alive;
    static CountedItem* create() { return createAutoreleased<CountedItem>(); }
    CountedItem() { ++alive; }
    ~CountedItem() override { --alive; }
};
int CountedItem::alive = 0;

TEST_F(MenuTest, ItemListAndMenuMayBeReleasedInEitherOrder) {
    for (bool listFirst : {true, false}) {
        SCOPED_TRACE(listFirst ? "list first" : "menu first");
        std::vector<RefPtr<MenuItem>> list{CountedItem::create(), CountedItem::create()};
        RefPtr<Menu> menu(Menu::createWithArray({list[0].get(), list[1].get()}));
        // Removes the pool's share, leaving the list and the menu as the owners being tested.
        AutoreleasePool::instance().drain();
        EXPECT_EQ(CountedItem::alive, 2);
        if (listFirst) {
            list.clear();
            EXPECT_EQ(CountedItem::alive, 2);
            EXPECT_EQ(menu->children().size(), 2u);
            menu.reset();
        } else {
            menu.reset();
            EXPECT_EQ(CountedItem::alive, 2);
            // An item that outlives its menu must not keep pointing at it as its parent.
            EXPECT_EQ(list[0]->parent(), nullptr);
            list.clear();
        }
        EXPECT_EQ(CountedItem::alive, 0);
    }
}

}  // namespace
}  // namespace moor
