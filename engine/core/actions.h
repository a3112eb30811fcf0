// The concrete actions: intervals (move, jump, scale, rotate, fade, tint, blink, delay),
// instants (show, hide, place, calls) and the containers (sequence, spawn, repeat).
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

#include "base/math.h"
#include "base/ref.h"
#include "core/action.h"
#include "core/node.h"

namespace moor {

// Below a frame by far; absorbs the rounding of summed float frame steps so that
// 60 steps of 1/60 s finish a 1 s action and cross a sequence boundary on time.
inline constexpr double kActionTimeEpsilon = 1e-6;

// Base of every action with a duration.
//
// Life of one run: startWithTarget() (nothing changes yet), then steps. The first step
// applies time 0 (it ignores its dt); later steps add their dt; a zero-duration action
// applies time 1 on its first step and is done. Containers (sequence, spawn, repeat,
// easing) do not step their children: they call advanceAction(child, t).
//
// To write a new interval action: override startWithTarget() (call the base) for set-up
// that needs nothing from the node, readStartValues() to read the node's current values
// (it runs just before the first update after every start: at the first step, when a
// sequence reaches the action, and again in each cycle of a repeat), update(t) to apply
// progress t (it may leave [0, 1] under back and elastic easing: extrapolate), stop()
// (call the base) and clone().
class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    void stop() override;

    // Seconds since the first step of this run.
    double elapsed() const { return elapsed_; }
    // True until the first step of this run has happened.
    bool isFirstStep() const { return firstStep_; }

    // Reads start values when this is the first update since the start, then update(t).
    void applyProgress(float t);

protected:
    bool init(float duration);
    virtual void readStartValues() {}
    // Counts starts and stops, so that a container can tell when a callback run from
    // inside it stopped or restarted it.
    unsigned runId() const { return runId_; }

private:
    double elapsed_ = 0;
    bool firstStep_ = true;
    bool needsStartValues_ = true;
    unsigned runId_ = 0;
};

// Base of the actions that happen at once: done on their first step, which applies
// them; inside containers they fire exactly once per start.
class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return done_; }
    // Fires the action the first time it is called after a start; later calls do nothing.
    void update(float t) override;
    bool init() { return true; }

protected:
    virtual void fire() = 0;

private:
    bool fired_ = false;
    bool done_ = false;
};

// Drives a child action of a container: first update after a start reads start values.
void advanceAction(FiniteTimeAction* action, float t);

// --- moves and jumps ------------------------------------------------------------------
// Relative: each update adds the change since its previous update to the node's current
// position, so a position set from outside (or another move) shifts the rest of the path.

class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, Vec2 delta);
    bool init(float duration, Vec2 delta);
    void update(float t) override;
    MoveBy* clone() const override;
    MoveBy* reverse() const override;

protected:
    void readStartValues() override;
    // Writes lerp(start, end, t) + the outside shift gathered so far.
    void applyPath(float t, Vec2 offset);

    Vec2 delta_;
    Vec2 start_, end_;
    Vec2 previous_;
    double shiftX_ = 0, shiftY_ = 0;
};

class MoveTo : public MoveBy {
public:
    static MoveTo* create(float duration, Vec2 position);
    bool init(float duration, Vec2 position);
    MoveTo* clone() const override;
    MoveTo* reverse() const override { return nullptr; }

protected:
    void readStartValues() override;

private:
    Vec2 destination_;
};

// Hops along the way: `jumps` arcs of `height` points over the straight path.
class JumpBy : public MoveBy {
public:
    static JumpBy* create(float duration, Vec2 delta, float height, unsigned jumps);
    bool init(float duration, Vec2 delta, float height, unsigned jumps);
    void update(float t) override;
    JumpBy* clone() const override;
    JumpBy* reverse() const override;

protected:
    float height_ = 0;
    unsigned jumps_ = 0;
};

class JumpTo : public JumpBy {
public:
    static JumpTo* create(float duration, Vec2 position, float height, unsigned jumps);
    bool init(float duration, Vec2 position, float height, unsigned jumps);
    JumpTo* clone() const override;
    JumpTo* reverse() const override { return nullptr; }

protected:
    void readStartValues() override;

private:
    Vec2 destination_;
};

