// The director: frame order, clock, design resolution, scene replacement, pause, reset.
#include <gtest/gtest.h>

#include <cmath>

#include "tree_fixture.h"

namespace moor::tree_test {
namespace {

// Logs when the autorelease pool lets it go.
struct Sentinel : Ref {
    // Not owned. It must be set before the last reference goes, because the destructor writes
    // through it without a check.
    Log* log = nullptr;
    ~Sentinel() override { log->add("drained"); }
};

struct RecordingApp : Application {
    Log* log = nullptr;
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override { log->add("background"); }
    void applicationWillEnterForeground() override { log->add("foreground"); }
};

// A scene built around one probe layer, as the game's scene() functions build them.
Scene* sceneWith(Log* log, const std::string& label, Probe** layerOut = nullptr) {
    Scene* s = Scene::create();
    Probe* layer = Probe::make(log, label);
    // With logHooks on, the layer also logs its enter and exit, which is how the tests see a scene
    // come and go.
    layer->logHooks = true;
    s->addChild(layer);
    // The caller gets a borrowed pointer. The scene owns the layer, so a test that needs it after
    // the scene is gone must hold its own reference.
    if (layerOut != nullptr) *layerOut = layer;
    return s;
}

using DirectorFrame = TreeTest;

// Each stage of a frame adds one line to the same log, so a single comparison fixes the whole
// order. The number before the colon is the frame.
TEST_F(DirectorFrame, OneFrameRunsItsStepsInOrder) {
    Probe* p = nullptr;
    director().runWithScene(sceneWith(&log, "old", &p));
    RecordingApp app;
    app.log = &log;
    director().setApplication(&app);

    auto* touchL = TouchOneByOneListener::create();
    touchL->onTouchBegan = [&](Touch*, Event*) {
        log.add("touch");
        return true;
    };
    director().eventDispatcher().addListenerWithSceneGraphPriority(touchL, p);
    auto* keyL = KeyboardListener::create();
    keyL->onKeyReleased = [&](KeyCode, Event*) { log.add("key"); };
    director().eventDispatcher().addListenerWithSceneGraphPriority(keyL, p);

    p->runAction(StepAction::make(&log, "action", -1));
    p->scheduleUpdate();
    p->schedule(&Probe::tick);
    Scene* next = sceneWith(&log, "new");
    // Paired with the release in onTick, which comes only after replaceScene has been given the
    // scene.
    next->retain();
    bool requested = false;
    p->onTick = [&] {
        // The timer has no interval and would come back each frame. The guard keeps a second tick
        // from releasing the scene twice.
        if (requested) return;
        requested = true;
        // The pool is left with the only reference, so the "drained" line marks the moment the
        // pool is emptied, here after the draw.
        auto* s = new Sentinel;
        s->log = &log;
        s->autorelease();
        director().replaceScene(next);
        next->release();
    };
    director().setDrawEnabled(true);
    // Comparing with next shows that the draw already gets the new scene in the very frame that
    // asked for it.
    director().setDrawHook(
        [&](Scene* s) { log.add("draw " + s->displayName() + (s == next ? " (new)" : "")); });

    // Queued in the reverse of the order they are delivered in.
    director().queueInput([] {
        InputEvent e;
        e.kind = InputEvent::Kind::Background;
        return e;
    }());
    director().queueInput(keyEvent(KeyCode::Back));
    director().queueInput(touchEvent(InputEvent::Kind::TouchDown, {{0, {5, 5}}}));
    // Posted last, yet expected first: the main queue runs before input is delivered.
    platform().mainQueue().post([&] { log.add("queue"); });
    // Drops what the setup logged, such as the old scene's enter, so that only the frame itself is
    // compared.
    log.clear();
    frames(1);
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{
                  "1:queue", "1:touch", "1:key", "1:background", "1:action.step1", "1:old.update",
                  "1:old.tick", "1:old.exit", "1:new.enter", "1:draw Probe (new)", "1:drained"}));
}

TEST_F(DirectorFrame, TheClockMovesOneIntervalPerFrame) {
    EXPECT_EQ(director().runningScene(), nullptr);
    Scene* scene = runScene();
    std::vector<float> dts;
    struct DtProbe : Node {
        std::vector<float>* out = nullptr;
        void update(float dt) override { out->push_back(dt); }
    };
    auto* d = createAutoreleased<DtProbe>();
    // createAutoreleased is called without arguments here, so the target vector is set afterwards,
    // before the first update can write to it.
    d->out = &dts;
    scene->addChild(d);
    d->scheduleUpdate();
    frames(60);
    EXPECT_EQ(director().frameCount(), 60u);
    // Sixty steps of the default 1/60 add up to one second. The check allows only a few units in
    // the last place, so rounding must not pile up in the clock.
    EXPECT_DOUBLE_EQ(director().time(), 1.0);
    ASSERT_EQ(dts.size(), 60u);
    EXPECT_FLOAT_EQ(dts.back(), 1.0f / 60.0f);

    director().setAnimationInterval(1.0 / 30.0);
    // A new interval counts from the next frame on, with no frame of the old length in between.
    frames(1);
    EXPECT_FLOAT_EQ(dts.back(), 1.0f / 30.0f);
}

