// Action base classes and the action manager that steps them.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/ref.h"
#include "core/node.h"

namespace moor {

class Action : public Ref {
public:
    // Called when the action is started on `target` (no property changes yet).
    virtual void startWithTarget(Node* target) {
        target_ = target;
        originalTarget_ = target;
        stopRequested_ = false;
    }
    // Called when removed from the manager (finished or stopped).
    virtual void stop() { target_ = nullptr; }
    virtual bool isDone() const { return true; }
    // One frame of the scheduler pass.
    virtual void step(float dt) = 0;
    // Progress 0..1 (may leave [0,1] under back easings); the core of every action.
    virtual void update(float /*t*/) {}
    virtual Action* clone() const = 0;

    Node* target() const { return target_; }
    Node* originalTarget() const { return originalTarget_; }
    void setTag(int tag) { tag_ = tag; }
    int tag() const { return tag_; }

    // The manager marks an action it removes while the action is inside its own step()
    // (its stop() comes once step() returns), so that a sequence whose callback stopped
    // it runs none of its remaining elements in that step. A new start clears the mark.
    void markStopRequested() { stopRequested_ = true; }
    bool isStopRequested() const { return stopRequested_; }

protected:
    Node* target_ = nullptr;
    Node* originalTarget_ = nullptr;
    int tag_ = kInvalidTag;
    bool stopRequested_ = false;
};

// Actions with a duration (intervals) and instants derive from this.
class FiniteTimeAction : public Action {
public:
    float duration() const { return duration_; }
    void setDuration(float d) { duration_ = d; }
    FiniteTimeAction* clone() const override = 0;
    virtual FiniteTimeAction* reverse() const { return nullptr; }

protected:
    float duration_ = 0;
};

// Steps every running action: nodes in the order their first action started, a node's
// actions in the order they started. Actions of paused nodes are held.
class ActionManager {
public:
    ActionManager();
    ~ActionManager();

    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeAllActionsFromTarget(Node* target);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    Action* actionByTag(int tag, const Node* target) const;
    std::size_t numberOfRunningActionsInTarget(const Node* target) const;
    std::size_t totalRunningActions() const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    void update(float dt);

private:
    struct Element;
    Element* elementFor(const Node* target) const;
    void removeEntry(Element* e, std::size_t index);
    void compact();
    std::vector<Element*> elements_;
    std::unordered_map<const Node*, Element*> byTarget_;
    Action* stepping_ = nullptr;  // the action inside step() right now
    bool needsCompact_ = false;
    bool inUpdate_ = false;
};

}  // namespace moor
