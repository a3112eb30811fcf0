// Transitions: kinds and names, who runs when, input off, requests waiting for the end.
#include <gtest/gtest.h>

#include <set>

#include "core/transition.h"
#include "tree_fixture.h"

namespace moor::tree_test {
namespace {

// Builds a scene around one probe that logs entering and leaving, so "a.enter" in the log stands
// for the whole scene. The pointer handed out through layerOut does not own the probe: it is good
// for as long as the scene lives.
Scene* sceneWith(Log* log, const std::string& label, Probe** layerOut = nullptr) {
    Scene* s = Scene::create();
    Probe* layer = Probe::make(log, label);
    layer->logHooks = true;
    s->addChild(layer);
    if (layerOut != nullptr) *layerOut = layer;
    return s;
}

using Transitions = TreeTest;

TEST_F(Transitions, ThirtyFourKindsWithStableDistinctNames) {
    std::set<std::string> names;
    // Indices have to run from 0 without holes and match the enum values. The set catches names
    // used twice, which would make it smaller than the count.
    for (int i = 0; i < kBuiltInTransitionCount; ++i) {
        TransitionKind k;
        ASSERT_TRUE(transitionKindFromIndex(i, k));
        EXPECT_EQ(int(k), i);
        const std::string name = transitionKindName(k);
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name.find(' '), std::string::npos);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), std::size_t(kBuiltInTransitionCount));
    // These two are spelled out because the loop above would accept any distinct names, including
    // renamed ones.
    EXPECT_STREQ(transitionKindName(TransitionKind::CrossFade), "crossfade");
    EXPECT_STREQ(transitionKindName(TransitionKind::FadeThroughColor), "fade");

    // Starts from a known value to show that a failed lookup leaves its output alone. Index 34 is
    // the first one past the end.
    TransitionKind k = TransitionKind::CrossFade;
    EXPECT_FALSE(transitionKindFromIndex(-1, k));
    EXPECT_FALSE(transitionKindFromIndex(34, k));
    EXPECT_EQ(k, TransitionKind::CrossFade);
    RefPtr<Scene> s(Scene::create());
    // A bad index and a missing scene both give null instead of a transition that cannot run.
    EXPECT_EQ(Transition::createByIndex(34, 1, s.get()), nullptr);
    EXPECT_EQ(Transition::create(TransitionKind::FadeThroughColor, 1, nullptr), nullptr);
    Transition* t = Transition::createByIndex(1, 1, s.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind(), TransitionKind::FadeThroughColor);
    EXPECT_EQ(t->inScene(), s.get());
    EXPECT_EQ(t->fadeColor(), (Color3B{0, 0, 0}));
}

