// A fresh director per case and a log of what ran in which frame.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/director.h"
#include "core/node.h"
#include "platform/platform.h"

namespace moor::rules_test {

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override { Director::instance().reset(); }
    void TearDown() override {
        Director::instance().reset();
        EXPECT_EQ(AutoreleasePool::instance().size(), 0u);
    }
    static Director& director() { return Director::instance(); }
    static int frame() { return int(Director::instance().frameCount()); }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) Director::instance().stepFrame();
    }
    static Scene* runScene() {
        Scene* s = Scene::create();
        Director::instance().runWithScene(s);
        return s;
    }
};

// A node with two timer callbacks whose runs are recorded by frame.
class Ticker : public Node {
public:
    static Ticker* create() { return createAutoreleased<Ticker>(); }
    void tick(float) {
        ticks.push_back(int(Director::instance().frameCount()));
        if (onTick) onTick();
    }
    void tock(float) {
        if (onTock) onTock();
    }
    std::vector<int> ticks;
    std::function<void()> onTick, onTock;
};

}  // namespace moor::rules_test
