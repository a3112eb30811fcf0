// A small demo made only of engine parts, started when the game is not linked in.
#include "base/registry.h"
#include "core/application.h"
#include "core/director.h"
#include "core/event.h"
#include "core/node.h"

namespace {

// Shows a box on a layer that fills the window area, turns it by 45 degrees at each tap and counts
// seconds of game time. The layer raises the two counters here; createApplication clears them and
// publishes them as the globals "taps" and "ticks", where a script's expectations can read them.
int g_taps = 0;
int g_ticks = 0;

class DemoLayer : public moor::Node {
public:
    static DemoLayer* create() { return moor::createAutoreleased<DemoLayer>(); }
    const char* typeName() const override { return "DemoLayer"; }

    bool init() override {
        const moor::Size win = moor::Director::instance().winSize();
        setContentSize(win);
        box_ = moor::Node::create();
        box_->setName("box");
        box_->setContentSize({100, 100});
        box_->setAnchorPoint({0.5f, 0.5f});
        box_->setPosition(win.width / 2, win.height / 2);
        addChild(box_);

        auto* listener = moor::TouchOneByOneListener::create();
        listener->setSwallowTouches(true);
        listener->onTouchBegan = [this](moor::Touch* t, moor::Event*) {
            moor::Vec2 local;
            // The touch is tested in the box's own space, so the hit area turns with the box. A
            // failed conversion counts as a miss.
            if (!box_->convertToNodeSpace(t->location(), local)) return false;
            const moor::Size s = box_->contentSize();
            return moor::Rect{0, 0, s.width, s.height}.containsPoint(local);
        };
        listener->onTouchEnded = [this](moor::Touch*, moor::Event*) {
            // The end position is not looked at, so sliding off the box before lifting does not
            // cancel the tap.
            ++g_taps;
            box_->setRotation(box_->rotation() + 45);
        };
        moor::Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(listener,
                                                                                       box_);
        schedule(&DemoLayer::tick, 1.0f);
        return true;
    }

    void tick(float) { ++g_ticks; }

private:
    moor::Node* box_ = nullptr;
};

class DemoApp : public moor::Application {
public:
    bool applicationDidFinishLaunching() override {
        moor::Director& d = moor::Director::instance();
        // Set before the layer is created, because its init reads winSize to centre the box.
        d.setDesignResolution({768, 1024});
        moor::Scene* scene = moor::Scene::create();
        scene->addChild(DemoLayer::create());
        d.runWithScene(scene);
        return true;
    }
};

}  // namespace

namespace moor {

std::unique_ptr<Application> createApplication() {
    g_taps = g_ticks = 0;
    // The lambda reads the counter when it is called, so a query gets the count of that moment,
    // not of registration.
    moor::Registry::instance().addGlobal("taps", [] { return double(g_taps); });
    moor::Registry::instance().addGlobal("ticks", [] { return double(g_ticks); });
    return std::make_unique<DemoApp>();
}

}  // namespace moor
