// Timers: one per (node, callback), per-frame updates, pause with the node.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/node.h"

namespace moor {

// A timer's identity: a member-function selector or a string key, on one node.
struct TimerKey {
    Node* target = nullptr;
    TimerSelector selector = nullptr;
    std::string name;  // used when selector is null
    bool operator==(const TimerKey&) const = default;
};

class Scheduler {
public:
    Scheduler();
    ~Scheduler();

    // Re-initialises an existing timer of the same key (interval, repeat, delay, counting
    // from now); never makes a second one. repeat = Node::kRepeatForever for endless.
    void schedule(const TimerKey& key, std::function<void(float)> fn, float interval,
                  unsigned repeat, float delay, bool paused);
    void unschedule(const TimerKey& key);
    bool isScheduled(const TimerKey& key) const;
    void unscheduleAllFor(Node* target);  // timers and the update callback

    void scheduleUpdate(Node* target, bool paused);
    void unscheduleUpdate(Node* target);

    // Holds (or releases) every timer and update of the target.
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(Node* target) const;

    // One scheduler pass: per-frame updates (in scheduling order) then timers (in
    // scheduling order). Timers added during the pass first count in the next pass.
    void update(double dt);
    // Opens the pass early: the director steps actions between this and update(), and
    // timers scheduled from action callbacks belong to this pass (they wait for the next).
    void beginPass();
    bool inPass() const { return inPass_; }

    // Comparison slack for accumulated frame time against delays and intervals.
    static constexpr double kTimeTolerance = 1e-9;

    std::size_t timerCount() const;

private:
    struct Timer;
    struct Update;
    Timer* findLive(const TimerKey& key) const;
    void compact();
    std::vector<std::unique_ptr<Timer>> timers_;
    std::vector<std::unique_ptr<Update>> updates_;
    std::unordered_set<const Node*> pausedTargets_;
    uint64_t passCounter_ = 0;
    bool inPass_ = false;
};

}  // namespace moor
