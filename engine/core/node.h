// The scene graph: nodes with transforms, children, timers, actions and listeners.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/math.h"
#include "base/ref.h"

namespace moor {

class Action;
class Node;
class Scene;
class Renderer;

// "No tag" is not 0: untagged nodes and actions carry this value.
inline constexpr int kInvalidTag = std::numeric_limits<int>::min();

// Timer callbacks are member functions `void f(float dt)` of a Node subclass, converted
// to this type; a timer is keyed by (node, callback).
using TimerSelector = void (Node::*)(float);

class Node : public Ref {
public:
    static Node* create() { return createAutoreleased<Node>(); }
    Node();
    ~Node() override;

    virtual bool init() { return true; }

    // --- tree -------------------------------------------------------------
    // Adds a child at local z `z` (later arrivals draw on top of equal z).
    virtual void addChild(Node* child, int z = 0, int tag = kInvalidTag);
    void addChild(Node* child, int z, const std::string& name);
    // No-op when `child` is not (or no longer) a child of this node.
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);
    Node* parent() const { return parent_; }
    // Children in draw order (ascending z, then arrival). A parent draws after its
    // children of negative z and before the others; touch priority follows that order.
    const std::vector<Node*>& children() const;
    Node* childByTag(int tag) const;
    Node* childByName(const std::string& name) const;   // direct children only
    virtual Node* findByName(const std::string& name);  // depth first, this node included
    // Changing to a different z puts the node last among its new z.
    void setLocalZOrder(int z);
    int localZOrder() const { return z_; }
    // Arrival counter used to order equal z (also touch priority).
    uint64_t orderOfArrival() const { return arrival_; }

    void setTag(int tag) { tag_ = tag; }
    int tag() const { return tag_; }
    void setName(const std::string& name) { name_ = name; }
    const std::string& name() const { return name_; }
    // A short type name for dumps ("Node", "Sprite", "Menu", ...).
    virtual const char* typeName() const { return "Node"; }

    // --- properties -------------------------------------------------------
    void setPosition(Vec2 p);
    void setPosition(float x, float y) { setPosition(Vec2{x, y}); }
    void setPositionX(float x) { setPosition(Vec2{x, position_.y}); }
    void setPositionY(float y) { setPosition(Vec2{position_.x, y}); }
    Vec2 position() const { return position_; }

    void setAnchorPoint(Vec2 a);
    Vec2 anchorPoint() const { return anchor_; }
    Vec2 anchorPointInPoints() const { return {anchor_.x * size_.width, anchor_.y * size_.height}; }
    // Layers, scenes and menus ignore the anchor for positioning (position = bottom-left
    // corner) but still scale and rotate about it.
    void setIgnoreAnchorPointForPosition(bool ignore);
    bool ignoresAnchorPointForPosition() const { return ignoreAnchor_; }

    virtual void setContentSize(Size s);
    Size contentSize() const { return size_; }

    void setScale(float s) {
        setScaleX(s);
        setScaleY(s);
    }
    void setScale(float sx, float sy) {
        setScaleX(sx);
        setScaleY(sy);
    }
    void setScaleX(float sx);
    void setScaleY(float sy);
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    float scale() const { return scaleX_; }  // meaningful when uniform

    // Degrees; positive turns clockwise on screen.
    void setRotation(float degrees);
    float rotation() const { return rotation_; }

    virtual void setVisible(bool v) { visible_ = v; }
    bool isVisible() const { return visible_; }

    // Opacity and colour; cascade to children only where switched on.
    virtual void setOpacity(uint8_t o);
    uint8_t opacity() const { return opacity_; }
    uint8_t displayedOpacity() const { return displayedOpacity_; }
    virtual void setColor(Color3B c);
    Color3B color() const { return color_; }
    Color3B displayedColor() const { return displayedColor_; }
    void setCascadeOpacityEnabled(bool on);
    void setCascadeColorEnabled(bool on);
    bool cascadeOpacityEnabled() const { return cascadeOpacity_; }
    bool cascadeColorEnabled() const { return cascadeColor_; }
    // Recomputes displayed values from the parent's (called by the tree).
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual void updateDisplayedColor(Color3B parentColor);

    // --- transforms (cached, recomputed when dirty) -------------------------
    const Affine& nodeToParentTransform() const;
    Affine nodeToWorldTransform() const;
    // False when the world transform is singular (scale 0 somewhere up the chain).
    bool worldToNodeTransform(Affine& out) const;
    Vec2 convertToWorldSpace(Vec2 p) const { return nodeToWorldTransform().apply(p); }
    // Returns false (and leaves `out` untouched) when the transform is singular.
    bool convertToNodeSpace(Vec2 world, Vec2& out) const;
    Vec2 convertToNodeSpace(Vec2 world) const;  // (NaN-free) origin when singular
    // Content rectangle through the node-to-parent transform, axis aligned.
    Rect boundingBox() const;
    // The same through the whole world transform: the box on screen (design points, y up).
    Rect worldBoundingBox() const;

