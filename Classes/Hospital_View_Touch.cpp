// The hospital's touches: the tool in the hand follows the finger and is tested against the
// wounds; lifting the finger puts it away or hands it to its completion. The same touches
// steer the x-ray's joystick and reach the plaster workshop.
#include <algorithm>
#include <cstdio>

#include "Classes/AppGlobals.h"
#include "Hospital_View.h"
#include "base/log.h"

using namespace moor;

namespace {
// The x-ray head's speed, in points per frame along each axis.
constexpr float kHeadStep = 5;
// Lowering an opacity by `by` stops at 0; raising it stops at 255.
uint8_t fade(uint8_t o, int by) { return uint8_t(std::clamp(int(o) + by, 0, 255)); }
}  // namespace

// --- the handlers

bool Hospital_View::onTouchBeganHospital(Touch* touch, Event*) {
    touch_point = convertToNodeSpace(touch->location());
    if (xray_tag == 1 && joystick->boundingBox().containsPoint(touch_point)) joystick_held = true;
    return true;
}

void Hospital_View::onTouchMovedHospital(Touch* touch, Event*) {
    touch_point = convertToNodeSpace(touch->location());
    const Vec2 d = touch_point - joystick_center;
    const bool in_joystick = d.x * d.x + d.y * d.y < joystick_radius * joystick_radius;
    // Near the window's edges the tool stays where it last was.
    const ScaleFactors s = scaleFactors();
    if (touch_point.x > 750 * s.fx || touch_point.y < 10 * s.fy || touch_point.y > 1000 * s.fy) return;

    if (injection_on == 1) dragInjection();
    if (bandage_on == 1) dragBandage();
    if (xray_tag == 1) {
        title_item->setVisible(false);
        xray_canvas->setVisible(true);
        hideUI();
        // Kept over the window one to one, so the lens opens where the mask is.
        xray_canvas->setPosition(win_size.width / 2, win_size.height / 2);
    }
    if (spray_on == 1) dragSpray();
    if (hotplaster_on == 1) dragHotplaster();
    if (cotton_on == 1) dragCotton();
    // The cast drag, painting and cutting (each hides the HUD itself).
    func_plaster_touch_moved(touch);
    if (joystick_held && in_joystick) steerJoystick();
}

