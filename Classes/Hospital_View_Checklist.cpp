// The hospital's checklist: the notepad page with a red tick per finished treatment, the
// per-frame completion test and the level's end (shelf away, three bursts, thank-you).
#include "Hospital_View.h"

#include "Classes/AppGlobals.h"
#include "core/director.h"

using namespace moor;

namespace {

// Above the shade at 30 and the page at 31, so the ticks and the close button are drawn over both.
constexpr int kTickZ = 32;
constexpr int kRows = 6;

// Design point of each tick at build, and the offset in points it moves by when the
// notepad opens; face and limb pages differ.
struct TickPlace {
    // `design` goes through the design-to-screen scaling, while `opened` is added afterwards in
    // points.
    Vec2 design, opened;
};
// The index is the row number used by rowRuleHolds and row_done: rows 0 to 2 run down the left
// column, rows 3 to 5 down the right. Reordering entries here would put ticks beside the wrong
// treatments.
constexpr TickPlace kFaceTicks[kRows] = {
    {{320, 657}, {-5, -15}}, {{320, 488}, {-8, 0}},  {{320, 317}, {-5, 25}},
    {{545, 655}, {30, -10}}, {{545, 488}, {30, 0}},  {{545, 318}, {30, 0}},
};
constexpr TickPlace kLimbTicks[kRows] = {
    {{321, 665}, {-8, -15}}, {{321, 479}, {-10, 5}}, {{321, 292}, {-5, 25}},
    {{513, 570}, {20, 0}},   {{513, 384}, {25, 10}},
    {{5470, 273}, {0, 0}},  // the cotton row: limbs have no blood, so it stays out of view
};

}  // namespace

// Builds the page once in its closed state. It reads injury_ for the picture and the tick places,
// so the injury must be settled before this runs.
void Hospital_View::create_notepad_layer() {
    const ScaleFactors s = scaleFactors();
    const bool face = injury_ == Injury::Face;
    Vec2 p = designPoint(384, 512);
    notepad_shade = QorImage::imageAdd(this, "black_bg.png", p.x, p.y);
    notepad_shade->setName("notepad_shade");
    notepad_shade->setLocalZOrder(30);
    notepad_shade->setScale(0, 0);
    // The face page lists the cotton; the limbs' page has no cotton line.
    notepad_page = QorImage::imageAdd(this, face ? "note-uncheck.png" : "note-uncheck-cotton.png", p.x, p.y);
    notepad_page->setName("notepad_page");
    notepad_page->setLocalZOrder(31);
    // Zero width alone hides the page, so the first opening unrolls it sideways. Closing shrinks
    // both axes to 0, so later openings grow it from a point.
    notepad_page->setScale(0, 0.8f);

    QorImage** fields[kRows] = {&tick_1, &tick_2, &tick_3, &tick_4, &tick_5, &tick_6};
    const TickPlace* places = face ? kFaceTicks : kLimbTicks;
    for (int k = 0; k < kRows; ++k) {
        const Vec2 parked = designPoint(38400, 51200);
        QorImage* tick = QorImage::imageAdd(this, "red tick mark.png", parked.x, parked.y);
        tick->setName("tick_" + std::to_string(k + 1));
        tick->setScale(s.fx, s.fy);
        tick->setLocalZOrder(kTickZ);
        tick->setVisible(false);
        placeAt(tick, places[k].design.x, places[k].design.y);
        *fields[k] = tick;
    }

    notepad_close_item = QorButtonImage::imageAdd("close-btn.png", "close-btn.png", this,
                                                  &Hospital_View::func_notepad_close_Action);
    notepad_close_item->setName("notepad_close_item");
    notepad_close_menu = QorButton::btnAdd(notepad_close_item, this, 610 * s.fx + 40,
                                           800 * s.fy + 40 - float(I5_Height));
    notepad_close_menu->setName("notepad_close_menu");
    notepad_close_menu->setLocalZOrder(kTickZ);
    notepad_close_menu->setScale(0);
    notepad_close_menu->setAnchorPoint({0, 0});
}

// Maps a checklist row to the treatment flags. Rows 3 and 4 need one flag for a face but two for
// limbs: with d[6] set and d[7] clear, a limb page leaves row 3 open.
bool Hospital_View::rowRuleHolds(int row) const {
    const auto& d = done_flags;
    const bool face = injury_ == Injury::Face;
    switch (row) {
    case 0: return d[0];
    // Row 1 has two ways to be met: d[1] alone, or d[2] and d[3] together. d[2] alone is not
    // enough.
    case 1: return d[1] || (d[2] && d[3]);
    case 2: return d[4];
    case 3: return face ? d[5] : d[6] && d[7];
    case 4: return face ? d[8] : d[9] && d[10];
    case 5: return d[11];
    default: return false;
    }
}

