// The concrete actions and the containers that drive them.
#include "core/actions.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace moor {

namespace {

// Exact at both ends ((1 - 1) * a + b is b), linear beyond them.
double lerp(double a, double b, double t) { return (1.0 - t) * a + t * b; }

// Eased progress can run past 0 or 1, so the value is clamped before the cast, because converting
// a double outside the byte range is undefined. Rounding comes first: 0 to 255 at t = 0.5 gives
// 127.5 and then 128, and at t = 1.1 it gives 281, which is cut to 255.
uint8_t lerpByte(uint8_t a, uint8_t b, float t) {
    const double v = std::round(lerp(a, b, t));
    return uint8_t(std::clamp(v, 0.0, 255.0));
}

// Past this many cycles in one step a repeat drops whole cycles instead of running them.
constexpr int kMaxCyclesPerStep = 1000;

// The action inside step() right now. Containers deep inside it ask whether a callback
// had the manager remove it, since its stop() only comes once step() returns.
Action* gStepping = nullptr;

// Marks an action as the one being stepped for the lifetime of the scope. The previous pointer is
// put back on every way out, so a step run from inside another step's callback leaves the outer
// action current again.
struct SteppingScope {
    explicit SteppingScope(Action* a) : previous(gStepping) { gStepping = a; }
    ~SteppingScope() { gStepping = previous; }
    SteppingScope(const SteppingScope&) = delete;
    SteppingScope& operator=(const SteppingScope&) = delete;
    Action* previous;
};

// False when no step is on the stack, so an update() called directly is cut short only by the
// container's own stop or restart.
bool steppingStopRequested() { return gStepping != nullptr && gStepping->isStopRequested(); }

}  // namespace

void advanceAction(FiniteTimeAction* action, float t) {
    // Intervals go through applyProgress() so that start values are read before the first update.
    // Calling update() on them directly would interpolate from stale values.
    if (auto* interval = dynamic_cast<ActionInterval*>(action)) {
        interval->applyProgress(t);
    } else {
        // An instant ignores t and fires on the first call after its start.
        action->update(t);
    }
}

// --- ActionInterval ----------------------------------------------------------------------

bool ActionInterval::init(float duration) {
    duration_ = std::max(0.0f, duration);  // also turns NaN into 0
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    elapsed_ = 0;
    firstStep_ = true;
    needsStartValues_ = true;
    // A container whose update() is still on the stack compares this number. After a restart
    // target_ is set again, so the target alone would not show that the run has changed.
    ++runId_;
}

void ActionInterval::stop() {
    FiniteTimeAction::stop();
    ++runId_;
}

void ActionInterval::step(float dt) {
    if (!target_) return;
    // A callback reached through update() may release the last outside reference, so this one
    // keeps the members valid until the step returns.
    RefPtr<ActionInterval> keep(this);
    SteppingScope scope(this);
    if (firstStep_) {
        firstStep_ = false;
        elapsed_ = 0;
    } else {
        // Negative steps count as 0. A NaN does too, because std::max returns its first argument
        // when the comparison fails.
        elapsed_ += std::max(0.0f, dt);
    }
    // Progress stays exactly 1 when the duration is 0 or the remaining time is within the epsilon.
    // A 1 s action at 0.9999995 s therefore lands on its end value instead of just short of it.
    float t = 1;
    if (duration_ > 0 && elapsed_ + kActionTimeEpsilon < duration_) {
        t = float(elapsed_ / duration_);
    }
    applyProgress(t);
}

bool ActionInterval::isDone() const {
    // Uses the same epsilon as step(), so the step that applies 1 is also the one that makes the
    // action done. Until the first step has run, even a zero-duration action is not done.
    return !firstStep_ && elapsed_ + kActionTimeEpsilon >= duration_;
}

// Both step() and advanceAction() arrive here, so start values are read once per start whether the
// action runs alone or inside a container.
void ActionInterval::applyProgress(float t) {
    if (!target_) return;
    if (needsStartValues_) {
        needsStartValues_ = false;
        readStartValues();
    }
    update(t);
}

// --- ActionInstant -----------------------------------------------------------------------

void ActionInstant::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    fired_ = false;
    done_ = false;
}

