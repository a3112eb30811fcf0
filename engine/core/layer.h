// Window-sized layers with touch and keypad switches, and solid colour layers.
#pragma once

#include <vector>

#include "base/math.h"
#include "base/ref.h"
#include "core/event.h"
#include "core/node.h"
#include "core/renderer.h"

namespace moor {

enum class TouchMode { AllAtOnce, OneByOne };

// Content size is the window; the position is the bottom-left corner, while scale and
// rotation turn about the centre. Touch and key handlers are virtual no-ops that
// subclasses override; the switches bind one listener each to them.
class Layer : public Node {
public:
    static Layer* create() { return createAutoreleased<Layer>(); }
    Layer();
    // The node's destructor unregisters our listeners; the references here only keep
    // them alive until then.
    ~Layer() override = default;

    bool init() override;
    const char* typeName() const override { return "Layer"; }

    // On: one listener (of the current mode) bound to the virtual handlers, at this
    // layer's scene-graph priority. On again does nothing; off removes it.
    virtual void setTouchEnabled(bool on);
    bool isTouchEnabled() const { return touchEnabled_; }
    // A different mode rebuilds the listener when touches are on.
    virtual void setTouchMode(TouchMode mode);
    TouchMode touchMode() const { return touchMode_; }
    // Only one-by-one listeners swallow.
    virtual void setSwallowsTouches(bool on);
    bool swallowsTouches() const { return swallowsTouches_; }
    EventListener* touchListener() const { return touchListener_.get(); }

    // On: a keyboard listener calling onKeyReleased.
    virtual void setKeypadEnabled(bool on);
    bool isKeypadEnabled() const { return keypadEnabled_; }
    KeyboardListener* keyboardListener() const { return keyboardListener_.get(); }

    // Single-touch handlers (one-by-one mode). Began claims nothing by default, so an
    // unhandled layer never swallows.
    virtual bool onTouchBegan(Touch* /*touch*/, Event* /*event*/) { return false; }
    virtual void onTouchMoved(Touch* /*touch*/, Event* /*event*/) {}
    virtual void onTouchEnded(Touch* /*touch*/, Event* /*event*/) {}
    virtual void onTouchCancelled(Touch* /*touch*/, Event* /*event*/) {}
    // Multi-touch handlers (all-at-once mode).
    virtual void onTouchesBegan(const std::vector<Touch*>& /*touches*/, Event* /*event*/) {}
    virtual void onTouchesMoved(const std::vector<Touch*>& /*touches*/, Event* /*event*/) {}
    virtual void onTouchesEnded(const std::vector<Touch*>& /*touches*/, Event* /*event*/) {}
    virtual void onTouchesCancelled(const std::vector<Touch*>& /*touches*/, Event* /*event*/) {}
    virtual void onKeyReleased(KeyCode /*code*/, Event* /*event*/) {}

protected:
    // Builds the listener for the current mode and swallow flag, bound to the handlers.
    EventListener* makeTouchListener();
    // The dispatcher drops this node's listeners on cleanup; forget ours with them so
    // the switches read off and can be turned on again.
    void onCleanupListeners() override;

    bool touchEnabled_ = false;
    TouchMode touchMode_ = TouchMode::AllAtOnce;
    bool swallowsTouches_ = true;
    RefPtr<EventListener> touchListener_;
    bool keypadEnabled_ = false;
    RefPtr<KeyboardListener> keyboardListener_;
};

// A solid rectangle of one colour and opacity.
class LayerColor : public Layer {
public:
    // Window-sized.
    static LayerColor* create(Color4B color);
    static LayerColor* create(Color4B color, float width, float height);

    bool init() override;
    bool init(Color4B color, float width, float height);
    const char* typeName() const override { return "LayerColor"; }

    void setBlendFunc(BlendFunc blend) { blend_ = blend; }
    BlendFunc blendFunc() const { return blend_; }

    void draw(Renderer& renderer, const Affine& worldTransform) override;

private:
    BlendFunc blend_;  // premultiplied over
};

}  // namespace moor
