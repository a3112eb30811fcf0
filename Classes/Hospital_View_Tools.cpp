// The hospital's tools: a touch-down on a shelf button takes the tool into the hand, shows
// arrows at the wounds it still has to treat and locks the other buttons; the completion
// step puts it away, sparkles, thanks and records the treatment.
#include "Classes/AppGlobals.h"
#include "Hospital_View.h"
#include "core/animation.h"

using namespace moor;

namespace {
// Seconds between a sparkle's Show and its Hide.
constexpr float kSparkleTime = 3.0f;

// The angle is absolute, not added to the last one: taking a tool twice leaves its arrow at 90,
// not at 180.
void turn(Node* arrow, float degrees) {
    arrow->setRotation(0);
    arrow->setRotation(degrees);
}

// Stops first, because a sequence still running could show the node again after it was hidden.
void stopAndHide(Node* n) {
    n->stopAllActions();
    n->setVisible(false);
}
}  // namespace

// --- small helpers of the tools

void Hospital_View::showToolButton(MenuTouchDown* menu) {
    const ScaleFactors s = scaleFactors();
    // Stopped before the scale is set, or a running scale action would overwrite it on its next
    // step.
    menu->stopAllActions();
    // Taken while it grew in, it would otherwise stay part-grown for good.
    menu->setScale(s.fx, s.fy);
    menu->setVisible(true);
}

// The sequence hides the sparkle after its time but leaves it a child of the view, so every caller
// counts its treatments and asks for one sparkle per wound only.
ParticleNode* Hospital_View::cleaningSparkle(Vec2 at) {
    ParticleNode* sparkle = ParticleNode::create("Dirt_Clining_Particals.plist");
    sparkle->setVisible(false);
    addChild(sparkle);
    sparkle->setPosition(at);
    sparkle->runAction(Sequence::create(Show::create(), DelayTime::create(kSparkleTime), Hide::create()));
    return sparkle;
}

// --- taking a tool

void Hospital_View::func_injection_Action(Ref*) {
    const ScaleFactors s = scaleFactors();
    const Vec2 lift{0, float(I5_Height)};
    // This flag puts the tool in the hand: while it is 1 each touch move goes to dragInjection,
    // and func_action_done takes its injection branch.
    injection_on = 1;
    stopAndHide(arrow_1);
    stopAndHide(arrow_2);
    arrow_3->stopAllActions();
    turn(arrow_3, 90);
    // The completion step sets done_flags[0], so a tool taken again after the shot points nowhere.
    arrow_3->setVisible(!done_flags[0]);

    // The target is an invisible aim for the needle, moved to the wound of this injury. It and the
    // arrow must get the same lift, or the arrow would point beside the spot that dragInjection
    // tests.
    switch (injury_) {
    case Injury::Legs:
        placeAt(injection_target, 490, 350, lift);
        nudge(arrow_3, {570, 343}, {550, 343}, lift);
        break;
    case Injury::Arms:
        placeAt(injection_target, 532, 485);
        nudge(arrow_3, {550, 500}, {570, 500});
        break;
    case Injury::Face:
        placeAt(injection_target, 502, 636);
        nudge(arrow_3, {570, 631}, {550, 631});
        break;
    case Injury::None: break;
    }

    injection_tool->stopAllActions();
    // A shot leaves it pinned by its corner and mid-pulse; it is held by its middle again.
    injection_tool->setAnchorPoint({0.5f, 0.5f});
    injection_tool->setScale(s.fx, s.fy);
    // The tool starts where its button stood, so it seems to leave the shelf; the first move then
    // puts it under the finger.
    injection_tool->setPosition(injection_menu->position());
    // Meeting the wound swaps the picture to injection_tool.png, so each new taking has to swap it
    // back.
    injection_tool->imageChange("injection_tool1.png");
    injection_menu->setVisible(false);
    // Undone by func_Button_Enable, either when the finger lifts before the needle met the wound
    // or in func_action_done after the shot.
    func_Button_Disable();
}

