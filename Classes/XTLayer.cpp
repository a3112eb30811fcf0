// The gesture layer.
#include "XTLayer.h"

#include <cmath>
#include <limits>

#include "core/director.h"
#include "platform/platform.h"

using namespace moor;

namespace {
// The low 32 bits of the clock; differences are taken modulo 2^32 so a wrap is harmless.
int32_t lowMillis() { return int32_t(uint32_t(uint64_t(XTLayer::millisecondNow()))); }
}  // namespace

// Turns touch strokes into gesture hooks. Single-touch callbacks are wrapped into the multi-touch
// ones, so both modes share one path: a began records the start point and time, moves mark the
// stroke as moved, and an end classifies it. Swipes and long presses are reported at once, while
// taps are counted and reported by a timer. Only touches whose began arrived here are followed,
// and each raw event also goes to a point hook and then a list hook.
XTLayer::XTLayer() = default;

void XTLayer::xtTouchesBegan(const std::vector<Touch*>&, Event*) {}
void XTLayer::xtTouchesMoved(const std::vector<Touch*>&, Event*) {}
void XTLayer::xtTouchesEnded(const std::vector<Touch*>&, Event*) {}
void XTLayer::xtTouchesBegan(Vec2) {}
void XTLayer::xtTouchesMoved(Vec2) {}
void XTLayer::xtTouchesEnded(Vec2) {}
void XTLayer::xtTapGesture(Vec2) {}
void XTLayer::xtDoubleTapGesture(Vec2) {}
void XTLayer::xtLongTapGesture(Vec2) {}
void XTLayer::xtSwipeGesture(XTTouchDirection, float, float) {}

int64_t XTLayer::millisecondNow() {
    const int64_t micros = platform().nowMicros();
    const int64_t seconds = micros / 1000000, rest = micros % 1000000;
    return seconds * 1000 + rest / 1000;
}

Vec2 XTLayer::touchPosition(Touch* touch) const { return convertToNodeSpace(touch->location()); }

bool XTLayer::onTouchBegan(Touch* touch, Event* event) {
    onTouchesBegan({touch}, event);
    return true;
}
void XTLayer::onTouchMoved(Touch* touch, Event* event) { onTouchesMoved({touch}, event); }
void XTLayer::onTouchEnded(Touch* touch, Event* event) { onTouchesEnded({touch}, event); }
void XTLayer::onTouchCancelled(Touch* touch, Event* event) { onTouchesCancelled({touch}, event); }

std::vector<Touch*> XTLayer::seenTouches(const std::vector<Touch*>& touches) const {
    std::vector<Touch*> seen;
    for (Touch* t : touches)
        if (_seenTouches.count(t->id())) seen.push_back(t);
    return seen;
}

// Any new finger restarts the shared stroke, with its start point, time and moved flag, but leaves
// the tap count alone so that a second tap can add to the first.
void XTLayer::onTouchesBegan(const std::vector<Touch*>& touches, Event* event) {
    if (touches.empty()) return;
    for (Touch* t : touches) _seenTouches.insert(t->id());
    _touchHasMoved = false;
    _touchStartTime = lowMillis();
    _touchStart = touchPosition(touches.front());
    xtTouchesBegan(_touchStart);
    xtTouchesBegan(touches, event);
}

void XTLayer::onTouchesMoved(const std::vector<Touch*>& all, Event* event) {
    const std::vector<Touch*> touches = seenTouches(all);
    if (touches.empty()) return;
    _touchHasMoved = true;
    _touchCurrent = touchPosition(touches.front());
    xtTouchesMoved(_touchCurrent);
    xtTouchesMoved(touches, event);
}