void ActionInstant::step(float) {
    SteppingScope scope(this);
    // Set before firing: if the callback restarts this action, startWithTarget() clears the flag
    // and nothing here sets it again, so the new run still gets its step.
    done_ = true;
    update(1);
}

void ActionInstant::update(float) {
    if (fired_ || !target_) return;
    // Set before fire() so that a callback which leads back here does not fire twice, while a
    // restart from the callback can clear it for the new run.
    fired_ = true;
    RefPtr<ActionInstant> keep(this);
    fire();
}

// --- moves and jumps --------------------------------------------------------------------

MoveBy* MoveBy::create(float duration, Vec2 delta) {
    return createAutoreleased<MoveBy>(duration, delta);
}

bool MoveBy::init(float duration, Vec2 delta) {
    delta_ = delta;
    return ActionInterval::init(duration);
}

void MoveBy::readStartValues() {
    // The shift belongs to one run. Starting previous_ at the current position makes the first
    // update see no outside movement.
    start_ = target_->position();
    end_ = start_ + delta_;
    previous_ = start_;
    shiftX_ = shiftY_ = 0;
}

// Whatever moved the node since the last write is added to the shift. On a path from x = 0 to 100,
// the update at t = 0.5 writes 50; if something else then puts the node at 60, the shift becomes
// 10, t = 0.75 writes 85 and the move ends at 110.
void MoveBy::applyPath(float t, Vec2 offset) {
    const Vec2 now = target_->position();
    shiftX_ += double(now.x) - previous_.x;
    shiftY_ += double(now.y) - previous_.y;
    target_->setPosition(float(lerp(start_.x, end_.x, t) + offset.x + shiftX_),
                         float(lerp(start_.y, end_.y, t) + offset.y + shiftY_));
    // Read back from the node rather than kept from the sum above, so that a difference between
    // the value written and the value stored is not taken for an outside move next time.
    previous_ = target_->position();
}

void MoveBy::update(float t) { applyPath(t, {}); }

MoveBy* MoveBy::clone() const { return create(duration_, delta_); }
MoveBy* MoveBy::reverse() const { return create(duration_, -delta_); }

MoveTo* MoveTo::create(float duration, Vec2 position) {
    return createAutoreleased<MoveTo>(duration, position);
}

bool MoveTo::init(float duration, Vec2 position) {
    destination_ = position;
    // The delta is a placeholder, since the real one depends on where the node is when the run
    // begins.
    return MoveBy::init(duration, {});
}

void MoveTo::readStartValues() {
    // The base call must come first. It records the start and computes end_ from delta_, which may
    // still hold the previous cycle's value, and the next lines replace both.
    MoveBy::readStartValues();
    end_ = destination_;
    delta_ = end_ - start_;
}

// Copies destination_ and not end_, which is not set until a run has read its start values.
MoveTo* MoveTo::clone() const { return create(duration_, destination_); }

JumpBy* JumpBy::create(float duration, Vec2 delta, float height, unsigned jumps) {
    return createAutoreleased<JumpBy>(duration, delta, height, jumps);
}

bool JumpBy::init(float duration, Vec2 delta, float height, unsigned jumps) {
    height_ = height;
    jumps_ = jumps;
    return MoveBy::init(duration, delta);
}

void JumpBy::update(float t) {
    // Each hop is a parabola over its share of the time; whole hops end at height 0.
    const double x = double(t) * jumps_;
    // Taking off the floor keeps the fraction in [0, 1) even for progress below 0 or above 1.
    const double frac = x - std::floor(x);
    // The factor 4 makes f * (1 - f) peak at 1 in the middle of a hop. With 2 jumps, t = 0.25
    // gives x = 0.5 and the full height, and t = 1 gives x = 2 and height 0. With 0 jumps this is
    // a plain straight move.
    const double hop = double(height_) * 4.0 * frac * (1.0 - frac);
    applyPath(t, {0.0f, float(hop)});
}

JumpBy* JumpBy::clone() const { return create(duration_, delta_, height_, jumps_); }
// Only the travel is negated. The height keeps its sign, so the arcs bend the same way on the way
// back.
JumpBy* JumpBy::reverse() const { return create(duration_, -delta_, height_, jumps_); }

JumpTo* JumpTo::create(float duration, Vec2 position, float height, unsigned jumps) {
    return createAutoreleased<JumpTo>(duration, position, height, jumps);
}