// Only ever sets entries to 1, so a row that was met once still counts if its flags are cleared
// later.
void Hospital_View::updateRowsDone() {
    for (int k = 0; k < kRows; ++k)
        if (rowRuleHolds(k)) row_done[size_t(k)] = 1;
}

bool Hospital_View::mayUnlockTools() const {
    // The x-ray counts as under way while its tag is set and also while either follow-up call is
    // still waiting, which covers the gap between the phases.
    const bool xrayUnderWay = xray_tag == 1 || isScheduled(&Hospital_View::func_xray_sound_pause) ||
                              isScheduled(&Hospital_View::func_join_bone);
    return !level_complete && cast_pending != 1 && !toolInHand() && !xrayUnderWay &&
           !isScheduled(&Hospital_View::func_action_done);
}

// Opens the page and freezes play behind it: the title, plaster, bubble, tool and settings buttons
// go off and the food cycle stops. func_notepad_close_Action undoes this, so anything newly
// disabled here needs its counterpart there.
void Hospital_View::func_notepad_Action(Ref*) {
    const ScaleFactors s = scaleFactors();
    title_item->setEnabled(false);
    audio().playEffect("other button.mp3");
    plaster_menu->setLocalZOrder(5);
    plaster_menu->setEnabled(false);
    for (QorButton* m : bubbleMenus()) m->setEnabled(false);
    unschedule(&Hospital_View::func_Random_Food);
    func_Button_Disable();
    func_Setting_Button_Disable();
    notepad_menu->setEnabled(false);

    notepad_shade->stopAllActions();
    notepad_shade->runAction(ScaleTo::create(0.5f, s.fx, s.fy));
    notepad_page->stopAllActions();
    notepad_page->runAction(ScaleTo::create(0.5f, s.fx, 0.8f * s.fy));
    notepad_close_menu->stopAllActions();
    notepad_close_menu->runAction(ScaleTo::create(0.5f, s.fx, 0.8f * s.fy));
    for (QorImage* tick : ticks()) {
        // Closing shrinks the ticks to 0, so they must be scaled up again. They stay hidden while
        // the page grows, and only the finished ones are shown later.
        tick->runAction(ScaleTo::create(0.5f, s.fx, s.fy));
        tick->setVisible(false);
    }
    // The page takes 0.5 s to open, so at 0.7 s the ticks appear on a page that is already still.
    scheduleOnce(&Hospital_View::func_check_tool_done, 0.7f);
}

void Hospital_View::func_check_tool_done(float) {
    const TickPlace* places = injury_ == Injury::Face ? kFaceTicks : kLimbTicks;
    const std::array<QorImage*, 6> all = ticks();
    for (int k = 0; k < kRows; ++k) {
        // Placed from the design point on every opening, so the offset does not build up. Face row
        // 0 goes to design (320, 657), then shifts by -5 and -15 points.
        placeAt(all[size_t(k)], places[k].design.x, places[k].design.y, places[k].opened);
        if (rowRuleHolds(k)) {
            all[size_t(k)]->setVisible(true);
            row_done[size_t(k)] = 1;
        }
    }
}

void Hospital_View::func_notepad_close_Action(Ref*) {
    audio().playEffect("other button.mp3");
    title_item->setEnabled(true);
    for (QorButton* m : bubbleMenus()) m->setEnabled(true);
    // If the page is closed within 0.7 s of opening, the waiting call would otherwise show ticks
    // with no page behind them.
    unschedule(&Hospital_View::func_check_tool_done);
    plaster_menu->setEnabled(true);

    notepad_close_menu->stopAllActions();
    notepad_close_menu->runAction(ScaleTo::create(0.5f, 0));
    for (QorImage* n : {notepad_page, notepad_shade}) {
        n->stopAllActions();
        n->runAction(ScaleTo::create(0.5f, 0, 0));
    }
    for (QorImage* tick : ticks()) {
        tick->stopAllActions();
        tick->runAction(ScaleTo::create(0.3f, 0, 0));
    }

    func_Setting_Button_Enable();
    // Closing the page must not hand out a second tool mid-operation.
    if (mayUnlockTools())
        func_Button_Enable();
    else
        func_Button_Disable();
    notepad_menu->setEnabled(true);
    scheduleFoodCycle();
}

