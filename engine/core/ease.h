// Easing curves and the actions that pass an eased time to the action they wrap.
#pragma once

#include "base/ref.h"
#include "core/actions.h"

namespace moor {

// Curves from time t in [0, 1] to progress. Every curve gives exactly 0 at 0 and exactly 1
// at 1; back and elastic curves leave [0, 1] in between.
namespace ease {

inline constexpr float kBackOvershoot = 1.70158f;
inline constexpr float kElasticPeriod = 0.3f;
inline constexpr float kDefaultRate = 1.0f;

float linear(float t);
// Rate r: in is t^r, out is t^(1/r), in-out joins an in and an out half; rate 1 is linear.
float in(float t, float rate);
float out(float t, float rate);
float inOut(float t, float rate);
float backIn(float t);
float backOut(float t);
float backInOut(float t);
float bounceIn(float t);
float bounceOut(float t);
float bounceInOut(float t);
float elasticIn(float t, float period);
float elasticOut(float t, float period);
float elasticInOut(float t, float period);
float sineIn(float t);
float sineOut(float t);
float sineInOut(float t);
// Scaled so the ends are exact and the curve has no jump there.
float exponentialIn(float t);
float exponentialOut(float t);
float exponentialInOut(float t);

}  // namespace ease

// Wraps an action (a sequence too) and hands it the eased time; the wrapped action
// extrapolates where the curve leaves [0, 1].
class ActionEase : public ActionInterval {
public:
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    FiniteTimeAction* inner() const { return inner_.get(); }
    virtual float ease(float t) const = 0;

protected:
    bool init(FiniteTimeAction* action);

    RefPtr<FiniteTimeAction> inner_;
};

// A curve without parameters; `Reverse` is the curve that plays it backwards.
template <float (*Curve)(float), float (*Reverse)(float)>
class EaseCurve : public ActionEase {
public:
    static EaseCurve* create(FiniteTimeAction* action) {
        return action ? createAutoreleased<EaseCurve>(action) : nullptr;
    }
    bool init(FiniteTimeAction* action) { return ActionEase::init(action); }
    float ease(float t) const override { return Curve(t); }
    EaseCurve* clone() const override { return create(inner_->clone()); }
    FiniteTimeAction* reverse() const override {
        FiniteTimeAction* r = inner_->reverse();
        return r ? EaseCurve<Reverse, Curve>::create(r) : nullptr;
    }
};

// A curve with one parameter (a rate or a period).
// The default is named by reference: float template arguments are beyond the browser
// build's compiler.
template <float (*Curve)(float, float), float (*Reverse)(float, float), const float& kDefault>
class EaseCurveWith : public ActionEase {
public:
    static EaseCurveWith* create(FiniteTimeAction* action, float parameter = kDefault) {
        return action ? createAutoreleased<EaseCurveWith>(action, parameter) : nullptr;
    }
    bool init(FiniteTimeAction* action, float parameter) {
        parameter_ = parameter;
        return ActionEase::init(action);
    }
    float ease(float t) const override { return Curve(t, parameter_); }
    float parameter() const { return parameter_; }
    EaseCurveWith* clone() const override { return create(inner_->clone(), parameter_); }
    FiniteTimeAction* reverse() const override {
        FiniteTimeAction* r = inner_->reverse();
        return r ? EaseCurveWith<Reverse, Curve, kDefault>::create(r, parameter_) : nullptr;
    }

private:
    float parameter_ = kDefault;
};

// create(action, rate)
using EaseIn = EaseCurveWith<ease::in, ease::out, ease::kDefaultRate>;
using EaseOut = EaseCurveWith<ease::out, ease::in, ease::kDefaultRate>;
using EaseInOut = EaseCurveWith<ease::inOut, ease::inOut, ease::kDefaultRate>;
// create(action, period = 0.3)
using EaseElasticIn = EaseCurveWith<ease::elasticIn, ease::elasticOut, ease::kElasticPeriod>;
using EaseElasticOut = EaseCurveWith<ease::elasticOut, ease::elasticIn, ease::kElasticPeriod>;
using EaseElasticInOut =
    EaseCurveWith<ease::elasticInOut, ease::elasticInOut, ease::kElasticPeriod>;
// create(action)
using EaseBackIn = EaseCurve<ease::backIn, ease::backOut>;
using EaseBackOut = EaseCurve<ease::backOut, ease::backIn>;
using EaseBackInOut = EaseCurve<ease::backInOut, ease::backInOut>;
using EaseBounceIn = EaseCurve<ease::bounceIn, ease::bounceOut>;
using EaseBounceOut = EaseCurve<ease::bounceOut, ease::bounceIn>;
using EaseBounceInOut = EaseCurve<ease::bounceInOut, ease::bounceInOut>;
using EaseSineIn = EaseCurve<ease::sineIn, ease::sineOut>;
using EaseSineOut = EaseCurve<ease::sineOut, ease::sineIn>;
using EaseSineInOut = EaseCurve<ease::sineInOut, ease::sineInOut>;
using EaseExponentialIn = EaseCurve<ease::exponentialIn, ease::exponentialOut>;
using EaseExponentialOut = EaseCurve<ease::exponentialOut, ease::exponentialIn>;
using EaseExponentialInOut = EaseCurve<ease::exponentialInOut, ease::exponentialInOut>;

}  // namespace moor
