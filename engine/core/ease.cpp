// Easing curves and the ease action base.
#include "core/ease.h"

#include <cmath>

namespace moor {

namespace ease {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Pins the ends so that an eased action completes with exactly its end value.
float pinned(float t, double v) {
    if (t == 0.0f) return 0.0f;
    if (t == 1.0f) return 1.0f;
    return float(v);
}

double bounce(double t) {
    constexpr double k = 7.5625, w = 2.75;
    if (t < 1 / w) return k * t * t;
    if (t < 2 / w) {
        t -= 1.5 / w;
        return k * t * t + 0.75;
    }
    if (t < 2.5 / w) {
        t -= 2.25 / w;
        return k * t * t + 0.9375;
    }
    t -= 2.625 / w;
    return k * t * t + 0.984375;
}

double elasticInRaw(double t, double period) {
    const double s = period / 4;
    t -= 1;
    return -std::pow(2.0, 10 * t) * std::sin((t - s) * 2 * kPi / period);
}

double elasticOutRaw(double t, double period) {
    const double s = period / 4;
    return std::pow(2.0, -10 * t) * std::sin((t - s) * 2 * kPi / period) + 1;
}

// 2^(10 (t - 1)) is 2^-10 at 0: lift and rescale so both ends are exact.
constexpr double kExpFloor = 1.0 / 1024.0;
double expIn(double t) { return (std::pow(2.0, 10 * (t - 1)) - kExpFloor) / (1 - kExpFloor); }
double expOut(double t) { return (1 - std::pow(2.0, -10 * t)) / (1 - kExpFloor); }

double backInRaw(double t) {
    const double s = kBackOvershoot;
    return t * t * ((s + 1) * t - s);
}

double backOutRaw(double t) {
    const double s = kBackOvershoot;
    t -= 1;
    return t * t * ((s + 1) * t + s) + 1;
}

}  // namespace

float linear(float t) { return t; }

float in(float t, float rate) { return pinned(t, std::pow(double(t), double(rate))); }

float out(float t, float rate) {
    if (rate == 0) return pinned(t, t);
    return pinned(t, std::pow(double(t), 1.0 / rate));
}

float inOut(float t, float rate) {
    const double x = double(t) * 2;
    if (x < 1) return pinned(t, 0.5 * std::pow(x, double(rate)));
    return pinned(t, 1 - 0.5 * std::pow(2 - x, double(rate)));
}

float backIn(float t) { return pinned(t, backInRaw(t)); }
float backOut(float t) { return pinned(t, backOutRaw(t)); }

float backInOut(float t) {
    const double s = kBackOvershoot * 1.525;
    double x = double(t) * 2;
    if (x < 1) return pinned(t, (x * x * ((s + 1) * x - s)) / 2);
    x -= 2;
    return pinned(t, (x * x * ((s + 1) * x + s)) / 2 + 1);
}

float bounceOut(float t) { return pinned(t, bounce(t)); }
float bounceIn(float t) { return pinned(t, 1 - bounce(1 - double(t))); }

float bounceInOut(float t) {
    if (t < 0.5f) return pinned(t, (1 - bounce(1 - double(t) * 2)) * 0.5);
    return pinned(t, bounce(double(t) * 2 - 1) * 0.5 + 0.5);
}

float elasticIn(float t, float period) {
    if (!(period > 0)) period = kElasticPeriod;
    return pinned(t, elasticInRaw(t, period));
}

float elasticOut(float t, float period) {
    if (!(period > 0)) period = kElasticPeriod;
    return pinned(t, elasticOutRaw(t, period));
}

float elasticInOut(float t, float period) {
    if (!(period > 0)) period = kElasticPeriod;
    // Each half runs its curve at twice the speed.
    if (t < 0.5f) return pinned(t, elasticInRaw(double(t) * 2, period) / 2);
    return pinned(t, elasticOutRaw(double(t) * 2 - 1, period) / 2 + 0.5);
}

float sineIn(float t) { return pinned(t, 1 - std::cos(double(t) * kPi / 2)); }
float sineOut(float t) { return pinned(t, std::sin(double(t) * kPi / 2)); }
float sineInOut(float t) { return pinned(t, -0.5 * (std::cos(kPi * double(t)) - 1)); }

float exponentialIn(float t) { return pinned(t, expIn(t)); }
float exponentialOut(float t) { return pinned(t, expOut(t)); }

float exponentialInOut(float t) {
    if (t < 0.5f) return pinned(t, expIn(double(t) * 2) / 2);
    return pinned(t, expOut(double(t) * 2 - 1) / 2 + 0.5);
}

}  // namespace ease

bool ActionEase::init(FiniteTimeAction* action) {
    if (!action) return false;
    inner_ = action;
    return ActionInterval::init(action->duration());
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

void ActionEase::stop() {
    inner_->stop();
    ActionInterval::stop();
}

void ActionEase::update(float t) { advanceAction(inner_.get(), ease(t)); }

}  // namespace moor
