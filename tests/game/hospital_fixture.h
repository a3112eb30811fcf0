// The hospital, started straight from the title with chosen pain globals, and the private
// parts of the scene that tests read or drive.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AppGlobals.h"
#include "GameApplication.h"
#include "Hospital_View.h"
#include "core/director.h"
#include "launched_fixture.h"
#include "platform/files.h"
#include "support/temp_dir.h"

// Static accessors to the scene's private fields; each hospital test file adds what it needs.
class HospitalTestAccess {
public:
    using H = Hospital_View;
    // Returned by reference, so a test can record a treatment without playing it. The checklist
    // rows are worked out from these entries when the scene next runs.
    static std::array<bool, H::kDoneFlags>& doneFlags(H* h) { return h->done_flags; }
    // The in-hand flags.
    static int32_t& injectionOn(H* h) { return h->injection_on; }
    static int32_t& bandageOn(H* h) { return h->bandage_on; }
    static int32_t& sprayOn(H* h) { return h->spray_on; }
    static int32_t& hotplasterOn(H* h) { return h->hotplaster_on; }
    static int32_t& cottonOn(H* h) { return h->cotton_on; }
    static int32_t& brushOn(H* h) { return h->brush_on; }
    static int32_t& scissorOn(H* h) { return h->scissor_on; }
    // The x-ray.
    static moor::Vec2& xrayVelocity(H* h) { return h->xray_velocity; }
    static bool& joystickHeld(H* h) { return h->joystick_held; }
    static moor::Vec2 joystickCenter(H* h) { return h->joystick_center; }
    static float joystickRadius(H* h) { return h->joystick_radius; }
    static int32_t& fractureFound(H* h) { return h->fracture_found; }
    static moor::EffectId& xraySoundId(H* h) { return h->xray_sound_id; }
    static moor::EffectId& xrayIntroSoundId(H* h) { return h->xray_intro_sound_id; }
    static moor::EffectId& cottonSoundId(H* h) { return h->cotton_sound_id; }
    static int32_t settingsClosed(H* h) { return h->settings_closed; }
    // Advances the x-ray movement by one sixtieth of a second, without waiting for the scheduler.
    static void flying(H* h) { h->flying(1.0f / 60); }
    static void clearTexture(H* h) { h->ClearTexture(); }
    static void drawTexture(H* h) { h->drawTexture(); }
    static void xraySoundPause(H* h) { h->func_xray_sound_pause(); }
    // The nodes.
    static QorImage* xrayTool(H* h) { return h->xray_tool; }
    // Lends the raw pointer while the scene keeps ownership, so it must not be deleted or kept
    // beyond the scene.
    static moor::TexturePrefetch* titlePictures(H* h) { return h->title_pictures.get(); }
    static QorImage* xrayProbe(H* h) { return h->xray_probe; }
    static QorImage* xrayMask(H* h) { return h->xray_mask; }
    static QorImage* xrayPlay(H* h) { return h->xray_play; }
    static QorImage* xrayRoundPlay(H* h) { return h->xray_round_play; }
    static QorImage* fractureSpot(H* h) { return h->fracture_spot; }
    static QorImage* charBroken(H* h) { return h->char_broken; }
    static QorImage* joystick(H* h) { return h->joystick; }
    static QorImage* joystickBase(H* h) { return h->joystick_base; }
    static QorImage* shelf(H* h) { return h->shelf; }
    static moor::RenderTexture* xrayCanvas(H* h) { return h->xray_canvas; }
    static moor::KeyboardListener* keyListener(H* h) { return h->key_listener; }
    static moor::TouchOneByOneListener* touchListener(H* h) { return h->touch_listener; }
    // Maps an index to a menu in the fixed order of the array: 0 is the injection, 1 the bandages,
    // 2 the x-ray, and 5 the cotton. Tests use these numbers directly, so reordering the array
    // changes which tool they check. An index outside 0 to 5 gives null.
    static MenuTouchDown* toolMenu(H* h, int k) {
        MenuTouchDown* menus[] = {h->injection_menu, h->bandage_menu,    h->xray_menu,
                                  h->spray_menu,     h->hotplaster_menu, h->cotton_menu};
        return k >= 0 && k < 6 ? menus[k] : nullptr;
    }
    static QorButton* homeMenu(H* h) { return h->home_menu; }
    static QorButton* soundMenu(H* h) { return h->sound_menu; }
    static QorButtonImage* homeItem(H* h) { return h->home_item; }
    static QorButtonImage* soundItem(H* h) { return h->sound_item; }
    static moor::MenuItemImage* titleItem(H* h) { return h->title_item; }
    // The fracture and the workshop; the hooks driven as the touch handlers drive them.
    struct Workshop {
        // A borrowed pointer: this struct owns nothing and reads the live scene on each call, so
        // it is usable only while the hospital exists.
        H* h;
        // Reads 1000 once the level has ended, as the checklist tests expect.
        int32_t& castState() { return h->cast_state; }
        int32_t& castPending() { return h->cast_pending; }
        int32_t hintCount() { return h->plaster_hint_count; }
        bool& castCut() { return h->cast_cut; }
        bool& open() { return h->workshop_open; }
        bool& fresh() { return h->plaster_fresh; }
        int32_t& brushOn() { return h->brush_on; }
        int32_t& scissorOn() { return h->scissor_on; }
        moor::EffectId scissorSound() { return h->scissor_sound_id; }
        QorImage* cast() { return h->cast_sprite; }
        QorImage* plaster() { return h->workshop_plaster; }
        QorImage* maskSprite() { return h->workshop_mask_sprite; }
        QorImage* board() { return h->plaster_board; }
        QorImage* panel() { return h->down_panel; }
        QorImage* shade() { return h->workshop_shade; }
        QorImage* brush() { return h->brush; }
        QorImage* scissors() { return h->scissor_sprite; }
        moor::RenderTexture* canvas() { return h->paint_canvas; }
        MaskNode* mask() { return h->board_mask; }
        // Indexed from 0 with at(), so a bad index, including a negative one turned into a huge
        // size_t, throws instead of reading past the end.
        QorButtonImage* bottle(int k) { return h->color_bottle_item.at(size_t(k)); }
        QorButton* bottleMenu(int k) { return h->color_bottle_menu.at(size_t(k)); }
        moor::Menu* eraserMenu() { return h->eraser_menu; }
        moor::Menu* correctMenu() { return h->correct_menu; }
        moor::Menu* scissorMenu() { return h->scissor_menu; }
        QorImage* plate() { return h->plate; }
        moor::Menu* plasterMenu() { return h->plaster_menu; }
        QorImage* plasterImage() { return h->plaster_image; }
        QorImage* arrow() { return h->arrow_1; }
        QorImage* legWound() { return h->leg_wound_left; }
        QorImage* armWound() { return h->arm_pain_left; }
        QorImage* charBroken() { return h->char_broken; }
        moor::Menu* notepad() { return h->notepad_menu; }
        void joinBone() { h->func_join_bone(); }
        void showPlate() { h->func_show_plate(); }
        // No menu item is passed as the sender; the handler is called with null, as for the
        // scissors, eraser and accept hooks below.
        void takePlaster() { h->func_plaster_Action(nullptr); }
        moor::TexturePrefetch* workshopPictures() { return h->workshop_pictures.get(); }
        // The handler takes no argument and works from touch_point, so the point has to be stored
        // before the call. Swapping the two lines would handle the previous point.
        void move(moor::Vec2 p) {
            h->touch_point = p;
            h->func_plaster_touch_moved();
        }
        // Stores the release point first, for the same reason as in move().
        void end(moor::Vec2 p) {
            h->touch_point = p;
            h->func_plaster_touch_ended();
        }
        // Unlike the other buttons, the bottle itself is passed as the sender. An invalid index
        // throws in bottle() before the handler is reached.
        void pickBottle(int k) { h->func_PencilThumbAction(bottle(k)); }
        void pickScissors() { h->func_scissorbtn_Action(nullptr); }
        void erase() { h->func_eraserbtn_Action(nullptr); }
        void accept() { h->func_correctbtn_Action(nullptr); }
        void rebuild() { h->func_Create_Plaster_View(); }
        // Writable, so a test can put the workshop into the finished state without treating the
        // injury; levelComplete() below gives only a copy.
        bool& levelOver() { return h->level_complete; }
        bool foodScheduled() { return h->isScheduled(&Hospital_View::func_Random_Food); }
    };
    static Workshop workshop(H* h) { return {h}; }
    // Dragging and the tools.
    struct Spots {
        // Copies taken at one moment. Call spots() again after a drag to see the new values.
        int32_t spray_a, spray_b, spray_c, heat_a, heat_b;
    };
    static Spots spots(H* h) {
        // The values are matched to the struct by position, so their order must follow its
        // declaration.
        return {h->spray_spot_a, h->spray_spot_b, h->spray_spot_c, h->heat_spot_a, h->heat_spot_b};
    }
    // True for `heat` picks the heat flag, false the spray one.
    static bool secondOpen(H* h, bool heat) {
        return heat ? h->heat_second_open : h->spray_second_open;
    }
    static bool cottonUsed(H* h) { return h->cotton_used; }
    static int32_t xrayPresses(H* h) { return h->xray_presses; }
    // Needs no scene, since it forwards to a static function: centre, radius and touch point go
    // in, and the result may be empty.
    static std::optional<moor::Vec2> joystickZone(moor::Vec2 c, float r, moor::Vec2 p) {
        return H::joystickZone(c, r, p);
    }
    // The checklist and the popups.
    static std::array<int32_t, 6>& rowDone(H* h) { return h->row_done; }
    static bool levelComplete(H* h) { return h->level_complete; }
    static int32_t& castPending(H* h) { return h->cast_pending; }
    static int32_t castState(H* h) { return h->cast_state; }
    // Counts from 1, so k = 1 reaches bandage_pending_1 through p[0]. Only 1 to 5 are valid, and
    // nothing checks that. The array of pointers is local, but the returned reference is to the
    // scene's own field and so outlives the call.
    static bool& bandagePending(H* h, int k) {
        bool* p[] = {&h->bandage_pending_1, &h->bandage_pending_2, &h->bandage_pending_3,
                     &h->bandage_pending_4, &h->bandage_pending_5};
        return *p[k - 1];
    }
    // Any k other than 1 gives the second value.
    static int32_t limbSparkle(H* h, int k) {
        return k == 1 ? h->limb_sparkle_1 : h->limb_sparkle_2;
    }
    static int32_t bandageChoice(H* h) { return h->bandage_choice; }
    static int32_t foodRequest(H* h) { return h->food_request; }
    static int32_t cokeRequest(H* h) { return h->coke_request; }
    static int32_t chocolateRequest(H* h) { return h->chocolate_request; }
    // Counts from 1 to 3 without a check, like bandagePending().
    static QorImage* patch(H* h, int k) {
        QorImage* p[] = {h->bandage_patch_1, h->bandage_patch_2, h->bandage_patch_3};
        return p[k - 1];
    }
    static void openBandagePopup(H* h) { h->func_popup_bandages(); }
    // The item plays the part of the tapped button, and the handler receives it as its sender.
    static void choose(H* h, moor::Ref* item) { h->func_popup_bandage_touch(item); }
    // Runs one step of the food cycle at once, without waiting for its timer.
    static void randomFood(H* h) { h->func_Random_Food(0); }
    static bool foodScheduled(H* h) { return h->isScheduled(&Hospital_View::func_Random_Food); }
    // Puts the timer back with a 15 s interval, from outside the completion logic. The checklist
    // tests use it to show that a finished level shuts the cycle down again.
    static void scheduleFoodAsOthersDo(H* h) {
        h->schedule(&Hospital_View::func_Random_Food, 15.0f);
    }
    static void stopFoodCycle(H* h) { h->unschedule(&Hospital_View::func_Random_Food); }
    // Goes false once the level is complete, so it tells whether the scene is still checking the
    // rows.
    static bool completionScheduled(H* h) {
        return h->isScheduled(&Hospital_View::func_check_completion);
    }
    static void bubblesEnable(H* h, bool on) { h->func_bubbles_enable(on); }
};

