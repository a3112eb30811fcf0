// The scene graph: tree, properties, transforms, lifecycle and the node-facing
// front of the scheduler, action manager and event dispatcher.
#include "core/node.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "core/action.h"
#include "core/director.h"
#include "core/event.h"
#include "core/scheduler.h"

namespace moor {

namespace {

// Keeps a tree of reference-counted nodes and what follows from a node's place in it: draw order,
// cascaded colour and opacity, cached transforms and lifecycle hooks. A parent owns one reference
// per child, while parent_ is a plain back pointer. Adding links the child first and then enters
// it; removing unlinks it first and then runs exit and cleanup. During a locked walk a removed
// child stays listed with its parent_ cleared, so hook and lookup loops compare parent_ before
// using an entry. Timers, actions and listeners live in the Director's services, registered under
// the node's address.
uint64_t gArrivalCounter = 0;
// Goes up when a child is added or detached or an attached node changes z, so a saved value shows
// whether the tree has changed since. Moving or recolouring a node does not count.
uint64_t gTreeGeneration = 0;

void bumpTree() { ++gTreeGeneration; }

bool finite(const Affine& t) {
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
           std::isfinite(t.tx) && std::isfinite(t.ty);
}

// Children may add or remove siblings from their hooks: walk a retained copy and
// skip entries that left meanwhile.
std::vector<RefPtr<Node>> snapshot(const std::vector<Node*>& children) {
    return std::vector<RefPtr<Node>>(children.begin(), children.end());
}

}  // namespace

uint64_t Node::treeGeneration() { return gTreeGeneration; }

Node::Node() = default;

Node::~Node() {
    // The services know this node by its address, so entries left behind would point at freed
    // memory. A node may also outlive the Director, and then there is nothing to unregister from.
    if (Director::exists()) {
        Director& d = Director::instance();
        d.scheduler().unscheduleAllFor(this);
        d.actionManager().removeAllActionsFromTarget(this);
        d.eventDispatcher().removeListenersForNode(this);
    }
    // Entries removed during a walk hold their reference in pendingRemovals_.
    std::vector<Node*> pending = pendingRemovals_;
    for (Node* child : children_) {
        auto it = std::find(pending.begin(), pending.end(), child);
        if (it != pending.end()) {
            // Only one match is used up. A child removed and added again during one walk is listed
            // twice but pending once: one entry is skipped here, the other released below, and the
            // pending loop releases the second reference.
            pending.erase(it);
            continue;
        }
        // A child that others still retain lives on, so its back pointer must not keep naming this
        // node. No exit hooks run here.
        if (child->parent_ == this) child->parent_ = nullptr;
        child->release();
    }
    children_.clear();
    for (Node* removed : pendingRemovals_) removed->release();
}

// --- tree ------------------------------------------------------------------

void Node::addChild(Node* child, int z, int tag) {
    assert(child != nullptr && "addChild: null child");
    assert(child->parent_ == nullptr && "addChild: node already has a parent");
    assert(child != this && "addChild: node added to itself");
    // Repeats the asserts for builds that compile them out: the call then does nothing.
    if (child == nullptr || child->parent_ != nullptr || child == this) return;

    child->retain();
    child->parent_ = this;
    child->z_ = z;
    // Arrival numbers only grow, so among equal z the latest added sorts last.
    child->arrival_ = ++gArrivalCounter;
    // Without a tag argument the child keeps the tag it already had.
    if (tag != kInvalidTag) child->tag_ = tag;
    if (!children_.empty()) {
        const Node* last = children_.back();
        // Appending after an equal or lower z keeps the order: with z values 0 and 2, adding 2
        // stays sorted, while adding 1 calls for a sort. The sort itself waits until children() is
        // next asked for.
        if (childrenSorted_ && last->z_ > z) childrenSorted_ = false;
    }
    children_.push_back(child);
    bumpTree();

    // A parent that does not cascade passes 255, which leaves the child's own opacity unchanged.
    child->updateDisplayedOpacity(cascadeOpacity_ ? displayedOpacity_ : 255);
    child->updateDisplayedColor(cascadeColor_ ? displayedColor_ : Color3B{});
    child->onAttached(this);
    // onAttached() is a hook and may already have removed the child or made it enter, so both are
    // checked again.
    if (running_ && child->parent_ == this && !child->running_) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void Node::addChild(Node* child, int z, const std::string& name) {
    // Named before it is attached, so hooks run by addChild() can already read the name.
    if (child != nullptr) child->setName(name);
    addChild(child, z, kInvalidTag);
}

void Node::removeChild(Node* child, bool cleanup) {
    // By address first: a stale pointer to a freed node must not be read.
    if (child == nullptr) return;
    auto it = std::find(children_.begin(), children_.end(), child);
    // A child whose removal is queued is still listed but no longer has this parent, so removing
    // it twice stops here.
    if (it == children_.end() || child->parent_ != this) return;
    detachChild(child, cleanup);
}

void Node::detachChild(Node* child, bool cleanup) {
    // Keep the child alive through its own exit hooks, whatever they release.
    RefPtr<Node> hold(child);
    // Erasing would shift the vector under the code walking it, so the entry stays in children_
    // until unlockChildren().
    if (walkLock_ > 0) {
        pendingRemovals_.push_back(child);  // takes over the tree's reference
    } else {
        children_.erase(std::find(children_.begin(), children_.end(), child));
        child->release();
    }
    bumpTree();
    // Detached before the hooks run, so a hook removing it again finds nothing to do.
    child->parent_ = nullptr;
    if (child->running_) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    // With no parent left to cascade from, the displayed values fall back to the node's own.
    child->updateDisplayedOpacity(255);
    child->updateDisplayedColor(Color3B{});
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = childByTag(tag)) removeChild(child, cleanup);
}

void Node::removeAllChildren(bool cleanup) {
    // Works from a retained copy because each removal edits children_. Children that a hook has
    // already taken out are ignored by removeChild().
    for (const RefPtr<Node>& child : snapshot(children_)) removeChild(child.get(), cleanup);
}

void Node::removeFromParent(bool cleanup) {
    // The parent may have held the last reference, so this node can be gone when the call returns;
    // touch no member after it.
    if (parent_ != nullptr) parent_->removeChild(this, cleanup);
}

void Node::unlockChildren() {
    assert(walkLock_ > 0);
    // Walks may nest; only the outermost unlock applies the queued removals.
    if (--walkLock_ > 0 || pendingRemovals_.empty()) return;
    std::vector<Node*> pending;
    // Swapped out first, because a release can run destructors, and whatever they queue must not
    // alter the list being walked.
    pending.swap(pendingRemovals_);
    for (Node* child : pending) {
        // Finds the earliest entry, which is the removed one: a child added again during the walk
        // was appended behind it, and no sort runs while locked.
        auto it = std::find(children_.begin(), children_.end(), child);
        if (it != children_.end()) children_.erase(it);
        child->release();
    }
}

void Node::sortChildrenIfNeeded() const {
    // Sorting during a walk would move entries beneath it. The flag stays unset, so the first call
    // after the walk sorts.
    if (childrenSorted_ || walkLock_ > 0) return;
    std::sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        // std::sort does not keep equal elements in order, so arrival has to break ties.
        return a->z_ != b->z_ ? a->z_ < b->z_ : a->arrival_ < b->arrival_;
    });
    childrenSorted_ = true;
}