void Hospital_View::func_bandaid_Action(Ref*) {
    const Vec2 lift{0, float(I5_Height)};
    bandage_on = 1;
    // All three start hidden and point() shows only those still needed, so a wound already dressed
    // keeps no arrow.
    for (QorImage* a : {arrow_1, arrow_2, arrow_3}) stopAndHide(a);
    turn(arrow_1, -90);
    turn(arrow_2, 90);
    setting_menu->setLocalZOrder(5);

    auto point = [this](QorImage* arrow, bool done, Vec2 from, Vec2 to, Vec2 offset = {}) {
        if (done) return;
        arrow->setVisible(true);
        nudge(arrow, from, to, offset);
    };
    // The left wound uses arrow_1 and the right one arrow_2; the face has a single wound and
    // borrows arrow_2. Each arrow travels 20 points, for example from 360 to 340 at the left leg.
    switch (injury_) {
    case Injury::Legs:
        point(arrow_1, bandage_done_leg_left, {360, 338}, {340, 338}, lift);
        point(arrow_2, bandage_done_leg_right, {530, 338}, {550, 338}, lift);
        break;
    case Injury::Arms:
        point(arrow_1, bandage_done_arm_left, {320, 482}, {300, 482});
        point(arrow_2, bandage_done_arm_right, {580, 482}, {600, 482});
        break;
    case Injury::Face: point(arrow_2, bandage_done_face, {570, 631}, {550, 631}); break;
    case Injury::None: break;
    }

    bandage_tool->stopAllActions();
    bandage_tool->setPosition(bandage_menu->position());
    func_Button_Disable();
}

void Hospital_View::func_xray_Action(Ref*) {
    // The first press makes this 1 and runs the scan; the second makes it 2, which only disables
    // the button.
    ++xray_presses;
    if (xray_presses != 1) {
        // The x-ray runs once per visit.
        xray_menu->setEnabled(false);
        return;
    }
    const ScaleFactors s = scaleFactors();
    // Touches stay off until func_xray_sound_pause turns them on 3 seconds later, so the joystick
    // can't be grabbed while it is still growing.
    setTouchEnabled(false);
    func_Button_Disable();

    xray_tool->stopAllActions();
    xray_tool->runAction(MoveTo::create(0.5f, designPoint(550, 200)));
    for (QorImage* n : {joystick, joystick_base}) {
        n->stopAllActions();
        // Stick and base share one spot, so the stick rests in the middle of its base. Both wait 1
        // second and grow for half a second, reaching full size at 1.5 seconds.
        placeAt(n, 620, 213);
        n->setScale(0);
        n->runAction(Sequence::create(DelayTime::create(1.0f), ScaleTo::create(0.5f, s.f, s.f * BtnScaleY)));
    }

    Animation* scan = Animation::createWithFilePattern("xray_ani%d.png", 1, 12, 0.1f);
    xray_anim->stopAllActions();
    placeAt(xray_anim, 370, 190);
    xray_anim->setVisible(false);
    // Shown after 0.7 seconds, the 12 pictures of 0.1 seconds end at about 1.9, well before the
    // callback at 3 seconds hides the node.
    xray_anim->runAction(Sequence::create(DelayTime::create(0.7f), Show::create(), Animate::create(scan)));

    xray_intro_sound_id = audio().playEffect("X-ray_ Image coming.mp3", {.loop = true});
    xray_sound_id = audio().playEffect("X ray.mp3", {.loop = true});
    // Paused at once: the loop stays silent but its id is ready for a later resume.
    audio().pauseEffect(xray_sound_id);
    scheduleOnce(&Hospital_View::func_xray_sound_pause, 3.0f);

    // func_Hide_Menu starts the food cycle again when the workshop closes.
    unschedule(&Hospital_View::func_Random_Food);
    func_bubbles_enable(false);
    notepad_menu->stopAllActions();
    placeAt(notepad_menu, 10000, 170);
    notepad_menu->setEnabled(false);
    func_Button_Disable();
}