// Builds on the launched game and puts a hospital in place of the title. enterHospital() has to
// come before anything that uses hospital_, which is null until then. Each call swaps in a new
// scene and moves both pointers to it.
class HospitalFixture : public LaunchedGameFixture {
protected:
    using Injury = Hospital_View::Injury;

    // The extra reference is dropped before the base class takes the game down, so this fixture
    // doesn't keep the hospital alive past the game it belongs to.
    void TearDown() override {
        kept_ = nullptr;
        LaunchedGameFixture::TearDown();
    }

    // Sets the pain globals of `injury` (None leaves them as the test set them), replaces the
    // title with a fresh hospital and lets it enter; the trace and requests start empty.
    void enterHospital(Injury injury = Injury::None) {
        // Each injury sets two globals and clears none. Arms and Face both use exercise_pain = 1
        // and differ only in the other global, so a test that changes injury rebuilds the game in
        // between, or the earlier value could still count.
        switch (injury) {
            case Injury::Legs:
                cycle_pain = 1;
                exercise_pain = 2;
                break;
            case Injury::Arms:
                dumbel_pain = 1;
                exercise_pain = 1;
                break;
            case Injury::Face:
                punch_pain = 1;
                exercise_pain = 1;
                break;
            case Injury::None: break;
        }
        // Cleared before the swap, so sounds played while the hospital enters stay in the trace
        // for the test to check.
        trace_->clear();
        moor::Director::instance().replaceScene(Hospital_View::scene());
        // A frame runs before the running scene is read, to let the director make the swap.
        frames(1);
        // The cast is unchecked; the type name on the following line confirms it. A failed ASSERT
        // there returns from this helper only, not from the test that called it.
        hospital_ = static_cast<Hospital_View*>(
            moor::Director::instance().runningScene()->children().front());
        ASSERT_STREQ(hospital_->typeName(), "Hospital_View");
        kept_ = hospital_;  // still readable once the scene has been left
        // Cleared last, so requests made while entering don't count, and a later non-empty list
        // means the hospital asked for something.
        requests_.clear();
    }

    // Effects holding a voice (playing or paused).
    size_t effectsHeld() const { return audio_->activeEffects().size(); }
    // A paused effect doesn't count here, although effectsHeld() includes it. With several voices
    // on the same file, one playing is enough.
    bool playing(const std::string& file) const {
        for (const auto& e : audio_->activeEffects())
            if (e.file == file && e.state == moor::EffectState::Playing) return true;
        return false;
    }
    // The checks run left to right, so a missing or empty scene gives false before its first child
    // is read.
    bool titleRunning() const {
        moor::Scene* s = moor::Director::instance().runningScene();
        return s && !s->children().empty() &&
               std::string(s->children().front()->typeName()) == "HelloWorld";
    }

    // A plain pointer for convenience; the reference in kept_ is what keeps it valid after the
    // scene is replaced.
    Hospital_View* hospital_ = nullptr;
    moor::RefPtr<Hospital_View> kept_;
};
