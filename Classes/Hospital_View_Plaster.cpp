// The hospital's fracture: the bone set after the x-ray, the tray with the plaster, the cast
// dragged onto the limb and the tap on it that opens the workshop; the workshop's touches.
#include "Hospital_View.h"

#include <cmath>

#include "core/director.h"

using namespace moor;

const char* Hospital_View::castPicture() {
    // Any other value than 1 gets the leg, so no injury is left without a picture.
    return exercise_pain == 1 ? "plaster_hand.png" : "leg_plaster_big.png";
}

// One round lasts 3.4 s: four squashes of 0.1 s, then 3 s of rest. It repeats until stopped, so
// callers stop notepad_menu's actions first; otherwise two pulses would drive the same scale.
void Hospital_View::pulseNotepad() {
    const float f = scaleFactors().f;
    notepad_menu->runAction(RepeatForever::create(Sequence::create(
        ScaleTo::create(0.1f, 1.3f * f, f), ScaleTo::create(0.1f, f, 1.3f * f),
        ScaleTo::create(0.1f, 1.1f * f, f), ScaleTo::create(0.1f, f, 1.1f * f),
        DelayTime::create(3.0f))));
}

// The joined bone is shown by swapping the picture, then the x-ray gear slides out. Delay and move
// end at 1.0 s, but func_hide_maskLayer already comes at 0.7 s, while the slide is under way.
void Hospital_View::func_join_bone(float) {
    char_broken->stopAllActions();
    char_broken->setTexture(cycle_pain == 1 ? "char-1_leg_full.png" : "char-1_Full.png");
    const Vec2 away = designPoint(1200, 0);
    for (Node* n : {static_cast<Node*>(xray_tool), static_cast<Node*>(xray_mask)}) {
        n->stopAllActions();
        // The mask takes the tool's y as well, so both end at the same point.
        n->runAction(Sequence::create(DelayTime::create(0.5f),
                                      MoveTo::create(0.5f, {away.x, xray_tool->position().y})));
    }
    for (Node* n : {static_cast<Node*>(joystick), static_cast<Node*>(joystick_base)}) {
        n->stopAllActions();
        n->runAction(Sequence::create(DelayTime::create(0.5f), MoveTo::create(0.5f, designPoint(1200, 213))));
    }
    scheduleOnce(&Hospital_View::func_hide_maskLayer, 0.7f);
    xray_tag = 0;
}

// The treatment forks here. With punch_pain set there is no cast to lay: entry 4 is marked done
// and the buttons are handed back at once. With dumbel_pain or cycle_pain the plate with the
// plaster is sent in 1 s later.
void Hospital_View::func_hide_maskLayer(float) {
    char_broken->stopAllActions();
    char_broken->setVisible(false);
    park(joystick);
    xray_canvas->stopAllActions();
    xray_canvas->setVisible(false);
    park(xray_canvas);
    if (punch_pain == 1) {
        func_Setting_Button_Enable();
        func_Button_Enable();
        notepad_menu->stopAllActions();
        notepad_menu->setPosition(designPoint(650, 250));
        pulseNotepad();
        done_flags[4] = true;
    } else if (dumbel_pain == 1 || cycle_pain == 1) {
        scheduleOnce(&Hospital_View::func_show_plate, 1.0f);
    }
    // Once the level is over the food requests do not come back.
    scheduleFoodCycle();
}

void Hospital_View::func_show_plate(float) {
    const float i5 = float(I5_Height);
    // The sparkle is made only if entry 4 is already marked done. The old particle node is dropped
    // before the new one is created, and its place is 50 above the left leg wound for cycle_pain,
    // a fixed point otherwise.
    if (done_flags[4]) {
        dropNode(cast_sparkle);
        cast_sparkle = ParticleNode::create("Dirt_Clining_Particals.plist");
        cast_sparkle->setName("cast_sparkle");
        cast_sparkle->setVisible(false);
        addChild(cast_sparkle);
        if (cycle_pain == 1) {
            const Vec2 w = leg_wound_left->position();
            cast_sparkle->setPosition(w.x, w.y + 50);
        } else {
            placeAt(cast_sparkle, 357, 407);
        }
        audio().playEffect("Particle_sound.mp3");
        cast_sparkle->runAction(Sequence::create(Show::create(), DelayTime::create(3.0f), Hide::create()));
    }
    notepad_menu->stopAllActions();
    notepad_menu->setPosition(designPoint(650, 250));
    pulseNotepad();
    plate->stopAllActions();
    plate->runAction(MoveTo::create(1.0f, designPoint(660, 520)));
    plaster_menu->stopAllActions();
    plaster_menu->setVisible(true);
    plaster_menu->runAction(MoveTo::create(1.0f, designPoint(650, 530)));
    if (dumbel_pain == 1 || cycle_pain == 1) {
        // The count rises with every showing for these two injuries, so the arrow appears only the
        // first time. func_plaster_touch_ended tests the same count before it parks the arrow.
        if (++plaster_hint_count == 1) {
            arrow_1->stopAllActions();
            arrow_1->setVisible(true);
            arrow_1->setRotation(-90);
            if (cycle_pain == 1) {
                placeAt(arrow_1, 350, 333, {0, i5});
                nudge(arrow_1, {360, 333}, {340, 333}, {0, i5});
            } else {
                placeAt(arrow_1, 300, 482);
                nudge(arrow_1, {300, 482}, {320, 482});
            }
        }
    }
    cast_pending = 1;
}

