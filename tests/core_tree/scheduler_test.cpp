// Timers: kinds and timing, one timer per key, changes made during a pass, holding.
#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace moor::tree_test {
namespace {

// Frames (of the log) at which `what` ran.
std::vector<int> firedAt(const Log& log, const std::string& what) {
    std::vector<int> out;
    for (const std::string& line : log.lines) {
        const auto colon = line.find(':');
        if (line.substr(colon + 1) == what) out.push_back(std::stoi(line.substr(0, colon)));
    }
    return out;
}

std::vector<int> every(int step, int first, int last) {
    std::vector<int> v;
    for (int f = first; f <= last; f += step) v.push_back(f);
    return v;
}

using Timers = TreeTest;

TEST_F(Timers, KindsFireOnTheRightFrames) {
    struct Case {
        const char* what;
        float interval;
        unsigned repeat;
        float delay;
        int frames;
        std::vector<int> expected;
    };
    const unsigned forever = Node::kRepeatForever;
    const Case cases[] = {
        {"every frame", 0, forever, 0, 5, {1, 2, 3, 4, 5}},
        {"next frame", 0, 0, 0, 5, {1}},
        {"once after 0.05 s", 0, 0, 0.05f, 10, {3}},
        {"30 frames reach 0.5 s", 0, 0, 0.5f, 40, {30}},
        {"every 0.1 s, first one interval in", 0.1f, forever, 0, 40, {6, 12, 18, 24, 30, 36}},
        {"every 0.1 s, two repeats", 0.1f, 2, 0, 40, {6, 12, 18}},
        {"every 0.1 s after a 0.05 s delay", 0.1f, forever, 0.05f, 25, {3, 9, 15, 21}},
        {"every 3 s, first after 5 s", 3, forever, 5, 700, {300, 480, 660}},
        {"every frame, two repeats", 0, 2, 0, 10, {1, 2, 3}},
        {"every 0.5 s does not drift", 0.5f, forever, 0, 600, every(30, 30, 600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        director().reset();
        log.clear();
        Scene* scene = runScene();
        Probe* p = Probe::make(&log, "p");
        scene->addChild(p);
        p->schedule(&Probe::tick, c.interval, c.repeat, c.delay);
        frames(c.frames);
        EXPECT_EQ(firedAt(log, "p.tick"), c.expected);
    }
}

TEST_F(Timers, OneTimerPerNodeAndCallback) {
    Scene* scene = runScene();
    Probe* a = Probe::make(&log, "a");
    Probe* b = Probe::make(&log, "b");
    scene->addChild(a);
    scene->addChild(b);
    Scheduler& s = director().scheduler();

    a->schedule(&Probe::tick, 0.1f);
    a->schedule(&Probe::tick, 0.2f);
    b->schedule(&Probe::tick, 0.1f);
    a->schedule([](float) {}, "named");
    a->schedule([](float) {}, "named");
    EXPECT_EQ(s.timerCount(), 3u);
    EXPECT_TRUE(a->isScheduled(&Probe::tick));
    EXPECT_FALSE(a->isScheduled(&Probe::tock));

    a->unschedule(&Probe::tock);  // not scheduled: nothing happens
    a->unschedule("other");
    EXPECT_EQ(s.timerCount(), 3u);
    a->unschedule(&Probe::tick);
    EXPECT_EQ(s.timerCount(), 2u);
    EXPECT_TRUE(b->isScheduled(&Probe::tick));
}

TEST_F(Timers, ReschedulingStartsThatTimerOverFromNow) {
    Scene* scene = runScene();
    Probe* once = Probe::make(&log, "once");
    Probe* rep = Probe::make(&log, "rep");
    scene->addChild(once);
    scene->addChild(rep);

    once->scheduleOnce(&Probe::tick, 0.5f);  // would fire at 30
    rep->schedule(&Probe::tick, 0.1f, 1);    // would fire at 6 and 12, then end
    frames(4);
    rep->schedule(&Probe::tick, 0.2f, 1);  // new interval and repeat, from frame 5 on
    frames(16);
    once->scheduleOnce(&Probe::tick, 0.5f);  // reset at 20: fires at 50, not 30
    frames(60);
    EXPECT_EQ(firedAt(log, "once.tick"), std::vector<int>{50});
    EXPECT_EQ(firedAt(log, "rep.tick"), (std::vector<int>{16, 28}));
    EXPECT_EQ(director().scheduler().timerCount(), 0u);
}

TEST_F(Timers, ChangesDuringAPassTakeEffectAsTheRulesSay) {
    Scene* scene = runScene();
    Probe* a = Probe::make(&log, "a");
    Probe* b = Probe::make(&log, "b");
    Probe* c = Probe::make(&log, "c");
    scene->addChild(a);
    scene->addChild(b);
    scene->addChild(c);

    // Frame 1: a schedules b "on the next frame"; b must not run in the pass that made it.
    // Frame 3: a unschedules c, which comes later in the same pass.
    a->schedule(&Probe::tick);
    c->schedule(&Probe::tick);
    a->onTick = [&] {
        const uint64_t f = director().frameCount();
        if (f == 1) b->scheduleOnce(&Probe::tick, 0);
        if (f == 3) c->unschedule(&Probe::tick);
        if (f == 4) a->unschedule(&Probe::tick);  // itself: never again
    };
    frames(8);
    EXPECT_EQ(firedAt(log, "b.tick"), std::vector<int>{2});
    EXPECT_EQ(firedAt(log, "c.tick"), (std::vector<int>{1, 2}));
    EXPECT_EQ(firedAt(log, "a.tick"), (std::vector<int>{1, 2, 3, 4}));

    // A timer later in the list, rescheduled by an earlier one, skips this pass.
    log.clear();
    b->schedule(&Probe::tock);
    c->schedule(&Probe::tock);
    b->onTock = [&] { c->schedule(&Probe::tock); };
    frames(3);
    EXPECT_TRUE(firedAt(log, "c.tock").empty());

    // An update scheduling a timer: the timer waits for the next pass too.
    log.clear();
    b->unschedule(&Probe::tock);
    c->unschedule(&Probe::tock);
    c->scheduleUpdate();
    c->onUpdate = [&] {
        if (!c->isScheduled(&Probe::tick)) c->scheduleOnce(&Probe::tick, 0);
    };
    const int start = int(director().frameCount());
    frames(2);
    EXPECT_EQ(firedAt(log, "c.tick"), std::vector<int>{start + 2});
}

TEST_F(Timers, ACallbackMayCancelAndRestartItself) {
    Scene* scene = runScene();
    Probe* p = Probe::make(&log, "p");
    scene->addChild(p);
    int runs = 0;
    p->onTick = [&] {
        if (++runs > 2) return;
        p->unschedule(&Probe::tick);
        p->scheduleOnce(&Probe::tick, 0.5f);
    };
    p->scheduleOnce(&Probe::tick, 0.5f);
    frames(200);
    EXPECT_EQ(firedAt(log, "p.tick"), (std::vector<int>{30, 60, 90}));
}

TEST_F(Timers, UpdatesRunBeforeTimersEachInSchedulingOrder) {
    Scene* scene = runScene();
    Probe* a = Probe::make(&log, "a");
    Probe* b = Probe::make(&log, "b");
    Probe* c = Probe::make(&log, "c");
    for (Probe* p : {a, b, c}) scene->addChild(p);
    b->schedule(&Probe::tock);
    c->scheduleUpdate();
    a->schedule(&Probe::tick);
    a->scheduleUpdate();
    b->schedule(&Probe::tick);
    a->scheduleUpdate();  // once per frame, however often asked
    frames(1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"1:c.update", "1:a.update", "1:b.tock",
                                                   "1:a.tick", "1:b.tick"}));
}

TEST_F(Timers, TimersOfNodesOutsideTheRunningSceneAreHeld) {
    Scene* scene = runScene();
    Probe* loose = Probe::make(&log, "loose");
    loose->retain();
    loose->schedule(&Probe::tick);
    loose->scheduleUpdate();
    frames(3);
    EXPECT_TRUE(log.lines.empty());

    scene->addChild(loose);  // between frames 3 and 4: counts from pass 4
    loose->release();
    frames(2);
    EXPECT_EQ(firedAt(log, "loose.tick"), (std::vector<int>{4, 5}));

    // Removed without clean-up: held where it is, then going on when back.
    loose->retain();
    loose->removeFromParent(false);
    loose->scheduleOnce(&Probe::tock, 0.05f);
    frames(5);
    EXPECT_EQ(firedAt(log, "loose.tick").size(), 2u);
    scene->addChild(loose);
    loose->release();
    frames(3);
    EXPECT_EQ(firedAt(log, "loose.tock"), std::vector<int>{13});

    // Removed with clean-up: cancelled for good.
    loose->retain();
    loose->removeFromParent(true);
    EXPECT_FALSE(loose->isScheduled(&Probe::tick));
    scene->addChild(loose);
    loose->release();
    log.clear();
    frames(3);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Timers, TimersScheduledInInitStartWhenTheSceneEnters) {
    runScene();
    frames(5);
    struct Built : Scene {
        Log* log = nullptr;
        bool init() override {
            if (!Scene::init()) return false;
            schedule([this](float) { log->add("built.timer"); }, "t", 0, 0, 0.05f);
            return true;
        }
    };
    auto* next = createAutoreleased<Built>();
    next->log = &log;
    next->retain();
    frames(10);  // built but not presented: held
    EXPECT_TRUE(log.lines.empty());
    director().replaceScene(next);
    next->release();
    frames(4);  // applied at frame 16; counts from 17
    EXPECT_EQ(firedAt(log, "built.timer"), std::vector<int>{19});
}

TEST_F(Timers, CancellingAllLeavesActionsAndPauseHoldsBoth) {
    Scene* scene = runScene();
    Probe* p = Probe::make(&log, "p");
    scene->addChild(p);
    p->schedule(&Probe::tick);
    p->scheduleUpdate();
    p->runAction(StepAction::make(&log, "act", -1));
    frames(1);
    p->unscheduleAllCallbacks();
    log.clear();
    frames(1);
    EXPECT_EQ(log.lines, std::vector<std::string>{"2:act.step2"});

    // A paused node holds its timers, also those scheduled while paused, and its actions.
    p->pause();
    p->schedule(&Probe::tock);
    log.clear();
    frames(2);
    EXPECT_TRUE(log.lines.empty());
    p->resume();
    frames(1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"5:act.step3", "5:p.tock"}));

    // Resuming a node off the running scene releases nothing.
    p->retain();
    p->removeFromParent(false);
    p->resume();
    log.clear();
    frames(2);
    EXPECT_TRUE(log.lines.empty());
    p->release();
}

}  // namespace
}  // namespace moor::tree_test
