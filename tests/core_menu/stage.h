// A running scene driven through real director frames, for layer and menu tests.
#pragma once

#include <gtest/gtest.h>

#include "base/ref.h"
#include "core/director.h"
#include "core/node.h"

namespace moor::testing_stage {

// Gives a test a running scene in a fresh director and turns simple calls into input events. A
// touch or key helper queues one event and steps one frame, so its effects are visible when the
// helper returns. Frame and design sizes are equal, so window points map one to one apart from the
// flipped y.
inline constexpr float kWinW = 768, kWinH = 1024;

class Stage : public ::testing::Test {
protected:
    void SetUp() override {
        Director& d = Director::instance();
        // The director is shared by the whole process, so state left by an earlier test has to go
        // first.
        d.reset();
        d.setFrameSize({kWinW, kWinH});
        d.setDesignResolution({kWinW, kWinH});
        scene = Scene::create();
        d.runWithScene(scene);
        d.stepFrame();
        ASSERT_EQ(d.runningScene(), scene);
    }
    void TearDown() override {
        Director::instance().reset();
        // Drained after the reset, so releases the reset leaves in the pool are carried out before
        // the next test.
        AutoreleasePool::instance().drain();
    }

    // `world` is y up; the platform sends frame pixels, y down.
    static InputEvent::Point at(int id, Vec2 world) { return {id, {world.x, kWinH - world.y}}; }
    void send(InputEvent::Kind kind, int id, Vec2 world) {
        InputEvent e;
        e.kind = kind;
        e.points = {at(id, world)};
        Director::instance().queueInput(e);
        Director::instance().stepFrame();
    }
    void down(Vec2 p, int id = 1) { send(InputEvent::Kind::TouchDown, id, p); }
    void move(Vec2 p, int id = 1) { send(InputEvent::Kind::TouchMove, id, p); }
    void up(Vec2 p, int id = 1) { send(InputEvent::Kind::TouchUp, id, p); }
    void cancel(Vec2 p, int id = 1) { send(InputEvent::Kind::TouchCancel, id, p); }
    void tap(Vec2 p, int id = 1) {
        down(p, id);
        up(p, id);
    }
    void key(KeyCode code) {
        InputEvent e;
        e.kind = InputEvent::Kind::KeyReleased;
        e.key = code;
        Director::instance().queueInput(e);
        Director::instance().stepFrame();
    }
    EventDispatcher& events() { return Director::instance().eventDispatcher(); }

    // Not an owning pointer: TearDown's reset ends its use.
    Scene* scene = nullptr;
};

}  // namespace moor::testing_stage