bool JumpTo::init(float duration, Vec2 position, float height, unsigned jumps) {
    destination_ = position;
    return JumpBy::init(duration, {}, height, jumps);
}

void JumpTo::readStartValues() {
    // As in MoveTo, the base records the start before the end and delta are replaced by absolute
    // ones.
    MoveBy::readStartValues();
    end_ = destination_;
    delta_ = end_ - start_;
}

JumpTo* JumpTo::clone() const { return create(duration_, destination_, height_, jumps_); }

// --- scale, rotation ---------------------------------------------------------------------

ScaleTo* ScaleTo::create(float duration, float scale) {
    return createAutoreleased<ScaleTo>(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    return createAutoreleased<ScaleTo>(duration, scaleX, scaleY);
}

bool ScaleTo::init(float duration, float scaleX, float scaleY) {
    endX_ = scaleX;
    endY_ = scaleY;
    return ActionInterval::init(duration);
}

void ScaleTo::readStartValues() {
    startX_ = target_->scaleX();
    startY_ = target_->scaleY();
}

void ScaleTo::update(float t) {
    target_->setScaleX(float(lerp(startX_, endX_, t)));
    target_->setScaleY(float(lerp(startY_, endY_, t)));
}

ScaleTo* ScaleTo::clone() const { return create(duration_, endX_, endY_); }

ScaleBy* ScaleBy::create(float duration, float factor) {
    return createAutoreleased<ScaleBy>(duration, factor, factor);
}

ScaleBy* ScaleBy::create(float duration, float factorX, float factorY) {
    return createAutoreleased<ScaleBy>(duration, factorX, factorY);
}

bool ScaleBy::init(float duration, float factorX, float factorY) {
    factorX_ = factorX;
    factorY_ = factorY;
    // The end scale of 1 is a placeholder that readStartValues() overwrites before the first
    // update.
    return ScaleTo::init(duration, 1, 1);
}

void ScaleBy::readStartValues() {
    // Loads startX_ and startY_, which the products below need. Because the scale is read again
    // for each cycle of a repeat, the factors compound: from 2 with factor 3, the first cycle ends
    // at 6 and the second at 18.
    ScaleTo::readStartValues();
    endX_ = startX_ * factorX_;
    endY_ = startY_ * factorY_;
}

ScaleBy* ScaleBy::clone() const { return create(duration_, factorX_, factorY_); }

ScaleBy* ScaleBy::reverse() const {
    // A zero factor has no inverse. Callers must expect null here, and the containers pass it on
    // from their own reverse().
    if (factorX_ == 0 || factorY_ == 0) return nullptr;
    return create(duration_, 1 / factorX_, 1 / factorY_);
}

RotateTo* RotateTo::create(float duration, float degrees) {
    return createAutoreleased<RotateTo>(duration, degrees);
}

bool RotateTo::init(float duration, float degrees) {
    end_ = degrees;
    return ActionInterval::init(duration);
}

void RotateTo::readStartValues() {
    const double current = target_->rotation();
    // fmod keeps the sign of its first argument, so the result lies between -360 and 360 and one
    // correction brings it into (-180, 180]. Turning from 350 to 10 gives -340, then 20, so the
    // turn runs from -10 to 10.
    double diff = std::fmod(double(end_) - current, 360.0);
    if (diff > 180)
        diff -= 360;
    else if (diff <= -180)
        diff += 360;
    // Unchanged when already within half a turn; otherwise the same angle, whole turns off.
    from_ = float(double(end_) - diff);
}

void RotateTo::update(float t) { target_->setRotation(float(lerp(from_, end_, t))); }

RotateTo* RotateTo::clone() const { return create(duration_, end_); }

RotateBy* RotateBy::create(float duration, float degrees) {
    return createAutoreleased<RotateBy>(duration, degrees);
}

bool RotateBy::init(float duration, float degrees) {
    delta_ = degrees;
    return ActionInterval::init(duration);
}

void RotateBy::readStartValues() { start_ = target_->rotation(); }

void RotateBy::update(float t) {
    // The delta is not folded into half a turn, so 720 degrees makes two full turns. The end is
    // summed in double before the final rounding to float.
    target_->setRotation(float(lerp(start_, double(start_) + delta_, t)));
}

RotateBy* RotateBy::clone() const { return create(duration_, delta_); }
RotateBy* RotateBy::reverse() const { return create(duration_, -delta_); }

// --- opacity, colour, visibility ---------------------------------------------------------

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    return createAutoreleased<FadeTo>(duration, opacity);
}

