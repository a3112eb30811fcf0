// The pinch detector of the gym's second machine.
#include "PinchDetector.h"

#include <cmath>

using namespace moor;

bool PinchDetector::init(Ref* target, Callback callback) {
    if (!Layer::init()) return false;
    // Kept as a plain pointer without a reference, so the target has to outlive the detector.
    target_ = target;
    callback_ = std::move(callback);
    setTouchEnabled(true);  // all at once, from the start
    return true;
}

void PinchDetector::onAttached(Node* parent) {
    setContentSize(parent->contentSize());
    setPosition(parent->position());
}

// Measured per axis, not by length: (2, 0) with (0, -3) passes, while a step of (1.5, 1.5) fails
// although it is about 2.1 long.
bool PinchDetector::qualifies(Vec2 d1, Vec2 d2) {
    auto far = [](Vec2 d) { return std::fabs(d.x) >= kMinStep || std::fabs(d.y) >= kMinStep; };
    return far(d1) && far(d2);
}

// One axis is enough: (3, 1) and (-2, 4) are opposite on x. A zero step has no direction on its
// axis.
bool PinchDetector::opposite(Vec2 d1, Vec2 d2) {
    return (d1.x > 0 && d2.x < 0) || (d1.x < 0 && d2.x > 0) || (d1.y > 0 && d2.y < 0) ||
           (d1.y < 0 && d2.y > 0);
}

void PinchDetector::onTouchesBegan(const std::vector<Touch*>& touches, Event*) {
    for (Touch* t : touches) {
        // An id already in the set is skipped, which keeps touch_count_ equal to the size of
        // seen_.
        if (!seen_.insert(t->id()).second) continue;
        touch_point = t->location();
        ++touch_count_;
    }
}

void PinchDetector::onTouchesMoved(const std::vector<Touch*>& touches, Event*) {
    if (touches.size() != 2 || !seen_.count(touches[0]->id()) || !seen_.count(touches[1]->id()))
        return;
    const Vec2 d1 = touches[0]->location() - touches[0]->previousLocation();
    const Vec2 d2 = touches[1]->location() - touches[1]->previousLocation();
    touch_point = touches[0]->location();
    if (!qualifies(d1, d2)) return;
    const Vec2 a = touches[0]->location(), b = touches[1]->location();
    const float distance = std::hypot(a.x - b.x, a.y - b.y);
    // The first qualifying move only stores the distance, so the callback needs a second one. With
    // 300 stored, a later 280 sets closed_ to true and 310 sets it to false.
    if (start_distance_ == 0) {
        start_distance_ = distance;
        return;
    }
    // The start distance stays, so every further move of the same pinch counts again.
    closed_ = distance < start_distance_;
    if (opposite(d1, d2) && callback_) {
        // Holds the target through the call, in case the callback releases it.
        RefPtr<Ref> keep(target_);
        callback_(this);
    }
}

void PinchDetector::onTouchesEnded(const std::vector<Touch*>& touches, Event*) {
    for (Touch* t : touches) {
        if (!seen_.erase(t->id())) continue;
        // Lifting either finger forgets the distance, so the next pinch measures its own start.
        start_distance_ = 0;
        --touch_count_;
    }
}

void PinchDetector::onTouchesCancelled(const std::vector<Touch*>& touches, Event* event) {
    onTouchesEnded(touches, event);
}