void Hospital_View::func_plaster_Action(Ref*) {
    // Created on the first pick-up and kept for later ones, ahead of the workshop that opens from
    // the laid cast.
    if (!workshop_pictures) workshop_pictures = TexturePrefetch::create(workshopPictures());
    // cast_state is 0 with nothing held, 1 while the plaster is dragged and 2 once it lies on the
    // limb. The drag image starts exactly where the menu was, and the menu is hidden so that only
    // one of them is seen.
    cast_state = 1;
    plaster_image->stopAllActions();
    plaster_image->setPosition(plaster_menu->position());
    plaster_menu->stopAllActions();
    plaster_menu->setVisible(false);
}

void Hospital_View::func_plaster_touch_moved(Touch* touch) {
    const ScaleFactors s = scaleFactors();
    const Vec2 current = touch ? touch->location() : touch_point;
    // Without the touch, the first move of a finger has no previous point and stamps nothing.
    const Vec2 previous = touch ? touch->previousLocation() : paint_has_last ? paint_last : current;
    // Recorded before the margin test below, so a finger that returns from outside goes on from
    // its last outside point and not from the place where it left.
    paint_last = current;
    paint_has_last = true;
    // The handlers' margin: nothing right of x = 750 or outside 10 <= y <= 1000.
    const Vec2 design = {touch_point.x / s.fx, touch_point.y / s.fy};
    // The limits are in design units: with fx = 2, a touch at x = 1500 becomes 750 and still
    // passes, while 1502 becomes 751 and is ignored.
    if (design.x > 750 || design.y < 10 || design.y > 1000) return;

    if (cast_state == 1) {
        title_item->setVisible(false);
        hideUI();
        plaster_image->setPosition(touch_point);
        // Shared by arm and leg. State 2 makes later moves skip this block, and the release then
        // no longer puts the plaster back on the tray.
        auto castOn = [&] {
            cast_state = 2;
            audio().playEffect("other button.mp3");
            park(plaster_image);
            cast_cut = false;
            plate->stopAllActions();
            plate->runAction(MoveTo::create(1.0f, {designPoint(1650, 0).x, plate->position().y}));
        };
        if (overlaps(plaster_image, arm_pain_left)) {
            cast_sprite->setVisible(true);
            castOn();
            cast_sprite->setTexture("plaster_hand.png");
            cast_sprite->setScale(0.8f * s.f);
            placeAt(cast_sprite, 370, 481);
        }
        if (overlaps(plaster_image, leg_wound_left)) {
            castOn();
            cast_sprite->setVisible(true);
            cast_sprite->setScale(0.8f * s.f);
            cast_sprite->setPosition(leg_wound_left->position());
        }
    }
    if (brush_on == 1) paintMove(current, previous);
    // Cutting stops once cast_cut is set, yet the scissors go on following the finger through the
    // next block until it is lifted.
    if (scissor_on == 1 && !cast_cut) cutMove();
    if (scissor_on == 1) {
        title_item->setVisible(false);
        hideUI();
        scissor_sprite->setLocalZOrder(502);
        scissor_sprite->setPosition(touch_point);
        fracture_spot->setLocalZOrder(605);
        fracture_spot->setVisible(false);
        fracture_spot->setPosition(touch_point);
    }
}

void Hospital_View::func_plaster_touch_ended() {
    paint_has_last = false;
    // Still 1 means the drag ended without reaching a limb. The menu returns to 650, 530, where
    // func_show_plate had moved it, and the plaster can be picked up again.
    if (cast_state == 1) {
        if (!(overlaps(plaster_image, leg_wound_left) && overlaps(plaster_image, arm_pain_left))) park(plaster_image);
        plaster_menu->stopAllActions();
        plaster_menu->setVisible(true);
        placeAt(plaster_menu, 650, 530);
        cast_state = 0;
    }
    // The scissors cut only during the touch that pressed them.
    if (scissor_item) {
        scissor_item->setNormalImage(Sprite::create("BTN_Scissor.png"));
        scissor_item->setSelectedImage(Sprite::create("BTN_Scissor.png"));
        scissor_item->setVisible(true);
    }
    park(scissor_sprite);
    scissor_on = 0;
    // Id 0 stands for no sound. Clearing it keeps the next release from stopping an effect by an
    // old id.
    if (scissor_sound_id != 0) audio().stopEffect(scissor_sound_id);
    scissor_sound_id = 0;

    // The workshop opens on a release inside the laid, visible and uncut cast, unless it is open
    // already. cast_state may have become 2 during this same touch, so laying the cast and lifting
    // the finger within its box opens it too.
    if (cast_state == 2 && cast_sprite && cast_sprite->boundingBox().containsPoint(touch_point) &&
        !workshop_open && !cast_cut && cast_sprite->isVisible()) {
        audio().playEffect("other button.mp3");
        notepad_menu->setEnabled(false);
        if (plaster_hint_count == 1) park(arrow_1);
        func_Setting_Button_Disable();
        func_Button_Disable();
        setting_menu->setLocalZOrder(0);
        for (Menu* m : {static_cast<Menu*>(eraser_menu), static_cast<Menu*>(correct_menu),
                        static_cast<Menu*>(scissor_menu)})
            m->setEnabled(true);
        func_Create_Plaster_View();
        func_Show_Menu();
        workshop_open = true;
    }
}
