// Touch and key dispatch: claims, swallowing, order, priority, changes during dispatch.
#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace moor::tree_test {
namespace {

// Checks event delivery by binding listeners to nodes, feeding in touches and keys, and comparing
// the exact sequence of handler calls with the expected one. Most handlers write "name.phase#id"
// lines to the fixture's shared log; the text up to the first colon is cut before comparing, and a
// line with no colon stays whole because npos + 1 wraps to 0. Touches either go straight to the
// dispatcher, so handlers have run when the call returns, or are queued at the director and need a
// frame. The log accumulates, so multi-step tests clear it between steps.
std::vector<std::string> plain(const Log& log) {
    std::vector<std::string> out;
    for (const std::string& l : log.lines) out.push_back(l.substr(l.find(':') + 1));
    return out;
}

class Events : public TreeTest {
protected:
    // The scene is already running when a test body starts, so a node added to it enters at once
    // and its listeners are live without a frame in between.
    void SetUp() override {
        TreeTest::SetUp();
        director().setDesignResolution({768, 1024});
        scene = runScene();
    }

    EventDispatcher& events() { return director().eventDispatcher(); }

    // The claim flag is the answer given to every began, and that answer decides whether the later
    // phases of the same touch reach this listener. The handlers capture the fixture, so they must
    // not run after the test object is gone. The returned pointer owns nothing; a test that looks
    // at the listener after its removal must hold its own reference.
    TouchOneByOneListener* oneByOne(const std::string& name, Node* node, bool claim = true,
                                    bool swallow = false) {
        auto* l = TouchOneByOneListener::create();
        l->setSwallowTouches(swallow);
        l->onTouchBegan = [this, name, claim](Touch* t, Event*) {
            log.add(name + ".began#" + std::to_string(t->id()));
            return claim;
        };
        l->onTouchMoved = [this, name](Touch* t, Event*) {
            log.add(name + ".moved#" + std::to_string(t->id()));
        };
        l->onTouchEnded = [this, name](Touch* t, Event*) {
            log.add(name + ".ended#" + std::to_string(t->id()));
        };
        l->onTouchCancelled = [this, name](Touch* t, Event*) {
            log.add(name + ".cancelled#" + std::to_string(t->id()));
        };
        events().addListenerWithSceneGraphPriority(l, node);
        return l;
    }

    // A whole batch gives one log line with the ids joined, so touches 3 and 4 beginning together
    // read "all.began#3#4", where a one-by-one listener would log two lines.
    TouchAllAtOnceListener* allAtOnce(const std::string& name, Node* node) {
        auto* l = TouchAllAtOnceListener::create();
        // Builds one callback per phase. The phase is kept as a bare pointer, which is fine for
        // string literals but not for a temporary string.
        auto handler = [this, name](const char* phase) {
            return [this, name, phase](const std::vector<Touch*>& touches, Event*) {
                std::string ids;
                for (Touch* t : touches) ids += "#" + std::to_string(t->id());
                log.add(name + "." + phase + ids);
            };
        };
        l->onTouchesBegan = handler("began");
        l->onTouchesMoved = handler("moved");
        l->onTouchesEnded = handler("ended");
        l->onTouchesCancelled = handler("cancelled");
        events().addListenerWithSceneGraphPriority(l, node);
        return l;
    }

    Node* child(Node* parent, const std::string& name, int z = 0) {
        Node* n = Node::create();
        parent->addChild(n, z, name);
        return n;
    }

    static RefPtr<Touch> touch(int id, Vec2 view = {10, 10}) {
        return RefPtr<Touch>::adopt(new Touch(id, view));
    }
    // Skips the input queue and the frame loop: the handlers finish before this returns, so the
    // log can be checked on the next line.
    void send(TouchPhase phase, std::vector<Touch*> touches) {
        events().dispatchTouches(phase, touches);
    }