void Hospital_View::func_xray_sound_pause(float) {
    audio().pauseEffect(xray_intro_sound_id);
    // From here the touch handlers let the joystick be held and steered. The press on xray_play
    // after the fracture is found sets it back to 0.
    xray_tag = 1;
    setTouchEnabled(true);
    stopAndHide(xray_anim);
    xray_mask->stopAllActions();
    // The same spot as the scan animation, whose place the mask takes.
    placeAt(xray_mask, 370, 190);
    // Left hidden: shown in the scene its blend would black out the frame under it; the
    // lens draws it into the canvas only.
}

void Hospital_View::func_spray_Action(Ref*) {
    const ScaleFactors s = scaleFactors();
    // Legs are shifted up by the whole height and the face down by half of it. The cast comes
    // before the division, so an odd whole height keeps its half.
    const Vec2 lift{0, float(I5_Height)}, drop{0, -float(I5_Height) / 2};
    spray_on = 1;
    spray_tool->stopAllActions();
    spray_tool->setPosition(spray_menu->position());
    // The offset of the mist from the can must match the one in dragSpray, or the mist would jump
    // at the first move.
    spray_mist->setPosition(spray_menu->position() + Vec2{80 * s.fx, 50 * s.fy});

    stopAndHide(arrow_3);
    stopAndHide(arrow_1);
    turn(arrow_1, -90);
    stopAndHide(arrow_2);
    turn(arrow_2, 90);

    auto point = [this](QorImage* arrow, Vec2 from, Vec2 to, Vec2 offset = {}) {
        arrow->setVisible(true);
        nudge(arrow, from, to, offset);
    };
    // The right side gets its arrow only once the left one is treated, which sets
    // spray_second_open. Both arms share spray_spot_a, so code 2 for the right arm overwrites code
    // 1 for the left; done_flags[6] still remembers the left arm. The legs have a field each and
    // need no such flag.
    switch (injury_) {
    case Injury::Legs:
        if (spray_spot_b != 3) point(arrow_1, {360, 333}, {340, 333}, lift);
        if (spray_spot_c != 4 && spray_second_open) point(arrow_2, {530, 333}, {550, 333}, lift);
        break;
    case Injury::Arms:
        if (spray_spot_a != 1 && !done_flags[6]) point(arrow_1, {320, 482}, {300, 482});
        if (spray_spot_a != 2 && !done_flags[7] && spray_second_open) point(arrow_2, {580, 482}, {600, 482});
        break;
    case Injury::Face:
        if (spray_spot_a != 5) point(arrow_2, {570, 641}, {550, 641}, drop);
        break;
    case Injury::None: break;
    }

    spray_menu->setVisible(false);
    // The loop's id is not kept; it ends with stopAllEffects when the finger lifts.
    audio().playEffect("Spray.mp3", {.loop = true});
    func_Button_Disable();
}

void Hospital_View::func_hotplaster_Action(Ref*) {
    const Vec2 lift{0, float(I5_Height)}, drop{0, -float(I5_Height) / 2};
    hotplaster_on = 1;
    hotplaster_tool->stopAllActions();
    hotplaster_tool->setPosition(hotplaster_menu->position());

    stopAndHide(arrow_3);
    arrow_1->stopAllActions();
    turn(arrow_1, -90);
    arrow_1->setVisible(true);
    arrow_2->stopAllActions();
    turn(arrow_2, 90);
    // Set by func_hotplaster_done once the left side is treated; until then the right arrow stays
    // hidden.
    arrow_2->setVisible(heat_second_open);

    switch (injury_) {
    case Injury::Legs:
        if (heat_spot_b == 3) arrow_1->setVisible(false);
        else nudge(arrow_1, {360, 333}, {340, 333}, lift);
        if (heat_spot_a != 4) nudge(arrow_2, {530, 333}, {550, 333}, lift);
        break;
    case Injury::Arms:
        // heat_spot_a holds one code for both arms and moves on to 2, so done_flags[9] is what
        // keeps the left arm's arrow away afterwards.
        if (heat_spot_a == 1 || done_flags[9]) arrow_1->setVisible(false);
        else nudge(arrow_1, {320, 482}, {300, 482});
        if (heat_spot_a == 2 || done_flags[10]) arrow_2->setVisible(false);
        else nudge(arrow_2, {580, 482}, {600, 482});
        break;
    case Injury::Face:
        stopAndHide(arrow_1);
        if (heat_spot_a != 5) nudge(arrow_2, {570, 641}, {550, 641}, drop);
        break;
    case Injury::None: break;
    }

    hotplaster_menu->setVisible(false);
    audio().playEffect("Chill pack.mp3", {.loop = true});
    func_Button_Disable();
}

