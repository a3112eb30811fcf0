// The hospital: the hurt character, the shelf of tools dragged onto his wounds, the x-ray
// steered with a joystick, and the ways back to the title.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MaskNode.h"
#include "MenuTouchDown.h"
#include "QorImage.h"
#include "SceneNodes.h"
#include "XTLayer.h"
#include "core/event.h"
#include "core/particle_node.h"
#include "core/render_texture.h"
#include "core/texture.h"
#include "platform/audio.h"

class Hospital_View : public XTLayer {
public:
    static moor::Scene* scene();
    // The pictures its build loads, for decoding them ahead.
    static std::vector<std::string> pictures();
    static Hospital_View* create() { return moor::createAutoreleased<Hospital_View>(); }
    const char* typeName() const override { return "Hospital_View"; }

    // Which wounds the character has, resolved from the pain globals at build (legs win
    // over arms over face).
    enum class Injury { None, Legs, Arms, Face };
    Injury injury() const { return injury_; }

    // The treatment record, one entry per step (the checklist reads it).
    static constexpr int kDoneFlags = 12;
    // Tools and markers out of use wait here, far outside the window.
    static constexpr float kParkX = 10000, kParkY = 10000;

    // --- set-up and switches (Hospital_View.cpp)
    bool init() override;
    void hideUI();
    void showUI();
    void DisableTouch();
    void EnableTouch();
    void EnableKeyBack(float dt = 0);
    void DisableKeyBack();
    void func_Button_Disable();
    void func_Button_Enable();
    void func_Setting_Button_Disable();
    void func_Setting_Button_Enable(float dt = 0);
    void func_touch_enable(float dt = 0);
    void func_notepad_in_out(float dt = 0);
    void func_help_me_sound(float dt = 0);
    void xtDoubleTapGesture(moor::Vec2 point) override;

    // --- dragging and applying the tools (Hospital_View_Touch.cpp)
    virtual bool onTouchBeganHospital(moor::Touch* touch, moor::Event* event);
    virtual void onTouchMovedHospital(moor::Touch* touch, moor::Event* event);
    virtual void onTouchEndedHospital(moor::Touch* touch, moor::Event* event);
    // A cancelled touch puts the tool away as a lifted finger does.
    void onTouchCancelledHospital(moor::Touch* touch, moor::Event* event);

    // --- the tools (Hospital_View_Tools.cpp)
    void func_injection_Action(moor::Ref* sender);
    void func_bandaid_Action(moor::Ref* sender);
    void func_xray_Action(moor::Ref* sender);
    void func_spray_Action(moor::Ref* sender);
    void func_hotplaster_Action(moor::Ref* sender);
    void func_cotton_Action(moor::Ref* sender);
    void func_action_done(float dt = 0);
    void func_spray_done();
    void func_hotplaster_done();
    void func_xray_sound_pause(float dt = 0);
    void func_xray_zorder();
    void func_create_particle();
    void func_injection_jelly();

    // --- menu, sound, keys and the x-ray's motion (Hospital_View_Menu.cpp, Hospital_View_Xray.cpp)
    void play_tap_sound(moor::Ref* sender);
    void func_Home_Action(float dt = 0);
    void func_Sound_Action(moor::Ref* sender);
    void func_Setting_Action(moor::Ref* sender);
    void method_one(moor::Ref* sender);
    void onKeyReleased(moor::KeyCode code, moor::Event* event) override;
    void flying(float dt);
    void ClearTexture();
    void drawTexture();
    static float HeronsFormula(float x1, float y1, float x2, float y2, float x3, float y3);
    static bool TriangleFormula(float x1, float y1, float x2, float y2, float x3, float y3, float px,
                                float py);

    // --- checklist (Hospital_View_Checklist.cpp)
    void create_notepad_layer();
    void func_check_completion(float dt);
    void func_notepad_Action(moor::Ref* sender);

