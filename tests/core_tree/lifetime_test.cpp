// Lifetime: nodes dying inside callbacks, clean-up of whole subtrees, destructors that
// leave nothing dangling in the scheduler, the action manager or the dispatcher.
#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace moor::tree_test {
namespace {

using Lifetime = TreeTest;

TEST_F(Lifetime, UnownedNodesDieWithTheFrameAndParentsKeepChildren) {
    Scene* scene = runScene();
    const int before = liveProbes();
    Probe::make(&log, "loose");
    scene->addChild(Probe::make(&log, "kept"));
    frames(1);
    EXPECT_EQ(liveProbes(), before + 1);
    scene->removeChild(scene->childByName("kept"));
    EXPECT_EQ(liveProbes(), before);
}

// A field still pointing at a node that was removed and freed: removing it again must look
// the address up among the children and never read the dead node (asan catches the read).
TEST_F(Lifetime, RemovingAFreedNodeIsANoOp) {
    Scene* scene = runScene();
    const int before = liveProbes();
    Probe* stale = Probe::make(&log, "stale");
    Probe* kept = Probe::make(&log, "kept");
    scene->addChild(stale);
    scene->addChild(kept);
    frames(1);
    scene->removeChild(stale, true);
    EXPECT_EQ(liveProbes(), before + 1);  // freed
    scene->removeChild(stale, true);
    ASSERT_EQ(scene->children().size(), 1u);
    EXPECT_EQ(scene->children().front(), kept);
    EXPECT_EQ(kept->parent(), scene);
}

TEST_F(Lifetime, ATimerMayRemoveItsOwnNode) {
    Scene* scene = runScene();
    Probe* p = Probe::make(&log, "p");
    Probe* q = Probe::make(&log, "q");
    scene->addChild(p);
    scene->addChild(q);
    p->schedule(&Probe::tick);
    p->schedule(&Probe::tock);  // later in the same pass
    q->schedule(&Probe::tick);
    p->onTick = [&] {
        p->removeFromParent();
        p->note("still here");
    };
    const int before = liveProbes();
    frames(3);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"1:p.tick", "1:p.still here", "1:q.tick",
                                                   "2:q.tick", "3:q.tick"}));
    EXPECT_EQ(liveProbes(), before - 1);
}

TEST_F(Lifetime, CleanupStopsTheWholeSubtree) {
    Scene* scene = runScene();
    Probe* top = Probe::make(&log, "top");
    Probe* mid = Probe::make(&log, "mid");
    Probe* leaf = Probe::make(&log, "leaf");
    scene->addChild(top);
    top->addChild(mid);
    mid->addChild(leaf);
    for (Probe* p : {top, mid, leaf}) {
        p->schedule(&Probe::tick, 0.1f);
        p->scheduleUpdate();
        p->runAction(StepAction::make(&log, p->label + ".action", -1));
        auto* k = KeyboardListener::create();
        k->onKeyReleased = [this, p](KeyCode, Event*) { log.add(p->label + ".key"); };
        director().eventDispatcher().addListenerWithSceneGraphPriority(k, p);
    }
    RefPtr<Probe> keepLeaf(leaf);
    top->removeFromParent(true);
    EXPECT_EQ(director().scheduler().timerCount(), 0u);
    EXPECT_EQ(director().actionManager().totalRunningActions(), 0u);
    EXPECT_EQ(director().eventDispatcher().listenerCount(), 0u);

    // Even put back into the running scene, nothing of it comes back.
    leaf->removeFromParent(false);
    scene->addChild(leaf);
    director().queueInput(keyEvent(KeyCode::Back));
    frames(10);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Lifetime, DestructorsLeaveNothingBehind) {
    Scene* scene = runScene();
    {
        // Never entered: everything registered is dormant, then the node dies.
        Probe* p = Probe::make(&log, "p");
        p->schedule(&Probe::tick);
        p->scheduleUpdate();
        p->runAction(StepAction::make(&log, "p.action", -1));
        director().eventDispatcher().addListenerWithSceneGraphPriority(KeyboardListener::create(),
                                                                       p);
    }
    {
        // Entered, then removed without clean-up and dropped.
        Probe* q = Probe::make(&log, "q");
        scene->addChild(q);
        q->schedule(&Probe::tick);
        q->runAction(StepAction::make(&log, "q.action", -1));
        director().eventDispatcher().addListenerWithSceneGraphPriority(KeyboardListener::create(),
                                                                       q);
        q->retain();
        frames(1);
        log.clear();
        q->removeFromParent(false);
        q->release();
    }
    frames(1);  // the pool lets both go
    EXPECT_EQ(director().scheduler().timerCount(), 0u);
    EXPECT_EQ(director().actionManager().totalRunningActions(), 0u);
    EXPECT_EQ(director().eventDispatcher().listenerCount(), 0u);
    director().queueInput(keyEvent(KeyCode::Back));
    frames(3);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Lifetime, NodesDyingInTheMiddleOfTheActionPass) {
    Scene* scene = runScene();
    Probe* first = Probe::make(&log, "first");
    Probe* second = Probe::make(&log, "second");
    scene->addChild(first);
    scene->addChild(second);
    second->retain();
    StepAction* killer = StepAction::make(&log, "killer", -1);
    killer->onStep = [&](int step) {
        if (step != 2) return;
        second->removeFromParent(false);
        second->release();  // the last reference: destroyed inside the pass
        second = nullptr;
    };
    first->runAction(killer);
    second->runAction(StepAction::make(&log, "second.action", -1));
    second->schedule(&Probe::tick);
    frames(3);
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"1:killer.step1", "1:second.action.step1", "1:second.tick",
                                        "2:killer.step2", "3:killer.step3"}));
}

}  // namespace
}  // namespace moor::tree_test