    // Not an owning pointer. It has to be set again whenever the director is reset, before any
    // node is added through it.
    Scene* scene = nullptr;
};

TEST_F(Events, ClaimsAndSwallowing) {
    struct Case {
        const char* what;
        bool topClaims, topSwallows;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a swallowing claim hides the touch from everyone after",
         true,
         true,
         {"top.began#0", "top.moved#0", "top.ended#0"}},
        {"a claim without swallowing shares it",
         true,
         false,
         {"top.began#0", "low.began#0", "all.began#0", "top.moved#0", "low.moved#0", "all.moved#0",
          "top.ended#0", "low.ended#0", "all.ended#0"}},
        {"a refused touch is not swallowed, and moves skip the refuser",
         false,
         true,
         {"top.began#0", "low.began#0", "all.began#0", "low.moved#0", "all.moved#0", "low.ended#0",
          "all.ended#0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh director, so the steps of SetUp are repeated here and the
        // log is emptied.
        director().reset();
        director().setDesignResolution({768, 1024});
        scene = runScene();
        log.clear();
        Node* low = child(scene, "low");
        Node* top = child(scene, "top");
        // Registered first and bound to the topmost node, yet expected last: neither registration
        // nor draw order lifts it above the one-by-one listener on the lower node.
        allAtOnce("all", top);  // all-at-once listeners come after every one-by-one
        oneByOne("low", low, true, false);
        oneByOne("top", top, c.topClaims, c.topSwallows);
        RefPtr<Touch> t = touch(0);
        send(TouchPhase::Began, {t.get()});
        send(TouchPhase::Moved, {t.get()});
        send(TouchPhase::Ended, {t.get()});
        EXPECT_EQ(plain(log), c.expected);
    }
}

// The picky listener sees both touches first, refuses 0 and claims 1. Touch 0 therefore travels on
// to "low" and "all", while touch 1 is taken out of what both of them receive. The picky listener
// logs nothing itself, so only the two #0 lines remain.
TEST_F(Events, SwallowingHidesOnlyTheClaimedTouchOfABatch) {
    Node* low = child(scene, "low");
    Node* top = child(scene, "top");
    allAtOnce("all", low);
    oneByOne("low", low);
    // Built by hand because the helper gives the same answer for every touch, and here the answer
    // depends on the id.
    auto* picky = TouchOneByOneListener::create();
    picky->setSwallowTouches(true);
    picky->onTouchBegan = [](Touch* t, Event*) { return t->id() == 1; };
    events().addListenerWithSceneGraphPriority(picky, top);

    RefPtr<Touch> t0 = touch(0), t1 = touch(1);
    send(TouchPhase::Began, {t0.get(), t1.get()});
    // Each touch goes through the one-by-one listeners on its own, in list order.
    EXPECT_EQ(plain(log), (std::vector<std::string>{"low.began#0", "all.began#0"}));
}

TEST_F(Events, AMovedEventCarriesEveryTouchThatMoved) {
    Node* n = child(scene, "n");
    auto* l = TouchAllAtOnceListener::create();
    std::vector<std::pair<Vec2, Vec2>> seen;  // location, previous
    l->onTouchesMoved = [&](const std::vector<Touch*>& touches, Event*) {
        for (Touch* t : touches) seen.push_back({t->locationInView(), t->previousLocationInView()});
    };
    events().addListenerWithSceneGraphPriority(l, n);
    // Without this only the first finger would be tracked and the moved batch would hold one touch
    // instead of two.
    platform().setMultiTouch(true);

    using K = InputEvent::Kind;
    // Both events are queued before a single frame, and the previous location must still be that
    // of the down event: finger 0 goes from 100 to 90, finger 1 from 300 to 310.
    director().queueInput(touchEvent(K::TouchDown, {{0, {100, 500}}, {1, {300, 500}}}));
    director().queueInput(touchEvent(K::TouchMove, {{0, {90, 500}}, {1, {310, 500}}}));
    frames(1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, (Vec2{90, 500}));
    EXPECT_EQ(seen[0].second, (Vec2{100, 500}));
    EXPECT_EQ(seen[1].first, (Vec2{310, 500}));
    EXPECT_EQ(seen[1].second, (Vec2{300, 500}));
}

// Delivery runs through the draw order backwards, so what is drawn last is asked first. All
// listeners refuse the touch, so one began visits the whole list and leaves no claims behind for
// the next send.
TEST_F(Events, PriorityFollowsDrawOrderOverTheWholeTree) {
    // Draw order: scene, a2 (z -1, below a), a, a1, b, b1.
    Node* a = child(scene, "a");
    Node* b = child(scene, "b");
    Node* a1 = child(a, "a1");
    Node* a2 = child(a, "a2", -1);
    Node* b1 = child(b, "b1");
    // Registered in an order that matches neither the tree nor the expected result, so only
    // sorting by draw order can give the right answer.
    oneByOne("scene", scene, false);
    oneByOne("a2", a2, false);
    oneByOne("b", b, false);
    oneByOne("a", a, false);
    oneByOne("b1", b1, false);
    oneByOne("a1", a1, false);
    oneByOne("b.second", b, false);  // same node: registration order

    RefPtr<Touch> t = touch(0);
    send(TouchPhase::Began, {t.get()});
    EXPECT_EQ(plain(log),
              (std::vector<std::string>{"b1.began#0", "b.began#0", "b.second.began#0", "a1.began#0",
                                        "a.began#0", "a2.began#0", "scene.began#0"}));

    // The order follows the tree as it changes: a now draws above b.
    log.clear();
    // Moves the whole subtree, not just the node: the draw order becomes scene, b, b1, a2, a, a1,
    // and a2 now comes before b1 in delivery although its own z is still -1.
    a->setLocalZOrder(1);
    send(TouchPhase::Began, {t.get()});
    EXPECT_EQ(plain(log),
              (std::vector<std::string>{"a1.began#0", "a.began#0", "a2.began#0", "b1.began#0",
                                        "b.began#0", "b.second.began#0", "scene.began#0"}));

    // A node of the same z added later draws on top.
    log.clear();
    Node* c = child(scene, "c", 1);
    oneByOne("c", c, false);
    send(TouchPhase::Began, {t.get()});
    EXPECT_EQ(plain(log).front(), "c.began#0");
}

TEST_F(Events, ListenersFollowTheirNodesLifecycle) {
    RefPtr<Node> n(Node::create());
    TouchOneByOneListener* l = oneByOne("n", n.get());
    // Keeps the listener alive after the dispatcher lets go of it, so that its registration and
    // node can still be read below.
    RefPtr<TouchOneByOneListener> keep(l);
    RefPtr<Touch> t = touch(0);
    send(TouchPhase::Began, {t.get()});
    EXPECT_TRUE(log.lines.empty());  // dormant until the node enters

    scene->addChild(n.get());
    send(TouchPhase::Began, {t.get()});
    send(TouchPhase::Ended, {t.get()});
    EXPECT_EQ(plain(log), (std::vector<std::string>{"n.began#0", "n.ended#0"}));

    log.clear();
    n->removeFromParent(false);  // exit pauses it
    send(TouchPhase::Began, {t.get()});
    EXPECT_TRUE(log.lines.empty());
    // Entering again is enough to wake the listener; it is not registered a second time.
    scene->addChild(n.get());
    send(TouchPhase::Began, {t.get()});
    EXPECT_EQ(plain(log), std::vector<std::string>{"n.began#0"});

    n->removeFromParent(true);  // clean-up removes it
    EXPECT_FALSE(l->isRegistered());
    EXPECT_EQ(l->node(), nullptr);
    EXPECT_EQ(events().listenerCount(), 0u);

    // Destroying a node removes its listeners too.
    Node* doomed = Node::create();
    TouchOneByOneListener* orphan = oneByOne("doomed", doomed);
    RefPtr<TouchOneByOneListener> keepOrphan(orphan);
    frames(1);  // the pool drops the node
    EXPECT_FALSE(orphan->isRegistered());
    EXPECT_EQ(events().listenerCount(), 0u);
}

// Delivery order is top, mid, low. The changes are made while top handles touch 0, so they must
// affect both the rest of that touch's walk and the whole walk of touch 1. The listener added on
// the way must wait for the next dispatch.
TEST_F(Events, ListenersAddedRemovedOrDisabledDuringADispatch) {
    Node* low = child(scene, "low");
    Node* mid = child(scene, "mid");
    Node* top = child(scene, "top");
    TouchOneByOneListener* lowL = oneByOne("low", low);
    TouchOneByOneListener* midL = oneByOne("mid", mid);
    TouchOneByOneListener* topL = oneByOne("top", top);

    // top, on the first touch of a batch: removes low, disables mid, adds a listener on top.
    bool once = true;
    // Copied before the handler is replaced, so the wrapper can still log and claim as the helper
    // set it up.
    auto original = topL->onTouchBegan;
    topL->onTouchBegan = [&](Touch* t, Event* e) {
        if (once) {
            once = false;
            events().removeListener(lowL);
            midL->setEnabled(false);
            oneByOne("added", top);
            // The return below still reads this lambda's captures, so the closure has to survive
            // the removal until the handler is done.
            events().removeListener(topL);  // itself, mid-handler
        }
        return original(t, e);
    };
    RefPtr<Touch> t0 = touch(0), t1 = touch(1);
    send(TouchPhase::Began, {t0.get(), t1.get()});
    // Nobody changed gets anything more, not even the second touch of the batch.
    EXPECT_EQ(plain(log), std::vector<std::string>{"top.began#0"});

    log.clear();
    // Shows which changes last: mid was only disabled and comes back, low and top stay gone, and
    // the added listener now takes its place ahead of mid because its node draws higher.
    midL->setEnabled(true);
    RefPtr<Touch> t2 = touch(2);
    send(TouchPhase::Began, {t2.get()});
    EXPECT_EQ(plain(log), (std::vector<std::string>{"added.began#2", "mid.began#2"}));
}

// Disabling forgets the claims and enabling does not bring them back, so a touch that began
// earlier stays silent for the rest of its life.
TEST_F(Events, ADisabledListenersClaimsAreDropped) {
    Node* n = child(scene, "n");
    TouchOneByOneListener* l = oneByOne("n", n);
    RefPtr<Touch> t = touch(0);
    send(TouchPhase::Began, {t.get()});
    l->setEnabled(false);
    l->setEnabled(true);
    send(TouchPhase::Moved, {t.get()});
    send(TouchPhase::Ended, {t.get()});
    EXPECT_EQ(plain(log), std::vector<std::string>{"n.began#0"});

    // Disabled inside its own began: the claim does not stick.
    log.clear();
    l->onTouchBegan = [l](Touch*, Event*) {
        l->setEnabled(false);
        return true;
    };
    RefPtr<Touch> t2 = touch(2);
    send(TouchPhase::Began, {t2.get()});
    // Enabled again before the end is sent, so the silence can only come from the missing claim
    // and not from a listener that is still off.
    l->setEnabled(true);
    send(TouchPhase::Ended, {t2.get()});
    EXPECT_TRUE(log.lines.empty());
}

// Each listener lacks some handler that the dispatch would call. The first touch finishes with a
// cancel, which must not count as an end, and only the second one ends, hence a count of 1.
TEST_F(Events, MissingHandlersAreSkipped) {
    Node* n = child(scene, "n");
    auto* claimer = TouchOneByOneListener::create();
    claimer->onTouchBegan = [](Touch*, Event*) { return true; };
    events().addListenerWithSceneGraphPriority(claimer, n);
    auto* bare = TouchOneByOneListener::create();  // no handler at all: claims nothing
    events().addListenerWithSceneGraphPriority(bare, n);
    auto* endsOnly = TouchAllAtOnceListener::create();
    int ended = 0;
    endsOnly->onTouchesEnded = [&](const std::vector<Touch*>&, Event*) { ++ended; };
    events().addListenerWithSceneGraphPriority(endsOnly, n);

    RefPtr<Touch> t = touch(0);
    send(TouchPhase::Began, {t.get()});
    send(TouchPhase::Moved, {t.get()});
    send(TouchPhase::Cancelled, {t.get()});
    RefPtr<Touch> t2 = touch(1);
    send(TouchPhase::Began, {t2.get()});
    send(TouchPhase::Ended, {t2.get()});
    EXPECT_EQ(ended, 1);
}

TEST_F(Events, AHandlerMayRemoveItsOwnNode) {
    Probe* p = Probe::make(&log, "p");
    scene->addChild(p);
    const int before = liveProbes();
    auto* l = TouchOneByOneListener::create();
    l->onTouchBegan = [p](Touch*, Event*) {
        p->removeFromParent();
        // Would write to freed memory if taking the node out of the tree destroyed it on the spot.
        p->setPosition(1, 1);  // still alive inside its own handler
        return true;
    };
    events().addListenerWithSceneGraphPriority(l, p);
    director().queueInput(touchEvent(InputEvent::Kind::TouchDown, {{0, {5, 5}}}));
    // The release arrives for a touch whose claiming listener sits on a node that has already left
    // the tree.
    director().queueInput(touchEvent(InputEvent::Kind::TouchUp, {{0, {5, 5}}}));
    frames(1);
    EXPECT_EQ(liveProbes(), before - 1);
}

// Keys have no claim: each listener with a release handler gets the key, higher nodes first, and
// listeners on the same node in the order they were added.
TEST_F(Events, KeysGoToKeyboardListenersInPriorityOrder) {
    Node* low = child(scene, "low");
    Node* top = child(scene, "top");
    std::vector<std::string> seen;
    auto add = [&](const char* name, Node* node) {
        auto* k = KeyboardListener::create();
        k->onKeyReleased = [&seen, name](KeyCode code, Event*) {
            seen.push_back(std::string(name) + "#" + std::to_string(int(code)));
        };
        events().addListenerWithSceneGraphPriority(k, node);
        return k;
    };
    add("low", low);
    add("top", top);
    add("top.again", top);  // a second listener bound to the same handler: delivered twice
    // The queued key reaches release handlers only, so "pressed" must not show up in the result.
    auto* pressOnly = KeyboardListener::create();
    pressOnly->onKeyPressed = [&](KeyCode, Event*) { seen.push_back("pressed"); };
    events().addListenerWithSceneGraphPriority(pressOnly, top);

    director().queueInput(keyEvent(KeyCode::Back));
    frames(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"top#6", "top.again#6", "low#6"}));
}