void XTLayer::onTouchesEnded(const std::vector<Touch*>& all, Event* event) {
    const std::vector<Touch*> touches = seenTouches(all);
    for (Touch* t : touches) _seenTouches.erase(t->id());
    if (touches.empty()) return;
    // Unsigned subtraction keeps the duration right when the clock's low 32 bits wrap between
    // began and ended.
    const int32_t duration = int32_t(uint32_t(lowMillis()) - uint32_t(_touchStartTime));
    _touchEnd = touchPosition(touches.front());
    const float dx = _touchStart.x - _touchEnd.x;
    const float dy = _touchStart.y - _touchEnd.y;
    const Size win = Director::instance().winSize();
    // Scales the travel so that the full window is 200: in a window 1000 wide, 160 points give 32
    // and pass the minimum of 30, while 150 give exactly 30 and do not.
    const float nx = std::fabs(dx / win.width * 200);
    const float ny = std::fabs(dy / win.height * 200);
    auto speedOf = [duration](float distance) {
        // A 0-ms stroke is infinitely fast, which callers compare as above any threshold.
        if (duration == 0) return std::numeric_limits<float>::infinity();
        return float(double(distance) / double(duration));
    };

    const float adx = std::fabs(dx), ady = std::fabs(dy);
    // The differences are start minus end, so a negative dx means the finger went right. An exact
    // diagonal matches neither swipe branch and is judged by its duration alone.
    if (adx > ady && nx > _swipeMinDistance && duration < _swipeMaxTime) {
        _swipeDirection = dx < 0 ? Right : Left;
        xtSwipeGesture(_swipeDirection, adx, speedOf(adx));
    } else if (adx < ady && ny > _swipeMinDistance && duration < _swipeMaxTime) {
        _swipeDirection = dy < 0 ? Up : Down;
        xtSwipeGesture(_swipeDirection, ady, speedOf(ady));
    } else if (duration >= _longTapTime) {
        xtLongTapGesture(_touchEnd);
    } else {
        // Only the first tap starts the timer, 250 / 1000 = 0.25 s; further taps before it fires
        // just raise the count. Strokes too slow or too short for a swipe, yet under the
        // long-press time, land here too.
        if (_tapCount == 0) schedule(&XTLayer::tapHandler, _doubleTapTime / 1000);
        ++_tapCount;
    }
    xtTouchesEnded(_touchEnd);
    xtTouchesEnded(touches, event);
}

// A cancelled touch is neither classified nor reported.
void XTLayer::onTouchesCancelled(const std::vector<Touch*>& touches, Event*) {
    for (Touch* t : touches) _seenTouches.erase(t->id());
}

void XTLayer::tapHandler(float) {
    unschedule(&XTLayer::tapHandler);
    // A lone stroke that moved reports nothing, and neither do three or more taps. The count is
    // cleared in every branch, since a leftover value would keep the next tap from starting the
    // timer.
    if (_tapCount == 1 && !_touchHasMoved) {
        _tapCount = 0;
        xtTapGesture(_touchEnd);
    } else if (_tapCount == 2) {
        _tapCount = 0;
        xtDoubleTapGesture(_touchEnd);
    } else {
        _tapCount = 0;
    }
}

// The layer's own switch: the same flag, listener and mode, so the two never disagree.
void XTLayer::xtTouchEnabled(bool enable) { setTouchEnabled(enable); }

// Switched off, the layer forgets its touches, as a disabled listener drops its claims.
void XTLayer::setTouchEnabled(bool on) {
    if (!on) _seenTouches.clear();
    Layer::setTouchEnabled(on);
}

void XTLayer::xtTouchMode(TouchMode mode) {
    if (mode == touchMode_) return;
    touchMode_ = mode;
    // Switching off and on applies the new mode to a listener already in use. It also clears the
    // seen touches, so a finger held down during the change is ignored until it begins again.
    if (touchEnabled_) {
        xtTouchEnabled(false);
        xtTouchEnabled(true);
    }
}

void XTLayer::onExit() {
    // Also forgets the fingers still down, so their later moves and ends are filtered out if the
    // layer is entered again.
    xtTouchEnabled(false);
    Layer::onExit();
}
