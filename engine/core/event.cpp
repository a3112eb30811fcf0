// Touches and listeners: locations in world space, enabling, creation.
#include "core/event.h"

#include "core/director.h"

namespace moor {

namespace {

// View coordinates run y down from the top of the window; the world runs y up.
Vec2 flipToWorld(Vec2 view) { return {view.x, Director::instance().winSize().height - view.y}; }

template <class T>
T* createListener() {
    T* listener = new T();
    listener->autorelease();
    return listener;
}

}  // namespace

Vec2 Touch::location() const { return flipToWorld(view_); }
Vec2 Touch::previousLocation() const { return flipToWorld(prevView_); }
Vec2 Touch::startLocation() const { return flipToWorld(startView_); }

void EventListener::setEnabled(bool on) {
    enabled_ = on;
    // A listener switched off forgets what it claimed, even if switched on again.
    if (!on && type_ == Type::TouchOneByOne)
        static_cast<TouchOneByOneListener*>(this)->claimed_.clear();
}

TouchOneByOneListener* TouchOneByOneListener::create() {
    return createListener<TouchOneByOneListener>();
}
TouchAllAtOnceListener* TouchAllAtOnceListener::create() {
    return createListener<TouchAllAtOnceListener>();
}
KeyboardListener* KeyboardListener::create() { return createListener<KeyboardListener>(); }

}  // namespace moor