bool FadeTo::init(float duration, uint8_t opacity) {
    to_ = opacity;
    return ActionInterval::init(duration);
}

void FadeTo::readStartValues() {
    // FadeIn and FadeOut set fixedFrom_ in init(), so their from_ survives every restart instead
    // of being replaced by the node's opacity.
    if (!fixedFrom_) from_ = target_->opacity();
}

void FadeTo::update(float t) { target_->setOpacity(lerpByte(from_, to_, t)); }

FadeTo* FadeTo::clone() const { return create(duration_, to_); }

FadeIn* FadeIn::create(float duration) { return createAutoreleased<FadeIn>(duration); }

bool FadeIn::init(float duration) {
    fixedFrom_ = true;
    from_ = 0;
    return FadeTo::init(duration, 255);
}

FadeIn* FadeIn::clone() const { return create(duration_); }
FiniteTimeAction* FadeIn::reverse() const { return FadeOut::create(duration_); }

FadeOut* FadeOut::create(float duration) { return createAutoreleased<FadeOut>(duration); }

bool FadeOut::init(float duration) {
    fixedFrom_ = true;
    from_ = 255;
    return FadeTo::init(duration, 0);
}

FadeOut* FadeOut::clone() const { return create(duration_); }
FiniteTimeAction* FadeOut::reverse() const { return FadeIn::create(duration_); }

TintTo* TintTo::create(float duration, Color3B color) {
    return createAutoreleased<TintTo>(duration, color);
}

bool TintTo::init(float duration, Color3B color) {
    to_ = color;
    return ActionInterval::init(duration);
}

void TintTo::readStartValues() { from_ = target_->color(); }

// Channels are rounded and clamped separately, so under overshooting progress one can sit at its
// limit while the others still move.
void TintTo::update(float t) {
    target_->setColor(
        {lerpByte(from_.r, to_.r, t), lerpByte(from_.g, to_.g, t), lerpByte(from_.b, to_.b, t)});
}

TintTo* TintTo::clone() const { return create(duration_, to_); }

Blink* Blink::create(float duration, unsigned blinks) {
    return createAutoreleased<Blink>(duration, blinks);
}

bool Blink::init(float duration, unsigned blinks) {
    blinks_ = blinks;
    return ActionInterval::init(duration);
}

void Blink::readStartValues() { startVisible_ = target_->isVisible(); }

void Blink::update(float t) {
    // The end restores the starting visibility, so the next cycle of a repeat reads the same value
    // again. Returning for 0 blinks also avoids dividing by zero below.
    if (t >= 1 || blinks_ == 0) {
        target_->setVisible(startVisible_);
        return;
    }
    const double slice = 1.0 / blinks_;
    // Position inside the current slice. With 2 blinks a slice is 0.5: t = 0.6 gives m = 0.1,
    // below 0.25, so the node shows the opposite of its starting visibility, while t = 0.8 gives
    // 0.3 and the starting one. A node that began hidden therefore appears in the first halves.
    const double m = double(t) - std::floor(double(t) / slice) * slice;
    target_->setVisible(m < slice / 2 ? !startVisible_ : startVisible_);
}

Blink* Blink::clone() const { return create(duration_, blinks_); }

DelayTime* DelayTime::create(float duration) { return createAutoreleased<DelayTime>(duration); }
DelayTime* DelayTime::clone() const { return create(duration_); }

// --- instants ----------------------------------------------------------------------------

void Show::fire() { target_->setVisible(true); }
FiniteTimeAction* Show::reverse() const { return Hide::create(); }

void Hide::fire() { target_->setVisible(false); }
FiniteTimeAction* Hide::reverse() const { return Show::create(); }

Place* Place::create(Vec2 position) { return createAutoreleased<Place>(position); }
// A MoveBy running on the same node takes this jump as an outside shift and carries on from there.
void Place::fire() { target_->setPosition(position_); }

CallFunc* CallFunc::create(std::function<void()> fn) {
    return createAutoreleased<CallFunc>(std::move(fn));
}

