// The gym: the character, the strip of ten exercise buttons, the effort bar and the trip
// to the hospital when an exercise is overdone.
#pragma once

#include <array>
#include <vector>

#include "QorImage.h"
#include "QorScrollview.h"
#include "SceneNodes.h"
#include "XTLayer.h"
#include "core/event.h"
#include "core/progress.h"

class PinchDetector;

// The exercises by their slot in `effort_flags` (the order the effort step names them).
enum EffortSlot : int {
    kEffortCycling = 0, kEffortSmallDumbbells, kEffortTreadmill, kEffortRope, kEffortBoxing,
    kEffortBall, kEffortBigDumbbell, kEffortMachine1, kEffortMachine2, kEffortPushUps,
};
// The exercises by their slot in `hurt_flags`.
enum HurtSlot : int {
    kHurtTreadmill = 0, kHurtSmallDumbbells, kHurtCycling, kHurtBoxing, kHurtRope, kHurtBall,
    kHurtBigDumbbell, kHurtMachine1, kHurtMachine2, kHurtPushUps,
};
inline constexpr int kExerciseCount = 10;

class Gym_View : public XTLayer {
public:
    static moor::Scene* scene();
    // The pictures its build loads, for decoding them ahead.
    static std::vector<std::string> pictures();
    static Gym_View* create() { return moor::createAutoreleased<Gym_View>(); }
    const char* typeName() const override { return "Gym_View"; }
    ~Gym_View() override;

    // --- set-up (Gym_View.cpp)
    bool init() override;

    // --- selection, gestures and hints (Gym_View_Selection.cpp)
    void func_exercise_animation(moor::Ref* sender);
    virtual bool onTouchBeganGym(moor::Touch* touch, moor::Event* event);
    virtual void onTouchMovedGym(moor::Touch* touch, moor::Event* event);
    virtual void onTouchEndedGym(moor::Touch* touch, moor::Event* event);
    void xtTapGesture(moor::Vec2 point) override;
    void xtLongTapGesture(moor::Vec2 point) override;
    void xtSwipeGesture(XTTouchDirection direction, float distance, float speed) override;
    void func_hide_arrow_swipe_tap_press();
    void func_swipeThreshold_dec(float dt);
    void func_idle_animation(float dt);
    void func_flag_false(float dt);
    void func_stop_dumbel2_schedulers();
    // The gym machine 2 detectors' callback; the sender is the detector.
    void func_gym2_loop(moor::Ref* sender);

    // --- effort bar, pain and the trip to hospital (Gym_View_Effort.cpp)
    void func_increase_progressBar(float dt);
    void func_decrease_progressBar(float dt);
    void func_show_ouch_image();
    void func_goto_Hospital();

    // --- menu, sounds and memory release (Gym_View_Services.cpp)
    void play_tap_sound(moor::Ref* sender);
    void func_Home_Action(float dt);
    void func_Sound_Action(moor::Ref* sender);
    void func_title_sound(float dt);
    void func_Random_Appreciation_Sounds(float dt);
    void func_stop_random_sounds();
    void func_Button_Disable();
    void func_Button_Enable();
    void func_Exercise_Button_Disable();
    void func_Exercise_Button_Enable(float dt);
    void func_scrolling_enabled(float dt);
    void DisableTouch();
    void EnableTouch(float dt);
    void EnableKeyBack(float dt);
    void onKeyReleased(moor::KeyCode code, moor::Event* event) override;
    void removeallmemory(float dt);

    // Values a test reads.
    static constexpr float kFastStride = 5.0f;    // points per ms: a run, not a walk
    static constexpr float kTopMark = 830;        // head above this: overdone
    static constexpr int kCheerDraws = 11;        // the last draw is silent

    // The voice of cheer draw r (1 to 11); null for the silent one.
    static const char* cheerVoice(int r);
    // Seconds the head takes to sink back from height `designY`.
    static float headReturnTime(float designY);

private:
    // --- routines: cycling, treadmill, rope (Gym_View_Cardio.cpp)
    void func_cycling_animation(float dt);
    void func_cycling_sit_animation(float dt);
    void func_cycling_left_animation();
    void func_cycling_right_animation();
    void func_walker_animation(float dt);
    void func_go_on_walker();
    void func_walker_reset_left_arrow();
    void func_walk();
    void func_run();
    void func_rope_vocal(float dt);
    void func_rope_animation();
    void func_rope_reset_down_arrow();
    void func_rope_exercise();
    void func_show_rope_still(float dt);