// --- absolute property actions ----------------------------------------------------------
// These write the whole value on every update, so of two acting on one property the
// later-started one shows.

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    bool init(float duration, float scaleX, float scaleY);
    void update(float t) override;
    ScaleTo* clone() const override;

protected:
    void readStartValues() override;

    float endX_ = 1, endY_ = 1;
    float startX_ = 1, startY_ = 1;
};

// Multiplies the scale read at the start.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float factor);
    static ScaleBy* create(float duration, float factorX, float factorY);
    bool init(float duration, float factorX, float factorY);
    ScaleBy* clone() const override;
    ScaleBy* reverse() const override;

protected:
    void readStartValues() override;

private:
    float factorX_ = 1, factorY_ = 1;
};

// Turns the short way round (at most 180 degrees; exactly 180 turns clockwise) and ends
// exactly on `degrees`; the first update may rewrite the start angle by whole turns.
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float degrees);
    bool init(float duration, float degrees);
    void update(float t) override;
    RotateTo* clone() const override;

protected:
    void readStartValues() override;

private:
    float end_ = 0;
    float from_ = 0;
};

// Adds `degrees` (positive is clockwise) to the angle read at the start.
class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float degrees);
    bool init(float duration, float degrees);
    void update(float t) override;
    RotateBy* clone() const override;
    RotateBy* reverse() const override;

protected:
    void readStartValues() override;

private:
    float delta_ = 0;
    float start_ = 0;
};

// Opacity from the value read at the start to `opacity`.
class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    bool init(float duration, uint8_t opacity);
    void update(float t) override;
    FadeTo* clone() const override;

protected:
    void readStartValues() override;

    uint8_t from_ = 0, to_ = 255;
    bool fixedFrom_ = false;
};

// Always 0 to 255, whatever the current opacity (repeated, it blinks).
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    bool init(float duration);
    FadeIn* clone() const override;
    FiniteTimeAction* reverse() const override;
};

// The mirror of fade-in: always 255 to 0.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    bool init(float duration);
    FadeOut* clone() const override;
    FiniteTimeAction* reverse() const override;
};

// Colour tint from the colour read at the start.
class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, Color3B color);
    static TintTo* create(float duration, uint8_t r, uint8_t g, uint8_t b) {
        return create(duration, Color3B{r, g, b});
    }
    bool init(float duration, Color3B color);
    void update(float t) override;
    TintTo* clone() const override;

protected:
    void readStartValues() override;

private:
    Color3B to_, from_;
};

// `blinks` times: hidden for the first half of each slice, back to the starting
// visibility for the second; ends with the starting visibility.
class Blink : public ActionInterval {
public:
    static Blink* create(float duration, unsigned blinks);
    bool init(float duration, unsigned blinks);
    void update(float t) override;
    Blink* clone() const override;
    Blink* reverse() const override { return clone(); }

protected:
    void readStartValues() override;

private:
    unsigned blinks_ = 1;
    bool startVisible_ = true;
};

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    bool init(float duration) { return ActionInterval::init(duration); }
    DelayTime* clone() const override;
    DelayTime* reverse() const override { return clone(); }
};

// --- instants ---------------------------------------------------------------------------

class Show : public ActionInstant {
public:
    static Show* create() { return createAutoreleased<Show>(); }
    Show* clone() const override { return create(); }
    FiniteTimeAction* reverse() const override;

protected:
    void fire() override;
};

class Hide : public ActionInstant {
public:
    static Hide* create() { return createAutoreleased<Hide>(); }
    Hide* clone() const override { return create(); }
    FiniteTimeAction* reverse() const override;

protected:
    void fire() override;
};

class Place : public ActionInstant {
public:
    static Place* create(Vec2 position);
    bool init(Vec2 position) {
        position_ = position;
        return true;
    }
    Place* clone() const override { return create(position_); }

protected:
    void fire() override;

private:
    Vec2 position_;
};

