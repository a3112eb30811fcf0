// Layers: window geometry, the touch and keypad switches, colour layers.
#include "core/layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stage.h"

namespace moor {
namespace {

using testing_stage::kWinH;
using testing_stage::kWinW;

// Records every handler call by name.
class RecordingLayer : public Layer {
public:
    // Comes back autoreleased: a test that does not add the layer to a parent has to hold it in a
    // RefPtr.
    static RecordingLayer* create() { return createAutoreleased<RecordingLayer>(); }

    // The result decides whether the layer claims the touch. Without a claim, the later moved and
    // ended calls for that touch do not arrive.
    bool onTouchBegan(Touch*, Event*) override {
        calls.push_back("began");
        return claim;
    }
    void onTouchMoved(Touch*, Event*) override { calls.push_back("moved"); }
    void onTouchEnded(Touch*, Event*) override { calls.push_back("ended"); }
    void onTouchCancelled(Touch*, Event*) override { calls.push_back("cancelled"); }
    // The batch handlers record capitalised names and the single-touch ones lower case, so the
    // list shows which kind of listener delivered a touch.
    void onTouchesBegan(const std::vector<Touch*>&, Event*) override { calls.push_back("Began"); }
    void onTouchesMoved(const std::vector<Touch*>&, Event*) override { calls.push_back("Moved"); }
    void onTouchesEnded(const std::vector<Touch*>&, Event*) override { calls.push_back("Ended"); }
    void onTouchesCancelled(const std::vector<Touch*>&, Event*) override {
        calls.push_back("Cancelled");
    }
    // Kept apart from the touch calls, with the code itself, so that repeated deliveries can be
    // counted.
    void onKeyReleased(KeyCode code, Event*) override { keys.push_back(code); }

    bool claim = true;
    std::vector<std::string> calls;
    std::vector<KeyCode> keys;
};

using Calls = std::vector<std::string>;

class LayerTest : public testing_stage::Stage {
protected:
    // The scene owns the returned layer and is already running, so a touch switch turned on later
    // takes effect at once.
    RecordingLayer* addLayer() {
        auto* layer = RecordingLayer::create();
        scene->addChild(layer);
        return layer;
    }
    const Vec2 p{100, 100};
};

TEST_F(LayerTest, IsWindowSizedAndScalesAboutItsCentre) {
    auto* layer = addLayer();
    EXPECT_EQ(layer->contentSize(), (Size{kWinW, kWinH}));
    EXPECT_EQ(layer->position(), (Vec2{0, 0}));
    EXPECT_TRUE(layer->ignoresAnchorPointForPosition());
    EXPECT_EQ(layer->anchorPoint(), (Vec2{0.5f, 0.5f}));

    auto* child = Node::create();
    child->setPosition(200, 100);
    layer->addChild(child);
    // The centre is half the window height, 512. A point at y = 100 lies 412 below it and moves to
    // 512 - 0.8 * 412 = 182.4; x keeps its value.
    layer->setScaleY(0.8f);
    const Vec2 w = child->convertToWorldSpace({0, 0});
    EXPECT_FLOAT_EQ(w.x, 200);
    EXPECT_FLOAT_EQ(w.y, 512 + 0.8f * (100 - 512));
}

TEST_F(LayerTest, TouchSwitchOnOnAgainOffOn) {
    auto* layer = addLayer();
    // Listener counts are compared with this value and not with zero, so listeners that belong to
    // the stage do not matter.
    const std::size_t before = events().listenerCount();
    EXPECT_FALSE(layer->isTouchEnabled());
    EXPECT_EQ(layer->touchListener(), nullptr);

    layer->setTouchEnabled(true);
    EventListener* first = layer->touchListener();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type(), EventListener::Type::TouchAllAtOnce);
    EXPECT_EQ(events().listenerCount(), before + 1);

    layer->setTouchEnabled(true);  // again: nothing new
    EXPECT_EQ(layer->touchListener(), first);
    EXPECT_EQ(events().listenerCount(), before + 1);
    tap(p);
    // A single pair also proves that the second switch-on added no hidden listener, which would
    // have doubled the calls.
    EXPECT_EQ(layer->calls, (Calls{"Began", "Ended"}));

    layer->setTouchEnabled(false);
    EXPECT_EQ(layer->touchListener(), nullptr);
    // Switching off has to unregister the listener from the dispatcher, not just clear the layer's
    // pointer.
    EXPECT_EQ(events().listenerCount(), before);
    layer->calls.clear();
    tap(p);
    EXPECT_TRUE(layer->calls.empty());

