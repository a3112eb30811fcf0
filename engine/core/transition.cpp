// Transition scenes: timing, the kind names, and the hand-over to the director.
#include "core/transition.h"

#include <algorithm>
#include <array>

#include "core/director.h"
#include "core/scheduler.h"

namespace moor {

namespace {

// Indexed by the kind's number, so the order must follow TransitionKind: entry 14, "page_turn",
// belongs to PageTurnForwards = 14. Leaving one out would shift the later names and put a null
// pointer at the end.
constexpr std::array<const char*, kBuiltInTransitionCount> kNames = {
    "crossfade",
    "fade",
    "fade_tiles_bl",
    "fade_tiles_down",
    "fade_tiles_tr",
    "fade_tiles_up",
    "flip_angular",
    "flip_x",
    "flip_y",
    "jump_zoom",
    "move_in_b",
    "move_in_l",
    "move_in_r",
    "move_in_t",
    "page_turn",
    "progress",
    "progress_h",
    "progress_in_out",
    "progress_out_in",
    "progress_radial_ccw",
    "progress_radial_cw",
    "progress_v",
    "roto_zoom",
    "shrink_grow",
    "slide_in_b",
    "slide_in_l",
    "slide_in_r",
    "slide_in_t",
    "split_cols",
    "split_rows",
    "turn_off_tiles",
    "zoom_flip_angular",
    "zoom_flip_x",
    "zoom_flip_y",
};

const char* const kTickKey = "moor.transition";

}  // namespace

const char* transitionKindName(TransitionKind kind) {
    const int i = int(kind);
    // Custom is 1000 and so lies outside the table; it ends up at "custom", as does every other
    // number outside 0..33.
    if (i >= 0 && i < kBuiltInTransitionCount) return kNames[std::size_t(i)];
    return "custom";
}

bool transitionKindFromIndex(int index, TransitionKind& out) {
    if (index < 0 || index >= kBuiltInTransitionCount) return false;
    out = TransitionKind(index);
    return true;
}

Transition* Transition::create(TransitionKind kind, float duration, Scene* incoming) {
    return createAutoreleased<Transition>(kind, duration, incoming);
}

Transition* Transition::createByIndex(int kind, float duration, Scene* incoming) {
    TransitionKind k;
    if (!transitionKindFromIndex(kind, k)) return nullptr;
    return create(k, duration, incoming);
}

Transition::~Transition() {
    if (in_ != nullptr) in_->release();
    if (out_ != nullptr) out_->release();
}

bool Transition::init(TransitionKind kind, float duration, Scene* incoming) {
    // A refused init retains nothing and leaves in_ null, which the destructor allows for. After a
    // successful init in_ is non-null, and onEnter and findByName use it unchecked.
    if (incoming == nullptr || !Scene::init()) return false;
    kind_ = kind;
    duration_ = std::max(0.0f, duration);
    finishesAtEnd_ = kind != TransitionKind::Custom;
    in_ = incoming;
    in_->retain();
    return true;
}

const char* Transition::transitionName() const { return transitionKindName(kind_); }

float Transition::progress() const {
    // Avoids dividing by zero: a transition without duration jumps from 0 to 1 once entered.
    // Otherwise 0.5 s of 2 s gives 0.25.
    if (duration_ <= 0) return started_ ? 1.0f : 0.0f;
    return float(std::clamp(elapsed_ / duration_, 0.0, 1.0));
}

void Transition::start(Scene* outgoing) {
    if (outgoing == out_) return;
    // Retained before the old scene is released, as that release could otherwise drop the last
    // hold on the new one.
    if (outgoing != nullptr) outgoing->retain();
    if (out_ != nullptr) out_->release();
    out_ = outgoing;
}

void Transition::onEnter() {
    Scene::onEnter();
    if (started_) return;
    started_ = true;
    // The incoming scene starts counting now; the outgoing one is already running.
    if (!in_->isRunning()) in_->onEnter();
    // Scheduled before the hook below, so that a finish() called from onTransitionStart finds the
    // tick and unschedules it.
    schedule([this](float dt) { tick(dt); }, kTickKey);
    onTransitionStart();
}

void Transition::tick(float dt) {
    if (finished_) return;
    elapsed_ += double(dt);
    // The tolerance keeps rounding in the summed frame times from costing an extra frame. With
    // finishesAtEnd_ off, time counts on past the duration until finish() is called.
    if (finishesAtEnd_ && elapsed_ + Scheduler::kTimeTolerance >= duration_) finish();
}

void Transition::finish() {
    if (finished_) return;
    finished_ = true;
    unschedule(kTickKey);
}

Node* Transition::findByName(const std::string& name) {
    if (Node* own = Scene::findByName(name)) return own;
    if (Node* found = in_->findByName(name)) return found;
    return out_ != nullptr ? out_->findByName(name) : nullptr;
}

}  // namespace moor