    // --- lifecycle hooks ----------------------------------------------------
    // Overrides must call the base; both travel down the subtree.
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    // Called after this node was added to `parent`.
    virtual void onAttached(Node* /*parent*/) {}
    // Stops actions, timers and listeners of the whole subtree.
    virtual void cleanup();
    bool isRunning() const { return running_; }
    Scene* scene() const;  // the scene at the root, or null

    // --- actions ---------------------------------------------------------
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    Action* actionByTag(int tag) const;
    std::size_t numberOfRunningActions() const;

    // --- timers ----------------------------------------------------------
    // interval 0 = every frame; repeat kRepeatForever or a count of extra runs. The first
    // run comes `delay` after scheduling when there is one, else one interval after; it is
    // never in the scheduler pass that scheduled it. Scheduling an already-pending callback
    // re-initialises that one timer, counting from now.
    static constexpr unsigned kRepeatForever = std::numeric_limits<unsigned>::max() - 1;
    template <class T>
    void schedule(void (T::*fn)(float), float interval = 0, unsigned repeat = kRepeatForever,
                  float delay = 0) {
        scheduleSelector(static_cast<TimerSelector>(fn), interval, repeat, delay);
    }
    template <class T>
    void scheduleOnce(void (T::*fn)(float), float delay) {
        scheduleSelector(static_cast<TimerSelector>(fn), 0, 0, delay);
    }
    template <class T>
    void unschedule(void (T::*fn)(float)) {
        unscheduleSelector(static_cast<TimerSelector>(fn));
    }
    template <class T>
    bool isScheduled(void (T::*fn)(float)) const {
        return isSelectorScheduled(static_cast<TimerSelector>(fn));
    }
    void scheduleSelector(TimerSelector fn, float interval, unsigned repeat, float delay);
    void unscheduleSelector(TimerSelector fn);
    bool isSelectorScheduled(TimerSelector fn) const;
    // A named function timer (same one-per-key rule, keyed by (node, name)).
    void schedule(std::function<void(float)> fn, const std::string& key, float interval = 0,
                  unsigned repeat = kRepeatForever, float delay = 0);
    void unschedule(const std::string& key);
    // The per-frame update() callback.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float /*dt*/) {}
    // Removes this node's timers (not its actions).
    void unscheduleAllCallbacks();

    // Pauses/resumes this node's timers, actions and listeners (not children).
    void pause();
    void resume();
    bool isPaused() const { return paused_; }
    // Timers, actions and listeners of this node are held (not running, or paused).
    bool isHeld() const { return !running_ || paused_; }

    // --- drawing ---------------------------------------------------------
    // Draws this node's own content (children are visited by the renderer).
    virtual void draw(Renderer& /*renderer*/, const Affine& /*worldTransform*/) {}

    // Walk guard: while > 0, children removal is deferred to the end of the walk.
    // A child removed meanwhile is detached at once (parent() null, exited, cleaned up)
    // but stays in children() until the walk ends; walk by index and skip such entries.
    void lockChildren() { ++walkLock_; }
    void unlockChildren();

    // Bumped by every change of tree shape or z order (cached orders compare it).
    static uint64_t treeGeneration();

protected:
    void setDirty() { transformDirty_ = true; }
    // For subclasses that manage their own listeners' lifetime.
    virtual void onCleanupListeners();

private:
    void sortChildrenIfNeeded() const;
    void detachChild(Node* child, bool cleanup);

    Node* parent_ = nullptr;
    mutable std::vector<Node*> children_;
    mutable bool childrenSorted_ = true;
    int walkLock_ = 0;
    std::vector<Node*> pendingRemovals_;

    int z_ = 0;
    uint64_t arrival_ = 0;
    int tag_ = kInvalidTag;
    std::string name_;

    Vec2 position_;
    Vec2 anchor_;
    bool ignoreAnchor_ = false;
    Size size_;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    bool visible_ = true;
    uint8_t opacity_ = 255, displayedOpacity_ = 255;
    Color3B color_, displayedColor_;
    bool cascadeOpacity_ = false, cascadeColor_ = false;

    mutable Affine transform_;
    mutable bool transformDirty_ = true;

    bool running_ = false;
    bool paused_ = false;

    // Scratch of the event dispatcher's priority walk.
    friend class EventDispatcher;
    mutable uint64_t priorityStamp_ = 0;
    mutable uint64_t priorityIndex_ = 0;
};

// The root of a running tree; ignores its anchor for position, window-sized.
class Scene : public Node {
public:
    static Scene* create() { return createAutoreleased<Scene>(); }
    bool init() override;
    const char* typeName() const override { return "Scene"; }
    // The name traces and `expect scene` use: the one set, else the type name of the
    // first child (the scene's layer), else "Scene".
    std::string displayName() const;
    void setDisplayName(std::string name) { displayName_ = std::move(name); }

private:
    std::string displayName_;
};

}  // namespace moor
