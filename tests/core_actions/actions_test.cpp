// Single actions stepped by the real frame: timing, start values, relative moves,
// absolute writes, fades, rotation and stopping.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/actions.h"
#include "core/ease.h"
#include "frame_fixture.h"

namespace moor {
namespace {

using SingleActions = FrameTest;

// Frames after runAction until a 1 s action sits at time t (the first frame applies 0).
int framesTo(double t) { return int(t * 60 + 0.5) + 1; }

TEST_F(SingleActions, FirstStepAppliesTimeZeroAndTheLastStepLandsOnTime) {
    node_->runAction(MoveTo::create(1, {60, 0}));
    EXPECT_EQ(node_->position(), (Vec2{0, 0})) << "nothing changes before the first step";
    frames(1);
    EXPECT_EQ(node_->position().x, 0.0f) << "the first step applies time 0, not one frame";
    frames(1);
    EXPECT_NEAR(node_->position().x, 1.0f, 1e-4f);
    // This is the 60th frame, but the first one applied time 0, so the action stands at 59/60 s.
    // It takes a 61st frame to finish.
    frames(58);
    EXPECT_NEAR(node_->position().x, 59.0f, 1e-3f);
    EXPECT_EQ(node_->numberOfRunningActions(), 1u);
    frames(1);
    EXPECT_EQ(node_->position().x, 60.0f);
    EXPECT_EQ(node_->numberOfRunningActions(), 0u) << "60 frames of 1/60 s end a 1 s action";
}

// Every action, with zero duration and with a real one, ends on exactly its end value;
// awkward numbers catch an end computed as start + (end - start) * 1.
TEST_F(SingleActions, EveryKindEndsExactlyOnItsEndValue) {
    const Vec2 from{0.1f, 0.2f}, to{0.7f, 1 / 3.0f};
    struct Case {
        std::string name;
        std::function<Action*(float duration)> make;
        std::function<void(Node*)> check;
    };
    // The lambdas capture `from` and `to` by reference, so both must outlive the table. The "by"
    // kinds are checked against the values set before each run: scale 0.3 * 3 gives 0.9 and
    // rotation 10 + 33.3 gives 43.3. Those two are products or sums of floats and get a float
    // comparison, while the "to" kinds must hit their value exactly. The back and elastic eases
    // overshoot on the way and still have to settle on the end value.
    const std::vector<Case> cases = {
        {"move-to", [&](float d) { return MoveTo::create(d, to); },
         [&](Node* n) { EXPECT_EQ(n->position(), to); }},
        {"move-by", [&](float d) { return MoveBy::create(d, to); },
         [&](Node* n) { EXPECT_EQ(n->position(), from + to); }},
        {"jump-to", [&](float d) { return JumpTo::create(d, to, 20, 3); },
         [&](Node* n) { EXPECT_EQ(n->position(), to); }},
        {"jump-by", [&](float d) { return JumpBy::create(d, to, 20, 3); },
         [&](Node* n) { EXPECT_EQ(n->position(), from + to); }},
        {"scale-to", [](float d) { return ScaleTo::create(d, 0.7f, 0.9f); },
         [](Node* n) {
             EXPECT_EQ(n->scaleX(), 0.7f);
             EXPECT_EQ(n->scaleY(), 0.9f);
         }},
        {"scale-by", [](float d) { return ScaleBy::create(d, 3); },
         [](Node* n) { EXPECT_FLOAT_EQ(n->scaleX(), 0.9f); }},
        {"rotate-to", [](float d) { return RotateTo::create(d, 123.4f); },
         [](Node* n) { EXPECT_EQ(n->rotation(), 123.4f); }},
        {"rotate-by", [](float d) { return RotateBy::create(d, 33.3f); },
         [](Node* n) { EXPECT_FLOAT_EQ(n->rotation(), 43.3f); }},
        {"fade-to", [](float d) { return FadeTo::create(d, 77); },
         [](Node* n) { EXPECT_EQ(n->opacity(), 77); }},
        {"fade-in", [](float d) { return FadeIn::create(d); },
         [](Node* n) { EXPECT_EQ(n->opacity(), 255); }},
        {"fade-out", [](float d) { return FadeOut::create(d); },
         [](Node* n) { EXPECT_EQ(n->opacity(), 0); }},
        {"tint-to", [](float d) { return TintTo::create(d, 9, 130, 251); },
         [](Node* n) {
             EXPECT_EQ(n->color(), (Color3B{9, 130, 251}));
         }},
        {"blink", [](float d) { return Blink::create(d, 3); },
         [](Node* n) { EXPECT_TRUE(n->isVisible()); }},
        {"eased move-to", [&](float d) { return EaseBackOut::create(MoveTo::create(d, to)); },
         [&](Node* n) { EXPECT_EQ(n->position(), to); }},
        {"elastic scale-to",
         [](float d) { return EaseElasticOut::create(ScaleTo::create(d, 0.7f)); },
         [](Node* n) { EXPECT_EQ(n->scaleX(), 0.7f); }},
    };
    // 0.5 s is exactly 30 frames, while 0.37 s is 22.2, so its last step runs past the end and has
    // to be cut back to it.
    for (float duration : {0.0f, 0.5f, 0.37f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + " over " + std::to_string(duration) + " s");
            // All cases share one node, so every property a case may touch is set again first. The
            // relative kinds would otherwise build on the result of the previous case.
            node_->setPosition(from);
            node_->setScale(0.3f);
            node_->setRotation(10);
            node_->setOpacity(200);
            node_->setColor({200, 100, 50});
            node_->setVisible(true);
            node_->runAction(c.make(duration));
            frames(1);
            if (duration == 0) {
                EXPECT_EQ(node_->numberOfRunningActions(), 0u) << "done on its first step";
            } else {
                // Rounds up to the frame that reaches the end: 23 for 0.37 s. The small
                // subtraction keeps a float error just above a whole number from asking for one
                // frame more.
                frames(int(std::ceil(duration * 60 - 1e-6)));
            }
            EXPECT_EQ(node_->numberOfRunningActions(), 0u);
            c.check(node_);
        }
    }
}

// "To" actions read where they start from at their first step, not when run, and inside
// a sequence only when their turn comes.
TEST_F(SingleActions, ToActionsReadTheirStartValueWhenTheyBegin) {
    struct Case {
        std::string name;
        // Returns the finite type rather than a plain Action, since the action also has to fit
        // into a Sequence.
        std::function<FiniteTimeAction*()> make;
        std::function<void(Node*)> change;  // applied after runAction, before the start
        std::function<float(Node*)> read;
        float midpoint;  // halfway from the changed value to the end value
    };
    // Each midpoint counts from the changed value, not the one the node had at runAction. Move-to
    // goes from 50 to 100 and passes 75; starting from 0 it would pass 50. Scale-by doubles the
    // changed 2 to 4 and passes 3, so it too reads its start late.
    const std::vector<Case> cases = {
        {"move-to",
         [] {
             return MoveTo::create(1, {100, 0});
         },
         [](Node* n) { n->setPosition(50, 0); }, [](Node* n) { return n->position().x; }, 75},
        {"scale-to", [] { return ScaleTo::create(1, 3); }, [](Node* n) { n->setScale(2); },
         [](Node* n) { return n->scaleX(); }, 2.5f},
        {"rotate-to", [] { return RotateTo::create(1, 90); }, [](Node* n) { n->setRotation(40); },
         [](Node* n) { return n->rotation(); }, 65},
        {"fade-to", [] { return FadeTo::create(1, 100); }, [](Node* n) { n->setOpacity(200); },
         [](Node* n) { return float(n->opacity()); }, 150},
        {"tint-to", [] { return TintTo::create(1, 0, 0, 0); },
         [](Node* n) {
             n->setColor({100, 100, 100});
         },
         [](Node* n) { return float(n->color().r); }, 50},
        {"scale-by", [] { return ScaleBy::create(1, 2); }, [](Node* n) { n->setScale(2); },
         [](Node* n) { return n->scaleX(); }, 3},
    };
    // The second pass puts a delay in front, so the change comes after the sequence itself has
    // begun but before the tested action has.
    for (bool inSequence : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (inSequence ? " after a delay" : " run directly"));
            node_->setPosition(0, 0);
            node_->setScale(1);
            node_->setRotation(0);
            node_->setOpacity(255);
            node_->setColor({255, 255, 255});
            if (inSequence) {
                node_->runAction(Sequence::create(DelayTime::create(0.5f), c.make()));
                frames(10);  // inside the delay
                c.change(node_);
                // The delay takes 0.5 s, so the 1 s action is halfway when the sequence stands at
                // 1.0 s. That is 61 frames in all, of which 10 have passed.
                frames(framesTo(1.0) - 10);
            } else {
                node_->runAction(c.make());
                c.change(node_);
                frames(framesTo(0.5));
            }
            EXPECT_NEAR(c.read(node_), c.midpoint, 0.6f);
            // The action is only halfway here and would go on writing to the node during the next
            // case.
            node_->stopAllActions();
        }
    }
}