    // --- routines: small and big dumbbells, gym machines (Gym_View_Weights.cpp)
    void func_dumbel_vocal(float dt);
    void func_dumbel1_animation();
    void func_dumbel1_take_animation(float dt);
    void func_taking_dumble_sound();
    void func_dumbel1_ready_animation();
    void func_reset_left_arrow();
    void func_reset_right_arrow();
    void func_dumbel1_left_hand_animation();
    void func_dumbel1_right_hand_animation();
    void func_dumbel2_vocal(float dt);
    void func_dumbel2_animation();
    void func_dumbel2_ready(float dt);
    void func_dumbel2_reset_up_arrow();
    void func_dumbel2_exercise();
    void func_taking_big_dumble_sound1(float dt);
    void func_taking_big_dumble_sound2(float dt);
    void func_taking_big_dumble_sound3(float dt);
    void func_taking_big_dumble_sound4(float dt);
    void func_dumbel2_done(float dt);
    void func_gym1_vocal(float dt);
    void func_gym1_animation();
    void func_gym1_sit();
    void func_reset_down_arrow();
    void func_gym1_loop();
    void func_gym2_vocal(float dt);
    void func_gym2_animation();
    void func_gym2_sit(float dt);
    void func_gym2_reset_left_arrow();
    void func_gym2_reset_right_arrow();
    void func_gym2_sound(float dt);
    void func_gym2_sound_1(float dt);

    // --- routines: boxing, ball, push-ups (Gym_View_Floor.cpp)
    void func_punch_vocal(float dt);
    void func_punching_animation();
    void func_punch_start();
    void func_punch_boxing_left();
    void func_punch_boxing_right();
    void func_ball_vocal(float dt);
    void func_ball_animation();
    void func_fall_on_ball(float dt);
    void func_fall_on_ball_sound(float dt);
    void func_ball_loop();
    void func_pushup_vocal(float dt);
    void func_pushup_animation();
    void func_pushup_down();
    void func_pushup_reset_down_arrow();
    void func_pushup_exercise();

    // --- shared steps (Gym_View_Selection.cpp, Gym_View_Effort.cpp)
    // The closing effort step of every routine; `flagFalse` schedules func_flag_false.
    void effortStep(EffortSlot effort, HurtSlot hurt, bool flagFalse);
    void restartCheer();
    // Stops the character's actions and plays frames first..last of `pattern` once, or
    // forever when `loop`.
    void playCharacter(const char* pattern, int first, int last, float delay, bool loop = false);
    // The intro's common steps; `place` puts the character at `at` (design) + `lift` points up.
    void commonIntro(moor::Vec2 at, float lift, bool place = true);
    void emptyPictureCaches();
    // An arrow loop: wait 0.5 s, move in 1 s to `to` (design), call `reset`, forever.
    void arrowLoop(QorImage* arrow, moor::Vec2 to, void (Gym_View::*reset)());
    static void blink(QorImage* hint);
    void pressPulse(moor::Node* node, float a, float b);
    void showAt(QorImage* node, float x, float y, moor::Vec2 offset = {});

    // The kept nodes, built in this order.
    static const NodeRow<Gym_View> kNodeRows[];

    // --- fields, in their given order
    moor::Vec2 touch_point;
    int32_t dumbbell_left_crossed = 0, dumbbell_right_crossed = 0;
    std::array<bool, kExerciseCount> hurt_flags{};
    std::vector<moor::MenuItem*> exercise_buttons;  // retained while the gym lives
    QorImage* arrow_left = nullptr;
    QorImage* arrow_right = nullptr;
    QorImage* arrow_lift = nullptr;
    QorImage* arrow_middle = nullptr;
    QorImage* swipe_hint_left = nullptr;
    QorImage* swipe_hint_right = nullptr;
    QorImage* tap_hint = nullptr;
    QorImage* button_left = nullptr;
    QorImage* button_right = nullptr;
    QorImage* pinch_hint_left = nullptr;
    QorImage* pinch_hint_right = nullptr;
    QorImage* bg_image = nullptr;
    QorImage* char_image = nullptr;
    QorImage* skipping_image = nullptr;
    // By button number 1 to 10; slot 0 stays empty.
    std::array<QorButtonImage*, kExerciseCount + 1> exercise_button{};
    QorScroll* scroller = nullptr;
    QorImage* ouch_image = nullptr;
    QorImage* dumbbell_zone_left = nullptr;
    QorImage* dumbbell_zone_right = nullptr;
    QorButtonImage* home_item = nullptr;
    QorButtonImage* sound_item = nullptr;
    QorButton* home_menu = nullptr;
    QorButton* sound_menu = nullptr;
    moor::KeyboardListener* key_listener = nullptr;
    moor::TouchOneByOneListener* touch_listener = nullptr;
    std::array<int32_t, kExerciseCount> effort_flags{};
    float head_return_time = 0;
    QorImage* bar_frame = nullptr;
    QorImage* danger_head = nullptr;
    QorImage* effort_head = nullptr;
    moor::ProgressTimer* effort_bar = nullptr;
    bool appreciation_armed = true;
    QorImage* danger_marker = nullptr;
    int32_t danger_count = 0;
    int32_t treadmill_ready = 0;
    // The hospital's pictures, decoded during the injury's wait (Gym_View_Effort.cpp).
    moor::RefPtr<moor::TexturePrefetch> hospital_pictures;
    // The picture of the injury the exercise under way leads to, decoded from its first step.
    moor::RefPtr<moor::TexturePrefetch> pain_picture;
    std::string pain_picture_name;

    friend class GymTestAccess;
};