void CallFunc::fire() {
    // An empty function is allowed and does nothing. The reference held in ActionInstant::update()
    // keeps fn_ alive while it runs.
    if (fn_) fn_();
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> fn) {
    return createAutoreleased<CallFuncN>(std::move(fn));
}

void CallFuncN::fire() {
    if (fn_) fn_(target_);
}

// --- Sequence ----------------------------------------------------------------------------

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    return createAutoreleased<Sequence>(actions);
}

// starts_ runs parallel to actions_, so null entries must be left out of both. Durations 1, 0 and
// 2 give starts 0, 1 and 1 and a total of 3.
bool Sequence::init(const std::vector<FiniteTimeAction*>& actions) {
    double total = 0;
    for (FiniteTimeAction* a : actions) {
        if (!a) continue;
        actions_.emplace_back(a);
        starts_.push_back(total);
        total += std::max(0.0f, a->duration());
    }
    return ActionInterval::init(float(total));
}

void Sequence::startWithTarget(Node* target) {
    // A restart (even from a callback inside) ends the element that was running.
    if (currentStarted_ && current_ < actions_.size()) actions_[current_]->stop();
    ActionInterval::startWithTarget(target);
    current_ = 0;
    currentStarted_ = false;
}

void Sequence::stop() {
    // At most the current element is running, because update() stops each one as it is crossed.
    if (currentStarted_ && current_ < actions_.size()) actions_[current_]->stop();
    currentStarted_ = false;
    ActionInterval::stop();
}

// Walks forward from the current element until one still has time left. With durations 1, 0 and 2
// and now = 1.5, the first is completed, the second fires, and the third gets (1.5 - 1) / 2 =
// 0.25, all in one call.
void Sequence::update(float t) {
    if (!target_) return;
    RefPtr<Sequence> keep(this);
    const unsigned run = runId();
    // True once a callback has stopped or restarted this sequence, or has asked for the action
    // being stepped to be removed. The members then belong to another run or to none, so the loop
    // must leave them alone.
    auto interrupted = [&] { return runId() != run || !target_ || steppingStopRequested(); };
    // Where we are, in seconds from the sequence's start; easing may put it outside.
    const double now = double(t) * duration_;
    while (current_ < actions_.size()) {
        FiniteTimeAction* a = actions_[current_].get();
        if (!currentStarted_) {
            currentStarted_ = true;
            a->startWithTarget(target_);
        }
        const double start = starts_[current_];
        const double length = std::max(0.0f, a->duration());
        const bool last = current_ + 1 == actions_.size();
        if (length <= 0) {
            // An element without length waits for its start time. Easing that dips below 0 would
            // otherwise fire a leading one too early.
            if (now + kActionTimeEpsilon < start) return;
        } else if (last || now + kActionTimeEpsilon < start + length) {
            // The last element is not completed by crossing its end, so overshoot can still
            // extrapolate it; stop() ends it later. At t = 1 it gets exactly 1, since the division
            // may round to something slightly different.
            const float local = (last && t == 1.0f) ? 1.0f : float((now - start) / length);
            advanceAction(a, local);
            return;
        }
        // Crossed the element's end: complete it exactly and go on to the next.
        advanceAction(a, 1);
        // Checked before a->stop() because a stop or restart of the sequence has already stopped
        // this element and reset the position. Going on would stop it twice or skip an element of
        // the new run.
        if (interrupted()) return;
        a->stop();
        ++current_;
        currentStarted_ = false;
        if (interrupted()) return;
    }
}

Sequence* Sequence::clone() const {
    std::vector<FiniteTimeAction*> copies;
    // Elements hold the state of their own run, so the copy needs its own elements and cannot
    // share these.
    for (const auto& a : actions_) copies.push_back(a->clone());
    return create(copies);
}

Sequence* Sequence::reverse() const {
    std::vector<FiniteTimeAction*> reversed;
    for (auto it = actions_.rbegin(); it != actions_.rend(); ++it) {
        FiniteTimeAction* r = (*it)->reverse();
        // One element that cannot be reversed, such as a MoveTo, makes the whole sequence
        // irreversible; leaving it out would change the timing and the result.
        if (!r) return nullptr;
        reversed.push_back(r);
    }
    return create(reversed);
}