TEST_F(DirectorFrame, DesignResolutionWithExactFit) {
    struct Case {
        Size frame, design;
        Vec2 pixel, view;
    };
    // Each axis scales by itself. For the 800 by 800 frame, x is 400 * 768 / 800 = 384 and y is
    // 400 * 1024 / 800 = 512. The y axis keeps its direction: 1536 of 1536 pixels gives 768, not
    // 0.
    const Case cases[] = {
        {{768, 1024}, {768, 1024}, {384, 512}, {384, 512}},
        {{1536, 2048}, {768, 1024}, {768, 1024}, {384, 512}},
        {{800, 800}, {768, 1024}, {400, 400}, {384, 512}},  // stretched, no border
        {{2048, 1536}, {1024, 768}, {0, 1536}, {0, 768}},
        {{1080, 1920}, {768, 1024}, {1080, 0}, {768, 0}},
    };
    for (const Case& c : cases) {
        // Without the reset, the design resolution of the previous case would still be set and
        // winSize would not answer with the frame size.
        director().reset();
        director().setFrameSize(c.frame);
        EXPECT_EQ(director().winSize(), c.frame);  // before a design resolution
        EXPECT_FALSE(director().hasDesignResolution());
        director().setDesignResolution(c.design);
        EXPECT_EQ(director().winSize(), c.design);
        const Vec2 v = director().frameToView(c.pixel);
        EXPECT_NEAR(v.x, c.view.x, 1e-3);
        EXPECT_NEAR(v.y, c.view.y, 1e-3);
    }
}

TEST_F(DirectorFrame, AReplacementTakesEffectAfterTheRestOfTheFrame) {
    Probe* old = nullptr;
    director().runWithScene(sceneWith(&log, "old", &old));
    Probe* fresh = nullptr;
    Scene* next = sceneWith(&log, "new", &fresh);
    next->retain();
    old->schedule(&Probe::tick);
    // Scheduled before the scene runs. The swap comes after the timers of frame 1, so this one
    // first fires in frame 2.
    fresh->schedule(&Probe::tock);
    auto* l = TouchOneByOneListener::create();
    l->onTouchBegan = [&](Touch*, Event*) {
        director().replaceScene(next);
        next->release();
        return false;
    };
    director().eventDispatcher().addListenerWithSceneGraphPriority(l, old);
    auto* later = TouchOneByOneListener::create();  // the rest of the dispatch still runs
    later->onTouchBegan = [&](Touch*, Event*) {
        log.add("later");
        return false;
    };
    director().eventDispatcher().addListenerWithSceneGraphPriority(later, old->scene());

    log.clear();
    director().queueInput(touchEvent(InputEvent::Kind::TouchDown, {{0, {5, 5}}}));
    frames(2);
    // The last request can still be read after it has taken effect.
    EXPECT_EQ(director().lastRequestedScene(), next);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"1:later", "1:old.tick", "1:old.exit",
                                                   "1:new.enter", "2:new.tock"}));
    EXPECT_EQ(director().runningScene(), next);
}

TEST_F(DirectorFrame, TheLastRequestWinsAndTheOthersNeverRun) {
    runScene();
    std::vector<std::string> reported;
    director().onSceneRequested = [&](Scene* s, const char* transition, float duration) {
        // A missing transition is written as "-" and the duration is cut to a whole number, so a
        // plain replacement of an unnamed scene reads "Probe-0".
        reported.push_back(s->displayName() + (transition ? transition : "-") +
                           std::to_string(int(duration)));
    };
    const int before = liveProbes();
    Probe* a = nullptr;
    Probe* b = nullptr;
    Scene* sa = sceneWith(&log, "a", &a);
    Scene* sb = sceneWith(&log, "b", &b);
    Scene* sc = sceneWith(&log, "c");
    sb->setDisplayName("B");
    // The superseded ones registered everything a scene registers; a is even kept alive.
    RefPtr<Probe> keptA(a);
    for (Probe* p : {a, b}) {
        p->schedule(&Probe::tick);
        p->runAction(StepAction::make(&log, p->label + ".action", -1));
        auto* k = KeyboardListener::create();
        // p is captured by value because the loop variable no longer exists when a key arrives.
        k->onKeyReleased = [this, p](KeyCode, Event*) { log.add(p->label + ".key"); };
        director().eventDispatcher().addListenerWithSceneGraphPriority(k, p);
    }
    director().replaceScene(sa);
    director().replaceScene(sb);
    director().replaceScene(sc);
    EXPECT_EQ(director().lastRequestedScene(), sc);
    log.clear();
    director().queueInput(keyEvent(KeyCode::Back));
    frames(3);
    // The superseded scenes log neither an enter nor an exit, and their timers, actions and key
    // listeners stay silent over three frames.
    EXPECT_EQ(log.lines, std::vector<std::string>{"1:c.enter"});
    // Requests are reported as they are made, so all three show up although only the last scene
    // runs.
    EXPECT_EQ(reported, (std::vector<std::string>{"Probe-0", "B-0", "Probe-0"}));
    EXPECT_EQ(liveProbes(), before + 2);  // c, and a held by us
    EXPECT_EQ(keptA->parent(), nullptr);  // its scene is gone
}