    layer->setTouchEnabled(true);
    tap(p);
    EXPECT_EQ(layer->calls, (Calls{"Began", "Ended"}));
    EXPECT_EQ(events().listenerCount(), before + 1);
}

TEST_F(LayerTest, ModeChangeRebuildsTheListenerOnlyWhenItDiffers) {
    auto* layer = addLayer();
    layer->setTouchEnabled(true);
    EventListener* allAtOnce = layer->touchListener();

    // The listener's type is fixed when it is built, so a mode change with touches on has to
    // replace it.
    layer->setTouchMode(TouchMode::OneByOne);
    EventListener* oneByOne = layer->touchListener();
    ASSERT_NE(oneByOne, nullptr);
    EXPECT_NE(oneByOne, allAtOnce);
    EXPECT_EQ(oneByOne->type(), EventListener::Type::TouchOneByOne);
    // Swallowing is on unless the layer is told otherwise.
    EXPECT_TRUE(static_cast<TouchOneByOneListener*>(oneByOne)->swallowTouches());

    // Setting the mode it already has must keep the same listener; a rebuild would lose its place
    // and any touch in progress.
    layer->setTouchMode(TouchMode::OneByOne);
    EXPECT_EQ(layer->touchListener(), oneByOne);

    down(p);
    move({110, 120});
    up({110, 120});
    EXPECT_EQ(layer->calls, (Calls{"began", "moved", "ended"}));

    // With touches off the mode is only stored.
    layer->setTouchEnabled(false);
    layer->setTouchMode(TouchMode::AllAtOnce);
    EXPECT_EQ(layer->touchListener(), nullptr);
    // The stored mode is used now, when the listener is built.
    layer->setTouchEnabled(true);
    EXPECT_EQ(layer->touchListener()->type(), EventListener::Type::TouchAllAtOnce);
}

TEST_F(LayerTest, OneByOneLayerSwallowsOnlyWhatItClaimsWithSwallowOn) {
    struct Case {
        bool swallow, claim, belowSees;
    };
    // The touch is kept from the layer below only when both flags are set. Claiming without
    // swallowing lets it through, and so does swallowing without a claim.
    const Case cases[] = {
        {true, true, false},
        {true, false, true},
        {false, true, true},
        {false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "swallow " << c.swallow << " claim " << c.claim);
        auto* below = addLayer();
        below->setTouchEnabled(true);
        auto* top = addLayer();  // drawn later, so asked first
        // Mode and flags are set before touches are switched on, so the listener is built with
        // them. The next test covers a change afterwards.
        top->setTouchMode(TouchMode::OneByOne);
        top->setSwallowsTouches(c.swallow);
        top->claim = c.claim;
        top->setTouchEnabled(true);

        tap(p);
        // The lower layer gets the whole touch or none of it; it must not see an end without a
        // beginning.
        EXPECT_EQ(below->calls, c.belowSees ? (Calls{"Began", "Ended"}) : Calls{});
        // The upper layer is asked in each case, but hears of the end only if it claimed the
        // beginning.
        EXPECT_EQ(top->calls, c.claim ? (Calls{"began", "ended"}) : (Calls{"began"}));
        // Both layers go, so that the next case is not disturbed by listeners of this one.
        below->removeFromParent();
        top->removeFromParent();
    }
}

TEST_F(LayerTest, SwallowFlagChangesTheLiveListener) {
    auto* below = addLayer();
    below->setTouchEnabled(true);
    auto* top = addLayer();
    top->setTouchMode(TouchMode::OneByOne);
    top->setTouchEnabled(true);
    EventListener* listener = top->touchListener();

    // The flag is passed on to the listener already in place. The upper layer still claims the
    // touch, so the lower one can see it only if the live listener has stopped swallowing.
    top->setSwallowsTouches(false);
    EXPECT_EQ(top->touchListener(), listener);
    tap(p);
    EXPECT_EQ(below->calls, (Calls{"Began", "Ended"}));
}

TEST_F(LayerTest, ListenerIsDormantUntilTheLayerRuns) {
    // The layer has no parent yet, so this reference keeps it alive until the scene takes it.
    RefPtr<RecordingLayer> layer(RecordingLayer::create());
    layer->setTouchEnabled(true);  // switched on from construction, as scenes do
    tap(p);
    EXPECT_TRUE(layer->calls.empty());
    // Entering the running scene wakes the listener; the switch is not touched again.
    scene->addChild(layer.get());
    tap(p);
    EXPECT_EQ(layer->calls, (Calls{"Began", "Ended"}));
}

TEST_F(LayerTest, CleanupTurnsBothSwitchesOffAndTheyWorkAgain) {
    // Held here because the removal below drops the scene's reference and the layer is used
    // afterwards.
    RefPtr<RecordingLayer> layer(addLayer());
    const std::size_t before = events().listenerCount();
    layer->setTouchEnabled(true);
    layer->setKeypadEnabled(true);
    // One listener for touches and one for keys.
    EXPECT_EQ(events().listenerCount(), before + 2);

    // Removal with cleanup has to clear the flags as well as the listeners. If a flag stayed on, a
    // later switch-on would look like a repeat and build nothing.
    layer->removeFromParent(true);
    EXPECT_FALSE(layer->isTouchEnabled());
    EXPECT_FALSE(layer->isKeypadEnabled());
    EXPECT_EQ(layer->touchListener(), nullptr);
    EXPECT_EQ(layer->keyboardListener(), nullptr);
    EXPECT_EQ(events().listenerCount(), before);

    scene->addChild(layer.get());
    layer->setTouchEnabled(true);
    layer->setKeypadEnabled(true);
    tap(p);
    key(KeyCode::Back);
    // One pair of calls and one key: the switches made fresh listeners and the old ones are gone.
    EXPECT_EQ(layer->calls, (Calls{"Began", "Ended"}));
    EXPECT_EQ(layer->keys, (std::vector<KeyCode>{KeyCode::Back}));
}

TEST_F(LayerTest, KeyReachesTheHandlerOnceFromEachKeyboardListener) {
    auto* layer = addLayer();
    layer->setKeypadEnabled(true);
    layer->setKeypadEnabled(true);  // again: still one listener
    // A second, independent listener that calls the same handler. Nothing merges the two, so one
    // key press reaches the layer twice.
    auto* own = KeyboardListener::create();
    own->onKeyReleased = [layer](KeyCode code, Event* e) { layer->onKeyReleased(code, e); };
    // Tied to the scene and not to the layer, so the layer's own switch has no hold on it.
    events().addListenerWithSceneGraphPriority(own, scene);

    key(KeyCode::Back);
    EXPECT_EQ(layer->keys, (std::vector<KeyCode>{KeyCode::Back, KeyCode::Back}));

    layer->setKeypadEnabled(false);
    EXPECT_EQ(layer->keyboardListener(), nullptr);
    key(KeyCode::Menu);
    // Only the layer's own listener went with the switch; the separate one still delivers the menu
    // key, once.
    EXPECT_EQ(layer->keys, (std::vector<KeyCode>{KeyCode::Back, KeyCode::Back, KeyCode::Menu}));
}

// Records fills; other draws are not expected from a colour layer.
class FillRecorder : public Renderer {
public:
    // The arguments of one fill, copied, so that changing the layer later does not alter what was
    // recorded.
    struct Fill {
        Rect local;
        Color4B color;
        DrawState state;
    };
    // Any textured draw fails the test at once, as a colour layer should need only a fill.
    void drawTexture(const Texture2D&, const Rect&, const Rect&, bool, bool,
                     const DrawState&) override {
        ADD_FAILURE() << "unexpected texture draw";
    }
    void drawTexturedPolygon(const Texture2D&, std::span<const Vec2>, std::span<const Vec2>,
                             const DrawState&) override {
        ADD_FAILURE() << "unexpected polygon draw";
    }
    void fillRect(const Rect& local, Color4B color, const DrawState& state) override {
        fills.push_back({local, color, state});
    }
    // Stored and handed back, so code that saves and restores the mask around a draw gets its own
    // value.
    void setColorMask(ColorMask m) override { mask = m; }
    ColorMask colorMask() const override { return mask; }

