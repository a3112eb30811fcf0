// Delivers touches and keys to listeners in scene-graph priority, tolerating listeners
// added, removed or switched off by the handlers themselves.
#include <algorithm>
#include <array>
#include <cassert>

#include "core/director.h"
#include "core/event.h"
#include "core/node.h"

namespace moor {

struct EventDispatcher::Impl {
    std::vector<EventListener*> listeners;  // registration order, retained; null = removed
    std::vector<EventListener*> released;   // removed during a dispatch, released after it
    // Priority order per listener type, rebuilt when the tree or the listeners change.
    std::array<std::vector<EventListener*>, 3> ordered;
    uint64_t listenerGeneration = 1;
    uint64_t orderedListenerGeneration = 0;
    uint64_t orderedTreeGeneration = 0;
    const Node* orderedRoot = nullptr;
    uint64_t nextRegistration = 0;
    uint64_t priorityStamp = 0;
    int dispatching = 0;
};

namespace {

bool active(const EventListener* l) {
    return l->isRegistered() && l->isEnabled() && l->node() != nullptr;
}

std::size_t slot(EventListener::Type t) { return std::size_t(t); }

}  // namespace

EventDispatcher::EventDispatcher() : impl_(new Impl) {}

EventDispatcher::~EventDispatcher() {
    std::vector<EventListener*> all;
    all.swap(impl_->listeners);
    all.insert(all.end(), impl_->released.begin(), impl_->released.end());
    impl_->released.clear();
    for (EventListener* l : all) {
        if (l == nullptr) continue;
        l->registered_ = false;
        l->node_ = nullptr;
        l->release();
    }
    delete impl_;
}

void EventDispatcher::addListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    assert(listener != nullptr && node != nullptr);
    assert(!listener->registered_ && "listener registered twice");
    if (listener == nullptr || node == nullptr || listener->registered_) return;
    listener->retain();
    listener->registered_ = true;
    listener->node_ = node;
    listener->registration_ = ++impl_->nextRegistration;
    listener->paused_ = node->isHeld();  // dormant until the node enters
    impl_->listeners.push_back(listener);
    ++impl_->listenerGeneration;
}

void EventDispatcher::remove(EventListener* l) {
    l->registered_ = false;
    l->node_ = nullptr;
    if (l->type_ == EventListener::Type::TouchOneByOne) {
        static_cast<TouchOneByOneListener*>(l)->claimed_.clear();
    }
    ++impl_->listenerGeneration;
    auto it = std::find(impl_->listeners.begin(), impl_->listeners.end(), l);
    assert(it != impl_->listeners.end());
    if (impl_->dispatching > 0) {
        // Handlers up the stack still walk copies that point at it.
        *it = nullptr;
        impl_->released.push_back(l);
    } else {
        impl_->listeners.erase(it);
        l->release();
    }
}

void EventDispatcher::removeListener(EventListener* listener) {
    if (listener == nullptr || !listener->registered_) return;
    remove(listener);
}

void EventDispatcher::removeListenersForNode(Node* node) {
    if (node == nullptr || impl_->listeners.empty()) return;
    std::vector<EventListener*> matches;
    for (EventListener* l : impl_->listeners) {
        if (l != nullptr && l->node_ == node) matches.push_back(l);
    }
    for (EventListener* l : matches) remove(l);
}

void EventDispatcher::pauseListenersForNode(Node* node) {
    for (EventListener* l : impl_->listeners) {
        if (l != nullptr && l->node_ == node) l->paused_ = true;
    }
}

void EventDispatcher::resumeListenersForNode(Node* node) {
    for (EventListener* l : impl_->listeners) {
        if (l != nullptr && l->node_ == node) l->paused_ = false;
    }
}

void EventDispatcher::compactIfIdle() {
    if (impl_->dispatching > 0) return;
    std::erase(impl_->listeners, nullptr);
    std::vector<EventListener*> released;
    released.swap(impl_->released);
    for (EventListener* l : released) l->release();
}

void EventDispatcher::refreshOrder() {
    Impl& im = *impl_;
    const Node* root = Director::instance().runningScene();
    if (im.orderedListenerGeneration == im.listenerGeneration &&
        im.orderedTreeGeneration == Node::treeGeneration() && im.orderedRoot == root) {
        return;
    }
    im.orderedListenerGeneration = im.listenerGeneration;
    im.orderedTreeGeneration = Node::treeGeneration();
    im.orderedRoot = root;

    // Number the running tree in draw order: negative z below the parent, the rest above.
    const uint64_t stamp = ++im.priorityStamp;
    uint64_t counter = 0;
    auto visit = [&](auto& self, const Node* n) -> void {
        const std::vector<Node*>& kids = n->children();
        std::size_t i = 0;
        for (; i < kids.size() && kids[i]->localZOrder() < 0; ++i) {
            if (kids[i]->parent() == n) self(self, kids[i]);
        }
        n->priorityStamp_ = stamp;
        n->priorityIndex_ = ++counter;
        for (; i < kids.size(); ++i) {
            if (kids[i]->parent() == n) self(self, kids[i]);
        }
    };
    if (root != nullptr) visit(visit, root);

    for (auto& list : im.ordered) list.clear();
    for (EventListener* l : im.listeners) {
        if (l != nullptr) im.ordered[slot(l->type_)].push_back(l);
    }
    // Drawn last goes first; listeners off the running tree come after, oldest first.
    auto key = [stamp](const EventListener* l) {
        return l->node_->priorityStamp_ == stamp ? l->node_->priorityIndex_ : 0;
    };
    for (auto& list : im.ordered) {
        std::stable_sort(list.begin(), list.end(),
                         [&](const EventListener* a, const EventListener* b) {
                             const uint64_t ka = key(a), kb = key(b);
                             if (ka != kb) return ka > kb;
                             return a->registration_ < b->registration_;
                         });
    }
}

