// A running scene with one node, stepped through the director's real frame.
#pragma once

#include <gtest/gtest.h>

#include "base/ref.h"
#include "core/director.h"
#include "core/node.h"

namespace moor {

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        Director& d = Director::instance();
        d.reset();
        Scene* scene = Scene::create();
        d.runWithScene(scene);
        d.stepFrame();
        ASSERT_EQ(d.runningScene(), scene);
        ASSERT_TRUE(scene->isRunning());
        scene_ = scene;
        node_ = Node::create();
        scene_->addChild(node_);
    }

    void TearDown() override {
        Director::instance().reset();
        AutoreleasePool::instance().drain();
    }

    static void frames(int n) {
        for (int i = 0; i < n; ++i) Director::instance().stepFrame();
    }

    // One scheduler pass of the real action manager with an arbitrary step.
    static void bigStep(float dt) { Director::instance().actionManager().update(dt); }

    Scene* scene_ = nullptr;
    Node* node_ = nullptr;  // owned by the scene
};

}  // namespace moor
