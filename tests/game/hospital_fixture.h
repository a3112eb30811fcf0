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
#include "game_fixture.h"
#include "platform/files.h"
#include "support/temp_dir.h"

// Static accessors to the scene's private fields; each hospital test file adds what it needs.
class HospitalTestAccess {
public:
    using H = Hospital_View;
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
    static void flying(H* h) { h->flying(1.0f / 60); }
    static void clearTexture(H* h) { h->ClearTexture(); }
    static void drawTexture(H* h) { h->drawTexture(); }
    static void xraySoundPause(H* h) { h->func_xray_sound_pause(); }
    // The nodes.
    static QorImage* xrayTool(H* h) { return h->xray_tool; }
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
    static MenuTouchDown* toolMenu(H* h, int k) {
        MenuTouchDown* menus[] = {h->injection_menu, h->bandage_menu, h->xray_menu,
                                  h->spray_menu,     h->hotplaster_menu, h->cotton_menu};
        return k >= 0 && k < 6 ? menus[k] : nullptr;
    }
    static QorButton* homeMenu(H* h) { return h->home_menu; }
    static QorButton* soundMenu(H* h) { return h->sound_menu; }
    static QorButtonImage* homeItem(H* h) { return h->home_item; }
    static QorButtonImage* soundItem(H* h) { return h->sound_item; }
    static moor::MenuItemImage* titleItem(H* h) { return h->title_item; }
};

struct HospitalSceneRequest {
    std::string name, transition;
    float duration = 0;
};

class HospitalFixture : public GameFixture {
protected:
    using Injury = Hospital_View::Injury;

    void SetUp() override {
        GameFixture::SetUp();
        moor::files().setWritablePath(dir_.str());
        app_ = std::make_unique<GameApplication>();
        moor::Director::instance().setApplication(app_.get());
        ASSERT_TRUE(app_->applicationDidFinishLaunching());
        frames(31);
        moor::Director::instance().onSceneRequested = [this](moor::Scene* s, const char* transition, float d) {
            const char* name = s && !s->children().empty() ? s->children().front()->typeName() : "";
            requests_.push_back({name, transition ? transition : "", d});
        };
    }
    void TearDown() override {
        GameFixture::TearDown();
        app_.reset();
    }

    // Sets the pain globals of `injury` (None leaves them as the test set them), replaces the
    // title with a fresh hospital and lets it enter; the trace and requests start empty.
    void enterHospital(Injury injury = Injury::None) {
        switch (injury) {
        case Injury::Legs: cycle_pain = 1; exercise_pain = 2; break;
        case Injury::Arms: dumbel_pain = 1; exercise_pain = 1; break;
        case Injury::Face: punch_pain = 1; exercise_pain = 1; break;
        case Injury::None: break;
        }
        trace_->clear();
        moor::Director::instance().replaceScene(Hospital_View::scene());
        frames(1);
        hospital_ = static_cast<Hospital_View*>(moor::Director::instance().runningScene()->children().front());
        ASSERT_STREQ(hospital_->typeName(), "Hospital_View");
        requests_.clear();
    }

    int played(const std::string& file) const {
        int n = 0;
        for (const auto& e : trace_->events())
            if (e.ev == "sound" && e.fields.value("op", "") == "play" && e.fields.value("file", "") == file) ++n;
        return n;
    }
    int soundOps(const std::string& op) const {
        int n = 0;
        for (const auto& e : trace_->events())
            if (e.ev == "sound" && e.fields.value("op", "") == op) ++n;
        return n;
    }
    // Effects holding a voice (playing or paused).
    size_t effectsHeld() const { return audio_->activeEffects().size(); }
    bool playing(const std::string& file) const {
        for (const auto& e : audio_->activeEffects())
            if (e.file == file && e.state == moor::EffectState::Playing) return true;
        return false;
    }
    bool titleRunning() const {
        moor::Scene* s = moor::Director::instance().runningScene();
        return s && !s->children().empty() && std::string(s->children().front()->typeName()) == "HelloWorld";
    }

    moor::test::TempDir dir_;
    std::unique_ptr<GameApplication> app_;
    Hospital_View* hospital_ = nullptr;
    std::vector<HospitalSceneRequest> requests_;
};