// Returns the live vector, not a copy: adding or removing a child can invalidate iterators into
// it.
const std::vector<Node*>& Node::children() const {
    sortChildrenIfNeeded();
    return children_;
}

Node* Node::childByTag(int tag) const {
    // kInvalidTag marks a node without a tag, so it never matches.
    if (tag == kInvalidTag) return nullptr;
    for (Node* child : children()) {
        if (child->parent_ == this && child->tag_ == tag) return child;
    }
    return nullptr;
}

Node* Node::childByName(const std::string& name) const {
    for (Node* child : children()) {
        if (child->parent_ == this && child->name_ == name) return child;
    }
    return nullptr;
}

// Depth first, starting with this node: a match deep under an earlier child wins over a later
// direct child.
Node* Node::findByName(const std::string& name) {
    if (name_ == name) return this;
    for (Node* child : children()) {
        if (child->parent_ != this) continue;
        if (Node* found = child->findByName(name)) return found;
    }
    return nullptr;
}

void Node::setLocalZOrder(int z) {
    // Setting the same z again keeps the node's place among its peers.
    if (z == z_) return;
    z_ = z;
    if (parent_ != nullptr) {
        // A new z puts the node last among its new peers.
        arrival_ = ++gArrivalCounter;
        parent_->childrenSorted_ = false;
        bumpTree();
    }
}