// Calls a function. The action stays alive while it runs, so the function may stop this
// action (or the sequence holding it) and start new ones on the same node.
class CallFunc : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> fn);
    // A member function; a Ref-counted object is retained for as long as the action lives.
    template <class T>
    static CallFunc* create(T* object, void (T::*fn)()) {
        if constexpr (std::is_base_of_v<Ref, T>) {
            return create([keep = RefPtr<T>(object), fn] { (keep.get()->*fn)(); });
        } else {
            return create([object, fn] { (object->*fn)(); });
        }
    }
    bool init(std::function<void()> fn) {
        fn_ = std::move(fn);
        return true;
    }
    CallFunc* clone() const override { return create(fn_); }

protected:
    void fire() override;

private:
    std::function<void()> fn_;
};

// Calls a function with the node the action runs on.
class CallFuncN : public ActionInstant {
public:
    static CallFuncN* create(std::function<void(Node*)> fn);
    template <class T>
    static CallFuncN* create(T* object, void (T::*fn)(Node*)) {
        if constexpr (std::is_base_of_v<Ref, T>) {
            return create([keep = RefPtr<T>(object), fn](Node* n) { (keep.get()->*fn)(n); });
        } else {
            return create([object, fn](Node* n) { (object->*fn)(n); });
        }
    }
    bool init(std::function<void(Node*)> fn) {
        fn_ = std::move(fn);
        return true;
    }
    CallFuncN* clone() const override { return create(fn_); }

protected:
    void fire() override;

private:
    std::function<void(Node*)> fn_;
};

// --- containers -------------------------------------------------------------------------

// Runs its actions one after another. Every element is completed exactly once, with its
// end value, when the time crosses its end, even when one step jumps over several; the
// time passed to the current element may leave [0, 1] under easing (it extrapolates).
// Elements are never restarted within one run: a time that turns back lands on the
// current element. Null entries are skipped.
class Sequence : public ActionInterval {
public:
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    template <class... A>
    static Sequence* create(A*... actions) {
        static_assert((std::is_base_of_v<FiniteTimeAction, A> && ...),
                      "a sequence holds finite-time actions");
        return create(std::vector<FiniteTimeAction*>{actions...});
    }
    bool init(const std::vector<FiniteTimeAction*>& actions);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Sequence* clone() const override;
    Sequence* reverse() const override;

    const std::vector<RefPtr<FiniteTimeAction>>& actions() const { return actions_; }

private:
    std::vector<RefPtr<FiniteTimeAction>> actions_;
    std::vector<double> starts_;  // seconds from the sequence's start
    std::size_t current_ = 0;
    bool currentStarted_ = false;
};

// Runs its actions at once; lasts as long as the longest. Shorter ones complete exactly
// with their end value when their time is up.
class Spawn : public ActionInterval {
public:
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    template <class... A>
    static Spawn* create(A*... actions) {
        static_assert((std::is_base_of_v<FiniteTimeAction, A> && ...),
                      "a spawn holds finite-time actions");
        return create(std::vector<FiniteTimeAction*>{actions...});
    }
    bool init(const std::vector<FiniteTimeAction*>& actions);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Spawn* clone() const override;
    Spawn* reverse() const override;

    const std::vector<RefPtr<FiniteTimeAction>>& actions() const { return actions_; }

private:
    std::vector<RefPtr<FiniteTimeAction>> actions_;
    std::vector<char> finished_;
};

// Runs an action `times` times; each cycle restarts it, so "to" actions re-read their
// start value.
class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    bool init(FiniteTimeAction* action, unsigned times);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Repeat* clone() const override;
    Repeat* reverse() const override;

    FiniteTimeAction* inner() const { return inner_.get(); }
    unsigned times() const { return times_; }

private:
    RefPtr<FiniteTimeAction> inner_;
    unsigned times_ = 1;
    unsigned cycle_ = 0;
    bool cycleStarted_ = false;
};

// Repeats an action without end. The time left over when a cycle ends carries into the
// next, so the cycles keep their period; a zero-length action runs one cycle per step.
class RepeatForever : public Action {
public:
    static RepeatForever* create(FiniteTimeAction* action);
    bool init(FiniteTimeAction* action);
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    RepeatForever* clone() const override;

    FiniteTimeAction* inner() const { return inner_.get(); }

private:
    void finishCycle();

    RefPtr<FiniteTimeAction> inner_;
    double cycleElapsed_ = 0;
    bool firstStep_ = true;
    bool cycleStarted_ = false;
    unsigned runId_ = 0;
};

}  // namespace moor