// Moves and jumps add their own change to wherever the node is now.
TEST_F(SingleActions, MovesStepRelativelySoOutsideChangesShiftTheRestOfThePath) {
    struct Case {
        std::string name;
        // Returns a list because some cases run two actions side by side on the same node.
        std::function<std::vector<Action*>()> make;
        std::function<void(Node*)> midway;  // at t = 0.5, may be empty
        Vec2 expectedEnd;
    };
    // The move-to case shows the rule best. At 0.5 s the node is at 30, the outside push puts it
    // at 130, and the remaining 30 still gets added, so it ends at 160 and not at its target of
    // 60. In the same way the lift of 5 during the jump is still there when it lands.
    const std::vector<Case> cases = {
        {"move-by, node moved midway",
         [] {
             return std::vector<Action*>{MoveBy::create(1, {60, 0})};
         },
         [](Node* n) {
             n->setPosition(n->position() + Vec2{100, 0});
         },
         {160, 0}},
        {"move-to, node moved midway",
         [] {
             return std::vector<Action*>{MoveTo::create(1, {60, 0})};
         },
         [](Node* n) {
             n->setPosition(n->position() + Vec2{100, 0});
         },
         {160, 0}},
        {"jump-by, node lifted midway",
         [] {
             return std::vector<Action*>{JumpBy::create(1, {60, 0}, 20, 2)};
         },
         [](Node* n) {
             n->setPosition(n->position() + Vec2{0, 5});
         },
         {60, 5}},
        {"two move-bys add up",
         [] {
             return std::vector<Action*>{MoveBy::create(1, {60, 0}), MoveBy::create(1, {0, 30})};
         },
         nullptr,
         {60, 30}},
        {"move-to plus move-by",
         [] {
             return std::vector<Action*>{MoveTo::create(1, {60, 0}), MoveBy::create(0.5f, {0, 30})};
         },
         nullptr,
         {60, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node_->setPosition(0, 0);
        for (Action* a : c.make()) node_->runAction(a);
        frames(framesTo(0.5));
        // Cases without an outside change carry an empty function, and calling an empty
        // std::function throws.
        if (c.midway) c.midway(node_);
        // 30 frames would finish a 1 s action from here. The spare ones show that nothing moves
        // the node further once it is done.
        frames(40);
        EXPECT_EQ(node_->numberOfRunningActions(), 0u);
        EXPECT_NEAR(node_->position().x, c.expectedEnd.x, 1e-3f);
        EXPECT_NEAR(node_->position().y, c.expectedEnd.y, 1e-3f);
    }
}

TEST_F(SingleActions, JumpsHopOverTheStraightPath) {
    // Two hops in 1 s take 0.5 s each, with the peak of 20 at 0.25 and 0.75 and a landing at 0.5.
    // At 0.6 the second hop is a fifth done, so the height is 4 * 20 * 0.2 * 0.8 = 12.8, while x
    // simply follows 60 * 0.6 = 36.
    node_->runAction(JumpBy::create(1, {60, 0}, 20, 2));
    const struct {
        double t;
        Vec2 at;
    } samples[] = {{0.25, {15, 20}}, {0.5, {30, 0}}, {0.6, {36, 12.8f}}, {0.75, {45, 20}}};
    int done = 0;
    for (const auto& s : samples) {
        // framesTo() counts from the start of the action, so the frames already stepped are taken
        // off: 16 for the first sample, then 15, 6 and 9.
        frames(framesTo(s.t) - done);
        done = framesTo(s.t);
        EXPECT_NEAR(node_->position().x, s.at.x, 1e-3f) << s.t;
        EXPECT_NEAR(node_->position().y, s.at.y, 1e-3f) << s.t;
    }
}

// Absolute writes: of two actions on one property the later-started one shows, and
// rotate-by does not add up like a move.
TEST_F(SingleActions, LaterStartedActionShowsOnASharedProperty) {
    // The order of these two calls matters, since the action started later writes last in each
    // frame. Both start from scale 1, so at 0.25 s the second is halfway to 2.
    node_->runAction(ScaleTo::create(1, 5));
    node_->runAction(ScaleTo::create(0.5f, 2));
    frames(framesTo(0.25));
    EXPECT_NEAR(node_->scaleX(), 1.5f, 1e-4f);  // the first alone would be at 2
    frames(framesTo(0.5) - framesTo(0.25));
    EXPECT_EQ(node_->scaleX(), 2.0f) << "the later one ends with its value";
    frames(1);
    // One frame past 0.5 s the first action is at 31/60 of its way from 1 to 5. It kept its own
    // time while the other one covered it.
    EXPECT_NEAR(node_->scaleX(), 1 + 4 * 31 / 60.0f, 1e-4f) << "then the first goes on";

    Node* other = Node::create();
    scene_->addChild(other);
    other->runAction(RotateBy::create(1, 90));
    other->runAction(RotateBy::create(1, 30));
    other->runAction(FadeTo::create(1, 0));
    other->runAction(FadeTo::create(1, 100));
    frames(framesTo(1));
    // The later rotation wins with 30. Had the two added up like moves, the node would stand at
    // 120.
    EXPECT_EQ(other->rotation(), 30.0f);
    EXPECT_EQ(other->opacity(), 100);
}

TEST_F(SingleActions, FadeInAlwaysStartsFromTransparent) {
    node_->setOpacity(200);
    node_->runAction(FadeIn::create(1));
    frames(1);
    EXPECT_EQ(node_->opacity(), 0);
    frames(30);
    // Half of 255 is 127.5, which rounds up to 128.
    EXPECT_EQ(node_->opacity(), 128);
    frames(30);
    EXPECT_EQ(node_->opacity(), 255);

    // Its mirror starts from opaque; fade-to starts from what is there.
    node_->setOpacity(100);
    node_->runAction(FadeOut::create(1));
    frames(1);
    // The opacity of 100 set just before is overwritten with 255 on the first step.
    EXPECT_EQ(node_->opacity(), 255);
    node_->stopAllActions();
    node_->setOpacity(200);
    node_->runAction(FadeTo::create(1, 100));
    frames(1);
    // Unlike the two fades above, the first step leaves the opacity as it was, and halfway from
    // 200 to 100 is 150.
    EXPECT_EQ(node_->opacity(), 200);
    frames(30);
    EXPECT_EQ(node_->opacity(), 150);
}

TEST_F(SingleActions, RepeatedFadeInBlinks) {
    node_->runAction(RepeatForever::create(FadeIn::create(1)));
    std::vector<int> seen;
    for (int cycle = 0; cycle < 3; ++cycle) {
        // The very first frame applies time 0, so one frame is enough to reach the start of the
        // first cycle. After that the samples fall every 0.5 s: at 0, 0.5, 1.0, 1.5 and so on.
        frames(cycle == 0 ? 1 : 30);
        seen.push_back(node_->opacity());
        frames(30);
        seen.push_back(node_->opacity());
    }
    // Low at each cycle's start, high near its end.
    for (std::size_t i = 0; i < seen.size(); i += 2) {
        // At 1.0 s and 2.0 s the repeat has already begun its next cycle in that same frame, so
        // the node is seen transparent and not at 255.
        EXPECT_LE(seen[i], 1) << i;
        EXPECT_GE(seen[i + 1], 127) << i;
    }
}

TEST_F(SingleActions, RotateToTurnsTheShortWayAndEndsOnTheTarget) {
    struct Case {
        float from, to, midway;
    };
    // The start angle is rewritten by whole turns until the target is at most half a turn away.
    // From 350 to 10 it becomes -10, so halfway is 0; from 720 to 30 it becomes 0, so halfway is
    // 15; from -400 to 0 it becomes -40, so halfway is -20.
    const Case cases[] = {
        {0, 90, 45},     {350, 10, 0},   {10, 350, 360},  // the start rewritten as 370
        {0, -90, -45},   {0, 180, 90},                    // half a turn goes clockwise
        {0, -180, -270},  // clockwise too, from the same angle written as -360
        {720, 30, 15},   {-400, 0, -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        node_->setRotation(c.from);
        node_->runAction(RotateTo::create(1, c.to));
        frames(framesTo(0.5));
        EXPECT_NEAR(node_->rotation(), c.midway, 1e-3f);
        frames(30);
        // The node ends on the target as it was given: -180 stays -180 and is not turned into 180.
        EXPECT_EQ(node_->rotation(), c.to);
    }
}

TEST_F(SingleActions, BlinkTogglesVisibilityAndEndsAsItStarted) {
    for (bool startVisible : {true, false}) {
        SCOPED_TRACE(startVisible ? "visible" : "hidden");
        node_->setVisible(startVisible);
        node_->runAction(Blink::create(1, 2));
        std::string seen;
        // 61 frames include the one on which the action ends, so the check after the loop sees the
        // state the blink leaves behind.
        for (int f = 0; f < 61; ++f) {
            frames(1);
            // Two blinks in 1 s switch every 0.25 s, or 15 frames. Frames 7, 22, 37 and 52 fall in
            // the middle of these stretches, well clear of the switches themselves.
            if (f % 15 == 7) seen += node_->isVisible() ? 'v' : '-';
        }
        // Each blink begins with the opposite of the starting state, so a hidden node flashes into
        // view.
        EXPECT_EQ(seen, startVisible ? "-v-v" : "v-v-");
        EXPECT_EQ(node_->isVisible(), startVisible);
    }
}

// Stopping leaves every property where the action had put it.
TEST_F(SingleActions, StoppingFreezesTheNode) {
    node_->runAction(MoveTo::create(1, {60, 0}));
    node_->runAction(ScaleTo::create(1, 3));
    node_->runAction(FadeIn::create(1));
    node_->runAction(Blink::create(1, 1));
    // At 0.25 s all four are under way: the move is at 15 of 60, and the single blink is in its
    // first, hidden half.
    frames(framesTo(0.25));
    const Vec2 pos = node_->position();
    const float scale = node_->scaleX();
    const int opacity = node_->opacity();
    node_->stopAllActions();
    // If the move were still running, these frames would carry the node on to 45.
    frames(30);
    EXPECT_EQ(node_->position(), pos);
    EXPECT_NEAR(pos.x, 15, 1e-3f);
    EXPECT_EQ(node_->scaleX(), scale);
    EXPECT_EQ(node_->opacity(), opacity);
    // Nothing restores the visibility on a stop; only a blink that runs to its end does that.
    EXPECT_FALSE(node_->isVisible()) << "a blink stopped in its hidden half stays hidden";
}

TEST_F(SingleActions, InstantsApplyOnTheirFirstStep) {
    node_->setVisible(false);
    node_->runAction(Show::create());
    node_->runAction(Place::create({5, 6}));
    // Even an action without duration waits for a frame; runAction alone changes nothing on the
    // node.
    EXPECT_FALSE(node_->isVisible());
    frames(1);
    EXPECT_TRUE(node_->isVisible());
    EXPECT_EQ(node_->position(), (Vec2{5, 6}));
    // Both instants ran and were removed within that one frame.
    EXPECT_EQ(node_->numberOfRunningActions(), 0u);
    node_->runAction(Hide::create());
    frames(1);
    EXPECT_FALSE(node_->isVisible());
}

}  // namespace
}  // namespace moor
