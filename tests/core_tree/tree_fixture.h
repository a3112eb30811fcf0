// Shared pieces of the tree tests: a director reset around every case, a log that
// records what ran in which frame, probe nodes and two tiny actions.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/ref.h"
#include "core/action.h"
#include "core/director.h"
#include "core/event.h"
#include "core/node.h"
#include "platform/platform.h"

namespace moor::tree_test {

// What happened, in order, as "frame:what" strings.
struct Log {
    std::vector<std::string> lines;
    void add(const std::string& what) {
        lines.push_back(std::to_string(Director::instance().frameCount()) + ":" + what);
    }
    void clear() { lines.clear(); }
    bool has(const std::string& line) const {
        for (const std::string& l : lines) {
            if (l == line) return true;
        }
        return false;
    }
};

// Counts live probes, so tests can see destruction.
inline int& liveProbes() {
    static int n = 0;
    return n;
}

// A node whose timers, update and hooks write to a log.
class Probe : public Node {
public:
    static Probe* make(Log* log, std::string label) {
        Probe* p = createAutoreleased<Probe>();
        p->log = log;
        p->label = std::move(label);
        p->setName(p->label);
        return p;
    }
    Probe() { ++liveProbes(); }
    ~Probe() override { --liveProbes(); }

    void tick(float) {
        note("tick");
        if (onTick) onTick();
    }
    void tock(float) {
        note("tock");
        if (onTock) onTock();
    }
    void update(float) override {
        note("update");
        if (onUpdate) onUpdate();
    }
    void onEnter() override {
        if (logHooks) note("enter");
        Node::onEnter();
    }
    void onExit() override {
        if (logHooks) note("exit");
        Node::onExit();
    }
    void onAttached(Node* parent) override { attachedTo = parent; }
    const char* typeName() const override { return "Probe"; }

    void note(const std::string& what) {
        if (log != nullptr) log->add(label + "." + what);
    }

    Log* log = nullptr;
    std::string label;
    bool logHooks = false;
    Node* attachedTo = nullptr;
    std::function<void()> onTick, onTock, onUpdate;
};

// A duration in whole steps; each step is logged and may run a callback. Steps after the
// first count, like an interval whose first step applies time 0.
class StepAction : public FiniteTimeAction {
public:
    static StepAction* make(Log* log, std::string label, int steps) {
        auto* a = new StepAction();
        a->autorelease();
        a->log_ = log;
        a->label_ = std::move(label);
        a->steps_ = steps;
        return a;
    }
    void step(float) override {
        ++taken_;
        if (log_ != nullptr) log_->add(label_ + ".step" + std::to_string(taken_));
        if (onStep) onStep(taken_);
    }
    bool isDone() const override { return steps_ >= 0 && taken_ >= steps_; }
    void stop() override {
        ++stops;
        if (onStop) onStop();
        Action::stop();
    }
    StepAction* clone() const override { return make(log_, label_, steps_); }
    int taken() const { return taken_; }

    std::function<void(int)> onStep;
    std::function<void()> onStop;
    int stops = 0;

private:
    Log* log_ = nullptr;
    std::string label_;
    int steps_ = 1;  // -1: forever
    int taken_ = 0;
};

class TreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Director::instance().reset();
        platform().setMultiTouch(false);
    }
    void TearDown() override {
        Director::instance().reset();
        platform().setMultiTouch(false);
        EXPECT_EQ(AutoreleasePool::instance().size(), 0u);
    }

    static Director& director() { return Director::instance(); }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) director().stepFrame();
    }
    // A scene presented and running (nothing stepped yet).
    static Scene* runScene() {
        Scene* s = Scene::create();
        director().runWithScene(s);
        return s;
    }

    Log log;
};

// Input helpers: points are frame pixels (y down) as the platform sends them.
inline InputEvent touchEvent(InputEvent::Kind kind, std::vector<InputEvent::Point> points) {
    InputEvent e;
    e.kind = kind;
    e.points = std::move(points);
    return e;
}
inline InputEvent keyEvent(KeyCode code) {
    InputEvent e;
    e.kind = InputEvent::Kind::KeyReleased;
    e.key = code;
    return e;
}

}  // namespace moor::tree_test
