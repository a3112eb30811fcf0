// Layers: window-sized nodes with touch and keypad switches; solid colour layers.
#include "core/layer.h"

#include "core/director.h"

namespace moor {

// Turns a node into a window-sized surface for input and, in the colour variant, into one filled
// rectangle. Switching input on builds a dispatcher listener whose callbacks forward to virtual
// handlers; switching it off, or cleaning up the node, drops it. Each enabled flag changes
// together with its listener reference, so the flag alone tells whether a listener is registered.
// The touch mode takes effect only when a listener is built, which is why changing it forces a
// rebuild.
Layer::Layer() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint({0.5f, 0.5f});
}

bool Layer::init() {
    if (!Node::init()) return false;
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(Director::instance().winSize());
    setPosition(0, 0);
    return true;
}

// The callbacks capture a plain `this`. Retaining the layer here would make a cycle, layer to
// listener and back, so the listener must leave the dispatcher before the layer dies.
EventListener* Layer::makeTouchListener() {
    if (touchMode_ == TouchMode::AllAtOnce) {
        auto* l = TouchAllAtOnceListener::create();
        // Virtual calls, so subclass overrides receive the touches.
        l->onTouchesBegan = [this](const std::vector<Touch*>& t, Event* e) {
            onTouchesBegan(t, e);
        };
        l->onTouchesMoved = [this](const std::vector<Touch*>& t, Event* e) {
            onTouchesMoved(t, e);
        };
        l->onTouchesEnded = [this](const std::vector<Touch*>& t, Event* e) {
            onTouchesEnded(t, e);
        };
        l->onTouchesCancelled = [this](const std::vector<Touch*>& t, Event* e) {
            onTouchesCancelled(t, e);
        };
        return l;
    }
    auto* l = TouchOneByOneListener::create();
    l->setSwallowTouches(swallowsTouches_);
    l->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    l->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    l->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    l->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    return l;
}

void Layer::setTouchEnabled(bool on) {
    if (on == touchEnabled_) return;
    touchEnabled_ = on;
    EventDispatcher& events = Director::instance().eventDispatcher();
    if (!on) {
        // The dispatcher gets the raw pointer, so this must precede the reset, which may drop the
        // last reference.
        if (touchListener_) events.removeListener(touchListener_.get());
        touchListener_.reset();
        return;
    }
    if (touchListener_) return;
    touchListener_ = makeTouchListener();
    events.addListenerWithSceneGraphPriority(touchListener_.get(), this);
}

void Layer::setTouchMode(TouchMode mode) {
    if (mode == touchMode_) return;
    touchMode_ = mode;
    if (touchEnabled_) {
        // Off and on again, because turning on an already enabled layer returns early and would
        // keep the old listener.
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

void Layer::setSwallowsTouches(bool on) {
    // Stored in either mode, since makeTouchListener() copies the flag into the next one-by-one
    // listener it builds.
    swallowsTouches_ = on;
    // Changing the live listener keeps the touches it has already claimed.
    if (touchListener_ && touchListener_->type() == EventListener::Type::TouchOneByOne)
        static_cast<TouchOneByOneListener*>(touchListener_.get())->setSwallowTouches(on);
}

void Layer::setKeypadEnabled(bool on) {
    if (on == keypadEnabled_) return;
    keypadEnabled_ = on;
    EventDispatcher& events = Director::instance().eventDispatcher();
    if (!on) {
        if (keyboardListener_) events.removeListener(keyboardListener_.get());
        keyboardListener_.reset();
        return;
    }
    keyboardListener_ = KeyboardListener::create();
    keyboardListener_->onKeyReleased = [this](KeyCode code, Event* e) { onKeyReleased(code, e); };
    events.addListenerWithSceneGraphPriority(keyboardListener_.get(), this);
}

void Layer::onCleanupListeners() {
    // The base call has the dispatcher drop the listeners while our references still hold them.
    // Mode and swallow flag are left alone, so switching on again builds the same kind of
    // listener.
    Node::onCleanupListeners();
    touchListener_.reset();
    touchEnabled_ = false;
    keyboardListener_.reset();
    keypadEnabled_ = false;
}

LayerColor* LayerColor::create(Color4B color) {
    const Size win = Director::instance().winSize();
    return createAutoreleased<LayerColor>(color, win.width, win.height);
}

LayerColor* LayerColor::create(Color4B color, float width, float height) {
    return createAutoreleased<LayerColor>(color, width, height);
}

bool LayerColor::init() {
    const Size win = Director::instance().winSize();
    return init(Color4B{0, 0, 0, 0}, win.width, win.height);
}

bool LayerColor::init(Color4B color, float width, float height) {
    if (!Layer::init()) return false;
    // The colour is split so that both halves cascade like any node's: {255, 0, 0, 128} becomes
    // colour (255, 0, 0) with opacity 128.
    setColor(Color3B{color.r, color.g, color.b});
    setOpacity(color.a);
    // Must follow Layer::init(), which sets the window size.
    setContentSize({width, height});
    return true;
}

void LayerColor::draw(Renderer& renderer, const Affine& worldTransform) {
    // The fill is opaque and the opacity travels as the draw's opacity, like a sprite's:
    // an opaque colour reads the same premultiplied or not.
    const Color3B c = displayedColor();
    DrawState state;
    state.world = worldTransform;
    state.opacity = displayedOpacity();
    state.blend = blend_;
    const Size s = contentSize();
    renderer.fillRect(Rect{0, 0, s.width, s.height}, Color4B{c.r, c.g, c.b, 255}, state);
}

}  // namespace moor