TEST_F(Events, OnlyTheFirstFingerUntilMultiTouchIsOn) {
    Node* n = child(scene, "n");
    oneByOne("one", n);
    allAtOnce("all", n);
    using K = InputEvent::Kind;
    // Runs a frame after each event, so each one is handled before the next is queued.
    auto input = [&](K kind, std::vector<InputEvent::Point> pts) {
        director().queueInput(touchEvent(kind, std::move(pts)));
        frames(1);
    };

    // With two fingers in one event the first listed, 3, is taken. Finger 4, and 5 landing while 3
    // is still down, are ignored for good: their later moves and ups give no lines either.
    input(K::TouchDown, {{3, {10, 10}}, {4, {20, 20}}});
    input(K::TouchDown, {{5, {30, 30}}});
    input(K::TouchMove, {{3, {11, 11}}, {4, {21, 21}}, {5, {31, 31}}});
    input(K::TouchUp, {{3, {11, 11}}, {4, {21, 21}}, {5, {31, 31}}});
    EXPECT_EQ(plain(log), (std::vector<std::string>{"one.began#3", "all.began#3", "one.moved#3",
                                                    "all.moved#3", "one.ended#3", "all.ended#3"}));

    log.clear();
    platform().setMultiTouch(true);
    // Finger 3 was lifted above, so its id can begin again. The one-by-one listener gets both
    // touches separately before the other gets them as one batch.
    input(K::TouchDown, {{3, {10, 10}}, {4, {20, 20}}});
    EXPECT_EQ(plain(log),
              (std::vector<std::string>{"one.began#3", "one.began#4", "all.began#3#4"}));
}

