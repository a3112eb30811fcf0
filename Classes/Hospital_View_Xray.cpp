// The x-ray head steered by the joystick, and its lens: the scene drawn into a canvas over
// the character, with a hole cut under the mask where the broken bone underneath shows.
#include <cmath>
#include <initializer_list>

#include "Classes/AppGlobals.h"
#include "Hospital_View.h"
#include "core/director.h"

using namespace moor;

void Hospital_View::flying(float) {
    // The mask only ever shows inside the canvas: in the scene its blend blackens the frame.
    if (xray_mask->isVisible()) xray_mask->setVisible(false);
    if (!joystick_held || (xray_velocity.x == 0 && xray_velocity.y == 0) || xray_tag != 1) return;
    const ScaleFactors s = scaleFactors();
    const Vec2 p = xray_tool->position() + xray_velocity;
    if (p.x < 0 || p.y < 0 || p.x > win_size.width || p.y > win_size.height) return;
    // The head's region: a box over the body, and a strip along its foot to the right.
    const bool inBox = p.x > 520 * s.fx && p.y > 190 * s.fy && p.y <= 800 * s.fy;
    if (!inBox || !(p.x <= 800 * s.fx || p.y < 200 * s.fy)) return;

    // Moved first, so the canvas is cut where the lens now is.
    xray_tool->setPosition(p);
    xray_probe->setPosition(p.x - 180 * s.fx, p.y - 20 * s.fy);
    xray_mask->setPosition(p.x - 180 * s.fx, p.y - 15 * s.fy);
    xray_round_play->setPosition(p.x - 180 * s.fx, p.y - 8 * s.fy);
    xray_play->setPosition(p.x - 180 * s.fx, p.y - 8 * s.fy);
    ClearTexture();
    drawTexture();
    char_broken->setVisible(true);

    if (overlaps(xray_probe, fracture_spot)) {
        xray_play->setVisible(true);
        xray_round_play->setVisible(true);
        audio().resumeEffect(xray_sound_id);
        xray_play->setLocalZOrder(30);
        xray_round_play->setLocalZOrder(30);
        fracture_found = 1;
    } else {
        xray_play->setVisible(false);
        xray_round_play->setVisible(false);
        audio().pauseEffect(xray_sound_id);
        fracture_found = 0;
    }
}

void Hospital_View::ClearTexture() {
    xray_canvas->beginWithClear(0, 0, 0, 1);
    auto draw = [this](Node* n) {
        if (n) xray_canvas->visit(n);
    };
    for (Node* n : std::initializer_list<Node*>{bg_image, shelf, injection_menu, bandage_menu,
                                                xray_menu, spray_menu, hotplaster_menu})
        draw(n);
    if (injury_ == Injury::Face) draw(cotton_menu);
    draw(home_menu);
    draw(sound_menu);
    if (limb_sparkle_1 || limb_sparkle_2) draw(limb_sparkle);
    draw(dustbin);
    // Not the broken picture: it belongs inside the lens only, and drawn here its film would
    // show around the character outside the lens.
    draw(char_layer);
    if (injury_ == Injury::Arms)
        for (Node* n : {arm_pain_left, arm_pain_right, arm_scratch_left, arm_scratch_right})
            draw(n);
    if (injury_ == Injury::Legs)
        for (Node* n : {leg_wound_left, leg_wound_right, leg_scratch_left, leg_scratch_right})
            draw(n);
    xray_mask->setVisible(true);
    draw(xray_mask);
    xray_mask->setVisible(false);
    draw(fracture_spot);
    draw(xray_probe);
    if (injury_ == Injury::Face) {
        draw(blood);
        draw(face_wound_2);
    }
    xray_canvas->end();
}

void Hospital_View::drawTexture() {
    xray_canvas->begin();
    // Alpha alone: the mask's (zero, one minus source alpha) blend turns the canvas
    // transparent where the mask is opaque, and leaves its colours as they are.
    xray_canvas->setColorMask(ColorMask::alphaOnly());
    xray_mask->setVisible(true);
    xray_canvas->visit(xray_mask);
    xray_mask->setVisible(false);
    xray_canvas->setColorMask(ColorMask::all());
    xray_canvas->end();
}

float Hospital_View::HeronsFormula(float x1, float y1, float x2, float y2, float x3, float y3) {
    auto side = [](float dx, float dy) {
        return float(std::sqrt(double(dx) * dx + double(dy) * dy));
    };
    const float a = side(x2 - x1, y2 - y1);
    const float b = side(x3 - x2, y3 - y2);
    const float c = side(x1 - x3, y1 - y3);
    const float s = (a + b + c) / 2;
    return std::sqrt((s - a) * s * (s - b) * (s - c));
}

bool Hospital_View::TriangleFormula(float x1, float y1, float x2, float y2, float x3, float y3,
                                    float px, float py) {
    // The areas are worked out but never compared: the joystick's squares decide.
    const float a1 = HeronsFormula(x1, y1, x2, y2, px, py);
    const float a2 = HeronsFormula(x2, y2, x3, y3, px, py);
    const float a3 = HeronsFormula(x3, y3, x1, y1, px, py);
    const float whole = HeronsFormula(x1, y1, x2, y2, x3, y3);
    (void)(a1 + a2 + a3 + whole);
    return false;
}