// Repeats until the level is finished, then removes its own schedule so that the ending is started
// only once.
void Hospital_View::func_check_completion(float) {
    updateRowsDone();
    bool complete = true;
    for (int k = 0; k < 5; ++k) complete = complete && row_done[size_t(k)] == 1;
    // Row 5 counts for the face only. A limb injury is complete with rows 0 to 4, whatever d[11]
    // holds.
    if (injury_ == Injury::Face) complete = complete && row_done[5] == 1;
    if (!complete) return;

    // Set before the 0.5 s wait for the ending, so closing the notepad in that time cannot unlock
    // the tools through mayUnlockTools.
    level_complete = true;
    unschedule(&Hospital_View::func_Random_Food);
    func_Button_Disable();
    // Closing the notepad enables the bubbles again, so they are moved out of reach rather than
    // just disabled.
    for (QorButton* m : bubbleMenus()) placeAt(m, kParkX, kParkY);
    unschedule(&Hospital_View::func_check_completion);
    scheduleOnce(&Hospital_View::func_level_complete, 0.5f);
}

// Clears the stage in two beats: the cast and tools shrink over the first 0.5 s, then at 1.5 s the
// shelf and notepad slide out as the voice and the first burst start. The last burst hides about
// 5.5 s after this call.
void Hospital_View::func_level_complete(float) {
    const ScaleFactors s = scaleFactors();
    unschedule(&Hospital_View::func_Random_Food);
    unschedule(&Hospital_View::func_show_plate);
    // Ends the cast's dragging.
    cast_state = 1000;

    if (cast_sprite) cast_sprite->runAction(ScaleTo::create(0.5f, 0, 0));
    plate->stopAllActions();
    plate->setPositionX(designPoint(10000, 0).x);
    plaster_menu->stopAllActions();
    plaster_menu->setPositionX(designPoint(10000, 0).x);

    // The cotton menu exists for a face injury only, hence the null test.
    for (Menu* m : {injection_menu, bandage_menu, xray_menu, spray_menu, hotplaster_menu, cotton_menu}) {
        if (!m) continue;
        m->setAnchorPoint({0, 0});
        m->runAction(ScaleTo::create(0.5f, 0, 0));
    }

    // Waits 1.5 s, then slides the node to `x` over 0.5 s. The height is read when this is called,
    // so any running motion is stopped first and the node leaves level.
    auto leave = [](Node* n, float x) {
        n->stopAllActions();
        n->runAction(Sequence::create(DelayTime::create(1.5f),
                                      EaseBackIn::create(MoveTo::create(0.5f, {x, n->position().y}))));
    };
    leave(shelf, designPoint(-200, 0).x);
    if (injury_ == Injury::Face) {
        leave(dustbin, designPoint(1300, 0).x);
        if (cotton_red) leave(cotton_red, designPoint(1300, 0).x);
    }

    sound_item->stopAllActions();
    home_item->stopAllActions();
    ScaleInOutEffect(home_item);

    notepad_menu->stopAllActions();
    notepad_menu->runAction(Sequence::create(
        DelayTime::create(1.5f),
        EaseBackIn::create(MoveTo::create(0.5f, {designPoint(1300, 0).x, setting_menu->position().y}))));

    scheduleOnce(&Hospital_View::func_create_levels, 1.5f);

    struct Burst {
        Vec2 design;
        float delay;
        void (Hospital_View::*sound)(float);
    };
    // Each delay drives both the sound's schedule and the burst's own action sequence, which keeps
    // the two in step.
    static constexpr Burst kBursts[3] = {
        {{184, 312}, 1.5f, &Hospital_View::func_1_star},
        {{684, 312}, 2.0f, &Hospital_View::func_2_star},
        {{384, 612}, 2.5f, &Hospital_View::func_3_star},
    };
    for (size_t k = 0; k < result_burst.size(); ++k) {
        const Burst& b = kBursts[k];
        ParticleNode* burst = ParticleNode::create("Dirt_Clining_Particals.plist");
        burst->setName("result_burst_" + std::to_string(k + 1));
        burst->setVisible(false);
        addChild(burst);
        burst->setScale(2 * s.fy);
        // Stopped at once so that nothing is emitted while the burst waits hidden; resetSystem
        // starts it after Show.
        burst->stopSystem();
        burst->setPosition(designPoint(b.design.x, b.design.y));
        scheduleOnce(b.sound, b.delay);
        // Emission starts with the show, so each burst is seen whole.
        burst->runAction(Sequence::create(DelayTime::create(b.delay), Show::create(),
                                          CallFunc::create([burst] { burst->resetSystem(); }),
                                          DelayTime::create(3.0f), Hide::create()));
        result_burst[k] = burst;
    }
}

// Plays the thank-you voice, timed with the first burst at 1.5 s.
void Hospital_View::func_create_levels(float) { audio().playEffect("Thank you so much I feel good now.mp3"); }

// One method per burst gives each sound its own schedule entry, at 1.5, 2.0 and 2.5 s.
void Hospital_View::func_1_star(float) { audio().playEffect("Particle_sound.mp3"); }
void Hospital_View::func_2_star(float) { audio().playEffect("Particle_sound.mp3"); }
void Hospital_View::func_3_star(float) { audio().playEffect("Particle_sound.mp3"); }
