// Timers keyed by (node, callback) and per-frame updates, stepped once per frame.
#include "core/scheduler.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>

namespace moor {

struct Scheduler::Timer {
    TimerKey key;
    std::function<void(float)> fn;
    // A reschedule from inside the running callback must not destroy it mid-call.
    std::function<void(float)> pendingFn;
    bool hasPendingFn = false;
    bool executing = false;

    double interval = 0;
    double delay = 0;
    unsigned repeat = 0;  // extra runs after the first
    unsigned runs = 0;
    double elapsed = 0;    // towards the next run
    double sinceLast = 0;  // handed to the callback
    bool paused = false;
    bool dead = false;
    uint64_t armedPass = 0;  // the pass it was (re)scheduled in; it skips that pass
};

struct Scheduler::Update {
    Node* target = nullptr;
    bool paused = false;
    bool dead = false;
    uint64_t armedPass = 0;
};

namespace {

// Times arrive as floats (0.1f is 0.100000001...); read them as the decimal they were
// written as, so that six frames of 1/60 s reach 0.1 s within the tolerance.
double seconds(float f) {
    if (!std::isfinite(f) || f <= 0) return 0;
    char buf[32];
    const auto written = std::to_chars(buf, buf + sizeof buf, f);
    double d = f;
    std::from_chars(buf, written.ptr, d);
    return d;
}

}  // namespace

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

Scheduler::Timer* Scheduler::findLive(const TimerKey& key) const {
    for (const auto& t : timers_) {
        if (!t->dead && t->key == key) return t.get();
    }
    return nullptr;
}

void Scheduler::schedule(const TimerKey& key, std::function<void(float)> fn, float interval,
                         unsigned repeat, float delay, bool paused) {
    assert(key.target != nullptr && "schedule: timer without a node");
    assert(fn && "schedule: empty callback");
    if (key.target == nullptr || !fn) return;

    Timer* t = findLive(key);
    if (t == nullptr) {
        timers_.push_back(std::make_unique<Timer>());
        t = timers_.back().get();
        t->key = key;
        t->fn = std::move(fn);
    } else if (t->executing) {
        t->pendingFn = std::move(fn);
        t->hasPendingFn = true;
    } else {
        t->fn = std::move(fn);
    }
    // One timer per key: a reschedule starts it over, counting from now.
    t->interval = seconds(interval);
    t->delay = seconds(delay);
    t->repeat = repeat;
    t->runs = 0;
    t->elapsed = 0;
    t->sinceLast = 0;
    t->paused = paused || isTargetPaused(key.target);
    t->armedPass = inPass_ ? passCounter_ : 0;
}

void Scheduler::unschedule(const TimerKey& key) {
    Timer* t = findLive(key);
    if (t == nullptr) return;
    t->dead = true;
    if (!inPass_) compact();
}

bool Scheduler::isScheduled(const TimerKey& key) const { return findLive(key) != nullptr; }

void Scheduler::unscheduleAllFor(Node* target) {
    if (target == nullptr) return;
    bool any = false;
    for (auto& t : timers_) {
        if (!t->dead && t->key.target == target) t->dead = any = true;
    }
    for (auto& u : updates_) {
        if (!u->dead && u->target == target) u->dead = any = true;
    }
    pausedTargets_.erase(target);
    if (any && !inPass_) compact();
}

void Scheduler::scheduleUpdate(Node* target, bool paused) {
    assert(target != nullptr);
    if (target == nullptr) return;
    for (auto& u : updates_) {
        if (!u->dead && u->target == target) return;  // already once per frame
    }
    auto u = std::make_unique<Update>();
    u->target = target;
    u->paused = paused || isTargetPaused(target);
    u->armedPass = inPass_ ? passCounter_ : 0;
    updates_.push_back(std::move(u));
}

void Scheduler::unscheduleUpdate(Node* target) {
    for (auto& u : updates_) {
        if (!u->dead && u->target == target) u->dead = true;
    }
    if (!inPass_) compact();
}

void Scheduler::pauseTarget(Node* target) {
    if (target == nullptr) return;
    pausedTargets_.insert(target);
    for (auto& t : timers_) {
        if (t->key.target == target) t->paused = true;
    }
    for (auto& u : updates_) {
        if (u->target == target) u->paused = true;
    }
}

void Scheduler::resumeTarget(Node* target) {
    if (target == nullptr) return;
    pausedTargets_.erase(target);
    for (auto& t : timers_) {
        if (t->key.target == target) t->paused = false;
    }
    for (auto& u : updates_) {
        if (u->target == target) u->paused = false;
    }
}

bool Scheduler::isTargetPaused(Node* target) const { return pausedTargets_.count(target) != 0; }

void Scheduler::beginPass() {
    if (inPass_) return;
    inPass_ = true;
    ++passCounter_;
}

void Scheduler::update(double dt) {
    beginPass();
    const uint64_t pass = passCounter_;

    // Index loops: callbacks may append; entries appended now are armed in this pass.
    for (std::size_t i = 0, n = updates_.size(); i < n; ++i) {
        Update* u = updates_[i].get();
        if (u->dead || u->paused || u->armedPass == pass) continue;
        RefPtr<Node> hold(u->target);
        u->target->update(float(dt));
    }

    for (std::size_t i = 0, n = timers_.size(); i < n; ++i) {
        Timer* t = timers_[i].get();
        if (t->dead || t->paused || t->armedPass == pass) continue;
        t->elapsed += dt;
        t->sinceLast += dt;
        // With a delay the first run comes after it; otherwise one interval in.
        const double due = (t->runs == 0 && t->delay > 0) ? t->delay : t->interval;
        if (t->elapsed + kTimeTolerance < due) continue;
        // At most one run per pass; the leftover carries so intervals don't drift.
        t->elapsed = std::clamp(t->elapsed - due, 0.0, t->interval);
        const float arg = float(t->sinceLast);
        t->sinceLast = 0;
        const bool last = t->repeat != Node::kRepeatForever && t->runs >= t->repeat;
        ++t->runs;
        if (last) t->dead = true;  // a reschedule from the callback makes a fresh timer

        RefPtr<Node> hold(t->key.target);
        t->executing = true;
        t->fn(arg);
        t->executing = false;
        if (t->hasPendingFn) {
            t->fn = std::move(t->pendingFn);
            t->pendingFn = nullptr;
            t->hasPendingFn = false;
        }
    }

    inPass_ = false;
    compact();
}

void Scheduler::compact() {
    std::erase_if(timers_, [](const std::unique_ptr<Timer>& t) { return t->dead; });
    std::erase_if(updates_, [](const std::unique_ptr<Update>& u) { return u->dead; });
}

std::size_t Scheduler::timerCount() const {
    return std::size_t(std::count_if(timers_.begin(), timers_.end(),
                                     [](const std::unique_ptr<Timer>& t) { return !t->dead; }));
}

}  // namespace moor
