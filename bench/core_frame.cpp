// One engine frame without drawing: 1,000 nodes each running an action, 100 timers, and a
// finger moving over a handful of touch listeners.
#include <benchmark/benchmark.h>

#include "core/actions.h"
#include "core/director.h"
#include "core/event.h"
#include "core/node.h"

namespace {

using namespace moor;

// Measures what a frame costs apart from drawing. The setup hangs nodes with endless moves, timers
// and touch listeners on one scene and presses a finger once. Each timed pass then queues one
// touch move and steps the director, so input, timers and actions are measured together. The
// director is a shared singleton, so the benchmark resets it on entry and again at the end.
constexpr int kNodes = 1000;
constexpr int kTimers = 100;
constexpr int kListeners = 10;

class Ticker : public Node {
public:
    static Ticker* create() { return createAutoreleased<Ticker>(); }
    void tick(float dt) { work += dt; }
    float work = 0;
};

InputEvent touchAt(InputEvent::Kind kind, float x, float y) {
    InputEvent e;
    e.kind = kind;
    e.points = {{0, {x, y}}};
    return e;
}

void core_frame(benchmark::State& state) {
    Director& d = Director::instance();
    d.reset();
    d.setDesignResolution({768, 1024});
    Scene* scene = Scene::create();
    d.runWithScene(scene);

    // The listeners capture this local by reference, so no frame may be stepped with them after
    // the function returns.
    int touchesSeen = 0;
    for (int i = 0; i < kNodes; ++i) {
        Ticker* n = Ticker::create();
        n->setContentSize({20, 20});
        // Forty columns 19 points apart and 25 rows 40 apart keep the origins inside the design
        // size: node 999 lands at (741, 960).
        n->setPosition(float(i % 40) * 19, float(i / 40) * 40);
        scene->addChild(n, i % 3);
        n->runAction(RepeatForever::create(MoveBy::create(1.0f, {5, 0})));
        if (i < kTimers) {
            // Half every frame, half every 0.1 s.
            n->schedule(&Ticker::tick, i % 2 == 0 ? 0.0f : 0.1f);
        }
        if (i < kListeners) {
            auto* l = TouchOneByOneListener::create();
            l->onTouchBegan = [&touchesSeen](Touch*, Event*) {
                ++touchesSeen;
                return true;
            };
            l->onTouchMoved = [&touchesSeen](Touch*, Event*) { ++touchesSeen; };
            d.eventDispatcher().addListenerWithSceneGraphPriority(l, n);
        }
    }
    auto* all = TouchAllAtOnceListener::create();
    all->onTouchesMoved = [&touchesSeen](const std::vector<Touch*>& t, Event*) {
        touchesSeen += int(t.size());
    };
    d.eventDispatcher().addListenerWithSceneGraphPriority(all, scene);

    d.queueInput(touchAt(InputEvent::Kind::TouchDown, 100, 100));
    d.stepFrame();
    float x = 100;
    for (auto _ : state) {
        // x climbs to 701 and then drops back to 100, so the finger really moves in each frame.
        x = x > 700 ? 100 : x + 1;
        d.queueInput(touchAt(InputEvent::Kind::TouchMove, x, 500));
        d.stepFrame();
    }
    benchmark::DoNotOptimize(touchesSeen);
    state.counters["actions"] = double(d.actionManager().totalRunningActions());
    state.counters["timers"] = double(d.scheduler().timerCount());
    d.reset();
}

}  // namespace

BENCHMARK(core_frame)->Unit(benchmark::kMicrosecond);
