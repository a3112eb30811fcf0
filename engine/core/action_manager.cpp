// Steps running actions once per frame, in a stable order, surviving changes made by
// the actions' own callbacks.
#include <algorithm>
#include <cassert>

#include "core/action.h"

namespace moor {

namespace {

// Steps each node's actions once per pass and lets their callbacks add, stop or remove actions
// while the pass runs. Each target node has one element holding its entries, found through a map
// and stepped in list order. Outside a pass a removal takes effect at once; during one it only
// marks the entry, so indexes and element pointers stay valid. When the pass ends, compaction
// drops the marked entries, then releases their actions.
struct Entry {
    Action* action = nullptr;  // retained
    bool removed = false;      // stopped or finished; released at the next compaction
    bool fresh = false;        // started during this pass: first steps in the next
    bool stopPending = false;  // removed inside its own step(): stop() once it returns
};

}  // namespace

struct ActionManager::Element {
    Node* target = nullptr;  // not retained: a node's destructor removes its actions
    std::vector<Entry> actions;
    bool paused = false;
    bool fresh = false;
    // Set when all actions of the target are removed during a pass; the element is then out of the
    // map but stays in the list until compaction.
    bool dead = false;
};

ActionManager::ActionManager() = default;

// Empties the manager before the first release, so nothing reachable from a destructor still
// points at a deleted element. The actions are released without a stop() call.
ActionManager::~ActionManager() {
    std::vector<Element*> elements;
    elements.swap(elements_);
    byTarget_.clear();
    std::vector<Action*> released;
    for (Element* e : elements) {
        for (Entry& en : e->actions) released.push_back(en.action);
        delete e;
    }
    // Releasing may destroy nodes, which ask the director's (new) manager to forget them.
    for (Action* a : released) a->release();
}

ActionManager::Element* ActionManager::elementFor(const Node* target) const {
    auto it = byTarget_.find(target);
    return it == byTarget_.end() ? nullptr : it->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    assert(action != nullptr && target != nullptr);
    if (action == nullptr || target == nullptr) return;
    Element* e = elementFor(target);
    if (e == nullptr) {
        e = new Element;
        e->target = target;
        // Counts only for a new element; a node that already has one keeps its current paused
        // state.
        e->paused = paused;
        e->fresh = inUpdate_;
        elements_.push_back(e);
        byTarget_[target] = e;
    }
#ifndef NDEBUG
    for (const Entry& en : e->actions) {
        assert((en.removed || en.action != action) && "action already running on this node");
    }
#endif
    action->retain();
    e->actions.push_back(Entry{action, false, inUpdate_, false});
    // Nothing is removed here, but compaction is also what clears the fresh flags; without it the
    // new entry would be skipped in later passes too.
    if (inUpdate_) needsCompact_ = true;
    action->startWithTarget(target);
}

// Outside a pass this may delete the element along with its last entry, so callers must not touch
// it afterwards unless they know a pass is running.
void ActionManager::removeEntry(Element* e, std::size_t index) {
    Entry& en = e->actions[index];
    if (en.removed) return;
    Action* a = en.action;
    if (inUpdate_) {
        // Marked before stop() runs, so a nested removal of the same entry returns early and
        // stop() is not called twice.
        en.removed = true;
        needsCompact_ = true;
        if (a == stepping_) {
            en.stopPending = true;
            a->markStopRequested();
        } else {
            a->stop();
        }
        return;
    }
    // Unlinked before stop() and release(), since either may call back into the manager. The entry
    // reference is dead from here on, hence the copied action pointer.
    e->actions.erase(e->actions.begin() + std::ptrdiff_t(index));
    if (e->actions.empty()) {
        elements_.erase(std::find(elements_.begin(), elements_.end(), e));
        byTarget_.erase(e->target);
        delete e;
    }
    a->stop();
    a->release();
}

void ActionManager::removeAction(Action* action) {
    if (action == nullptr) return;
    auto removeFrom = [&](Element* e) {
        for (std::size_t i = 0; e != nullptr && i < e->actions.size(); ++i) {
            if (!e->actions[i].removed && e->actions[i].action == action) {
                removeEntry(e, i);
                return true;
            }
        }
        return false;
    };
    if (removeFrom(elementFor(action->originalTarget()))) return;
    // An action that lost track of its target: look everywhere.
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        if (!elements_[i]->dead && removeFrom(elements_[i])) return;
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Element* e = elementFor(target);
    if (e == nullptr) return;
    // Unmapped first, so an action added to this node from a stop() call gets a new element
    // instead of joining the one being emptied.
    byTarget_.erase(target);
    if (inUpdate_) {
        e->dead = true;
        for (std::size_t i = 0; i < e->actions.size(); ++i) removeEntry(e, i);
        return;
    }
    elements_.erase(std::find(elements_.begin(), elements_.end(), e));
    std::vector<Entry> entries;
    entries.swap(e->actions);
    delete e;
    for (Entry& en : entries) {
        en.action->stop();
        en.action->release();
    }
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    Element* e = elementFor(target);
    if (e == nullptr || tag == kInvalidTag) return;
    for (std::size_t i = 0; i < e->actions.size(); ++i) {
        if (!e->actions[i].removed && e->actions[i].action->tag() == tag) {
            removeEntry(e, i);
            return;
        }
    }
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    Element* e = elementFor(target);
    if (e == nullptr || tag == kInvalidTag) return;
    // Collect first: outside a pass each removal erases from the element (or the element).
    std::vector<Action*> matches;
    for (const Entry& en : e->actions) {
        if (!en.removed && en.action->tag() == tag) matches.push_back(en.action);
    }
    // Goes by pointer rather than index, because each removal shifts the entries and the last one
    // deletes the element.
    for (Action* a : matches) removeAction(a);
}

Action* ActionManager::actionByTag(int tag, const Node* target) const {
    const Element* e = elementFor(target);
    if (e == nullptr || tag == kInvalidTag) return nullptr;
    for (const Entry& en : e->actions) {
        if (!en.removed && en.action->tag() == tag) return en.action;
    }
    return nullptr;
}

std::size_t ActionManager::numberOfRunningActionsInTarget(const Node* target) const {
    const Element* e = elementFor(target);
    if (e == nullptr) return 0;
    return std::size_t(std::count_if(e->actions.begin(), e->actions.end(),
                                     [](const Entry& en) { return !en.removed; }));
}

std::size_t ActionManager::totalRunningActions() const {
    std::size_t n = 0;
    for (const auto& [target, e] : byTarget_) n += numberOfRunningActionsInTarget(target);
    return n;
}

// Also works in mid-pass: update() checks the flag before each action, so the node's remaining
// actions are held from the next one on.
void ActionManager::pauseTarget(Node* target) {
    if (Element* e = elementFor(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Element* e = elementFor(target)) e->paused = false;
}

void ActionManager::update(float dt) {
    assert(!inUpdate_ && "ActionManager::update is not re-entrant");
    inUpdate_ = true;
    // Index loops throughout: callbacks may append elements and entries (both fresh).
    for (std::size_t i = 0, n = elements_.size(); i < n; ++i) {
        Element* e = elements_[i];
        if (e->dead || e->paused || e->fresh) continue;
        RefPtr<Node> hold(e->target);  // a callback may remove the node from its parent
        // The count is fixed on arrival. With three actions, a fourth added by the first lies
        // beyond it; one added earlier in the pass, from another node's callback, is counted, and
        // only its fresh flag holds it back.
        for (std::size_t j = 0, m = e->actions.size(); j < m; ++j) {
            if (e->dead || e->paused) break;
            if (e->actions[j].removed || e->actions[j].fresh) continue;
            Action* a = e->actions[j].action;
            Action* outer = stepping_;
            stepping_ = a;
            a->step(dt);
            stepping_ = outer;
            // Looked up again after the step, as an action added by the callback may have
            // reallocated the vector.
            Entry& en = e->actions[j];
            if (en.removed) {
                if (en.stopPending) {
                    en.stopPending = false;
                    // Unless it was started again meanwhile.
                    bool restarted = false;
                    // Searches the mapped element, not this one, since the node may have been
                    // cleared and given a new one. Calling stop() on a restarted action would null
                    // the target its new start has just set.
                    if (const Element* now = elementFor(a->originalTarget())) {
                        for (const Entry& other : now->actions) {
                            restarted = restarted || (!other.removed && other.action == a);
                        }
                    }
                    if (!restarted) a->stop();
                }
            } else if (a->isDone()) {
                en.removed = true;
                needsCompact_ = true;
                a->stop();
            }
        }
    }
    // Cleared before compacting, so removals triggered by the releases there take the immediate
    // path.
    inUpdate_ = false;
    if (needsCompact_) compact();
}

void ActionManager::compact() {
    needsCompact_ = false;
    std::vector<Action*> released;
    std::vector<Element*> deadElements;
    for (Element* e : elements_) {
        e->fresh = false;
        std::erase_if(e->actions, [&](Entry& en) {
            en.fresh = false;
            if (!en.removed) return false;
            released.push_back(en.action);
            return true;
        });
        if (e->dead || e->actions.empty()) deadElements.push_back(e);
    }
    if (!deadElements.empty()) {
        // Must come before the deletes, because the predicate reads each element.
        std::erase_if(elements_, [](const Element* e) { return e->dead || e->actions.empty(); });
        for (Element* e : deadElements) {
            auto it = byTarget_.find(e->target);
            // The node may already have a newer element under the same key; that mapping has to
            // survive.
            if (it != byTarget_.end() && it->second == e) byTarget_.erase(it);
            delete e;
        }
    }
    // Last: releasing can run destructors that call back into this manager.
    for (Action* a : released) a->release();
}

}  // namespace moor
