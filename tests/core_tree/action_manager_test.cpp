// The action manager: stepping order, actions started and stopped from callbacks, holding.
#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace moor::tree_test {
namespace {

using Actions = TreeTest;

TEST_F(Actions, NodesStepInOrderOfTheirFirstActionThenTheirOwnOrder) {
    Scene* scene = runScene();
    Node* a = Node::create();
    Node* b = Node::create();
    scene->addChild(b);  // tree order must not matter
    scene->addChild(a);
    a->runAction(StepAction::make(&log, "a1", 1));
    b->runAction(StepAction::make(&log, "b1", -1));
    a->runAction(StepAction::make(&log, "a2", 2));
    frames(2);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"1:a1.step1", "1:a2.step1", "1:b1.step1",
                                                   "2:a2.step2", "2:b1.step2"}));

    // All of a's actions ended: a new one puts a after b.
    log.clear();
    a->runAction(StepAction::make(&log, "a3", -1));
    frames(1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"3:b1.step3", "3:a3.step1"}));
}

TEST_F(Actions, RemovingAFinishedActionKeepsTheOthersOrder) {
    Scene* scene = runScene();
    Node* n = Node::create();
    scene->addChild(n);
    n->runAction(StepAction::make(&log, "x", 1));
    n->runAction(StepAction::make(&log, "y", -1));
    n->runAction(StepAction::make(&log, "z", -1));
    frames(1);
    n->runAction(StepAction::make(&log, "w", -1));
    log.clear();
    frames(1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"2:y.step2", "2:z.step2", "2:w.step1"}));
    EXPECT_EQ(n->numberOfRunningActions(), 3u);
}

TEST_F(Actions, WhenANewActionFirstSteps) {
    Scene* scene = runScene();
    Probe* n = Probe::make(&log, "n");
    Node* other = Node::create();  // steps after n, so it is reached later in the same pass
    scene->addChild(n);
    scene->addChild(other);

    // Started between frames (like input): steps in this frame's pass.
    n->runAction(StepAction::make(&log, "before", 1));
    other->runAction(StepAction::make(&log, "other", 1));
    // Started during the action pass: from the next pass on, on its own node or another.
    StepAction* starter = StepAction::make(&log, "starter", 1);
    starter->onStep = [&](int) {
        n->runAction(StepAction::make(&log, "fromAction", 1));
        other->runAction(StepAction::make(&log, "onOther", 1));
    };
    n->runAction(starter);
    // Started by a timer, after the actions of this frame: next frame.
    n->onTick = [&] { n->runAction(StepAction::make(&log, "fromTimer", 1)); };
    n->scheduleOnce(&Probe::tick, 0);
    frames(2);
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "1:before.step1", "1:starter.step1", "1:other.step1", "1:n.tick",
                             "2:fromAction.step1", "2:fromTimer.step1", "2:onOther.step1"}));
}

TEST_F(Actions, ACallbackMayStopItsOwnActionAndStartAnother) {
    Scene* scene = runScene();
    Node* n = Node::create();
    scene->addChild(n);
    StepAction* first = StepAction::make(&log, "first", -1);
    StepAction* other = StepAction::make(&log, "other", -1);
    n->runAction(first);
    n->runAction(other);
    int firstStops = -1;
    int stopCalls = 0;
    first->onStop = [&] { ++stopCalls; };
    first->onStep = [&](int step) {
        if (step != 2) return;
        n->stopAction(first);  // the manager holds its only reference
        n->stopAction(other);  // a later one in the same pass: not stepped any more
        n->runAction(StepAction::make(&log, "next", -1));
        firstStops = first->stops;
    };
    frames(4);
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"1:first.step1", "1:other.step1", "2:first.step2",
                                        "3:next.step1", "4:next.step2"}));
    // stop() comes after its own step returned, exactly once.
    EXPECT_EQ(firstStops, 0);
    EXPECT_EQ(stopCalls, 1);
    EXPECT_EQ(n->numberOfRunningActions(), 1u);
}

TEST_F(Actions, AnActionMayRemoveItsNodeFromTheTree) {
    Scene* scene = runScene();
    Probe* n = Probe::make(&log, "n");
    scene->addChild(n);
    const int before = liveProbes();
    StepAction* a = StepAction::make(&log, "a", -1);
    a->onStep = [&](int) { n->removeFromParent(); };  // cleanup stops a, the node dies after
    n->runAction(a);
    n->runAction(StepAction::make(&log, "b", -1));
    frames(2);
    EXPECT_EQ(log.lines, std::vector<std::string>{"1:a.step1"});
    EXPECT_EQ(liveProbes(), before - 1);
    EXPECT_EQ(director().actionManager().totalRunningActions(), 0u);
}

TEST_F(Actions, TagsAndStopping) {
    Scene* scene = runScene();
    Node* n = Node::create();
    scene->addChild(n);
    StepAction* t1 = StepAction::make(&log, "t1", -1);
    StepAction* t2 = StepAction::make(&log, "t2", -1);
    RefPtr<StepAction> keepT2(t2);
    StepAction* t1b = StepAction::make(&log, "t1b", -1);
    StepAction* untagged = StepAction::make(&log, "u", -1);
    t1->setTag(1);
    t2->setTag(2);
    t1b->setTag(1);
    for (StepAction* a : {t1, t2, t1b, untagged}) n->runAction(a);

    EXPECT_EQ(n->actionByTag(1), t1);
    EXPECT_EQ(n->actionByTag(kInvalidTag), nullptr);
    n->stopActionByTag(1);
    EXPECT_EQ(n->actionByTag(1), t1b);
    EXPECT_EQ(t1->stops, 1);
    n->stopAllActionsByTag(7);  // none: nothing happens
    EXPECT_EQ(n->numberOfRunningActions(), 3u);
    n->stopAllActionsByTag(1);
    EXPECT_EQ(n->numberOfRunningActions(), 2u);
    n->stopAction(untagged);
    n->stopAction(untagged);  // already stopped
    EXPECT_EQ(untagged->stops, 1);
    frames(1);
    EXPECT_EQ(log.lines, std::vector<std::string>{"1:t2.step1"});
    n->stopAllActions();
    EXPECT_EQ(n->numberOfRunningActions(), 0u);
    EXPECT_EQ(t2->stops, 1);
}

TEST_F(Actions, ActionsWaitForTheSceneAndRunOnHiddenNodesAndTheSceneItself) {
    Scene* scene = runScene();
    RefPtr<Scene> next(Scene::create());
    Node* hidden = Node::create();
    hidden->setVisible(false);
    hidden->setPosition(10000, 10000);
    next->addChild(hidden);
    hidden->runAction(StepAction::make(&log, "hidden", -1));
    next->runAction(StepAction::make(&log, "scene", -1));
    scene->runAction(StepAction::make(&log, "old", -1));
    frames(2);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"1:old.step1", "2:old.step2"}));

    log.clear();
    director().replaceScene(next.get());
    frames(2);  // frame 3 still steps the old scene; the new one from frame 4
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"3:old.step3", "4:hidden.step1", "4:scene.step1"}));
}

}  // namespace
}  // namespace moor::tree_test