void Hospital_View::onTouchEndedHospital(Touch* touch, Event*) {
    touch_point = convertToNodeSpace(touch->location());
    title_item->setVisible(true);
    showUI();

    if (injection_on == 1 && !overlaps(injection_probe, injection_target)) {
        // Dropped before the needle met the wound.
        park(injection_tool);
        showToolButton(injection_menu);
        park(arrow_3);
        func_Button_Enable();
        injection_on = 0;
    }

    if (bandage_on == 1) {
        // Not laid: it goes back out of view.
        if (!overlaps(bandage_tool, face_wound_1)) {
            park(bandage_tool);
            park(arrow_1);
        }
        for (QorImage* scratch : {arm_scratch_left, arm_scratch_right, leg_scratch_left, leg_scratch_right}) {
            if (overlaps(bandage_tool, scratch)) continue;
            park(bandage_tool);
            park(arrow_1);
            park(arrow_2);
        }
        func_Button_Enable();
        bandage_on = 0;
    }

    if (xray_tag == 1) {
        joystick_held = false;
        joystick->setPosition(joystick_center);
        xray_velocity = {0, 0};
    }

    if (fracture_found == 1 && xray_play->boundingBox().containsPoint(touch_point)) {
        audio().stopAllEffects();
        audio().playEffect("other button.mp3");
        xray_play->setVisible(false);
        xray_round_play->setVisible(false);
        park(fracture_spot);
        scheduleOnce(&Hospital_View::func_join_bone, 1.0f);
        notepad_menu->setEnabled(true);
        xray_tag = 0;
        fracture_found = 0;
    }

    if (spray_on == 1) {
        for (Node* n : {static_cast<Node*>(spray_tool), static_cast<Node*>(spray_particle),
                        static_cast<Node*>(spray_mist), static_cast<Node*>(arrow_1), static_cast<Node*>(arrow_2)})
            park(n);
        showToolButton(spray_menu);
        audio().stopAllEffects();
        const bool treated = (injury_ == Injury::Arms && (spray_spot_a == 1 || spray_spot_a == 2)) ||
                             (injury_ == Injury::Legs && (spray_spot_b == 3 || spray_spot_c == 4)) ||
                             (injury_ == Injury::Face && spray_spot_a == 5);
        if (treated) func_action_done();
        func_Button_Enable();
        spray_on = 0;
    }

    if (hotplaster_on == 1) {
        park(hotplaster_tool);
        park(arrow_1);
        park(arrow_2);
        showToolButton(hotplaster_menu);
        audio().stopAllEffects();
        const bool treated = (injury_ == Injury::Arms && (heat_spot_a == 1 || heat_spot_a == 2)) ||
                             (injury_ == Injury::Legs && (heat_spot_b == 3 || heat_spot_a == 4)) ||
                             (injury_ == Injury::Face && heat_spot_a == 5);
        if (treated) func_action_done();
        func_Button_Enable();
        hotplaster_on = 0;
    }

    if (cotton_on == 1) {
        audio().stopEffect(cotton_sound_id);
        park(cotton_tool);
        if (injury_ == Injury::Face && blood->opacity() > 0) park(cotton_red);
        park(arrow_1);
        func_Button_Enable();
        setTouchEnabled(true);
        cotton_on = 0;
    }

    func_plaster_touch_ended();

    char line[96];
    std::snprintf(line, sizeof line, "Location Of X is :: %0.2f and Location Of Y is :: %0.2f", double(touch_point.x),
                  double(touch_point.y));
    logLine(line);
}

// A cancelled touch (a call, a system gesture) must not leave a tool in the hand, the
// buttons locked, the HUD hidden, a loop playing or the joystick held.
void Hospital_View::onTouchCancelledHospital(Touch* touch, Event* event) { onTouchEndedHospital(touch, event); }

// --- the branches of a move

void Hospital_View::hideForDrag() {
    title_item->setVisible(false);
    hideUI();
}

void Hospital_View::dragInjection() {
    const ScaleFactors s = scaleFactors();
    hideForDrag();
    injection_tool->setPosition(touch_point);
    // The needle's tip is well left of the finger.
    injection_probe->setPosition(touch_point.x - 130 * s.fx, touch_point.y);
    if (!overlaps(injection_probe, injection_target)) return;

    audio().playEffect("Injection.mp3");
    audio().playEffect("Aauch.mp3");
    injection_tool->stopAllActions();
    injection_tool->imageChange("injection_tool.png");
    DisableTouch();
    injection_tool->setAnchorPoint({0, 0});
    const float i5 = float(I5_Height);
    switch (injury_) {
    case Injury::Legs: placeAt(injection_tool, 488, 313, {0, i5}); break;
    case Injury::Arms: placeAt(injection_tool, 532, 463); break;
    case Injury::Face: placeAt(injection_tool, 502, 609, {0, -10}); break;
    case Injury::None: break;
    }
    injection_tool->runAction(RepeatForever::create(Sequence::create(
        ScaleTo::create(0.1f, 0.9f * s.fx, s.fy), ScaleTo::create(0.1f, s.fx, 1.1f * s.fy),
        ScaleTo::create(0.1f, 0.9f * s.fx, s.fy), ScaleTo::create(0.1f, s.fx, s.fy), DelayTime::create(0.8f))));
    park(arrow_3);
    scheduleOnce(&Hospital_View::func_action_done, 5.0f);
}

