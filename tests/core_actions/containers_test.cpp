// Sequences, spawns, repeats and easing around them, and callbacks that stop or start
// actions from inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/actions.h"
#include "core/ease.h"
#include "frame_fixture.h"

namespace moor {
namespace {

using Containers = FrameTest;

// Runs container actions on the fixture's node and checks which elements ran, how often, and where
// the node ended up. Time moves in three ways: whole director frames, one large step of the action
// manager, or start and step calls made by hand on an action no manager holds. The first step of a
// newly run action applies zero time, so framesTo adds one frame to the count at 60 per second:
// 0.5 s gives 30 + 1 = 31. For the same reason a test runs one frame before its big step, so that
// the whole step counts.
int framesTo(double seconds) { return int(seconds * 60 + 0.5) + 1; }

// One big step may cross several elements: each is completed with its end value, in
// order, and an instant between them fires once, seeing the exact state before it.
TEST_F(Containers, SequenceCompletesEveryElementOnceWhateverTheStep) {
    // dt is the size of the single step; position and calls are what must hold straight after it,
    // before the sequence is left to finish.
    struct Case {
        float dt;
        Vec2 position;
        int calls;
    };
    // The elements last 0.5 s each with an instant after the first, 1.5 s in all. At 0.5 s the
    // call sits exactly on the boundary and must already have fired. At 1.2 s the third move is
    // 0.2 s in, so x is 10 + 5 * 0.4 = 12. The 10 s step passes the end and must stop at the final
    // position.
    const Case cases[] = {
        {0.25f, {5, 0}, 0},  {0.5f, {10, 0}, 1},   {0.75f, {10, 5}, 1},
        {1.2f, {12, 10}, 1}, {10.0f, {15, 10}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("one step of " + std::to_string(c.dt) + " s");
        node_->setPosition(0, 0);
        int calls = 0;
        // A point the node does not pass through, so a call that did not run cannot look like a
        // correct one.
        Vec2 seenByCall{-1, -1};
        node_->runAction(Sequence::create(MoveBy::create(0.5f, {10, 0}), CallFunc::create([&] {
                                              ++calls;
                                              seenByCall = node_->position();
                                          }),
                                          MoveBy::create(0.5f, {0, 10}),
                                          MoveBy::create(0.5f, {5, 0})));
        // Uses up the zero first step; without it the big step would be taken as the start and
        // move nothing.
        frames(1);
        bigStep(c.dt);
        EXPECT_NEAR(node_->position().x, c.position.x, 1e-4f);
        EXPECT_NEAR(node_->position().y, c.position.y, 1e-4f);
        EXPECT_EQ(calls, c.calls);
        // 100 frames are about 1.67 s, enough to finish the 1.5 s sequence from any of the cases.
        // In the 0.25 s case the call fires only here; in the others it must not fire again.
        frames(100);
        EXPECT_EQ(calls, 1);
        // Compared exactly: even when the step ran far beyond the first move, the call must see
        // that move's end value and nothing of the later ones.
        EXPECT_EQ(seenByCall, (Vec2{10, 0}));
        EXPECT_EQ(node_->position(), (Vec2{15, 10}));
        EXPECT_EQ(node_->numberOfRunningActions(), 0u);
    }
}

// The zero first step is enough to run an instant at the head of a sequence. The 60 frames after
// it cover the 0.7 s delay, so a second call at the end of the sequence would show up too.
TEST_F(Containers, LeadingCallRunsAtOnceAndOnlyOnce) {
    int calls = 0;
    node_->runAction(Sequence::create(CallFunc::create([&] { ++calls; }), DelayTime::create(0.7f)));
    frames(1);
    EXPECT_EQ(calls, 1);
    frames(60);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node_->numberOfRunningActions(), 0u);
}

// The hint arrow's loop: wait, move to the target, call a reset that puts it back.
// Each cycle's move must start again from where the reset left it.
TEST_F(Containers, EachRepeatCycleRereadsItsStartValues) {
    node_->setPosition(384, 380);
    int resets = 0;
    // One cycle lasts 0.5 + 1 + 0 = 1.5 s. An ease-out of rate 1 is linear, so half the move's
    // time is also half its way: 380 + 60 = 440.
    node_->runAction(RepeatForever::create(
        Sequence::create(DelayTime::create(0.5f), EaseOut::create(MoveTo::create(1, {384, 500}), 1),
                         CallFunc::create([&] {
                             ++resets;
                             node_->setPosition(384, 380);
                         }))));
    // Frames already run. The targets count from the start of the test (61, 151, 241), so each
    // pass runs only the difference and rounding does not add up.
    int done = 0;
    for (int cycle = 0; cycle < 3; ++cycle) {
        const int target = framesTo(cycle * 1.5 + 1.0);  // halfway through the move
        frames(target - done);
        done = target;
        EXPECT_NEAR(node_->position().y, 440, 1e-3f) << "cycle " << cycle;
        // The reset closes a cycle, so halfway through cycle n exactly n resets have happened.
        EXPECT_EQ(resets, cycle);
    }

    Node* grower = Node::create();
    scene_->addChild(grower);
    // Three doublings give 1, 2, 4, 8. If the start scale were read only once, each cycle would
    // end at 2 again. 20 frames are 19/60 s, just past the 0.3 s needed.
    grower->runAction(Repeat::create(ScaleBy::create(0.1f, 2), 3));
    frames(20);
    EXPECT_FLOAT_EQ(grower->scaleX(), 8.0f) << "every cycle multiplies the scale it finds";
}

TEST_F(Containers, RepeatsKeepTheirPeriodAndRunEveryCycleOfABigStep) {
    int forever = 0, counted = 0;
    // 4 s hold 16 cycles of 0.25 s. Time beyond a cycle's end has to carry into the next one; if
    // it were dropped at each boundary, the later calls would slip and the count could fall short.
    node_->runAction(RepeatForever::create(
        Sequence::create(DelayTime::create(0.25f), CallFunc::create([&] { ++forever; }))));
    node_->runAction(Repeat::create(
        Sequence::create(MoveBy::create(0.1f, {1, 0}), CallFunc::create([&] { ++counted; })), 5));
    frames(framesTo(4.0));
    EXPECT_EQ(forever, 16) << "no drift over 16 cycles";
    EXPECT_EQ(counted, 5);
    EXPECT_EQ(node_->position().x, 5.0f);

    Node* other = Node::create();
    scene_->addChild(other);
    int big = 0;
    other->runAction(Repeat::create(
        Sequence::create(MoveBy::create(0.1f, {1, 0}), CallFunc::create([&] { ++big; })), 5));
    // Spends the zero first step of the new repeat, so the big step works on an action that is
    // under way.
    frames(1);
    // 10 s against 0.5 s of work: all five cycles must run inside one step, each with its move and
    // its call, and the rest of the time is left over. The step goes to the whole action manager,
    // so the endless repeat on the first node advances too.
    bigStep(10);
    EXPECT_EQ(big, 5);
    EXPECT_EQ(other->position().x, 5.0f);

    // Clears the calls the endless repeat made during the 10 s step. It stands one frame into a
    // cycle here, well away from a boundary, so 1 s crosses exactly four cycle ends.
    forever = 0;
    bigStep(1.0f);
    EXPECT_EQ(forever, 4);
}

TEST_F(Containers, ZeroLengthRepeatsNeitherHangNorSkip) {
    int calls = 0, perFrame = 0;
    // All three cycles fit in the first step, as none of them uses any time.
    node_->runAction(Repeat::create(CallFunc::create([&] { ++calls; }), 3));
    // A cycle without length uses up no time, so a loop that ran until the step was spent would
    // not end. One run per step is the rule that stops it.
    node_->runAction(RepeatForever::create(CallFunc::create([&] { ++perFrame; })));
    frames(1);
    EXPECT_EQ(calls, 3);
    frames(4);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(perFrame, 5) << "a zero-length cycle runs once per step";

    // Null entries are skipped and do not end the list: the move between them still has to run,
    // and with zero length it applies its full 3 in the first step.
    std::vector<FiniteTimeAction*> withGaps{nullptr, MoveBy::create(0, {3, 0}), nullptr};
    node_->runAction(Sequence::create(withGaps));
    // An empty list must be harmless to run and leave nothing behind in the running count below.
    node_->runAction(Sequence::create(std::vector<FiniteTimeAction*>{}));
    frames(1);
    EXPECT_EQ(node_->position().x, 3.0f);
    EXPECT_EQ(node_->numberOfRunningActions(), 1u) << "only the repeat-forever is left";
}

// Easing wraps the whole sequence: the eased time reaches the elements unclamped, so the
// overshoot shows in the element that is running, and each element still ends exactly.
TEST_F(Containers, EasingPassesOvershootThroughSequences) {
    // Zero marks that the call has not fired yet. lowest starts above any scale reached here, and
    // is sampled only after the call, so it describes the last element alone.
    float atCall = 0, lowest = 10;
    node_->runAction(EaseBackOut::create(Sequence::create(
        ScaleTo::create(0.2f, 1.1f), CallFunc::create([&] { atCall = node_->scaleX(); }),
        ScaleTo::create(0.2f, 1.0f))));
    // 30 frames are 29/60 s, past the 0.4 s total. The eased time peaks near 1.1 of that, about
    // 0.44 s, which puts the last element at 0.24 / 0.2 = 1.2 of its way: 1.1 - 0.1 * 1.2 = 0.98,
    // below the 0.99 checked.
    for (int f = 0; f < 30; ++f) {
        frames(1);
        if (atCall != 0) lowest = std::min(lowest, node_->scaleX());
    }
    EXPECT_EQ(atCall, 1.1f) << "the first element completes exactly when crossed";
    EXPECT_LT(lowest, 0.99f) << "the back-out overshoot carries the last element past 1.0";
    EXPECT_EQ(node_->scaleX(), 1.0f);
    EXPECT_EQ(node_->numberOfRunningActions(), 0u);

    // Back-in pulls the first element back before it goes.
    Node* other = Node::create();
    scene_->addChild(other);
    float minX = 0;
    // The curve dips to about -0.1 of the 1 s total, so the first move sees -0.1 / 0.5 = -0.2 of
    // its way and x reaches about -20. The check at -15 leaves room for frames that miss the
    // lowest point.
    other->runAction(EaseBackIn::create(
        Sequence::create(MoveBy::create(0.5f, {100, 0}), MoveBy::create(0.5f, {0, 100}))));
    for (int f = 0; f < 61; ++f) {
        frames(1);
        minX = std::min(minX, other->position().x);
    }
    EXPECT_LT(minX, -15.0f);
    EXPECT_NEAR(other->position().x, 100, 1e-3f);
    EXPECT_NEAR(other->position().y, 100, 1e-3f);
}

// The settings unfold: a show, then an eased move that swings past its target.
TEST_F(Containers, EasedMoveInsideASequenceOvershootsAndLands) {
    // Hidden beforehand, so the visibility checked from the first frame on can only come from the
    // show at the head of the sequence.
    node_->setVisible(false);
    node_->setPosition(620, 850);
    float lowest = 850;
    node_->runAction(
        Sequence::create(Show::create(), EaseBackOut::create(MoveTo::create(0.2f, {620, 730}))));
    // 13 frames would bring the action to 12/60 = 0.2 s; one more leaves a margin for rounding
    // before the exact landing is checked.
    for (int f = 0; f < 14; ++f) {
        frames(1);
        EXPECT_TRUE(node_->isVisible());
        lowest = std::min(lowest, node_->position().y);
    }
    // The move is 120 downwards and the swing about a tenth of that, so the lowest point is near
    // 718. The looser 725 allows for frames that fall beside the peak.
    EXPECT_LT(lowest, 725.0f);
    EXPECT_EQ(node_->position(), (Vec2{620, 730}));
}

TEST_F(Containers, SpawnRunsTogetherAndFinishesShorterOnesExactly) {
    int calls = 0;
    // The spawn lasts as long as its longest element, 1 s here. The scale ends halfway through and
    // the call is due in the first step, so three different end times are covered.
    node_->runAction(Spawn::create(MoveBy::create(1, {60, 0}), ScaleTo::create(0.5f, 2),
                                   CallFunc::create([&] { ++calls; })));
    frames(1);
    EXPECT_EQ(calls, 1);
    frames(framesTo(0.5) - 1);
    EXPECT_EQ(node_->scaleX(), 2.0f);
    node_->setScale(5);  // the finished scale no longer writes
    // Frames 32 to 61, the second half of the move. If the finished scale were still stepped, it
    // would write 2 over the 5 set above.
    frames(framesTo(1.0) - framesTo(0.5));
    EXPECT_EQ(node_->scaleX(), 5.0f);
    EXPECT_EQ(node_->position(), (Vec2{60, 0}));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node_->numberOfRunningActions(), 0u);