void Hospital_View::func_cotton_Action(Ref*) {
    if (!cotton_tool || !cotton_menu) return;  // the cotton belongs to the face alone
    cotton_on = 1;
    cotton_tool->stopAllActions();
    cotton_tool->imageChange("cotton_tool.png");
    // Rubbing takes 5 off the opacity at each move, so 51 moves bring the cotton from 255 to 0; a
    // new taking starts full again.
    cotton_tool->setOpacity(255);
    stopAndHide(arrow_2);
    stopAndHide(arrow_3);
    // After the first use the red cotton lies at its resting place. Before that it is transparent
    // and gains the opacity that the white one loses while rubbing.
    if (cotton_used) {
        placeAt(cotton_red, 300, 170);
        cotton_red->setOpacity(255);
    } else {
        cotton_red->setOpacity(0);
        arrow_1->stopAllActions();
        turn(arrow_1, 140);
        placeAt(arrow_1, 436, 587);
        arrow_1->setVisible(true);
    }
    cotton_tool->setPosition(cotton_menu->position());
    // Rubbing the blood resumes it.
    cotton_sound_id = audio().playEffect("Cotton.mp3");
    audio().pauseEffect(cotton_sound_id);
    func_Button_Disable();
}

// --- completion

void Hospital_View::func_action_done(float) {
    // Runs the branch of whichever tool's flag is still 1. The shot schedules it 5 seconds after
    // contact, spray and hot plaster call it as the finger lifts, and the cotton calls it when the
    // blood is gone. Callers must not clear the flag beforehand, or nothing is completed.
    if (injection_on == 1) {
        showUI();
        ++injection_done_count;
        park(injection_tool);
        if (injection_done_count == 1) {
            // The face's point, replaced below for legs and arms.
            Vec2 at = designPoint(515, 636);
            if (injury_ == Injury::Legs) at = designPoint(490, 348);
            if (injury_ == Injury::Arms) at = designPoint(512, 485);
            audio().playEffect("Particle_sound.mp3");
            cleaningSparkle(at);
        }
        showToolButton(injection_menu);
        injection_on = 0;
        done_flags[0] = true;
        audio().playEffect("Thank you so much.mp3");
        // Gives back the touches that dragInjection took at contact.
        EnableTouch();
        func_Button_Enable();
    }

    if (spray_on == 1) {
        // Must come before the thanks, which read the done_flags it sets.
        func_spray_done();
        for (Node* n : {static_cast<Node*>(spray_tool), static_cast<Node*>(spray_mist),
                        static_cast<Node*>(spray_particle), static_cast<Node*>(arrow_2)})
            park(n);
        showToolButton(spray_menu);
        // Comes before thank(), whose sounds it would otherwise cut off.
        audio().stopAllEffects();
        auto thank = [] {
            audio().playEffect("Particle_sound.mp3");
            audio().playEffect("Thank you so much I feel good now.mp3");
        };
        if (injury_ == Injury::Face) {
            if (++spray_thanks_1 == 1) thank();
        } else {
            // The flags stay set, so the counters make each side thank once. After the left side
            // spray_thanks_1 is 1 and speaks; after the right one it is 2 and silent, while
            // spray_thanks_2 is 1 and speaks.
            if (done_flags[6] && ++spray_thanks_1 == 1) thank();
            if (done_flags[7] && ++spray_thanks_2 == 1) thank();
        }
        spray_on = 0;
        func_Button_Enable();
    }

    if (hotplaster_on == 1) {
        // As with the spray, the flags have to be set before the thanks read them.
        func_hotplaster_done();
        park(hotplaster_tool);
        park(arrow_2);
        showToolButton(hotplaster_menu);
        audio().stopAllEffects();
        hotplaster_on = 0;
        auto thank = [] {
            audio().playEffect("Particle_sound.mp3");
            audio().playEffect("Thanks for your help.mp3");
        };
        if (injury_ == Injury::Face) {
            if (++heat_thanks_1 == 1) thank();
        } else {
            if (done_flags[9] && ++heat_thanks_1 == 1) thank();
            if (done_flags[10] && ++heat_thanks_2 == 1) thank();
        }
        func_Button_Enable();
    }

    if (cotton_on == 1) {
        const Vec2 away{100000, 100000};
        cotton_red->stopAllActions();
        cotton_red->runAction(JumpTo::create(0.5f, designPoint(300, 170), 50, 1));
        cotton_red->setOpacity(255);
        // The white cotton leaves the screen; the red one lands by the dustbin.
        cotton_tool->stopAllActions();
        cotton_tool->runAction(JumpTo::create(0.2f, designPoint(300, 170), 50, 1));
        cotton_tool->setPosition(away);
        cotton_tool->runAction(Sequence::create(DelayTime::create(0.5f), MoveTo::create(0, away)));
        // From now on dragCotton holds the red cotton at its resting place instead of under the
        // finger.
        cotton_used = true;
        audio().playEffect("Thats a relief.mp3");
        scheduleOnce(&Hospital_View::func_touch_enable, 1.5f);
        // Cleared while the finger is still down, so further moves and the release skip their
        // cotton branches.
        cotton_on = 0;
        done_flags[11] = true;
        func_Button_Enable();
    }
}