void Hospital_View::dragBandage() {
    hideForDrag();
    bandage_tool->setPosition(touch_point);

    struct Wound {
        QorImage* wound;
        int32_t* hits;  // null: the face lays the bandage at every hit
        bool* pending;
        QorImage* scratch;
        QorImage* patch;
        float lift;  // points below the wound's position
    };
    // The arm-left patch sits on the wound itself after the big dumbbell.
    const float leftArmLift = exercise_pain == 2 ? 0 : 20;
    const Wound wounds[] = {
        {face_wound_1, nullptr, &bandage_pending_1, face_wound_1, bandage_patch_1, 0},
        {arm_pain_left, &bandage_hits_a, &bandage_pending_2, arm_scratch_left, bandage_patch_2, leftArmLift},
        {arm_pain_right, &bandage_hits_b, &bandage_pending_3, arm_scratch_right, bandage_patch_3, 20},
        {leg_wound_left, &bandage_hits_a, &bandage_pending_4, leg_scratch_left, bandage_patch_2, 0},
        {leg_wound_right, &bandage_hits_b, &bandage_pending_5, leg_scratch_right, bandage_patch_3, 0},
    };
    for (const Wound& w : wounds) {
        // The face wound lives in the character's layer but is tested in its own space.
        if (!overlaps(bandage_tool, w.wound)) continue;
        if (w.hits && ++*w.hits != 1) continue;
        bandage_on = 0;
        audio().playEffect("band_aid_placed_on_body.mp3");
        *w.pending = true;
        park(arrow_1);
        park(arrow_2);
        park(bandage_tool);
        park(w.scratch);
        w.patch->stopAllActions();
        // The face patch stays where it was built.
        if (w.wound != face_wound_1) w.patch->setPosition(w.wound->position() - Vec2{0, w.lift});
        w.patch->setVisible(true);
        func_popup_bandages();
    }
}

void Hospital_View::dragSpray() {
    const ScaleFactors s = scaleFactors();
    hideForDrag();
    spray_tool->setPosition(touch_point);
    spray_mist->setPosition(touch_point + Vec2{80 * s.fx, 50 * s.fy});
    spray_particle->setPosition(touch_point + Vec2{130 * s.fx, 70 * s.fy});
    // The mist touches the wound; the spot codes are read when the finger lifts.
    switch (injury_) {
    case Injury::Arms:
        if (overlaps(spray_mist, arm_pain_left) && ++spray_hits_1 == 1) {
            park(arrow_1);
            spray_spot_a = 1;
        }
        if (spray_second_open && overlaps(spray_mist, arm_pain_right) && ++spray_hits_2 == 1) {
            park(arrow_2);
            spray_spot_a = 2;
        }
        break;
    case Injury::Legs:
        if (overlaps(spray_mist, leg_wound_left) && ++spray_hits_1 == 1) {
            park(arrow_1);
            spray_spot_b = 3;
        }
        if (spray_second_open && overlaps(spray_mist, leg_wound_right) && ++spray_hits_2 == 1) {
            park(arrow_2);
            spray_spot_c = 4;
        }
        break;
    case Injury::Face:
        if (overlaps(spray_mist, face_wound_2) && ++spray_hits_2 == 1) {
            park(arrow_2);
            face_wound_2->setOpacity(fade(face_wound_2->opacity(), -5));
            face_wound_2->stopAllActions();
            face_wound_2->setVisible(false);
            spray_spot_a = 5;
        }
        break;
    case Injury::None: break;
    }
}

void Hospital_View::dragHotplaster() {
    hideForDrag();
    hotplaster_tool->setPosition(touch_point);
    switch (injury_) {
    case Injury::Arms:
        if (overlaps(hotplaster_tool, arm_pain_left) && ++heat_hits_1 == 1) {
            park(arrow_1);
            heat_spot_a = 1;
        }
        if (heat_second_open && overlaps(hotplaster_tool, arm_pain_right) && ++heat_hits_2 == 1) {
            park(arrow_2);
            heat_spot_a = 2;
        }
        break;
    case Injury::Legs:
        if (overlaps(hotplaster_tool, leg_wound_left) && ++heat_hits_1 == 1) {
            park(arrow_1);
            heat_spot_b = 3;
        }
        if (heat_second_open && overlaps(hotplaster_tool, leg_wound_right) && ++heat_hits_2 == 1) {
            park(arrow_2);
            heat_spot_a = 4;
        }
        break;
    case Injury::Face:
        if (overlaps(hotplaster_tool, face_wound_2) && ++heat_hits_2 == 1) heat_spot_a = 5;
        break;
    case Injury::None: break;
    }
}