TEST_F(Transitions, BothScenesRunDuringItAndInputIsOff) {
    Probe* oldLayer = nullptr;
    director().runWithScene(sceneWith(&log, "old", &oldLayer));
    Probe* newLayer = nullptr;
    Scene* next = sceneWith(&log, "new", &newLayer);
    // The test owns the scene during the ten frames before a transition takes it. The matching
    // release comes after replaceScene().
    next->retain();
    oldLayer->schedule(&Probe::tick, 0.25f);  // frames 15, 30, 45
    // Scheduled long before the scene is shown, so it is held. It starts counting the frame after
    // the scene enters at 11, and 0.1 s is 6 frames, hence 17.
    newLayer->scheduleOnce(&Probe::tock, 0.1f);
    auto* keys = KeyboardListener::create();
    keys->onKeyReleased = [&](KeyCode, Event*) { log.add("new.key"); };
    director().eventDispatcher().addListenerWithSceneGraphPriority(keys, newLayer);
    auto* touches = TouchOneByOneListener::create();
    touches->onTouchBegan = [&](Touch*, Event*) {
        log.add("new.touch");
        return true;
    };
    director().eventDispatcher().addListenerWithSceneGraphPriority(touches, newLayer);
    std::string reported;
    // Called at the time of the request, with the target scene and not the transition around it.
    // The kind may be null, which is written as "none", and the duration is cut from "0.500000" to
    // "0.5".
    director().onSceneRequested = [&](Scene* s, const char* kind, float duration) {
        reported = s->displayName() + " " + (kind ? kind : "none") + " " +
                   std::to_string(duration).substr(0, 3);
    };

    frames(10);
    auto* t = Transition::create(TransitionKind::FadeThroughColor, 0.5f, next);
    director().replaceScene(t);
    next->release();
    EXPECT_EQ(reported, "Probe fade 0.5");
    EXPECT_EQ(director().lastRequestedScene(), next);
    log.clear();
    frames(1);  // frame 11: the transition starts; the new scene enters now
    EXPECT_EQ(log.lines, std::vector<std::string>{"11:new.enter"});
    EXPECT_TRUE(director().isInTransition());
    // While it lasts the transition itself is the running scene, whereas lastRequestedScene()
    // already names the target.
    EXPECT_EQ(director().runningScene(), t);
    EXPECT_EQ(t->outScene(), oldLayer->parent());
    // Looking up a name from the transition reaches the nodes of both scenes.
    EXPECT_EQ(t->findByName("new"), newLayer);
    EXPECT_EQ(t->findByName("old"), oldLayer);
    EXPECT_FLOAT_EQ(t->progress(), 0);

    // Neither this key nor this touch may reach the new layer's listeners, though that scene has
    // already entered. The log checked at frame 41 has no entry for them.
    director().queueInput(keyEvent(KeyCode::Back));
    director().queueInput(touchEvent(InputEvent::Kind::TouchDown, {{0, {5, 5}}}));
    frames(15);  // to frame 26
    // Frame 11 starts the transition at progress 0, so by frame 26 it has advanced 15 of its 30
    // frames.
    EXPECT_NEAR(t->progress(), 15.0 / 30.0, 1e-6);
    director().queueInput(touchEvent(InputEvent::Kind::TouchUp, {{0, {5, 5}}}));
    frames(15);  // frame 41 ends it: 30 frames of 1/60 s
    EXPECT_FALSE(director().isInTransition());
    EXPECT_EQ(director().runningScene(), next);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"11:new.enter", "15:old.tick", "17:new.tock",
                                                   "30:old.tick", "41:old.exit"}));

    // Input is back; the finger that went down during the transition stays undelivered.
    log.clear();
    // A new finger, id 1, is used because finger 0 belongs to the touch that was swallowed.
    director().queueInput(keyEvent(KeyCode::Back));
    director().queueInput(touchEvent(InputEvent::Kind::TouchDown, {{1, {5, 5}}}));
    // Runs to frame 51, past frame 45 where the old scene's next tick would have been due, so the
    // log also shows that its timer is gone.
    frames(10);
    // The key was queued first but is logged second: within a frame touches are expected before
    // keys, whatever the order in the queue.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"42:new.touch", "42:new.key"}));
}

TEST_F(Transitions, ARequestDuringATransitionWaitsForItsEnd) {
    director().runWithScene(sceneWith(&log, "a"));
    Scene* b = sceneWith(&log, "b");
    Scene* c = sceneWith(&log, "c");
    c->retain();
    director().replaceScene(Transition::create(TransitionKind::CrossFade, 0.1f, b));
    frames(1);  // starts at frame 1, ends at frame 7
    // Asked for at frame 1, yet nothing happens until the running transition ends at 7. In that
    // frame b takes over, leaves again and c enters, so b's exit has to come before c's enter.
    director().replaceScene(c);
    c->release();
    frames(10);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"0:a.enter", "1:b.enter", "7:a.exit", "7:b.exit",
                                                   "7:c.enter"}));
    EXPECT_EQ(director().runningScene(), c);
}

TEST_F(Transitions, ASupersededTransitionNeverRuns) {
    runScene();
    // Counted after runScene(), whose scene holds no probes, so the later difference comes from b
    // and c alone.
    const int before = liveProbes();
    Probe* bLayer = nullptr;
    Scene* b = sceneWith(&log, "b", &bLayer);
    bLayer->schedule(&Probe::tick);
    // Both requests are made before a frame is stepped, so the second replaces the first while it
    // is still pending.
    director().replaceScene(Transition::create(TransitionKind::SlideInFromLeft, 1, b));
    director().replaceScene(sceneWith(&log, "c"));
    frames(5);
    EXPECT_EQ(log.lines, std::vector<std::string>{"1:c.enter"});
    // One probe more, which is c's. b's layer must have been destroyed together with the dropped
    // transition, and its timer must not have run.
    EXPECT_EQ(liveProbes(), before + 1);
    EXPECT_FALSE(director().isInTransition());
}