    std::vector<Fill> fills;
    ColorMask mask;
};

TEST_F(LayerTest, ColourLayerFillsItsRectangleWithColourAndOpacity) {
    // Without a size the layer covers the whole window.
    auto* full = LayerColor::create(Color4B{0, 0, 0, 255});
    EXPECT_EQ(full->contentSize(), (Size{kWinW, kWinH}));

    // The four-part colour is split: red, green and blue become the node's colour and alpha
    // becomes its opacity, 128.
    auto* layer = LayerColor::create(Color4B{10, 20, 30, 128}, 200, 100);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->contentSize(), (Size{200, 100}));
    EXPECT_EQ(layer->color(), (Color3B{10, 20, 30}));
    EXPECT_EQ(layer->opacity(), 128);
    EXPECT_FALSE(layer->cascadeOpacityEnabled());

    // An offset that is not the identity, so the check on the state shows that the transform given
    // to draw is passed on unchanged.
    const Affine world = Affine::translation(5, 7);
    FillRecorder r;
    // Drawn directly, without a walk through the tree, so the state holds only what the layer
    // itself puts there.
    layer->draw(r, world);
    layer->setOpacity(64);
    layer->setColor({1, 2, 3});
    // The second draw must pick up the new opacity and colour, so neither may be fixed at
    // creation.
    layer->draw(r, world);

    // An assertion, because the lines below index both entries.
    ASSERT_EQ(r.fills.size(), 2u);
    EXPECT_EQ(r.fills[0].local, (Rect{0, 0, 200, 100}));
    EXPECT_EQ(r.fills[0].state.world, world);
    EXPECT_EQ(r.fills[0].state.blend, BlendFunc{});
    // The colour is never tinted twice: it travels in the fill, white in the state.
    EXPECT_EQ(r.fills[0].state.color, Color3B{});
    EXPECT_EQ((Color3B{r.fills[0].color.r, r.fills[0].color.g, r.fills[0].color.b}),
              (Color3B{10, 20, 30}));
    // The fill is opaque and the 128 travels in the state alone. With the alpha in both places it
    // would be applied twice, and half opacity would come out as about a quarter.
    EXPECT_EQ(r.fills[0].color.a, 255);
    EXPECT_EQ(r.fills[0].state.opacity, 128);
    EXPECT_EQ((Color3B{r.fills[1].color.r, r.fills[1].color.g, r.fills[1].color.b}),
              (Color3B{1, 2, 3}));
    EXPECT_EQ(r.fills[1].state.opacity, 64);
}

}  // namespace
}  // namespace moor