    // --- popups and the plaster workshop (Hospital_View_Popups.cpp, Hospital_View_Plaster.cpp)
    void func_create_popup_bandage_layer();
    // Opens the bandage popup, or the food popup while a request is being served.
    void func_popup_bandages();
    // An option of either popup; the item's tag is its number.
    void func_popup_bandage_touch(moor::Ref* sender);
    void func_close_action(moor::Ref* sender);
    void func_popup_close(float dt = 0);
    // The x-ray hides the bubbles from its start (the tools call it), as the workshop does.
    void func_bubbles_enable(bool on);
    void func_Random_Food(float dt = 0);
    void func_Create_Plaster_View_PlayArea();
    void func_join_bone(float dt = 0);
    void func_plaster_Action(moor::Ref* sender);
    // Finishing a laid bandage 4 s after its design: face, the left limb, the right limb.
    void func_remove_bandage1(float dt = 0);
    void func_remove_bandage2(float dt = 0);
    void func_remove_bandage3(float dt = 0);

private:
    // Kept nodes built from rows (Hospital_View.cpp).
    static const NodeRow<Hospital_View> kWoundRows[];
    static const NodeRow<Hospital_View> kToolRows[];
    static const NodeRow<Hospital_View> kMarkerRows[];

    // Shared helpers (Hospital_View.cpp).
    // Stops the node's actions and puts it at the parking point.
    void park(moor::Node* node);
    void placeAt(moor::Node* node, float x, float y, moor::Vec2 offset = {});
    // Both exist and their boxes meet (touching edges count).
    static bool overlaps(const moor::Node* a, const moor::Node* b);
    // An arrow nudged for ever between two design points (with an offset in points).
    void nudge(QorImage* arrow, moor::Vec2 from, moor::Vec2 to, moor::Vec2 offset = {});
    // Any tool in the hand.
    bool toolInHand() const;
    MenuTouchDown* addToolButton(MenuTouchDown* Hospital_View::*menu, const char* menuName,
                                 const char* picture, void (Hospital_View::*callback)(moor::Ref*),
                                 moor::Vec2 design, moor::Vec2 offset);

    // Dragging and the tools (Hospital_View_Touch.cpp, Hospital_View_Tools.cpp).
    void hideForDrag();
    void dragInjection();
    void dragBandage();
    void dragSpray();
    void dragHotplaster();
    void dragCotton();
    void steerJoystick();
    // The x-ray head's velocity for the knob at `p`; none inside the central square.
    static std::optional<moor::Vec2> joystickZone(moor::Vec2 center, float radius, moor::Vec2 p);
    // A tool button back on the shelf at full size, even when it was taken while growing in.
    void showToolButton(MenuTouchDown* menu);
    // The cleaning sparkle, shown at `at` for 3 s.
    moor::ParticleNode* cleaningSparkle(moor::Vec2 at);

    Injury injury_ = Injury::None;

    // --- scalar state, in its given order
    moor::EffectId xray_sound_id = 0;
    int32_t cast_pending = 1000;
    moor::Size win_size;
    moor::Vec2 touch_point;
    int32_t settings_closed = 1;
    int32_t injection_on = 0;
    int32_t bandage_on = 0;
    int32_t fracture_found = 0;
    int32_t spray_on = 0;
    int32_t spray_spot_a = 0, spray_spot_b = 0, spray_spot_c = 0;
    int32_t spray_hits_1 = 0, spray_hits_2 = 0;
    int32_t heat_hits_1 = 0, heat_hits_2 = 0;
    int32_t heat_thanks_2 = 0;
    int32_t bandage_hits_a = 0, bandage_hits_b = 0;
    int32_t spray_thanks_1 = 0, heat_thanks_1 = 0, spray_thanks_2 = 0;
    int32_t spray_burst_1 = 0, spray_burst_2 = 0, heat_burst_1 = 0, heat_burst_2 = 0;
    int32_t hotplaster_on = 0;
    int32_t heat_spot_a = 0, heat_spot_b = 0;
    int32_t cotton_on = 0;
    int32_t cast_state = 0;
    int32_t bandage_done_face = 0, bandage_done_arm_left = 0, bandage_done_arm_right = 0,
            bandage_done_leg_left = 0, bandage_done_leg_right = 0;
    bool cotton_used = false;
    bool bandage_pending_1 = false, bandage_pending_2 = false, bandage_pending_3 = false,
         bandage_pending_4 = false, bandage_pending_5 = false;
    bool joystick_held = false;
    std::array<bool, kDoneFlags> done_flags{};
    bool spray_second_open = false;
    bool heat_second_open = false;
    moor::EffectId cotton_sound_id = 0;
    moor::EffectId xray_intro_sound_id = 0;
    int32_t xray_presses = 0;
    int32_t spray_done_count = 0, heat_done_count = 0, injection_done_count = 0;
    moor::Vec2 xray_velocity;
    moor::Vec2 joystick_center;
    float joystick_radius = 0;
    std::array<int32_t, 6> row_done{};
    // The workshop's painting and cutting tools in the hand (the workshop comes later).
    int32_t brush_on = 0, scissor_on = 0;
    // A limb bandage has been finished, so its sparkle is drawn into the x-ray's canvas.
    int32_t limb_sparkle_1 = 0, limb_sparkle_2 = 0;