void EventDispatcher::forgetTouch(Touch* touch) {
    for (EventListener* l : impl_->listeners) {
        if (l == nullptr || l->type_ != EventListener::Type::TouchOneByOne) continue;
        std::erase(static_cast<TouchOneByOneListener*>(l)->claimed_, touch);
    }
}

void EventDispatcher::dispatchTouches(TouchPhase phase, const std::vector<Touch*>& touches) {
    if (touches.empty()) return;
    const bool ending = phase == TouchPhase::Ended || phase == TouchPhase::Cancelled;
    if (!enabled_) {
        if (ending) {
            for (Touch* t : touches) forgetTouch(t);
        }
        return;
    }
    refreshOrder();
    ++impl_->dispatching;
    // Copies: a handler may add listeners (they get nothing of this event) or change the tree.
    const std::vector<EventListener*> oneByOne =
        impl_->ordered[slot(EventListener::Type::TouchOneByOne)];
    const std::vector<EventListener*> allAtOnce =
        impl_->ordered[slot(EventListener::Type::TouchAllAtOnce)];
    Event event(Event::Kind::Touch);
    std::vector<Touch*> unswallowed;

    for (Touch* touch : touches) {
        RefPtr<Touch> holdTouch(touch);
        bool swallowed = false;
        for (EventListener* base : oneByOne) {
            if (event.isStopped()) break;
            if (!active(base) || base->paused_) continue;
            auto* l = static_cast<TouchOneByOneListener*>(base);
            RefPtr<EventListener> holdListener(l);
            RefPtr<Node> holdNode(l->node_);
            if (phase == TouchPhase::Began) {
                if (!l->onTouchBegan) continue;
                auto handler = l->onTouchBegan;
                const bool claimed = handler(touch, &event);
                // A listener removed or switched off inside its own handler claims nothing.
                if (claimed && active(l)) {
                    l->claimed_.push_back(touch);
                    swallowed = l->swallow_;
                }
            } else {
                auto it = std::find(l->claimed_.begin(), l->claimed_.end(), touch);
                if (it == l->claimed_.end()) continue;
                if (ending) l->claimed_.erase(it);
                auto handler = phase == TouchPhase::Moved   ? l->onTouchMoved
                               : phase == TouchPhase::Ended ? l->onTouchEnded
                                                            : l->onTouchCancelled;
                if (handler) handler(touch, &event);
                swallowed = l->swallow_;
            }
            if (swallowed) break;
        }
        if (!swallowed) unswallowed.push_back(touch);
    }

    if (!unswallowed.empty()) {
        for (EventListener* base : allAtOnce) {
            if (event.isStopped()) break;
            if (!active(base) || base->paused_) continue;
            auto* l = static_cast<TouchAllAtOnceListener*>(base);
            RefPtr<EventListener> holdListener(l);
            RefPtr<Node> holdNode(l->node_);
            auto handler = phase == TouchPhase::Began   ? l->onTouchesBegan
                           : phase == TouchPhase::Moved ? l->onTouchesMoved
                           : phase == TouchPhase::Ended ? l->onTouchesEnded
                                                        : l->onTouchesCancelled;
            if (handler) handler(unswallowed, &event);
        }
    }

    if (ending) {
        for (Touch* t : touches) forgetTouch(t);
    }
    --impl_->dispatching;
    compactIfIdle();
}

void EventDispatcher::dispatchKey(KeyCode code, bool pressed) {
    if (!enabled_) return;
    refreshOrder();
    ++impl_->dispatching;
    const std::vector<EventListener*> keyboard =
        impl_->ordered[slot(EventListener::Type::Keyboard)];
    Event event(Event::Kind::Keyboard);
    for (EventListener* base : keyboard) {
        if (event.isStopped()) break;
        if (!active(base) || base->paused_) continue;
        auto* l = static_cast<KeyboardListener*>(base);
        RefPtr<EventListener> holdListener(l);
        RefPtr<Node> holdNode(l->node_);
        auto handler = pressed ? l->onKeyPressed : l->onKeyReleased;
        if (handler) handler(code, &event);
    }
    --impl_->dispatching;
    compactIfIdle();
}

std::size_t EventDispatcher::listenerCount() const {
    return std::size_t(std::count_if(impl_->listeners.begin(), impl_->listeners.end(),
                                     [](const EventListener* l) { return l != nullptr; }));
}

std::vector<Node*> EventDispatcher::touchListenerNodes() const {
    std::vector<Node*> nodes;
    for (const EventListener* l : impl_->listeners)
        if (l && l->type() != EventListener::Type::Keyboard && active(l) && !l->paused_)
            nodes.push_back(l->node());
    return nodes;
}

}  // namespace moor
