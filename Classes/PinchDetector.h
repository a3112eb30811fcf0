// A two-finger pinch detector: a layer laid over its parent that calls its target each
// time two fingers move apart or together in opposite directions.
#pragma once

#include <functional>
#include <set>
#include <vector>

#include "core/layer.h"

class PinchDetector : public moor::Layer {
public:
    using Callback = std::function<void(moor::Ref* sender)>;

    template <class T>
    static PinchDetector* create(T* target, void (T::*callback)(moor::Ref*)) {
        return moor::createAutoreleased<PinchDetector>(
            target, Callback([target, callback](moor::Ref* sender) { (target->*callback)(sender); }));
    }
    using moor::Layer::init;
    bool init(moor::Ref* target, Callback callback);
    const char* typeName() const override { return "PinchDetector"; }

    // Takes the parent's size and position, so it covers what it is attached to.
    void onAttached(moor::Node* parent) override;

    void onTouchesBegan(const std::vector<moor::Touch*>& touches, moor::Event* event) override;
    void onTouchesMoved(const std::vector<moor::Touch*>& touches, moor::Event* event) override;
    void onTouchesEnded(const std::vector<moor::Touch*>& touches, moor::Event* event) override;
    void onTouchesCancelled(const std::vector<moor::Touch*>& touches, moor::Event* event) override;

    // Each finger must move at least this far on one axis for a move to count.
    static constexpr float kMinStep = 2;

    // What the latest call reported: the fingers closed (true) or opened.
    bool closed() const { return closed_; }
    int touchCount() const { return touch_count_; }
    float startDistance() const { return start_distance_; }

    // Whether two finger steps make a pinch move: both long enough, and opposite on an axis.
    static bool qualifies(moor::Vec2 d1, moor::Vec2 d2);
    static bool opposite(moor::Vec2 d1, moor::Vec2 d2);

private:
    int touch_count_ = 0;
    moor::Vec2 touch_point;
    float start_distance_ = 0;  // 0 while none is stored
    moor::Ref* target_ = nullptr;
    Callback callback_;
    bool closed_ = false;
    std::set<int> seen_;  // touches that began here; others (held over a scene change) are ignored
};