TEST_F(DirectorFrame, AReplacedSceneDiesWhole) {
    Probe* layer = nullptr;
    director().runWithScene(sceneWith(&log, "old", &layer));
    Probe* child = Probe::make(&log, "child");
    layer->addChild(child);
    RefPtr<Probe> kept(child);  // the game may keep a pointer; nothing may fire through it
    // 0.1 seconds is six frames, so a surviving timer would fire well within the twenty frames run
    // below.
    child->schedule(&Probe::tick, 0.1f);
    child->runAction(StepAction::make(&log, "child.action", -1));
    auto* l = KeyboardListener::create();
    l->onKeyReleased = [&](KeyCode, Event*) { log.add("child.key"); };
    director().eventDispatcher().addListenerWithSceneGraphPriority(l, child);
    const int before = liveProbes();

    director().replaceScene(Scene::create());
    frames(1);
    EXPECT_EQ(liveProbes(), before - 1);  // the layer; the child only lives through `kept`
    log.clear();
    director().queueInput(keyEvent(KeyCode::Back));
    frames(20);
    EXPECT_TRUE(log.lines.empty());
    // The new scene is empty and registers nothing, so the totals must be zero; anything left
    // would belong to the old scene.
    EXPECT_EQ(director().scheduler().timerCount(), 0u);
    EXPECT_EQ(director().actionManager().totalRunningActions(), 0u);
    EXPECT_EQ(director().eventDispatcher().listenerCount(), 0u);
}

TEST_F(DirectorFrame, PauseStopsTimersAndActionsButNotInputOrFrames) {
    Scene* scene = runScene();
    Probe* p = Probe::make(&log, "p");
    scene->addChild(p);
    p->schedule(&Probe::tick, 0.05f);  // frames 3, 6, ...
    p->runAction(StepAction::make(&log, "act", -1));
    auto* k = KeyboardListener::create();
    k->onKeyReleased = [&](KeyCode, Event*) { log.add("key"); };
    director().eventDispatcher().addListenerWithSceneGraphPriority(k, p);
    frames(2);
    director().pause();
    EXPECT_TRUE(director().isPaused());
    log.clear();
    director().queueInput(keyEvent(KeyCode::Back));
    frames(10);
    EXPECT_EQ(log.lines, std::vector<std::string>{"3:key"});
    // Two frames before the pause and ten during it: the frame count goes on while timers stand
    // still.
    EXPECT_EQ(director().frameCount(), 12u);
    director().resume();
    frames(1);
    // The 0.05 second timer needs three frames. The ten paused ones do not count, so frame 13 is
    // its third. The tick is the last line because actions step before timers.
    EXPECT_EQ(log.lines.back(), "13:p.tick");  // two frames were counted before the pause
}

TEST_F(DirectorFrame, LifecycleEventsReachTheApplication) {
    RecordingApp app;
    app.log = &log;
    director().setApplication(&app);
    director().queueInput([] {
        InputEvent e;
        e.kind = InputEvent::Kind::Foreground;
        return e;
    }());
    director().queueInput([] {
        InputEvent e;
        e.kind = InputEvent::Kind::Background;
        return e;
    }());
    frames(1);  // no scene: input and lifecycle still run
    // Two lifecycle events keep the order they were queued in, unlike events of different kinds.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"1:foreground", "1:background"}));
}

TEST_F(DirectorFrame, ResetTearsEverythingDown) {
    Probe* layer = nullptr;
    director().setFrameSize({100, 200});
    director().setDesignResolution({768, 1024});
    director().runWithScene(sceneWith(&log, "s", &layer));
    layer->schedule(&Probe::tick);
    Scene* pending = sceneWith(&log, "pending");
    // This scene is requested but never entered, so the log below has an exit for the running
    // scene only.
    director().replaceScene(pending);
    const int before = liveProbes();
    log.clear();
    director().reset();
    EXPECT_EQ(log.lines, std::vector<std::string>{"0:s.exit"});
    // Both layers are gone, the running one and the pending one. No frame runs here to drain the
    // pool, so reset itself has to let them go.
    EXPECT_EQ(liveProbes(), before - 2);
    EXPECT_EQ(director().runningScene(), nullptr);
    EXPECT_EQ(director().lastRequestedScene(), nullptr);
    EXPECT_EQ(director().scheduler().timerCount(), 0u);
    EXPECT_EQ(director().winSize(), (Size{768, 1024}));  // the default frame, no design
    EXPECT_FALSE(director().hasDesignResolution());
    EXPECT_EQ(director().frameCount(), 0u);
}

}  // namespace
}  // namespace moor::tree_test