// A game-defined transition: its own node over both scenes, an action on it, the scenes
// swapped half way, and finish() when its action is done.
class Curtain : public Transition {
public:
    // Creation can give null when init() fails, hence the check. The log is set after init() has
    // run, so init() must not use it; onTransitionStart() comes later and may.
    static Curtain* make(float duration, Scene* incoming, Log* log) {
        auto* c = createAutoreleased<Curtain>(duration, incoming);
        if (c != nullptr) c->log_ = log;
        return c;
    }
    using Transition::init;
    bool init(float duration, Scene* incoming) {
        if (!Transition::init(TransitionKind::Custom, duration, incoming)) return false;
        // Owned by the transition through addChild(), so the raw pointer is valid for as long as
        // the transition is.
        cover_ = Node::create();
        addChild(cover_, 0, std::string("cover"));
        return true;
    }
    const char* transitionName() const override { return "curtain"; }
    Node* cover_ = nullptr;

protected:
    // The action is given 4 steps and drives the whole transition: the incoming scene stays hidden
    // until step 2 swaps the two, and step 4 calls finish(). Without that call the transition
    // would go on, as the test with the 0.01 s duration shows.
    void onTransitionStart() override {
        inScene()->setVisible(false);
        auto* a = StepAction::make(log_, "curtain", 4);
        a->onStep = [this](int step) {
            if (step == 2) {
                outScene()->setVisible(false);
                inScene()->setVisible(true);
            }
            if (step == 4) finish();
        };
        cover_->runAction(a);
    }

private:
    Log* log_ = nullptr;
};

TEST_F(Transitions, AGameDefinedTransitionEndsWhenItSaysSo) {
    Scene* a = sceneWith(&log, "a");
    director().runWithScene(a);
    Scene* b = sceneWith(&log, "b");
    const char* kind = nullptr;
    director().onSceneRequested = [&](Scene*, const char* k, float) { kind = k; };
    // 0.01 s is less than one frame of 1/60 s. If the duration decided, the transition would be
    // over long before step 4.
    Curtain* curtain = Curtain::make(0.01f, b, &log);  // shorter than its own action
    director().replaceScene(curtain);
    EXPECT_STREQ(kind, "curtain");
    // Frame 1 starts the transition and frame 2 runs step 1, so the scenes have not been swapped
    // yet. Step 2 follows in frame 3.
    frames(2);
    EXPECT_TRUE(director().isInTransition());
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(curtain->findByName("cover"), curtain->cover_);
    frames(1);
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(a->isVisible());
    frames(2);
    EXPECT_FALSE(director().isInTransition());
    EXPECT_EQ(director().runningScene(), b);
    // Step 4 and the old scene's exit share frame 5: finish() takes effect in the same frame. b
    // enters once, at the start, and not again when it takes over.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"0:a.enter", "1:b.enter", "2:curtain.step1",
                                                   "3:curtain.step2", "4:curtain.step3",
                                                   "5:curtain.step4", "5:a.exit"}));
}

TEST_F(Transitions, TheFirstSceneMayComeThroughATransition) {
    Scene* a = sceneWith(&log, "a");
    // Duration 0 ends it in the first frame stepped. There is no scene to leave, so outScene() is
    // null and has to be allowed to be.
    auto* t = Transition::create(TransitionKind::MoveInFromTop, 0, a);
    director().runWithScene(t);
    EXPECT_EQ(director().runningScene(), t);
    EXPECT_EQ(t->outScene(), nullptr);
    frames(1);
    EXPECT_EQ(director().runningScene(), a);
    // The scene enters as soon as runWithScene() is called, at frame 0, and must not enter a
    // second time when the transition hands over to it.
    EXPECT_EQ(log.lines, std::vector<std::string>{"0:a.enter"});
}

}  // namespace
}  // namespace moor::tree_test