    // Under easing the longest element overshoots and still lands exactly.
    Node* other = Node::create();
    scene_->addChild(other);
    float maxX = 0;
    other->runAction(
        EaseBackOut::create(Spawn::create(MoveTo::create(1, {100, 0}), ScaleTo::create(0.5f, 2))));
    // 61 frames are the full 1 s. x peaks near 110, a tenth past its target, while the shorter
    // scale, already complete, must stay at exactly 2 through the overshoot.
    for (int f = 0; f < 61; ++f) {
        frames(1);
        maxX = std::max(maxX, other->position().x);
    }
    EXPECT_GT(maxX, 105.0f);
    EXPECT_EQ(other->position(), (Vec2{100, 0}));
    EXPECT_EQ(other->scaleX(), 2.0f);
}

// A callback may stop the sequence that called it and start a new action on its node:
// the stopped one never steps again, the new one starts at the next pass.
TEST_F(Containers, CallbackMayStopItsSequenceAndStartAnother) {
    node_->runAction(Sequence::create(MoveBy::create(0.5f, {10, 0}), CallFunc::create([&] {
                                          // This runs while the sequence is in the middle of its
                                          // own step. The sequence has to notice the stop when the
                                          // call returns, or it would go on to the last move and
                                          // drag x towards 110.
                                          node_->stopAllActions();
                                          node_->runAction(MoveBy::create(1, {0, 60}));
                                      }),
                                      MoveBy::create(0.5f, {100, 0})));
    frames(framesTo(0.5));
    EXPECT_EQ(node_->position(), (Vec2{10, 0}));
    // Counts the new move alone; the stopped sequence must be gone from the count by the end of
    // the same frame.
    EXPECT_EQ(node_->numberOfRunningActions(), 1u);
    frames(1);
    EXPECT_EQ(node_->position(), (Vec2{10, 0})) << "the new move's first step applies 0";
    frames(1);
    // 60 units in 1 s is one unit per frame, and this is the first frame that applies any time.
    EXPECT_NEAR(node_->position().y, 1, 1e-4f);
    frames(60);
    EXPECT_EQ(node_->position().x, 10.0f) << "the stopped sequence never stepped again";
    EXPECT_NEAR(node_->position().y, 60, 1e-4f);
}

// The node may even leave the tree (and die) inside its own action's callback.
TEST_F(Containers, CallbackMayRemoveItsNode) {
    Node* repeating = Node::create();
    scene_->addChild(repeating);
    frames(1);  // the pool lets go: each parent is now its node's only owner
    int after = 0;
    // The first call takes the node out of the tree, with cleanup, while the sequence on that node
    // is still being stepped. The second call must then not run.
    node_->runAction(Sequence::create(CallFuncN::create([](Node* n) { n->removeFromParent(true); }),
                                      CallFunc::create([&] { ++after; })));
    // The same removal, but some frames in and inside two containers: the stop has to reach both
    // the sequence and the repeat around it, or the next cycle would begin on a removed node.
    repeating->runAction(RepeatForever::create(Sequence::create(
        DelayTime::create(0.1f), CallFuncN::create([](Node* n) { n->removeFromParent(true); }),
        CallFunc::create([&] { ++after; }))));
    // The node may be gone after the next frame, so the fixture's plain pointer is cleared before
    // anything can use it.
    node_ = nullptr;
    frames(20);
    EXPECT_TRUE(scene_->children().empty());
    EXPECT_EQ(after, 0);
}

// Driven by hand, as a manager does: a container stopped (or restarted) by a callback
// inside it runs none of its remaining elements in that step.
TEST_F(Containers, ContainersStoppedFromInsideRunNothingMore) {
    // wrap builds the container under test around two given actions, so one test body serves them
    // all.
    struct Case {
        std::string name;
        std::function<Action*(FiniteTimeAction* first, FiniteTimeAction* second)> wrap;
    };
    const std::vector<Case> cases = {
        {"sequence", [](auto* a, auto* b) { return Sequence::create(a, b); }},
        {"spawn", [](auto* a, auto* b) { return Spawn::create(a, b); }},
        {"repeat", [](auto* a, auto* b) { return Repeat::create(Sequence::create(a, b), 3); }},
        {"repeat-forever",
         [](auto* a, auto* b) { return RepeatForever::create(Sequence::create(a, b)); }},
        {"eased sequence",
         [](auto* a, auto* b) { return EaseBackOut::create(Sequence::create(a, b)); }},
    };
    for (bool restart : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (restart ? ", restarted" : ", stopped"));
            // Declared before it is filled because the first call captures it by reference and
            // uses it later, when the action runs. No manager holds this action, so this reference
            // keeps it alive.
            RefPtr<Action> top;
            int firstRuns = 0, after = 0;
            top = c.wrap(
                CallFunc::create([&] {
                    // Only the first run stops or restarts the container. Otherwise a restarted
                    // one would restart itself again in each step and never get past its first
                    // element.
                    if (++firstRuns > 1) return;
                    if (restart)
                        top->startWithTarget(node_);
                    else
                        top->stop();
                }),
                Sequence::create(CallFunc::create([&] { ++after; }), MoveBy::create(0, {5, 0})));
            top->startWithTarget(node_);
            top->step(1.0f / 60);
            // Must hold for the restarted container as well: the step that was interrupted may not
            // carry on with the old run's remaining elements.
            EXPECT_EQ(after, 0);
            EXPECT_EQ(node_->position(), (Vec2{0, 0}));
            top->step(1.0f / 60);
            if (restart) {
                // At least two, not exactly two, since a repeat may run several zero-length cycles
                // in one step.
                EXPECT_GE(firstRuns, 2) << "a restarted run begins again";
            } else {
                EXPECT_EQ(firstRuns, 1);
                EXPECT_EQ(after, 0) << "a stopped one never steps again";
            }
            top->stop();
            // A restarted container completes its zero-length moves in the second step and shifts
            // the node, so the next case needs the start position back.
            node_->setPosition(0, 0);
        }
    }
}

