// The scene-building toolkit: scaled sprites, image buttons, one-item menus, action
// factories, the scene-switch helper and the tap feedback every scene uses.
#pragma once

#include <string>

#include "base/math.h"
#include "core/actions.h"
#include "core/ease.h"
#include "core/menu.h"
#include "core/sprite.h"

// The scaling rule: design points to window points for the window the director reports.
struct ScaleFactors {
    float fx = 1, fy = 1, f = 1;
};
ScaleFactors scaleFactorsFor(moor::Size window);
ScaleFactors scaleFactors();  // for the director's window size
// (x · fx, y · fy), in single precision as (W / divisor) · x.
moor::Vec2 designPoint(float x, float y);

class QorImage : public moor::Sprite {
public:
    static QorImage* imageAdd(moor::Node* parent, const std::string& file, float x, float y);
    static QorImage* imageAdd(const std::string& file);

    void imageChange(const std::string& file);
    void applyPosition(float x, float y) { setPosition(x, y); }
    void applyPositionX(float x) { setPositionX(x); }
    void applyPositionY(float y) { setPositionY(y); }
    void applyRotation(float angle) { setRotation(angle); }
    void applyScale(float s) { setScale(s); }
    void applyScaleX(float s) { setScaleX(s); }
    void applyScaleY(float s) { setScaleY(s); }
    void applyHidden(bool hidden) { setVisible(!hidden); }
    // a on the 0..255 scale, truncated to an unsigned integer, low 8 bits kept.
    void applyAlpha(float a);
    void applyFlipX(bool flag) { setFlippedX(flag); }
    void applyAnchorPoint(float ax, float ay) { setAnchorPoint({ax, ay}); }
    void applyColor(uint8_t r, uint8_t g, uint8_t b) { setColor({r, g, b}); }
    void applyAction(moor::Action* action) { runAction(action); }
    float fetchPositionX() const { return position().x; }
    float fetchPositionY() const { return position().y; }
    float fetchAlpha() const { return float(opacity()); }
};

// Converts a float to an opacity the way applyAlpha does (NaN and negatives give 0).
uint8_t alphaFromFloat(float a);

class QorButtonImage : public moor::MenuItemImage {
public:
    template <class T>
    static QorButtonImage* imageAdd(const std::string& normalFile, const std::string& selectedFile,
                                    T* target, void (T::*callback)(moor::Ref*)) {
        return create(normalFile, selectedFile, [target, callback](moor::Ref* sender) {
            (target->*callback)(sender);
        });
    }
    static QorButtonImage* create(const std::string& normalFile, const std::string& selectedFile,
                                  Callback callback);
};

class QorButton : public moor::Menu {
public:
    static QorButton* btnAdd(moor::MenuItem* item, moor::Node* parent, float x, float y);

    void applyPosition(float x, float y) { setPosition(x, y); }
    void applyPositionY(float y) { setPositionY(y); }
    void applyRotation(float angle) { setRotation(angle); }
    void applyScale(float s) { setScale(s); }
    void applyScaleX(float s) { setScaleX(s); }
    void applyScaleY(float s) { setScaleY(s); }
    void applyAnchorPoint(float ax, float ay) { setAnchorPoint({ax, ay}); }
    void applyHidden(bool hidden) { setVisible(!hidden); }
    void applyAction(moor::Action* action) { runAction(action); }
};

// Action factories: each returns a new action and does nothing else.
struct QorMoveTo {
    static moor::MoveTo* applyMove(float duration, float x, float y);
};
struct QorScaleTo {
    static moor::ScaleTo* applyScale(float duration, float s);
    static moor::ScaleTo* applyScale(float duration, float sx, float sy);
};
struct QorRotateBy {
    static moor::RotateBy* applyRotate(float duration, float angle);
};
struct QorSequence {
    // The list ends with a null entry, as the scenes write it.
    template <class... A>
    static moor::Sequence* applySequence(A... actions) {
        std::vector<moor::FiniteTimeAction*> list;
        bool ended = false;
        for (moor::FiniteTimeAction* a : {static_cast<moor::FiniteTimeAction*>(actions)...}) {
            if (!a) ended = true;
            if (!ended) list.push_back(a);
        }
        return moor::Sequence::create(list);
    }
    static moor::Sequence* applyWithTwoActions(moor::FiniteTimeAction* a1, moor::FiniteTimeAction* a2);
};
struct QorRepeatForever {
    static moor::RepeatForever* applyRepeatForever(moor::FiniteTimeAction* a);
};
struct QorDelayTime {
    static moor::DelayTime* applyDelayTime(float t);
};
struct QorEaseBackIn {
    static moor::EaseBackIn* applyAction(moor::FiniteTimeAction* a);
};
struct QorEaseBackOut {
    static moor::EaseBackOut* applyAction(moor::FiniteTimeAction* a);
};
struct QorEaseOut {
    static moor::EaseOut* applyEaseOut(moor::FiniteTimeAction* a, float rate);
};
struct QorEaseBounceOut {
    static moor::EaseBounceOut* applyEaseBounceOut(moor::FiniteTimeAction* a);
};
struct QorFadeIn {
    static moor::FadeIn* applyFadeIn(float t);
};
struct QorHide {
    static moor::Hide* create() { return moor::Hide::create(); }
};
struct QorShow {
    static moor::Show* create() { return moor::Show::create(); }
};

// The 34 scene-transition kinds of the scene-switch helper.
enum class QorTransition : int {
    CrossFade = 0, Fade = 1, FadeBL = 2, FadeDown = 3, FadeTR = 4, FadeUp = 5, FlipAngular = 6,
    FlipX = 7, FlipY = 8, JumpZoom = 9, MoveInB = 10, MoveInL = 11, MoveInR = 12, MoveInT = 13,
    PageTurn = 14, Progress = 15, ProgressHorizontal = 16, ProgressInOut = 17,
    ProgressOutIn = 18, ProgressRadialCCW = 19, ProgressRadialCW = 20, ProgressVertical = 21,
    RotoZoom = 22, ShrinkGrow = 23, SlideInB = 24, SlideInL = 25, SlideInR = 26, SlideInT = 27,
    SplitCols = 28, SplitRows = 29, TurnOffTiles = 30, ZoomFlipAngular = 31, ZoomFlipX = 32,
    ZoomFlipY = 33,
};
inline constexpr int kQorTransitionCount = 34;

struct QorNavigation {
    static void presentView(moor::Scene* scene);
    // Any kind outside 0..33 replaces nothing.
    static void presentView(moor::Scene* scene, int kind, float duration);
    static void presentView(moor::Scene* scene, QorTransition kind, float duration) {
        presentView(scene, int(kind), duration);
    }
};

enum class ActionEffects : int { Squash = 10 };

struct QorActionEffects {
    static void QorEntryAction(moor::Node* node, float duration, float delay, int effect);
};

// The sound switch every scene shares: flips `music` and sets the music and effects volumes
// to match; returns the switch's picture for the new state.
const char* toggleSound();
// The sound switch's picture for the current state of `music`.
const char* soundPicture();

// Tap feedback.
void TapSound();
void TapEffectHelpr(moor::Node* node);
void ScaleInOutEffect(moor::Node* node);