void Hospital_View::func_spray_done() {
    ++spray_done_count;
    // A sparkle only for a row that acts: the spot codes stay set, so later releases
    // would otherwise each leave another hidden system behind.
    if (spray_spot_a == 1 && ++spray_burst_1 == 1) {
        cleaningSparkle(arm_pain_left->position());
        done_flags[6] = true;
        spray_second_open = true;
    }
    // The counter rises only when the code matches. Left arm first: code 1 makes spray_burst_1 1
    // and opens the right side. Then code 2 makes spray_burst_2 1 and sets done_flags[7]; another
    // release with code 2 makes it 2 and does nothing.
    if (spray_spot_a == 2 && ++spray_burst_2 == 1) {
        cleaningSparkle(arm_pain_right->position());
        done_flags[7] = true;
    }
    if (spray_spot_b == 3 && ++spray_burst_1 == 1) {
        cleaningSparkle(leg_wound_left->position());
        done_flags[6] = true;
        // dragSpray tests the right wound only after this.
        spray_second_open = true;
    }
    if (spray_spot_c == 4 && ++spray_burst_2 == 1) {
        cleaningSparkle(leg_wound_right->position());
        done_flags[7] = true;
    }
    if (spray_done_count == 1 && spray_spot_a == 5) {
        cleaningSparkle(face_wound_2->position());
        stopAndHide(face_wound_2);
        done_flags[5] = true;
    }
}

void Hospital_View::func_hotplaster_done() {
    ++heat_done_count;
    if (heat_spot_a == 1 && ++heat_burst_1 == 1) {
        cleaningSparkle(arm_pain_left->position());
        done_flags[9] = true;
        heat_second_open = true;
    }
    if (heat_spot_a == 2 && ++heat_burst_2 == 1) {
        cleaningSparkle(arm_pain_right->position());
        done_flags[10] = true;
    }
    if (heat_spot_b == 3 && ++heat_burst_1 == 1) {
        cleaningSparkle(leg_wound_left->position());
        done_flags[9] = true;
        heat_second_open = true;
    }
    // The right leg's code 4 is kept in heat_spot_a, unlike the spray's, which has spray_spot_c;
    // only the left leg uses heat_spot_b.
    if (heat_spot_a == 4 && ++heat_burst_2 == 1) {
        cleaningSparkle(leg_wound_right->position());
        done_flags[10] = true;
    }
    if (heat_done_count == 1 && heat_spot_a == 5) {
        cleaningSparkle(face_wound_2->position());
        done_flags[8] = true;
    }
}

void Hospital_View::func_xray_zorder() { xray_tool->setLocalZOrder(23); }
void Hospital_View::func_injection_jelly() {}