// A call target with a lifetime of its own: hit serves the call without arguments, hitWith the one
// that receives the node. seen is a plain pointer and keeps nothing alive.
struct Counter : Node {
    int hits = 0;
    Node* seen = nullptr;
    void hit() { ++hits; }
    void hitWith(Node* n) { seen = n; }
};

TEST_F(Containers, MemberCallsReachTheirObjectAndKeepItAlive) {
    Counter* counter = createAutoreleased<Counter>();
    counter->retain();
    frames(1);  // leaves only our reference
    const unsigned refs = counter->refCount();
    node_->runAction(Sequence::create(CallFunc::create(counter, &Counter::hit),
                                      CallFuncN::create(counter, &Counter::hitWith)));
    // One reference for each of the two call actions. The object therefore stays alive while they
    // wait, even if its other owners let go.
    EXPECT_EQ(counter->refCount(), refs + 2);
    frames(2);
    EXPECT_EQ(counter->hits, 1);
    EXPECT_EQ(counter->seen, node_);
    EXPECT_EQ(counter->refCount(), refs) << "released with the finished actions";
    // Balances the retain at the top of the test.
    counter->release();
}

TEST_F(Containers, ClonesRunIndependentlyAndReversesGoBack) {
    Node* other = Node::create();
    scene_->addChild(other);
    // Held here because the sequence is needed again after it has finished, to build its reverse.
    RefPtr<Sequence> seq = Sequence::create(MoveBy::create(0.5f, {10, 0}), ScaleBy::create(0.5f, 2),
                                            RotateBy::create(0.5f, 30));
    node_->runAction(seq.get());
    // The second node gets a clone, as each run needs its own target and progress. Both must
    // arrive at the same values after 1.5 s.
    other->runAction(seq->clone());
    frames(framesTo(1.5));
    for (Node* n : {node_, other}) {
        EXPECT_EQ(n->position(), (Vec2{10, 0}));
        EXPECT_EQ(n->scaleX(), 2.0f);
        EXPECT_NEAR(n->rotation(), 30, 1e-5f);
    }
    // Starts from where the forward run ended, so each relative change has to be undone: x from 10
    // to 0, the scale from 2 back to 1, the rotation from 30 to 0.
    node_->runAction(seq->reverse());
    frames(framesTo(1.5));
    EXPECT_EQ(node_->position(), (Vec2{0, 0}));
    EXPECT_EQ(node_->scaleX(), 1.0f);
    EXPECT_NEAR(node_->rotation(), 0, 1e-5f);
    EXPECT_EQ(Sequence::create(MoveTo::create(1, {1, 1}))->reverse(), nullptr)
        << "a sequence of absolute moves has no reverse";
}

}  // namespace
}  // namespace moor
