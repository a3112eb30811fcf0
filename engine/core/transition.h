// Scene transitions: the two scenes, a kind and a progress for the compositor to draw.
#pragma once

#include <string>

#include "core/node.h"

namespace moor {

// The built-in kinds, numbered as the game numbers them; Custom is a game-defined one.
enum class TransitionKind : int {
    CrossFade = 0,
    FadeThroughColor = 1,  // through black by default
    TileFadeFromBottomLeft = 2,
    TileFadeDown = 3,
    TileFadeFromTopRight = 4,
    TileFadeUp = 5,
    FlipAngular = 6,
    FlipHorizontal = 7,
    FlipVertical = 8,
    JumpZoom = 9,
    MoveInFromBottom = 10,
    MoveInFromLeft = 11,
    MoveInFromRight = 12,
    MoveInFromTop = 13,
    PageTurnForwards = 14,
    Progress = 15,
    ProgressHorizontal = 16,
    ProgressInOut = 17,
    ProgressOutIn = 18,
    ProgressRadialCounterClockwise = 19,
    ProgressRadialClockwise = 20,
    ProgressVertical = 21,
    RotoZoom = 22,
    ShrinkGrow = 23,
    SlideInFromBottom = 24,
    SlideInFromLeft = 25,
    SlideInFromRight = 26,
    SlideInFromTop = 27,
    SplitColumns = 28,
    SplitRows = 29,
    TurnOffTiles = 30,
    ZoomFlipAngular = 31,
    ZoomFlipHorizontal = 32,
    ZoomFlipVertical = 33,
    Custom = 1000,
};

inline constexpr int kBuiltInTransitionCount = 34;

// The stable short name written to traces ("crossfade", "fade", ...; "custom").
const char* transitionKindName(TransitionKind kind);
// False (and `out` untouched) for numbers outside the built-in range.
bool transitionKindFromIndex(int index, TransitionKind& out);

// A scene that shows the outgoing scene turning into the incoming one. The director
// enters the incoming scene when the transition starts, keeps the outgoing one running,
// and at the end exits and cleans up the outgoing scene and makes the incoming one the
// running scene. Neither scene is a child: the compositor draws them from inScene(),
// outScene(), kind() and progress() (the outgoing first, skipping a hidden one), then the
// transition's own children above both.
//
// A game-defined transition derives with kind Custom, adds its own child nodes, runs
// actions on them, hides or shows either scene, and calls finish() when it is done.
class Transition : public Scene {
public:
    // Null when `incoming` is null.
    static Transition* create(TransitionKind kind, float duration, Scene* incoming);
    // Null for a kind number outside 0..33 (nothing should be replaced then).
    static Transition* createByIndex(int kind, float duration, Scene* incoming);

    ~Transition() override;
    using Scene::init;
    bool init(TransitionKind kind, float duration, Scene* incoming);

    TransitionKind kind() const { return kind_; }
    // What traces call it: the kind's short name; a custom transition overrides it.
    virtual const char* transitionName() const;
    const char* typeName() const override { return "Transition"; }

    Scene* inScene() const { return in_; }
    Scene* outScene() const { return out_; }  // null until started, or with no scene before
    float duration() const { return duration_; }
    // Seconds since the transition started, and that over the duration, clamped to 0..1.
    double elapsed() const { return elapsed_; }
    float progress() const;
    // Colour of "fade through colour" (black unless set).
    Color3B fadeColor() const { return fadeColor_; }
    void setFadeColor(Color3B c) { fadeColor_ = c; }

    // Built-in kinds finish when the duration is over; a custom one when it calls finish()
    // (or at the end of the duration when this is switched on).
    void setFinishesAtEnd(bool on) { finishesAtEnd_ = on; }
    bool finishesAtEnd() const { return finishesAtEnd_; }
    // Ends the transition; the director swaps the scenes at the end of this frame's pass.
    void finish();
    bool isFinished() const { return finished_; }

    // Searches the transition's own children, then the incoming, then the outgoing scene.
    Node* findByName(const std::string& name) override;

    // Called by the director when the transition becomes the running scene.
    void start(Scene* outgoing);

    void onEnter() override;

protected:
    // Called once the incoming scene has entered (custom transitions start their actions).
    virtual void onTransitionStart() {}

private:
    void tick(float dt);

    TransitionKind kind_ = TransitionKind::CrossFade;
    float duration_ = 0;
    double elapsed_ = 0;
    Scene* in_ = nullptr;   // retained
    Scene* out_ = nullptr;  // retained
    Color3B fadeColor_{0, 0, 0};
    bool finishesAtEnd_ = true;
    bool finished_ = false;
    bool started_ = false;
};

}  // namespace moor
