// The notepad checklist's rows and ticks, the completion test and the level's end.
#include "hospital_fixture.h"

using namespace moor;

namespace {

using A = HospitalTestAccess;

// Marks treatments as done directly in the scene's flag array, lets frames or seconds run, and
// then checks what the scene makes of them. Flags become checklist rows, rows become ticks on the
// notepad page, and a full set of required rows ends the level. Tests that loop over cases rebuild
// the whole game for each one, because set flags are not cleared by the helpers here. Expected
// timings are probed on both sides, so waits before a check are part of what it proves.
class HospitalChecklistTest : public HospitalFixture {
protected:
    // Only sets entries and clears none, so successive calls add up. Rows and completion don't
    // follow until the scene has run a frame.
    void setDone(std::initializer_list<int> entries) {
        for (int e : entries) A::doneFlags(hospital_)[size_t(e)] = true;
    }
    // Everything the injury needs, as the tools would record it.
    void treatAll() {
        // Legs and Arms share the second set: entries 2 and 3 together fill the bandage row for
        // either, so Arms needs no set of its own with entry 1.
        if (hospital_->injury() == Injury::Face)
            setDone({0, 1, 4, 5, 8, 11});
        else
            setDone({0, 2, 3, 4, 6, 7, 9, 10});
    }
    // The wait outlasts the 0.7 s after which the ticks come, so the page is fully open on return.
    void openNotepad() {
        tap(centreOf("notepad_item"));
        seconds(0.8);
    }
    // Menu 1, the bandages, stands for the tools as a whole.
    bool toolsEnabled() { return A::toolMenu(hospital_, 1)->isEnabled(); }
};

TEST_F(HospitalChecklistTest, RowsFollowTheRecordAndTheInjuryDecidesWhatIsRequired) {
    struct Case {
        Injury injury;
        std::vector<int> done;
        std::array<int32_t, 6> rows;
        bool complete;
    };
    // Each row is judged separately from completion. In the first two cases, adding entry 7 to
    // entry 6 turns the fourth row from 0 to 1 and completes the level, although the sixth row
    // stays 0: only Face requires it.
    const Case cases[] = {
        {Injury::Legs, {0, 2, 3, 4, 6, 9, 10}, {1, 1, 1, 0, 1, 0}, false},  // one spray spot only
        {Injury::Legs, {0, 2, 3, 4, 6, 7, 9, 10}, {1, 1, 1, 1, 1, 0}, true},
        {Injury::Arms, {0, 1, 4, 6, 7, 9, 10}, {1, 1, 1, 1, 1, 0}, true},  // entry 1 alone bandages
        {Injury::Arms, {0, 2, 4, 6, 7, 9, 10}, {1, 0, 1, 1, 1, 0}, false},
        {Injury::Arms, {0, 2, 3, 6, 7, 9, 10}, {1, 1, 0, 1, 1, 0}, false},  // no fracture treated
        {Injury::Face, {0, 1, 4, 5, 8}, {1, 1, 1, 1, 1, 0}, false},  // the cotton is required
        {Injury::Face, {0, 1, 4, 5, 8, 11}, {1, 1, 1, 1, 1, 1}, true},
        {Injury::Face,
         {0, 1, 4, 6, 7, 9, 10, 11},
         {1, 1, 1, 0, 0, 1},
         false},  // limb spots don't count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.injury));
        // The framework has already run SetUp once, so each case tears down first and then starts
        // a new game with no flags left over.
        TearDown();
        SetUp();
        enterHospital(c.injury);
        for (int e : c.done) A::doneFlags(hospital_)[size_t(e)] = true;
        frames(2);
        EXPECT_EQ(A::rowDone(hospital_), c.rows);
        EXPECT_EQ(A::levelComplete(hospital_), c.complete);
        // The completion check stays scheduled while something is missing and stops once the level
        // is complete.
        EXPECT_EQ(A::completionScheduled(hospital_), !c.complete);
    }
}

TEST_F(HospitalChecklistTest, TheNotepadTicksFinishedRowsAtTheSecondColumn) {
    struct Case {
        Injury injury;
        const char* page;
        Vec2 tick1, tick4;  // design points at build
        Vec2 open1, open4;  // point offsets once open
    };
    const Case cases[] = {
        {Injury::Face, "note-uncheck.png", {320, 657}, {545, 655}, {-5, -15}, {30, -10}},
        {Injury::Legs, "note-uncheck-cotton.png", {321, 665}, {513, 570}, {-8, -15}, {20, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        TearDown();
        SetUp();
        enterHospital(c.injury);
        seconds(1.6);
        auto* page = static_cast<Sprite*>(find("notepad_page"));
        EXPECT_TRUE(page->texture()->path().ends_with(c.page));
        EXPECT_EQ(find("tick_1")->position(), designPoint(c.tick1.x, c.tick1.y));
        EXPECT_EQ(find("tick_4")->position(), designPoint(c.tick4.x, c.tick4.y));
        for (int k = 1; k <= 6; ++k) EXPECT_FALSE(find("tick_" + std::to_string(k))->isVisible());

        // Entries 0 and 4 finish the first and third rows for both injuries, which gives the true
        // values in `shown` below.
        setDone({0, 4});
        trace_->clear();
        tap(centreOf("notepad_item"));
        EXPECT_EQ(played("other button.mp3"), 1);
        EXPECT_FALSE(toolsEnabled());
        EXPECT_FALSE(static_cast<Menu*>(find("home_menu"))->isEnabled());
        // 0.6 s falls before the ticks and the further 0.2 s after them, at 0.8 s in total.
        seconds(0.6);
        EXPECT_FALSE(find("tick_1")->isVisible()) << "ticks come at 0.7 s";
        seconds(0.2);
        EXPECT_NEAR(page->scaleX(), 1, 1e-3);
        EXPECT_NEAR(page->scaleY(), 0.8, 1e-3);
        const Vec2 p1 = designPoint(c.tick1.x, c.tick1.y), p4 = designPoint(c.tick4.x, c.tick4.y);
        // The offset is added after the conversion by designPoint, so it is in points, not design
        // units. For Face, tick 1 ends 5 points left of and 15 below its converted build position.
        EXPECT_EQ(find("tick_1")->position(), Vec2(p1.x + c.open1.x, p1.y + c.open1.y));
        EXPECT_EQ(find("tick_4")->position(), Vec2(p4.x + c.open4.x, p4.y + c.open4.y));
        const bool shown[] = {true, false, true, false, false, false};
        for (int k = 1; k <= 6; ++k)
            EXPECT_EQ(find("tick_" + std::to_string(k))->isVisible(), shown[k - 1]) << k;

        tap(centreOf("notepad_close_item"));
        seconds(0.6);
        EXPECT_EQ(page->scaleX(), 0);
        EXPECT_TRUE(toolsEnabled());
        EXPECT_TRUE(static_cast<Menu*>(find("home_menu"))->isEnabled());
        EXPECT_TRUE(A::foodScheduled(hospital_));
    }
}

// Closing the page gives the tools back only when no operation is under way.
TEST_F(HospitalChecklistTest, ClosingTheNotepadMidOperationLeavesTheToolsLocked) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*setUp)(Hospital_View*);
        bool unlocked;
    };
    const Case cases[] = {
        {"nothing under way", [](Hospital_View*) {}, true},
        {"injection waiting", [](Hospital_View* h) { A::injectionOn(h) = 1; }, false},
        {"x-ray in progress", [](Hospital_View*) { xray_tag = 1; }, false},
        {"cast tray waiting", [](Hospital_View* h) { A::castPending(h) = 1; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        enterHospital(Injury::Legs);
        seconds(1.6);
        c.setUp(hospital_);
        openNotepad();
        tap(centreOf("notepad_close_item"));
        seconds(0.6);
        EXPECT_EQ(toolsEnabled(), c.unlocked);
        // This is a global, not a field of the scene, so it is put back before the next case or
        // test runs.
        xray_tag = 0;
    }
}

TEST_F(HospitalChecklistTest, TheLevelEndsWithTheShelfAwayThreeBurstsAndTheThankYou) {
    enterHospital(Injury::Face);
    seconds(1.6);
    treatAll();
    frames(1);
    EXPECT_TRUE(A::levelComplete(hospital_));
    EXPECT_FALSE(toolsEnabled());
    EXPECT_FALSE(A::foodScheduled(hospital_));
    EXPECT_GT(find("imagine_food_menu")->position().x, 5000);
    seconds(0.6);
    // With the 0.6 s already run, the total is about 2.05 s, so the result itself begins roughly
    // 0.5 s after completion.
    EXPECT_EQ(A::castState(hospital_), 1000);
    EXPECT_GT(find("plaster_menu")->position().x, 5000);
    EXPECT_GT(find("home_item")->numberOfRunningActions(), 0u) << "home pulses";

    trace_->clear();
    seconds(1.45);  // 1.55 s into the result
    EXPECT_EQ(played("Particle_sound.mp3"), 1);
    EXPECT_EQ(played("Thank you so much I feel good now.mp3"), 1);
    ASSERT_TRUE(find("result_burst_1") && find("result_burst_3"));
    EXPECT_TRUE(find("result_burst_1")->isVisible());
    EXPECT_FALSE(find("result_burst_2")->isVisible());
    seconds(0.5);
    // Bursts follow one another at half-second steps, so each check finds one shown and the next
    // still hidden.
    EXPECT_TRUE(find("result_burst_2")->isVisible());
    EXPECT_FALSE(find("result_burst_3")->isVisible());
    seconds(0.5);
    EXPECT_TRUE(find("result_burst_3")->isVisible());
    EXPECT_EQ(played("Particle_sound.mp3"), 3);
    EXPECT_NEAR(find("shelf")->position().x, designPoint(-200, 0).x, 1e-3);
    EXPECT_NEAR(find("dustbin")->position().x, designPoint(1300, 0).x, 1e-3);
    EXPECT_NEAR(find("notepad_menu")->position().x, designPoint(1300, 0).x, 1e-3);
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(A::toolMenu(hospital_, k)->scaleX(), 0, 1e-3);
    seconds(3.1);
    for (int k = 1; k <= 3; ++k)
        EXPECT_FALSE(find("result_burst_" + std::to_string(k))->isVisible());

    // The scene stays until the player leaves it.
    seconds(30);
    EXPECT_TRUE(requests_.empty());
    EXPECT_EQ(played("Thank you so much I feel good now.mp3"), 1);
}

TEST_F(HospitalChecklistTest, TheLevelCanEndWithTheNotepadOpen) {
    enterHospital(Injury::Arms);
    seconds(1.6);
    openNotepad();
    treatAll();
    // The third burst is seen by about 3.05 s after completion in the test above, so 3.1 s covers
    // all three.
    seconds(3.1);
    EXPECT_EQ(A::castState(hospital_), 1000);
    EXPECT_EQ(played("Particle_sound.mp3"), 3);
}

// Nothing brings the food requests back once the level is complete: not the notepad's
// closing, not another step rescheduling the cycle.
TEST_F(HospitalChecklistTest, TheFoodCycleStaysOffAfterTheLevelsEnd) {
    enterHospital(Injury::Legs);
    seconds(1.6);
    openNotepad();
    treatAll();
    seconds(3);
    tap(centreOf("notepad_close_item"));
    EXPECT_FALSE(A::foodScheduled(hospital_));
    EXPECT_FALSE(toolsEnabled());
    A::scheduleFoodAsOthersDo(hospital_);
    trace_->clear();
    // Covers three periods of the 15 s timer just scheduled (45 s). The request must stay silent,
    // and the timer must be gone by the end.
    seconds(46);
    EXPECT_EQ(played("Idea Pop up.mp3"), 0);
    EXPECT_FALSE(A::foodScheduled(hospital_));
}

}  // namespace
