// Touch and keyboard events, listeners tied to nodes, and their dispatcher.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/math.h"
#include "base/ref.h"

namespace moor {

class Node;

// One finger. Locations are in view coordinates (design points, y down) as delivered;
// `location()` gives the engine's y-up world coordinates.
class Touch : public Ref {
public:
    Touch(int id, Vec2 viewLocation)
        : id_(id), view_(viewLocation), prevView_(viewLocation), startView_(viewLocation) {}
    int id() const { return id_; }
    Vec2 locationInView() const { return view_; }
    Vec2 previousLocationInView() const { return prevView_; }
    Vec2 startLocationInView() const { return startView_; }
    Vec2 location() const;          // y up, world (design) space
    Vec2 previousLocation() const;  // y up
    Vec2 startLocation() const;     // y up
    void moveTo(Vec2 viewLocation) {
        prevView_ = view_;
        view_ = viewLocation;
    }

private:
    int id_;
    Vec2 view_, prevView_, startView_;
};

class Event {
public:
    enum class Kind { Touch, Keyboard };
    explicit Event(Kind k) : kind_(k) {}
    Kind kind() const { return kind_; }
    void stopPropagation() { stopped_ = true; }
    bool isStopped() const { return stopped_; }

private:
    Kind kind_;
    bool stopped_ = false;
};

enum class KeyCode : int { None = 0, Back = 6, Menu = 15 };

class EventListener : public Ref {
public:
    enum class Type { TouchOneByOne, TouchAllAtOnce, Keyboard };
    Type type() const { return type_; }
    void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }
    Node* node() const { return node_; }  // the node whose graph priority it follows
    bool isRegistered() const { return registered_; }

protected:
    explicit EventListener(Type t) : type_(t) {}

private:
    friend class EventDispatcher;
    Type type_;
    bool enabled_ = true;
    bool registered_ = false;
    bool paused_ = true;  // dormant until its node runs
    Node* node_ = nullptr;
    uint64_t registration_ = 0;
};

class TouchOneByOneListener : public EventListener {
public:
    static TouchOneByOneListener* create();
    TouchOneByOneListener() : EventListener(Type::TouchOneByOne) {}
    void setSwallowTouches(bool on) { swallow_ = on; }
    bool swallowTouches() const { return swallow_; }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

private:
    friend class EventDispatcher;
    friend class EventListener;  // disabling drops the claims
    bool swallow_ = false;
    std::vector<Touch*> claimed_;  // touches this listener claimed (not retained)
};

class TouchAllAtOnceListener : public EventListener {
public:
    static TouchAllAtOnceListener* create();
    TouchAllAtOnceListener() : EventListener(Type::TouchAllAtOnce) {}

    using Handler = std::function<void(const std::vector<Touch*>&, Event*)>;
    Handler onTouchesBegan, onTouchesMoved, onTouchesEnded, onTouchesCancelled;
};

class KeyboardListener : public EventListener {
public:
    static KeyboardListener* create();
    KeyboardListener() : EventListener(Type::Keyboard) {}

    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;
};

enum class TouchPhase { Began, Moved, Ended, Cancelled };

class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();

    // Registers with scene-graph priority: the listener of the node drawn last goes
    // first; listeners on one node in registration order. Retains the listener.
    void addListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void removeListener(EventListener* listener);
    void removeListenersForNode(Node* node);  // node cleanup / destruction
    void pauseListenersForNode(Node* node);   // node exit
    void resumeListenersForNode(Node* node);  // node enter

    // Input is switched off during transitions.
    void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }

    // One platform event: every touch in it with the same phase.
    void dispatchTouches(TouchPhase phase, const std::vector<Touch*>& touches);
    void dispatchKey(KeyCode code, bool pressed);

    std::size_t listenerCount() const;
    // The nodes of the touch listeners that would hear a touch now, in registration order
    // (for drivers looking for what can be touched).
    std::vector<Node*> touchListenerNodes() const;

private:
    struct Impl;
    void refreshOrder();
    void compactIfIdle();
    void forgetTouch(Touch* touch);
    void remove(EventListener* listener);
    Impl* impl_;
    bool enabled_ = true;
};

}  // namespace moor