TEST_F(Events, TouchLocationsAreDesignPointsWithYUp) {
    // The design size is 768 by 1024, so x is scaled by 768/384 = 2 and y by 1024/2048 = 0.5. The
    // point (100, 48) becomes (200, 24) in the view, and with y pointing up 1024 - 24 = 1000.
    // Different factors expose swapped axes or a flip done before scaling.
    director().setFrameSize({384, 2048});  // stretched differently on each axis
    Node* n = child(scene, "n");
    Vec2 view, world, start;
    auto* l = TouchOneByOneListener::create();
    l->onTouchBegan = [&](Touch* t, Event*) {
        view = t->locationInView();
        world = t->location();
        // The claim is needed for the moved handler to run and fill in the start location.
        return true;
    };
    l->onTouchMoved = [&](Touch* t, Event*) { start = t->startLocation(); };
    events().addListenerWithSceneGraphPriority(l, n);
    director().queueInput(touchEvent(InputEvent::Kind::TouchDown, {{0, {100, 48}}}));
    // Moves far from the first point, so a start location that followed the finger would be
    // noticed.
    director().queueInput(touchEvent(InputEvent::Kind::TouchMove, {{0, {0, 0}}}));
    frames(1);
    EXPECT_EQ(view, (Vec2{200, 24}));
    EXPECT_EQ(world, (Vec2{200, 1000}));
    EXPECT_EQ(start, (Vec2{200, 1000}));
}

TEST_F(Events, NothingIsDeliveredWhileInputIsOff) {
    Node* n = child(scene, "n");
    oneByOne("n", n);
    RefPtr<Touch> t = touch(0);
    send(TouchPhase::Began, {t.get()});
    events().setEnabled(false);
    send(TouchPhase::Ended, {t.get()});  // its claim is forgotten all the same
    director().queueInput(keyEvent(KeyCode::Back));
    frames(1);
    events().setEnabled(true);
    // Input is on again, so a claim that had survived the muted end would log "n.ended#0" here.
    send(TouchPhase::Ended, {t.get()});
    EXPECT_EQ(plain(log), std::vector<std::string>{"n.began#0"});
}

}  // namespace
}  // namespace moor::tree_test