// --- Spawn -------------------------------------------------------------------------------

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    return createAutoreleased<Spawn>(actions);
}

bool Spawn::init(const std::vector<FiniteTimeAction*>& actions) {
    float longest = 0;
    for (FiniteTimeAction* a : actions) {
        if (!a) continue;
        actions_.emplace_back(a);
        longest = std::max(longest, a->duration());
    }
    // One flag per stored action, with null entries already left out, so both vectors share an
    // index.
    finished_.assign(actions_.size(), 0);
    return ActionInterval::init(longest);
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    finished_.assign(actions_.size(), 0);
    // All children start together, but the intervals among them read the node's values only at
    // their first update.
    for (auto& a : actions_) a->startWithTarget(target);
}

void Spawn::stop() {
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        // Children that ran out earlier were already stopped by update(), and the flag keeps them
        // from being stopped again.
        if (!finished_[i]) actions_[i]->stop();
        finished_[i] = 1;
    }
    ActionInterval::stop();
}

void Spawn::update(float t) {
    if (!target_) return;
    RefPtr<Spawn> keep(this);
    const unsigned run = runId();
    auto interrupted = [&] { return runId() != run || !target_ || steppingStopRequested(); };
    const double now = double(t) * duration_;
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        if (finished_[i]) continue;
        FiniteTimeAction* a = actions_[i].get();
        const double length = std::max(0.0f, a->duration());
        // Children as long as the spawn are not completed in the loop, because finishing them at t
        // = 1 would freeze them while easing still overshoots. They run until stop().
        const bool longest = length + kActionTimeEpsilon >= duration_;
        // Zero-length children fire on the first update whatever the time is. With durations 1 and
        // 2 at t = 0.75, now is 1.5, so the first child is completed with 1 and the second gets
        // 0.75.
        if (length <= 0 || (!longest && now + kActionTimeEpsilon >= length)) {
            advanceAction(a, 1);
            // After a stop or restart the finished_ flags describe a different run, so marking
            // this child would make the new run skip it.
            if (interrupted()) return;
            a->stop();
            finished_[i] = 1;
            continue;
        }
        // The longest ones follow the spawn's own time, overshoot included.
        advanceAction(a, longest ? t : float(now / length));
        if (interrupted()) return;
    }
}

Spawn* Spawn::clone() const {
    std::vector<FiniteTimeAction*> copies;
    for (const auto& a : actions_) copies.push_back(a->clone());
    return create(copies);
}

Spawn* Spawn::reverse() const {
    std::vector<FiniteTimeAction*> reversed;
    for (const auto& a : actions_) {
        FiniteTimeAction* r = a->reverse();
        // As in a sequence, one child without a reverse makes the whole result null.
        if (!r) return nullptr;
        reversed.push_back(r);
    }
    return create(reversed);
}

// --- Repeat ------------------------------------------------------------------------------

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
    assert(action && "repeat of nothing");
    // The assert is compiled out when NDEBUG is defined, so this check is what protects init(),
    // which reads the action's duration.
    if (!action) return nullptr;
    return createAutoreleased<Repeat>(action, times);
}

bool Repeat::init(FiniteTimeAction* action, unsigned times) {
    inner_ = action;
    times_ = times;
    // Multiplied in double and rounded to float once. With 0 times the duration is 0 and update()
    // runs no cycle at all.
    return ActionInterval::init(float(double(std::max(0.0f, action->duration())) * times));
}

void Repeat::startWithTarget(Node* target) {
    // Ends a cycle still open from the previous run before the base call begins the new one.
    if (cycleStarted_) inner_->stop();
    ActionInterval::startWithTarget(target);
    cycle_ = 0;
    cycleStarted_ = false;
}

void Repeat::stop() {
    if (cycleStarted_) inner_->stop();
    cycleStarted_ = false;
    ActionInterval::stop();
}