    // --- kept nodes, in creation order
    QorImage* bg_image = nullptr;
    QorButtonImage* home_item = nullptr;
    QorButton* home_menu = nullptr;
    QorButtonImage* sound_item = nullptr;
    QorButton* sound_menu = nullptr;
    QorButtonImage* setting_item = nullptr;
    QorButton* setting_menu = nullptr;
    QorImage* food_use_sprite = nullptr;
    QorImage* coke_use_sprite = nullptr;
    QorImage* chocolate_use_sprite = nullptr;
    moor::Layer* char_layer = nullptr;
    QorImage* char_image = nullptr;
    moor::RenderTexture* xray_canvas = nullptr;
    QorImage* xray_mask = nullptr;
    QorImage* blood = nullptr;  // face injury only
    QorImage* arm_pain_left = nullptr;
    QorImage* arm_pain_right = nullptr;
    QorImage* leg_wound_left = nullptr;
    QorImage* leg_wound_right = nullptr;
    QorImage* face_wound_1 = nullptr;  // a child of char_layer
    QorImage* face_wound_2 = nullptr;
    QorImage* arm_scratch_left = nullptr;
    QorImage* leg_scratch_right = nullptr;
    QorImage* leg_scratch_left = nullptr;
    QorImage* arm_scratch_right = nullptr;
    QorImage* char_broken = nullptr;
    QorImage* glass_sprite = nullptr;
    QorImage* water_sprite = nullptr;
    QorImage* shelf = nullptr;
    QorButtonImage* injection_item = nullptr;
    MenuTouchDown* injection_menu = nullptr;
    QorButtonImage* bandage_item = nullptr;
    MenuTouchDown* bandage_menu = nullptr;
    QorButtonImage* xray_item = nullptr;
    MenuTouchDown* xray_menu = nullptr;
    QorButtonImage* spray_item = nullptr;
    MenuTouchDown* spray_menu = nullptr;
    QorButtonImage* hotplaster_item = nullptr;
    MenuTouchDown* hotplaster_menu = nullptr;
    QorButtonImage* cotton_item = nullptr;  // face injury only
    MenuTouchDown* cotton_menu = nullptr;   // face injury only
    moor::ParticleNode* spray_particle = nullptr;
    QorImage* dustbin = nullptr;
    QorImage* injection_tool = nullptr;
    QorImage* bandage_tool = nullptr;
    QorImage* bandage_patch_1 = nullptr;
    QorImage* bandage_patch_2 = nullptr;
    QorImage* bandage_patch_3 = nullptr;
    QorImage* xray_tool = nullptr;
    QorImage* xray_anim = nullptr;
    QorImage* spray_tool = nullptr;
    QorImage* spray_mist = nullptr;
    QorImage* joystick_base = nullptr;
    QorImage* joystick = nullptr;
    QorImage* hotplaster_tool = nullptr;
    QorImage* cotton_tool = nullptr;  // face injury only
    QorImage* cotton_red = nullptr;   // face injury only
    QorImage* arrow_1 = nullptr;
    QorImage* arrow_2 = nullptr;
    QorImage* arrow_3 = nullptr;
    QorImage* xray_play = nullptr;
    QorImage* xray_round_play = nullptr;
    QorImage* injection_target = nullptr;
    QorImage* injection_probe = nullptr;
    QorImage* fracture_spot = nullptr;
    QorImage* xray_probe = nullptr;
    QorButtonImage* imagine_food_item = nullptr;
    QorButton* imagine_food_menu = nullptr;
    QorButtonImage* imagine_coke_item = nullptr;
    QorButton* imagine_coke_menu = nullptr;
    QorButtonImage* imagine_chocolate_item = nullptr;
    QorButton* imagine_chocolate_menu = nullptr;
    QorButtonImage* imagine_water_item = nullptr;
    QorButton* imagine_water_menu = nullptr;
    QorButtonImage* notepad_item = nullptr;
    QorButton* notepad_menu = nullptr;
    QorImage* plate = nullptr;
    QorButtonImage* plaster_item = nullptr;
    MenuTouchDown* plaster_menu = nullptr;
    QorImage* plaster_image = nullptr;
    moor::ParticleNode* face_sparkle = nullptr;  // the finished bandages' sparkles
    moor::ParticleNode* limb_sparkle = nullptr;
    moor::MenuItemImage* title_item = nullptr;
    moor::Menu* title_menu = nullptr;

