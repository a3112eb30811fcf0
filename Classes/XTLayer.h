// The gesture layer: classifies finished touches as swipes, long presses, taps and
// double taps, and passes every raw touch on to hooks a scene overrides.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "core/layer.h"

class XTLayer : public moor::Layer {
public:
    enum XTTouchDirection : int32_t { Right = 0, Left = 1, Down = 2, Up = 3 };

    XTLayer();
    const char* typeName() const override { return "XTLayer"; }

    // Hooks; all do nothing here.
    virtual void xtTouchesBegan(const std::vector<moor::Touch*>& touches, moor::Event* event);
    virtual void xtTouchesMoved(const std::vector<moor::Touch*>& touches, moor::Event* event);
    virtual void xtTouchesEnded(const std::vector<moor::Touch*>& touches, moor::Event* event);
    virtual void xtTouchesBegan(moor::Vec2 point);
    virtual void xtTouchesMoved(moor::Vec2 point);
    virtual void xtTouchesEnded(moor::Vec2 point);
    virtual void xtTapGesture(moor::Vec2 point);
    virtual void xtDoubleTapGesture(moor::Vec2 point);
    virtual void xtLongTapGesture(moor::Vec2 point);
    // distance along the main axis in layer points; speed in points per millisecond.
    virtual void xtSwipeGesture(XTTouchDirection direction, float distance, float speed);
    virtual void xtTouchEnabled(bool enable);
    virtual void xtTouchMode(moor::TouchMode mode);

    bool onTouchBegan(moor::Touch* touch, moor::Event* event) override;
    void onTouchMoved(moor::Touch* touch, moor::Event* event) override;
    void onTouchEnded(moor::Touch* touch, moor::Event* event) override;
    void onTouchCancelled(moor::Touch* touch, moor::Event* event) override;
    void onTouchesBegan(const std::vector<moor::Touch*>& touches, moor::Event* event) override;
    void onTouchesMoved(const std::vector<moor::Touch*>& touches, moor::Event* event) override;
    void onTouchesEnded(const std::vector<moor::Touch*>& touches, moor::Event* event) override;
    void onTouchesCancelled(const std::vector<moor::Touch*>& touches, moor::Event* event) override;
    void onExit() override;
    void setTouchEnabled(bool on) override;

    // Wall-clock milliseconds from the platform's time of day.
    static int64_t millisecondNow();
    void tapHandler(float dt);

    // Gesture thresholds (never changed after construction).
    static constexpr float kSwipeMinDistance = 30;  // on a 0..200 scale of the window
    static constexpr float kSwipeMaxTime = 500;     // ms, exclusive
    static constexpr float kLongTapTime = 2000;     // ms, inclusive
    static constexpr float kDoubleTapTime = 250;    // ms

protected:
    moor::Vec2 touchPosition(moor::Touch* touch) const;
    // The touches of `touches` that began on this layer (a finger held over a scene change
    // arrives with moves and an end but no began).
    std::vector<moor::Touch*> seenTouches(const std::vector<moor::Touch*>& touches) const;

    XTTouchDirection _swipeDirection = Right;
    float _swipeMinDistance = kSwipeMinDistance;
    float _swipeMaxTime = kSwipeMaxTime;
    float _longTapTime = kLongTapTime;
    float _doubleTapTime = kDoubleTapTime;
    moor::Vec2 _touchStart;
    moor::Vec2 _touchCurrent;
    moor::Vec2 _touchEnd;
    bool _touchHasMoved = false;
    int32_t _touchStartTime = 0;
    int32_t _tapCount = 0;
    std::set<int> _seenTouches;
};