void Repeat::update(float t) {
    if (!target_) return;
    RefPtr<Repeat> keep(this);
    const unsigned run = runId();
    auto interrupted = [&] { return runId() != run || !target_ || steppingStopRequested(); };
    const double length = std::max(0.0f, inner_->duration());
    // Progress counted in cycles: 3 times at t = 0.5 gives 1.5, so cycle 0 is completed with 1 and
    // cycle 1 is driven to 0.5.
    const double position = double(t) * times_;  // in cycles
    // The tolerance is in seconds and must be converted to cycles: for a 0.5 s action it becomes
    // 0.000002.
    const double epsilon = length > 0 ? kActionTimeEpsilon / length : 0;
    while (cycle_ < times_) {
        if (!cycleStarted_) {
            cycleStarted_ = true;
            inner_->startWithTarget(target_);
        }
        const bool last = cycle_ + 1 == times_;
        const double local = position - cycle_;
        // The last cycle takes any overshoot instead of being completed. A zero-length action
        // never enters this branch, so all its cycles run within one update.
        if (length > 0 && (last || local + epsilon < 1)) {
            advanceAction(inner_.get(), (last && t == 1.0f) ? 1.0f : float(local));
            return;
        }
        advanceAction(inner_.get(), 1);
        if (interrupted()) return;
        inner_->stop();
        ++cycle_;
        cycleStarted_ = false;
        if (interrupted()) return;
    }
}

Repeat* Repeat::clone() const { return create(inner_->clone(), times_); }

Repeat* Repeat::reverse() const {
    FiniteTimeAction* r = inner_->reverse();
    // Checked here because create() asserts on a null action.
    return r ? create(r, times_) : nullptr;
}

// --- RepeatForever -----------------------------------------------------------------------

RepeatForever* RepeatForever::create(FiniteTimeAction* action) {
    assert(action && "repeat of nothing");
    if (!action) return nullptr;
    return createAutoreleased<RepeatForever>(action);
}

bool RepeatForever::init(FiniteTimeAction* action) {
    inner_ = action;
    return true;
}

void RepeatForever::startWithTarget(Node* target) {
    if (cycleStarted_) inner_->stop();
    Action::startWithTarget(target);
    cycleElapsed_ = 0;
    firstStep_ = true;
    cycleStarted_ = false;
    // Kept separately from the counter in ActionInterval, which is not a base of this class, but
    // used the same way: step() compares it after each callback.
    ++runId_;
}

void RepeatForever::stop() {
    if (cycleStarted_) inner_->stop();
    cycleStarted_ = false;
    Action::stop();
    ++runId_;
}

void RepeatForever::finishCycle() {
    inner_->stop();
    // Makes the next pass of the loop in step() start the inner action afresh, so it reads its
    // start values again.
    cycleStarted_ = false;
}

void RepeatForever::step(float dt) {
    if (!target_) return;
    RefPtr<RepeatForever> keep(this);
    SteppingScope scope(this);
    const unsigned run = runId_;
    auto interrupted = [&] { return runId_ != run || !target_ || steppingStopRequested(); };
    if (firstStep_) {
        firstStep_ = false;
        cycleElapsed_ = 0;
    } else {
        cycleElapsed_ += std::max(0.0f, dt);
    }
    const double length = std::max(0.0f, inner_->duration());
    // Completes the cycles that fit and leaves the rest as progress. With a length of 1 and 2.3 s
    // gathered, two cycles are completed and the third is driven to 0.3.
    for (int cycles = 0;; ++cycles) {
        if (!cycleStarted_) {
            cycleStarted_ = true;
            inner_->startWithTarget(target_);
        }
        if (length > 0 && cycleElapsed_ + kActionTimeEpsilon < length) break;
        advanceAction(inner_.get(), 1);
        // After a stop or restart the cycle fields have been reset, so closing the cycle or
        // subtracting its length would corrupt the new run.
        if (interrupted()) return;
        finishCycle();
        // A zero-length action would loop for ever within one step.
        if (length <= 0) return;
        // The epsilon can end a cycle slightly early, so the difference may fall just below 0 and
        // is held at 0.
        cycleElapsed_ = std::max(0.0, cycleElapsed_ - length);
        // The remainder is less than one length, so the position within the cycle is kept while
        // the skipped cycles never run, their callbacks included.
        if (cycles >= kMaxCyclesPerStep) cycleElapsed_ = std::fmod(cycleElapsed_, length);
    }
    // The zero-length case has already returned, so the divisor is above 0.
    advanceAction(inner_.get(), float(cycleElapsed_ / length));
}

RepeatForever* RepeatForever::clone() const { return create(inner_->clone()); }

}  // namespace moor
