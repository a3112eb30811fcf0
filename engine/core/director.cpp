// The director: the frame, input delivery, design resolution and scene replacement.
#include "core/director.h"

#include <algorithm>
#include <cassert>

#include "core/sprite.h"
#include "core/texture.h"
#include "core/transition.h"
#include "platform/platform.h"

namespace moor {

namespace {

// Kept outside the singleton so that exists() can answer without constructing the director, and
// still after it has been destroyed.
bool gDirectorAlive = false;

// Releasing pooled objects can pool more (a destructor dropping the last owner of
// something created this frame); repeat until quiet.
void drainPoolFully() {
    // The cap ends the loop even if destructors keep pooling new objects in each round.
    constexpr int kMaxRounds = 64;
    for (int i = 0; i < kMaxRounds && AutoreleasePool::instance().size() > 0; ++i) {
        AutoreleasePool::instance().drain();
    }
}

}  // namespace

Director& Director::instance() {
    static Director director;
    return director;
}

bool Director::exists() { return gDirectorAlive; }

Director::Director()
    : scheduler_(std::make_unique<Scheduler>()),
      actions_(std::make_unique<ActionManager>()),
      events_(std::make_unique<EventDispatcher>()) {
    // Construct the pool first so that it outlives the director at exit.
    AutoreleasePool::instance();
    gDirectorAlive = true;
}

Director::~Director() {
    // Runs while exists() still returns true, so code called during scene teardown can see that
    // the director is there.
    reset();
    gDirectorAlive = false;
}

// --- window ----------------------------------------------------------------

void Director::setFrameSize(Size pixels) { frameSize_ = pixels; }

void Director::setDesignResolution(Size design) {
    assert(design.width > 0 && design.height > 0);
    // Written as a negated test so that NaN is refused too. A refused size leaves the earlier
    // design resolution in force.
    if (!(design.width > 0 && design.height > 0)) return;
    design_ = design;
    hasDesign_ = true;
}

Size Director::winSize() const { return hasDesign_ ? design_ : frameSize_; }

// With a frame of 1536 x 2048 and a design of 768 x 1024, pixel (100, 200) becomes (50, 100). The
// y axis is only scaled here, not flipped. Without a design resolution, or with an empty frame,
// pixels pass through unchanged, which also avoids dividing by zero.
Vec2 Director::frameToView(Vec2 framePixels) const {
    if (!hasDesign_ || frameSize_.width <= 0 || frameSize_.height <= 0) return framePixels;
    // Exact fit: each axis stretched on its own.
    return {framePixels.x * design_.width / frameSize_.width,
            framePixels.y * design_.height / frameSize_.height};
}

// --- scenes ----------------------------------------------------------------

Scene* Director::lastRequestedScene() const { return lastRequested_.get(); }

bool Director::isInTransition() const { return transition_ != nullptr; }

// Only the very first scene is presented at once. With a scene or transition already in place, the
// request waits for the scene step of the frame like any other replacement.
void Director::runWithScene(Scene* scene) {
    assert(scene != nullptr);
    if (scene == nullptr) return;
    if (running_ != nullptr || transition_ != nullptr) {
        replaceScene(scene);
        return;
    }
    replaceScene(scene);
    applyPendingScene();
}

// Records the request without switching: `next_` holds one retained scene and a newer request
// takes its place. The switch happens in applyPendingScene, so a handler inside the running scene
// can call this without that scene being torn down beneath it.
void Director::replaceScene(Scene* scene) {
    assert(scene != nullptr);
    if (scene == nullptr) return;
    auto* t = dynamic_cast<Transition*>(scene);
    // For a transition, the scene it leads to is remembered and reported, not the transition
    // itself. The callback runs for each non-null request, including a repeat of the one already
    // pending.
    lastRequested_ = t != nullptr ? t->inScene() : scene;
    if (onSceneRequested) {
        onSceneRequested(lastRequested_.get(), t != nullptr ? t->transitionName() : nullptr,
                         t != nullptr ? t->duration() : 0.0f);
    }
    // Already pending, and `next_` already owns a reference; retaining again would leak the scene.
    if (scene == next_) return;
    // Retained before the superseded scene is released, since that may be a transition holding
    // this very scene.
    scene->retain();
    Scene* superseded = next_;
    next_ = scene;
    if (superseded != nullptr) discard(superseded, scene);
}

// A scene that will never be presented: nothing it registered may ever fire.
void Director::discard(Scene* scene, const Scene* keep) {
    const Scene* keepIn = nullptr;
    if (auto* k = dynamic_cast<const Transition*>(keep)) keepIn = k->inScene();
    auto spare = [&](const Scene* s) {
        return s == running_ || s == keep || s == keepIn || s->isRunning();
    };
    if (auto* t = dynamic_cast<Transition*>(scene)) {
        if (!spare(t->inScene())) t->inScene()->cleanup();
    }
    if (!spare(scene)) scene->cleanup();
    scene->release();
}

// Called once the frame's updates are done. A transition that has just finished is completed
// first, so a request that waited behind it starts in the same call.
void Director::applyPendingScene() {
    if (transition_ != nullptr) {
        if (!transition_->isFinished()) return;  // later requests wait for its end
        completeTransition();
    }
    if (next_ == nullptr) return;
    Scene* incoming = next_;  // our reference moves to running_
    next_ = nullptr;
    // Happens when the running scene is requested again, for example the target of a transition
    // that has just completed. The pending request's extra reference is dropped and no enter or
    // exit callbacks run.
    if (incoming == running_) {
        incoming->release();
        return;
    }

    Scene* outgoing = running_;
    running_ = incoming;
    if (auto* t = dynamic_cast<Transition*>(incoming)) {
        transition_ = t;
        // The transition has to take hold of the outgoing scene before the director gives up its
        // own reference below.
        t->start(outgoing);
        events_->setEnabled(false);
        if (outgoing != nullptr) {
            // The outgoing scene is only told that its exit has begun; its onExit and cleanup wait
            // for completeTransition.
            outgoing->onExitTransitionDidStart();
            outgoing->release();  // the transition holds it until the end
        }
        t->onEnter();
        t->onEnterTransitionDidFinish();
        return;
    }

    // In a plain replacement the old scene exits and is cleaned up before the new one enters, but
    // its memory is kept until the new scene's enter callbacks have returned.
    if (outgoing != nullptr) {
        outgoing->onExitTransitionDidStart();
        if (outgoing->isRunning()) outgoing->onExit();
        outgoing->cleanup();
    }
    incoming->onEnter();
    incoming->onEnterTransitionDidFinish();
    if (outgoing != nullptr) outgoing->release();
}

void Director::completeTransition() {
    Transition* t = transition_;
    // Cleared first, so isInTransition() is already false in the callbacks below.
    transition_ = nullptr;
    Scene* in = t->inScene();
    Scene* out = t->outScene();
    // The director needs its own reference to the incoming scene, because releasing the transition
    // at the end may drop the one that kept it alive.
    in->retain();
    running_ = in;  // our reference to the transition is released below
    // When a scene transitions to itself, the exit and cleanup are skipped, as they would shut
    // down the scene that is about to run.
    if (out != nullptr && out != in) {
        if (out->isRunning()) out->onExit();
        out->cleanup();
    }
    if (t->isRunning()) t->onExit();
    t->cleanup();
    events_->setEnabled(true);
    in->onEnterTransitionDidFinish();
    t->release();
}

// --- pause -----------------------------------------------------------------

void Director::pause() { paused_ = true; }
void Director::resume() { paused_ = false; }

// --- input -----------------------------------------------------------------

void Director::queueInput(InputEvent event) { input_.push_back(std::move(event)); }

Touch* Director::activeTouch(int id) const {
    for (Touch* t : activeTouches_) {
        if (t->id() == id) return t;
    }
    return nullptr;
}

// The id is read and both lists are cleared before the release, which may destroy the touch.
// Dropping the ignored entry lets a later finger with the same id be delivered normally.
void Director::endTouch(Touch* touch) {
    std::erase(ignoredTouches_, touch->id());
    std::erase(activeTouches_, touch);
    touch->release();
}

void Director::dispatchTouchEvent(const InputEvent& ev) {
    const bool multi = platform().multiTouch();
    // A touch that began while events were disabled stays silent for its whole life. If a finger
    // lands during a transition and lifts afterwards, handlers get neither its moves nor its end,
    // so they never see an end without a beginning.
    auto delivered = [&](const Touch* t) {
        return std::find(ignoredTouches_.begin(), ignoredTouches_.end(), t->id()) ==
               ignoredTouches_.end();
    };
    std::vector<Touch*> batch;
    switch (ev.kind) {
        case InputEvent::Kind::TouchDown:
            for (const InputEvent::Point& p : ev.points) {
                if (Touch* stale = activeTouch(p.id)) {
                    // The platform lost this finger's end: close it before reusing the id.
                    if (delivered(stale)) events_->dispatchTouches(TouchPhase::Cancelled, {stale});
                    endTouch(stale);
                }
                // Until multi-touch is on, only a first finger is tracked.
                if (!multi && !activeTouches_.empty()) continue;
                // The list owns the new touch's initial reference; endTouch() or reset() gives it
                // back.
                auto* t = new Touch(p.id, frameToView(p.framePixels));
                activeTouches_.push_back(t);
                if (!events_->isEnabled()) {
                    ignoredTouches_.push_back(p.id);
                    continue;
                }
                batch.push_back(t);
            }
            events_->dispatchTouches(TouchPhase::Began, batch);
            break;
        case InputEvent::Kind::TouchMove:
            for (const InputEvent::Point& p : ev.points) {
                Touch* t = activeTouch(p.id);
                if (t == nullptr) continue;
                // Ignored touches are moved too, though only delivered ones enter the batch.
                // Points with no tracked touch, such as a second finger while multi-touch is off,
                // are skipped.
                t->moveTo(frameToView(p.framePixels));
                if (delivered(t)) batch.push_back(t);
            }
            events_->dispatchTouches(TouchPhase::Moved, batch);
            break;
        case InputEvent::Kind::TouchUp:
        case InputEvent::Kind::TouchCancel: {
            const bool up = ev.kind == InputEvent::Kind::TouchUp;
            // Holds all touches to close, while `batch` holds only those to report, since ignored
            // ones must be released as well. The duplicate check matters because ending one touch
            // twice would release it twice.
            std::vector<Touch*> ending;
            for (const InputEvent::Point& p : ev.points) {
                Touch* t = activeTouch(p.id);
                if (t == nullptr || std::find(ending.begin(), ending.end(), t) != ending.end())
                    continue;
                if (up) t->moveTo(frameToView(p.framePixels));
                ending.push_back(t);
                if (delivered(t)) batch.push_back(t);
            }
            events_->dispatchTouches(up ? TouchPhase::Ended : TouchPhase::Cancelled, batch);
            // Done after dispatch, so the touches are still tracked and alive while handlers use
            // them.
            for (Touch* t : ending) endTouch(t);
            break;
        }
        default: break;
    }
}

// Three passes give a fixed order by kind, whatever the order of arrival: a queue of Background,
// KeyReleased, TouchDown is handled as touch, key, background. Within touches, and within keys,
// arrival order is kept.
void Director::dispatchInput() {
    if (input_.empty()) return;
    std::vector<InputEvent> events;
    events.swap(input_);  // input queued by handlers waits for the next frame
    auto isTouch = [](InputEvent::Kind k) {
        return k == InputEvent::Kind::TouchDown || k == InputEvent::Kind::TouchMove ||
               k == InputEvent::Kind::TouchUp || k == InputEvent::Kind::TouchCancel;
    };
    for (const InputEvent& ev : events) {
        if (isTouch(ev.kind)) dispatchTouchEvent(ev);
    }
    for (const InputEvent& ev : events) {
        if (ev.kind == InputEvent::Kind::KeyReleased) events_->dispatchKey(ev.key, false);
    }
    for (const InputEvent& ev : events) {
        if (app_ == nullptr) break;
        if (ev.kind == InputEvent::Kind::Background) app_->applicationDidEnterBackground();
        if (ev.kind == InputEvent::Kind::Foreground) app_->applicationWillEnterForeground();
    }
}

// --- the frame -------------------------------------------------------------

void Director::stepFrame() {
    ++frames_;
    // Multiplied rather than accumulated, so rounding errors do not build up: frame 600 at 1/60 s
    // is 10 s.
    time_ = double(frames_) * interval_;

    platform().mainQueue().drain();
    dispatchInput();
    // Pausing stops actions and timers only; queued work, input, scene changes and drawing go on,
    // so an input handler can still resume.
    if (!paused_) {
        // Actions open the pass, so timers they schedule wait for the next one.
        scheduler_->beginPass();
        actions_->update(float(interval_));
        scheduler_->update(interval_);
    }
    // Comes after the updates, so no scene is swapped out in the middle of them, and before
    // drawing, so the frame shows the new scene.
    applyPendingScene();
    if (drawEnabled_ && drawHook_ && running_ != nullptr) drawHook_(running_);
    // Drained last, so objects autoreleased during the frame survive until it has been drawn.
    AutoreleasePool::instance().drain();
}

// --- teardown --------------------------------------------------------------

void Director::reset() {
    Transition* t = transition_;
    transition_ = nullptr;
    if (next_ != nullptr) {
        Scene* pending = next_;
        next_ = nullptr;
        // Must come before `running_` is cleared, because discard() compares against it to spare
        // the running scene.
        discard(pending, nullptr);
    }
    auto teardown = [](Scene* s) {
        if (s == nullptr) return;
        if (s->isRunning()) s->onExit();
        s->cleanup();
    };
    // While a transition runs it is also `running_`, so both of its scenes are torn down here
    // before the release below can destroy it and them. The outgoing scene may be null when
    // nothing ran before.
    if (t != nullptr) {
        teardown(t->inScene());
        teardown(t->outScene());
    }
    if (Scene* r = running_) {
        running_ = nullptr;
        teardown(r);
        r->release();
    }
    lastRequested_.reset();
    // Open touches are released without a cancel event, as the scenes that would hear it are
    // already torn down.
    for (Touch* touch : activeTouches_) touch->release();
    activeTouches_.clear();
    ignoredTouches_.clear();
    input_.clear();
    // The first drain runs with the old managers still in place, so objects destroyed by it can
    // still reach them. The second, after the swap, collects whatever the old managers pooled as
    // they went.
    drainPoolFully();

    // Fresh managers; whatever outlived its scene is dropped with the old ones.
    scheduler_ = std::make_unique<Scheduler>();
    actions_ = std::make_unique<ActionManager>();
    events_ = std::make_unique<EventDispatcher>();
    drainPoolFully();

    // Back to the starting state: with no design resolution set, winSize() reports this frame
    // size. Clearing the hooks and the application pointer keeps a later run from calling into the
    // previous one.
    frameSize_ = {768, 1024};
    design_ = {};
    hasDesign_ = false;
    interval_ = 1.0 / 60.0;
    stats_ = false;
    paused_ = false;
    drawEnabled_ = false;
    drawHook_ = nullptr;
    onSceneRequested = nullptr;
    app_ = nullptr;
    frames_ = 0;
    time_ = 0;
}

void Director::purgeCachedData() {
    textureCache().removeUnusedTextures();
    spriteFrameCache().removeUnusedSpriteFrames();
}

}  // namespace moor