void Hospital_View::dragCotton() {
    hideForDrag();
    cotton_tool->setPosition(touch_point);
    if (!cotton_red) return;
    cotton_red->setPosition(cotton_used ? designPoint(300, 170) : touch_point);
    if (injury_ != Injury::Face || !overlaps(cotton_tool, blood)) return;

    audio().resumeEffect(cotton_sound_id);
    blood->setOpacity(fade(blood->opacity(), -5));
    cotton_tool->setOpacity(fade(cotton_tool->opacity(), -5));
    cotton_red->setOpacity(fade(cotton_red->opacity(), 5));
    park(arrow_1);
    if (blood->opacity() > 0) return;

    // The blood is gone.
    audio().pauseEffect(cotton_sound_id);
    park(blood);
    ParticleNode* sparkle = ParticleNode::create("Dirt_Clining_Particals.plist");
    sparkle->setVisible(false);
    addChild(sparkle);
    sparkle->setPosition(designPoint(414, 635));
    sparkle->runAction(Sequence::create(Show::create(), DelayTime::create(3.0f), Hide::create()));
    const Vec2 away{100000, 100000};
    cotton_tool->stopAllActions();
    cotton_tool->runAction(JumpTo::create(0.2f, designPoint(300, 170), 50, 1));
    cotton_tool->runAction(Sequence::create(DelayTime::create(0.2f), MoveTo::create(0, away)));
    cotton_tool->setPosition(away);
    func_action_done();
}

// --- the joystick

std::optional<Vec2> Hospital_View::joystickZone(Vec2 c, float radius, Vec2 p) {
    const float h = radius * 2 / 6, w = radius * 2 / 3;
    struct Zone {
        Vec2 a, b;    // the triangle's outer corners (its tip is the centre)
        Rect square;
        Vec2 velocity;
    };
    const Zone zones[] = {
        {{c.x - h, c.y + h}, {c.x + h, c.y + h}, {c.x - h, c.y + h, w, w}, {0, kHeadStep}},
        {{c.x - h, c.y - h}, {c.x + h, c.y - h}, {c.x - h, c.y - h - w, w, w}, {0, -kHeadStep}},
        {{c.x - h, c.y + h}, {c.x - h, c.y - h}, {c.x - h - w, c.y - h, w, w}, {-kHeadStep, 0}},
        {{c.x + h, c.y + h}, {c.x + h, c.y - h}, {c.x + h, c.y - h, w, w}, {kHeadStep, 0}},
    };
    for (const Zone& z : zones)
        if (TriangleFormula(c.x, c.y, z.a.x, z.a.y, z.b.x, z.b.y, p.x, p.y) || z.square.containsPoint(p))
            return z.velocity;
    const bool right = p.x > c.x + h, left = p.x < c.x - h, up = p.y > c.y + h, down = p.y < c.y - h;
    if (right && up) return Vec2{kHeadStep, kHeadStep};
    if (left && up) return Vec2{-kHeadStep, kHeadStep};
    if (left && down) return Vec2{-kHeadStep, -kHeadStep};
    if (right && down) return Vec2{kHeadStep, -kHeadStep};
    return std::nullopt;  // the central square: keep going as before
}

void Hospital_View::steerJoystick() {
    hideForDrag();
    audio().playEffect("Joystick.mp3");
    joystick->setPosition(touch_point);
    if (std::optional<Vec2> v = joystickZone(joystick_center, joystick_radius, touch_point)) xray_velocity = *v;
}