    moor::KeyboardListener* key_listener = nullptr;
    moor::TouchOneByOneListener* touch_listener = nullptr;

    // --- state and nodes of the checklist (Hospital_View_Checklist.cpp)
    QorImage* notepad_shade = nullptr;
    QorImage* notepad_page = nullptr;
    QorImage* tick_1 = nullptr;
    QorImage* tick_2 = nullptr;
    QorImage* tick_3 = nullptr;
    QorImage* tick_4 = nullptr;
    QorImage* tick_5 = nullptr;
    QorImage* tick_6 = nullptr;
    QorButtonImage* notepad_close_item = nullptr;
    QorButton* notepad_close_menu = nullptr;
    // The result's three sparkle bursts, in firing order.
    std::array<moor::ParticleNode*, 3> result_burst{};
    // Set once by the completion test; nothing brings the food cycle back after it.
    bool level_complete = false;
    std::array<QorImage*, 6> ticks() const { return {tick_1, tick_2, tick_3, tick_4, tick_5, tick_6}; }
    bool rowRuleHolds(int row) const;
    void updateRowsDone();
    // The tool buttons may come back: nothing in the hand, no injection or x-ray under way,
    // no cast waiting and the level still in play.
    bool mayUnlockTools() const;
    void func_check_tool_done(float dt = 0);
    void func_notepad_close_Action(moor::Ref* sender);
    void func_level_complete(float dt = 0);
    void func_create_levels(float dt = 0);
    void func_1_star(float dt = 0);
    void func_2_star(float dt = 0);
    void func_3_star(float dt = 0);
    // --- state and nodes of the bandage and food popups (Hospital_View_Popups.cpp)
    static constexpr int kBandageDesigns = 10, kFoodOptions = 6;
    int32_t bandage_choice = 0;
    int32_t food_request = 0, coke_request = 0, chocolate_request = 0;
    int32_t food_eaten = 0, coke_drunk = 0, chocolate_eaten = 0;
    int32_t food_choice = 0, coke_choice = 0, chocolate_choice = 0;
    // Indexed by design or option number, 1 to N; slot 0 stays empty.
    std::array<QorButtonImage*, kBandageDesigns + 1> bandage_option_item{};
    std::array<QorButton*, kBandageDesigns + 1> bandage_option_menu{};
    QorImage* bandage_popup = nullptr;
    QorImage* popup_shade = nullptr;
    QorImage* food_popup = nullptr;  // of the current opening
    QorButtonImage* popup_close_item = nullptr;
    QorButton* popup_close_menu = nullptr;
    std::array<QorButtonImage*, kFoodOptions + 1> food_option_item{};
    std::array<QorButton*, kFoodOptions + 1> food_option_menu{};
    bool foodMode() const { return food_request == 1 || coke_request == 1 || chocolate_request == 1; }
    std::array<QorButton*, 4> bubbleMenus() const {
        return {imagine_food_menu, imagine_coke_menu, imagine_chocolate_menu, imagine_water_menu};
    }
    // The food cycle's 15 s schedule, never again once the level is complete.
    void scheduleFoodCycle();
    void func_all_tag_zero();
    void func_create_popup_layer();
    void func_imagine_food();
    void func_imagine_coke();
    void func_imagine_chocolate();
    void func_imagine_water();
    void func_hide_food_imagine(float dt = 0);
    void func_hide_coke_imagine(float dt = 0);
    void func_hide_chocolate_imagine(float dt = 0);
    void func_hide_water_imagine(float dt = 0);
    void func_food_imagine_Action(moor::Ref* sender);
    void func_coke_imagine_Action(moor::Ref* sender);
    void func_chocolate_imagine_Action(moor::Ref* sender);
    void func_water_imagine_Action(moor::Ref* sender);
    void func_remove_food(float dt = 0);
    void func_remove_coke(float dt = 0);
    void func_remove_chocolate(float dt = 0);
    void func_remove_glass_water(float dt = 0);
    void func_chewing_sound(float dt = 0);
    void func_drinking_sound(float dt = 0);
    void func_enable_close_btn(float dt = 0);
    // Every wound waiting for a design finishes 4 s from now; a design above 0 shows on its patch.
    void finishPendingWounds(int design);
    void serveRequest(QorButton* bubble, void (Hospital_View::*hide)(float), int32_t& request);
    // --- state and nodes of the fracture and the plaster workshop (Hospital_View_Plaster.cpp)
public:
    // The touch handlers' hooks: the cast drag, painting and cutting on a move; the plaster
    // release, the scissors reset and the cast tap when a finger lifts.
    // The touch gives the previous location for painting; without it the last point seen is used.
    void func_plaster_touch_moved(moor::Touch* touch = nullptr);
    void func_plaster_touch_ended();
    void func_hide_maskLayer(float dt = 0);
    void func_show_plate(float dt = 0);
    void func_Create_Plaster_View();
    void func_Show_Menu();
    void func_Hide_Menu();
    void maskedSpriteWithSprite(moor::Sprite* picture, moor::Sprite* mask, float dx, float dy);
    void func_PencilThumbAction(moor::Ref* item);
    void func_scissorbtn_Action(moor::Ref* sender);
    void func_eraserbtn_Action(moor::Ref* sender);
    void func_correctbtn_Action(moor::Ref* sender);
    // The points a brush move from `from` to `to` stamps: one point apart, from next to
    // `from` up to `to`; none for a move of one point or less.
    static std::vector<moor::Vec2> strokePoints(moor::Vec2 to, moor::Vec2 from);

private:
    static constexpr int kBottles = 10;
    int32_t plaster_hint_count = 0;
    moor::EffectId scissor_sound_id = 0;
    QorImage* cast_sprite = nullptr;
    moor::ParticleNode* cast_sparkle = nullptr;
    moor::ParticleNode* cut_sparkle = nullptr;
    // Indexed by bottle number, 1 to 10; slot 0 stays empty.
    std::array<QorButtonImage*, kBottles + 1> color_bottle_item{};
    std::array<QorButton*, kBottles + 1> color_bottle_menu{};
    QorImage* brush = nullptr;
    QorImage* scissor_sprite = nullptr;
    QorImage* workshop_plaster = nullptr;
    QorImage* workshop_mask_sprite = nullptr;
    QorButtonImage* eraser_item = nullptr;
    QorButtonImage* correct_item = nullptr;
    QorButtonImage* scissor_item = nullptr;
    MenuTouchDown* scissor_menu = nullptr;
    QorButton* eraser_menu = nullptr;
    QorButton* correct_menu = nullptr;
    moor::RenderTexture* paint_canvas = nullptr;
    MaskNode* board_mask = nullptr;
    bool plaster_fresh = false;
    bool workshop_open = false;
    bool cast_cut = false;
    QorImage* plaster_board = nullptr;
    QorImage* workshop_shade = nullptr;
    QorImage* down_panel = nullptr;
    int32_t bottle_count = 0;
    // The last point a move reached, for moves that come without their touch.
    moor::Vec2 paint_last;
    bool paint_has_last = false;
    // The cast's picture for the injury: the hand for exercise_pain 1, the leg otherwise.
    static const char* castPicture();
    // The pictures the workshop's opening loads, decoded ahead from when the plaster is
    // taken (the cast must be on and tapped before the workshop opens).
    static std::vector<std::string> workshopPictures();
    moor::RefPtr<moor::TexturePrefetch> workshop_pictures;
    // Every way out leads to the title: its pictures are decoded ahead once the hospital's
    // own are in, so the title is built at once.
    void PrefetchTitle(float dt);
    moor::RefPtr<moor::TexturePrefetch> title_pictures;
    void pulseNotepad();
    // Removes a workshop node with clean-up and forgets it, so nothing reaches it again.
    template <class T>
    void dropNode(T*& field) {
        if (field) removeChild(field, true);
        field = nullptr;
    }
    void paintMove(moor::Vec2 current, moor::Vec2 previous);
    void cutMove();

    friend class HospitalTestAccess;
};