Scene* Node::scene() const {
    const Node* n = this;
    while (n->parent_ != nullptr) n = n->parent_;
    // Null when the topmost node is not a Scene, as in a detached subtree.
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

// --- properties ------------------------------------------------------------

void Node::setPosition(Vec2 p) {
    position_ = p;
    setDirty();
}

void Node::setAnchorPoint(Vec2 a) {
    anchor_ = a;
    setDirty();
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    ignoreAnchor_ = ignore;
    setDirty();
}

void Node::setContentSize(Size s) {
    size_ = s;
    setDirty();
}

void Node::setScaleX(float sx) {
    scaleX_ = sx;
    setDirty();
}

void Node::setScaleY(float sy) {
    scaleY_ = sy;
    setDirty();
}

void Node::setRotation(float degrees) {
    rotation_ = degrees;
    setDirty();
}

void Node::setOpacity(uint8_t o) {
    opacity_ = o;
    updateDisplayedOpacity(
        parent_ != nullptr && parent_->cascadeOpacity_ ? parent_->displayedOpacity_ : 255);
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
    // 255 acts as one, and the division rounds down: an opacity of 128 under a parent's 128 gives
    // 16384 / 255 = 64.
    displayedOpacity_ = uint8_t(unsigned(opacity_) * parentOpacity / 255u);
    // Children of a node that does not cascade were already worked out against 255, so they need
    // no update.
    if (!cascadeOpacity_) return;
    for (Node* child : children_) child->updateDisplayedOpacity(displayedOpacity_);
}

void Node::setColor(Color3B c) {
    color_ = c;
    updateDisplayedColor(parent_ != nullptr && parent_->cascadeColor_ ? parent_->displayedColor_
                                                                      : Color3B{});
}

void Node::updateDisplayedColor(Color3B parentColor) {
    displayedColor_ = {uint8_t(unsigned(color_.r) * parentColor.r / 255u),
                       uint8_t(unsigned(color_.g) * parentColor.g / 255u),
                       uint8_t(unsigned(color_.b) * parentColor.b / 255u)};
    if (!cascadeColor_) return;
    for (Node* child : children_) child->updateDisplayedColor(displayedColor_);
}

void Node::setCascadeOpacityEnabled(bool on) {
    if (cascadeOpacity_ == on) return;
    cascadeOpacity_ = on;
    // Switching off recomputes the children against 255; otherwise they would keep the parent's
    // last fade.
    const uint8_t toChildren = on ? displayedOpacity_ : 255;
    for (Node* child : children_) child->updateDisplayedOpacity(toChildren);
}

void Node::setCascadeColorEnabled(bool on) {
    if (cascadeColor_ == on) return;
    cascadeColor_ = on;
    const Color3B toChildren = on ? displayedColor_ : Color3B{};
    for (Node* child : children_) child->updateDisplayedColor(toChildren);
}

// --- transforms ------------------------------------------------------------

const Affine& Node::nodeToParentTransform() const {
    if (!transformDirty_) return transform_;
    const Vec2 ap = anchorPointInPoints();
    float a = scaleX_, b = 0, c = 0, d = scaleY_;
    if (rotation_ != 0) {
        const Affine r = Affine::rotationClockwise(rotation_);
        a = r.a * scaleX_;
        b = r.b * scaleX_;
        c = r.c * scaleY_;
        d = r.d * scaleY_;
    }
    // translate(position [+ anchor]) * rotate * scale * translate(-anchor)
    Vec2 origin = position_;
    if (ignoreAnchor_) origin += ap;
    // The translation makes the anchor land on the origin. With position (100, 50), ap (20, 10),
    // scale 2 and no rotation it is (60, 30), and local (20, 10) maps to (100, 50). With the
    // anchor ignored, the origin is (120, 60) and the translation (80, 40).
    transform_ = {a, b, c, d, origin.x - (a * ap.x + c * ap.y), origin.y - (b * ap.x + d * ap.y)};
    transformDirty_ = false;
    return transform_;
}

Affine Node::nodeToWorldTransform() const {
    Affine t = nodeToParentTransform();
    // Each parent multiplies from the left, so the node's own transform is applied first and the
    // root's last.
    for (const Node* p = parent_; p != nullptr; p = p->parent_) t = p->nodeToParentTransform() * t;
    return t;
}

bool Node::worldToNodeTransform(Affine& out) const {
    const Affine w = nodeToWorldTransform();
    // A zero scale up the chain leaves the columns parallel, though float rounding may
    // leave a tiny determinant; measure it against the columns' lengths.
    const double n1 = std::hypot(double(w.a), double(w.b));
    const double n2 = std::hypot(double(w.c), double(w.d));
    const double det = double(w.a) * w.d - double(w.b) * w.c;
    constexpr double kParallel = 1e-5;
    // The determinant over the product of the lengths is the sine of the angle between the
    // columns, so the test does not depend on scale: a uniform scale of 0.001 gives 1e-6 / 1e-6 =
    // 1 and passes. Written as !(n > 0), the length checks also reject NaN.
    if (!(n1 > 0) || !(n2 > 0) || std::abs(det) <= kParallel * n1 * n2) return false;
    Affine inv;
    // `out` is written only on success, so callers keep their value when this fails.
    if (!w.inverse(inv) || !finite(inv)) return false;
    out = inv;
    return true;
}

bool Node::convertToNodeSpace(Vec2 world, Vec2& out) const {
    Affine inv;
    if (!worldToNodeTransform(inv)) return false;
    const Vec2 p = inv.apply(world);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    out = p;
    return true;
}

// A transform that cannot be inverted yields a default Vec2, which looks like a real result. Use
// the two-argument form where that matters, as hit tests do.
Vec2 Node::convertToNodeSpace(Vec2 world) const {
    Vec2 out;
    convertToNodeSpace(world, out);
    return out;
}

Rect Node::boundingBox() const {
    return nodeToParentTransform().applyToRect(Rect{0, 0, size_.width, size_.height});
}

Rect Node::worldBoundingBox() const {
    return nodeToWorldTransform().applyToRect(Rect{0, 0, size_.width, size_.height});
}

// --- lifecycle -------------------------------------------------------------

void Node::onEnter() {
    // Running first, so children added by a sibling's hook enter through addChild.
    running_ = true;
    // resume() returns early unless running_ is set, so it has to come after that line.
    resume();
    for (const RefPtr<Node>& child : snapshot(children_)) {
        // A child added by a sibling's hook has already entered through addChild(); the running
        // check keeps it from entering twice.
        if (child->parent_ == this && !child->running_) child->onEnter();
    }
}

void Node::onEnterTransitionDidFinish() {
    for (const RefPtr<Node>& child : snapshot(children_)) {
        if (child->parent_ == this) child->onEnterTransitionDidFinish();
    }
}

void Node::onExitTransitionDidStart() {
    for (const RefPtr<Node>& child : snapshot(children_)) {
        if (child->parent_ == this) child->onExitTransitionDidStart();
    }
}

void Node::onExit() {
    // Cleared before the children's hooks, so a child added by one of them is not entered into a
    // node that is leaving.
    running_ = false;
    pause();
    for (const RefPtr<Node>& child : snapshot(children_)) {
        if (child->parent_ == this && child->running_) child->onExit();
    }
}

// Unlike onExit(), which only pauses, this discards actions, timers and listeners for the whole
// subtree; a node to be put back with them intact must be removed without cleanup.
void Node::cleanup() {
    Director& d = Director::instance();
    d.actionManager().removeAllActionsFromTarget(this);
    d.scheduler().unscheduleAllFor(this);
    // A virtual step, so subclasses that hold listener references can drop them together with the
    // dispatcher's.
    onCleanupListeners();
    for (const RefPtr<Node>& child : snapshot(children_)) {
        if (child->parent_ == this) child->cleanup();
    }
}

void Node::onCleanupListeners() {
    Director::instance().eventDispatcher().removeListenersForNode(this);
}

void Node::pause() {
    paused_ = true;
    Director& d = Director::instance();
    d.scheduler().pauseTarget(this);
    d.actionManager().pauseTarget(this);
    d.eventDispatcher().pauseListenersForNode(this);
}

void Node::resume() {
    paused_ = false;
    // Off the scene only the flag is cleared; onEnter() calls resume() again once the node is
    // running.
    if (!running_) return;  // off the running scene everything stays held
    Director& d = Director::instance();
    d.scheduler().resumeTarget(this);
    d.actionManager().resumeTarget(this);
    d.eventDispatcher().resumeListenersForNode(this);
}

// --- actions ---------------------------------------------------------------

Action* Node::runAction(Action* action) {
    assert(action != nullptr && "runAction: null action");
    if (action == nullptr) return nullptr;
    // isHeld() goes along so that an action given to a node off the running scene waits until
    // resume() releases it.
    Director::instance().actionManager().addAction(action, this, isHeld());
    return action;
}

void Node::stopAllActions() {
    Director::instance().actionManager().removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    if (action != nullptr) Director::instance().actionManager().removeAction(action);
}

void Node::stopActionByTag(int tag) {
    Director::instance().actionManager().removeActionByTag(tag, this);
}

void Node::stopAllActionsByTag(int tag) {
    Director::instance().actionManager().removeAllActionsByTag(tag, this);
}

Action* Node::actionByTag(int tag) const {
    return Director::instance().actionManager().actionByTag(tag, this);
}

std::size_t Node::numberOfRunningActions() const {
    return Director::instance().actionManager().numberOfRunningActionsInTarget(this);
}

// --- timers ----------------------------------------------------------------

void Node::scheduleSelector(TimerSelector fn, float interval, unsigned repeat, float delay) {
    assert(fn != nullptr);
    // The key is the node, the member function and an empty string, and unscheduling must build
    // the same three. String timers use a null function instead, so the two kinds cannot collide.
    Director::instance().scheduler().schedule(
        TimerKey{this, fn, {}}, [this, fn](float dt) { (this->*fn)(dt); }, interval, repeat, delay,
        isHeld());
}

void Node::unscheduleSelector(TimerSelector fn) {
    Director::instance().scheduler().unschedule(TimerKey{this, fn, {}});
}

bool Node::isSelectorScheduled(TimerSelector fn) const {
    // The cast only serves to build the key; the node is not changed.
    return Director::instance().scheduler().isScheduled(TimerKey{const_cast<Node*>(this), fn, {}});
}

void Node::schedule(std::function<void(float)> fn, const std::string& key, float interval,
                    unsigned repeat, float delay) {
    Director::instance().scheduler().schedule(TimerKey{this, nullptr, key}, std::move(fn), interval,
                                              repeat, delay, isHeld());
}

void Node::unschedule(const std::string& key) {
    Director::instance().scheduler().unschedule(TimerKey{this, nullptr, key});
}

void Node::scheduleUpdate() { Director::instance().scheduler().scheduleUpdate(this, isHeld()); }

void Node::unscheduleUpdate() { Director::instance().scheduler().unscheduleUpdate(this); }

void Node::unscheduleAllCallbacks() { Director::instance().scheduler().unscheduleAllFor(this); }

// --- scene -----------------------------------------------------------------

bool Scene::init() {
    if (!Node::init()) return false;
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(Director::instance().winSize());
    return true;
}

std::string Scene::displayName() const {
    if (!displayName_.empty()) return displayName_;
    const std::vector<Node*>& kids = children();
    // The first child by arrival is the layer the scene was built around.
    const Node* first = nullptr;
    for (const Node* child : kids) {
        if (child->parent() != this) continue;
        // The list is ordered by z first, so arrival has to be compared directly: a first child
        // with z 10 may come last here and is still the one chosen.
        if (first == nullptr || child->orderOfArrival() < first->orderOfArrival()) first = child;
    }
    // A scene without children reports its own type name.
    return first != nullptr ? first->typeName() : typeName();
}

}  // namespace moor
