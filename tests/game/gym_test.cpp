// The gym, started straight from the title with chosen globals and driven by touches, keys
// and, where a table states a rule better than a journey, by its routines directly.
#include <filesystem>
#include <map>

#include "AppGlobals.h"
#include "GameApplication.h"
#include "Gym_View.h"
#include "HelloWorld.h"
#include "PinchDetector.h"
#include "core/animation.h"
#include "core/director.h"
#include "core/picture_loader.h"
#include "core/texture.h"
#include "launched_fixture.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "support/picture_workers.h"
#include "support/temp_dir.h"

using namespace moor;

// The gym's private parts a test reads or drives.
class GymTestAccess {
public:
    // Plays the gym through its exercises, effort bar, injuries and ways out, and checks the
    // globals, sounds and scene requests that follow. Tests enter a fresh gym with enterGym(),
    // pick an exercise with choose() and then let simulated time pass, since voices, button locks
    // and hand-overs run on timers. Input comes either as queued touches and keys or as single
    // effort steps through GymTestAccess, which reaches the gym's private parts. Setting the head
    // high before a step brings on an injury without a whole climb. Delays are checked by looking
    // just before and just after they end.
    static ProgressTimer* bar(Gym_View* g) { return g->effort_bar; }
    static QorImage* head(Gym_View* g) { return g->effort_head; }
    static QorImage* ouch(Gym_View* g) { return g->ouch_image; }
    static QorImage* character(Gym_View* g) { return g->char_image; }
    static QorImage* background(Gym_View* g) { return g->bg_image; }
    static TouchOneByOneListener* touchListener(Gym_View* g) { return g->touch_listener; }
    static int dangerCount(Gym_View* g) { return g->danger_count; }
    static bool armed(Gym_View* g) { return g->appreciation_armed; }
    static TexturePrefetch* hospitalPictures(Gym_View* g) { return g->hospital_pictures.get(); }
    static TexturePrefetch* painPicture(Gym_View* g) { return g->pain_picture.get(); }
    // One effort step of the exercise chosen with `button`, as its input would run it.
    static void step(Gym_View* g, int button) {
        // The numbers are button numbers and not exercise_tag values, which differ: button 2 sets
        // tag 3, button 3 sets tag 2 and button 5 sets tag 6.
        switch (button) {
            case 1: g->func_cycling_left_animation(); break;
            case 2: g->func_walk(); break;
            case 3: g->func_dumbel1_left_hand_animation(); break;
            case 4: g->func_rope_exercise(); break;
            case 5: g->func_ball_loop(); break;
            case 6: g->func_punch_boxing_left(); break;
            case 7: g->func_dumbel2_exercise(); break;
            case 8: g->func_gym1_loop(); break;
            case 9: g->func_gym2_loop(nullptr); break;
            case 10: g->func_pushup_exercise(); break;
            default: break;
        }
    }
};

namespace {

class GymTest : public LaunchedGameFixture {
protected:
    // Replaces the title with a fresh gym and lets it enter.
    void enterGym() {
        // The new scene takes over when the next frame is stepped, so the frame must come before
        // the lookup. Trace and requests are cleared last: counts in the tests leave out the entry
        // itself, and sounds played on entry cannot be seen after this call.
        Director::instance().replaceScene(Gym_View::scene());
        frames(1);
        gym_ = static_cast<Gym_View*>(Director::instance().runningScene()->children().front());
        ASSERT_STREQ(gym_->typeName(), "Gym_View");
        trace_->clear();
        requests_.clear();
    }
    // Presses exercise button `k` through its menu item, as the strip would on a release.
    void choose(int k) {
        // Activates the item directly, so no frames pass and no touch is involved; this also works
        // while the gym's touches are off.
        auto* item = static_cast<MenuItem*>(find("exercise_button_" + std::to_string(k)));
        ASSERT_NE(item, nullptr);
        item->activate();
    }
    void chooseAndWait(int k, double s = 3.0) {
        choose(k);
        seconds(s);
    }
    // The length check must come before the comparison, because a name shorter than the suffix
    // would make the unsigned subtraction wrap. Events without a file count as an empty name.
    int playedEndingWith(const std::string& suffix) const {
        int n = 0;
        for (const auto& e : trace_->events()) {
            const std::string f = e.fields.value("file", "");
            if (e.ev == "sound" && e.fields.value("op", "") == "play" &&
                f.size() >= suffix.size() &&
                f.compare(f.size() - suffix.size(), suffix.size(), suffix) == 0)
                ++n;
        }
        return n;
    }
    float headY() const { return GymTestAccess::head(gym_)->position().y; }
    void setHeadY(float designY) {
        // Scales the design height, while headY() returns the position unscaled. The two agree
        // when fy is 1, which tests that compare them rely on.
        GymTestAccess::head(gym_)->setPositionY(designY * scaleFactors().fy);
    }
    // Both fingers of a horizontal pinch about (x, y), `d` apart.
    void pinchEvent(InputEvent::Kind kind, float x, float y, float d) {
        InputEvent e;
        e.kind = kind;
        // Both points travel in one event, with ids 0 and 1 to keep the fingers apart. With x 384
        // and d 400 they lie at 184 and 584.
        e.points.push_back({0, toFrame({x - d / 2, y})});
        e.points.push_back({1, toFrame({x + d / 2, y})});
        Director::instance().queueInput(std::move(e));
    }

    Gym_View* gym_ = nullptr;
};

// --- set-up

TEST_F(GymTest, EntryResetsThePartsAndTheExerciseButKeepsThePainKind) {
    exercise_tag = 1;  // left mid-exercise on an earlier visit
    exercise_pain = 2;
    // Each part starts at 1, so a sum of 0 after entry shows that all three were cleared.
    cycle_pain = dumbel_pain = punch_pain = 1;
    enterGym();
    EXPECT_EQ(exercise_tag, 0);
    EXPECT_EQ(exercise_pain, 2);
    EXPECT_EQ(cycle_pain + dumbel_pain + punch_pain, 0);
    // The old exercise's hidden targets do not answer a tap at their build points.
    seconds(4);
    tap(designPoint(115, 300));
    tap(designPoint(650, 300));
    seconds(1);
    EXPECT_EQ(played("Ex_9.mp3"), 0);
    EXPECT_EQ(GymTestAccess::bar(gym_)->numberOfRunningActions(), 0u);
}

TEST_F(GymTest, EveryKeptNodeCarriesItsFieldsName) {
    enterGym();
    for (const char* name : {"bg_image",     "char_image",         "scroller",
                             "home_item",    "home_menu",          "sound_item",
                             "sound_menu",   "dumbbell_zone_left", "dumbbell_zone_right",
                             "arrow_left",   "arrow_right",        "arrow_lift",
                             "arrow_middle", "swipe_hint_left",    "swipe_hint_right",
                             "tap_hint",     "pinch_hint_left",    "pinch_hint_right",
                             "button_left",  "button_right",       "skipping_image",
                             "ouch_image",   "effort_bar",         "bar_frame",
                             "danger_head",  "effort_head",        "danger_marker"})
        EXPECT_NE(find(name), nullptr) << name;
    // The tag is what the button handler reads to pick an exercise, so it has to match the number
    // in the name.
    for (int k = 1; k <= kExerciseCount; ++k) {
        Node* button = find("exercise_button_" + std::to_string(k));
        ASSERT_NE(button, nullptr) << k;
        EXPECT_EQ(button->tag(), k);
    }
    // 0.8 * 1.25 = 1: the background's stretch makes up for the layer's vertical squeeze, so the
    // two values belong together.
    EXPECT_FLOAT_EQ(gym_->scaleY(), 0.8f);
    EXPECT_FLOAT_EQ(find("bg_image")->scaleY(), 1.25f);
    // Parked far off screen until an injury brings it to x 384.
    EXPECT_GT(find("ouch_image")->position().x, 10000);
}

TEST_F(GymTest, SoundOffAtEntryShowsTheOffPictureAndPlaysNoClick) {
    music = 0;
    Director::instance().replaceScene(Gym_View::scene());
    // enterGym() is not used here because it clears the trace after the entry frame and would hide
    // a click played on entry.
    trace_->clear();
    frames(1);
    EXPECT_EQ(played("other button.mp3"), 0);
    auto* item = static_cast<MenuItemImage*>(find("sound_item"));
    // The cache hands back the texture it already holds for a name, so comparing pointers tells
    // which picture is shown.
    EXPECT_EQ(item->normalImage()->texture(), textureCache().addImage("imgSoundOff.png"));
}

// --- choosing and routing

TEST_F(GymTest, ButtonsStartTheirExerciseWithItsVoiceAfterItsDelay) {
    struct Case {
        int button, tag;
        double delay;
        const char* voice;
    };
    const Case cases[] = {
        {1, 1, 0.2, "Lets do cycling.mp3"},
        {2, 3, 0.2, "Its cardio time.mp3"},
        {3, 2, 0.2, "Dumbles.mp3"},
        {4, 4, 0.2, "Jumping rope.mp3"},
        {5, 6, 0.2, "Stretching Ball.mp3"},
        {6, 5, 1.0, "Boxing time.mp3"},
        {7, 7, 1.0, "Weight Lifting.mp3"},
        {8, 8, 1.0, "Arms Excercise.mp3"},
        {9, 9, 1.0, "Shoulder Stretching.mp3"},
        {10, 10, 1.0, "Time to do the push up.mp3"},
    };
    enterGym();
    seconds(3.6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        trace_->clear();
        choose(c.button);
        EXPECT_EQ(exercise_tag, c.tag);
        // The press pulse is started and stopped again by the buttons' disable.
        EXPECT_EQ(find("exercise_button_" + std::to_string(c.button))->numberOfRunningActions(),
                  0u);
        EXPECT_EQ(played("other button.mp3"), 1);
        // Brackets the delay: for 0.2 s the voice must be silent after 9 frames and heard after
        // 15.
        seconds(c.delay - 0.05);
        EXPECT_EQ(played(c.voice), 0);
        seconds(0.1);
        EXPECT_EQ(played(c.voice), 1);
        seconds(2.0);  // the buttons come back 2 s after a press
    }
}

TEST_F(GymTest, ButtonsWithATagOutsideOneToTenDoNothing) {
    enterGym();
    // 0 and 11 are the nearest values outside the valid range.
    for (int tag : {0, 11, -1, 1000}) {
        MenuItem* stray = MenuItem::create();
        stray->setTag(tag);
        gym_->func_exercise_animation(stray);
        EXPECT_EQ(exercise_tag, 0) << tag;
    }
    // Gives a timer started by a stray button the time to fire within the test.
    seconds(2);
}

TEST_F(GymTest, AnExerciseChosenRightAfterAPedalTapKeepsTheGymsTouchesOn) {
    enterGym();
    seconds(3.6);
    chooseAndWait(1, 2.1);         // the buttons are back
    tap(centreOf("button_left"));  // switches the gym's touches off for 0.2 s
    choose(6);                     // and the blanket cancel drops the switch back on
    // Checked without stepping a frame: the choice itself must turn touches on again, as it has
    // cancelled the timer that would have done so.
    EXPECT_TRUE(GymTestAccess::touchListener(gym_)->isEnabled());
    seconds(2.0);
    trace_->clear();
    tap(centreOf("button_left"));
    EXPECT_EQ(played("boxing 1.mp3"), 1);
    // Leaves time for the punch to raise the bar, which shows that the tap did more than play its
    // sound.
    seconds(0.6);
    EXPECT_GT(GymTestAccess::bar(gym_)->percentage(), 0);
}

TEST_F(GymTest, ATapOnTheLTargetBlocksTheGymsTouchesForAFifthOfASecond) {
    enterGym();
    seconds(3.6);
    chooseAndWait(1, 1.0);
    trace_->clear();
    tap(centreOf("button_left"));
    tap(centreOf("button_left"));  // within 0.2 s: ignored
    EXPECT_EQ(played("Cycle less.mp3"), 1);
    // With the four frames of the ignored tap, more than 0.2 s have passed since the first one, so
    // the next tap counts.
    seconds(0.2);
    tap(centreOf("button_left"));
    EXPECT_EQ(played("Cycle less.mp3"), 2);
}

TEST_F(GymTest, TreadmillSwipesCountOnlyAfterTwoSecondsAndFastOnesRun) {
    enterGym();
    seconds(3.6);
    choose(2);
    seconds(1.0);
    // Moves 260 design points to the left in equal steps, one per frame: 12 steps for 0.2 s, a
    // single jump for 1/60 s. The duration therefore sets the speed.
    auto swipeLeft = [&](double s) {
        down(designPoint(560, 420));
        for (int i = 1; i <= int(s * 60); ++i) {
            frames(1);
            move(designPoint(560 - 260.0f * float(i) / float(s * 60), 420));
        }
        up(designPoint(300, 420));
        frames(2);
    };
    swipeLeft(0.2);
    EXPECT_EQ(played("Tread mill.mp3"), 0);
    // Brings the time since the choice past two seconds; the first swipe came after little more
    // than one.
    seconds(1.1);
    swipeLeft(0.2);
    EXPECT_EQ(played("Breathing at intervals.mp3"), 1);
    // 208 layer points in a frame: well over 5 points per millisecond.
    swipeLeft(1.0 / 60);
    EXPECT_EQ(played("Breathing fast.mp3"), 1);
    // Both accepted swipes play the treadmill sound; their speed changes the breathing alone.
    EXPECT_EQ(played("Tread mill.mp3"), 2);
}

TEST_F(GymTest, SmallDumbbellsLiftOneHandPerZoneCrossedLeftFirst) {
    enterGym();
    seconds(3.6);
    chooseAndWait(3);
    trace_->clear();
    // One stroke over both zones, ending upwards (a zone counts when a move passes it).
    down(designPoint(30, 300));
    frames(1);
    move(designPoint(100, 450));
    frames(1);
    move(designPoint(650, 450));
    frames(1);
    move(designPoint(650, 1000));
    frames(1);
    up(designPoint(650, 1000));
    frames(2);
    // One lift for each zone crossed, although the finger went down and up once.
    EXPECT_EQ(played("Lifting small dumbel.mp3"), 2);
    // A down swipe over a zone only schedules the drain; the zone stays crossed until the
    // next upward swipe, wherever it is.
    seconds(1);
    trace_->clear();
    down(designPoint(100, 1000));
    frames(1);
    move(designPoint(100, 450));
    frames(1);
    up(designPoint(100, 300));
    frames(2);
    EXPECT_EQ(played("Lifting small dumbel.mp3"), 0);
    // An upward stroke in the middle of the screen sets off the one lift still owed to the left
    // zone.
    down(designPoint(384, 300));
    frames(2);
    up(designPoint(384, 800));
    frames(2);
    EXPECT_EQ(played("Lifting small dumbel.mp3"), 1);
}

// --- the effort bar

TEST_F(GymTest, HeadReturnTimesFollowItsHeight) {
    // Each boundary belongs to the band below it: 700.5 gives 10.5 but 700 gives 7, 600 gives 4
    // and 500 gives 2. At 860 the height is past the top band and gets the shortest time again.
    const std::pair<float, float> cases[] = {{850, 10.5f}, {720, 10.5f}, {700.5f, 10.5f}, {700, 7},
                                             {601, 7},     {600, 4},     {550, 4},        {500, 2},
                                             {480, 2},     {860, 2}};
    for (auto [y, t] : cases) EXPECT_FLOAT_EQ(Gym_View::headReturnTime(y), t) << y;
}

TEST_F(GymTest, ADrainLetsTheHeadSinkToRestInItsReturnTime) {
    enterGym();
    const std::pair<float, double> cases[] = {{720, 10.5}, {550, 4.0}, {650, 7.0}};
    for (auto [y, t] : cases) {
        SCOPED_TRACE(y);
        GymTestAccess::bar(gym_)->setPercentage(50);
        setHeadY(y);
        gym_->func_decrease_progressBar(0);
        // The head must still be on its way 0.1 s before its time is up and at rest 0.05 s after
        // it.
        seconds(t - 0.1);
        EXPECT_GT(headY(), 481);
        seconds(0.15);
        EXPECT_NEAR(headY(), 480, 0.01);
        // The bar loses 5 per second from 50. From height 550, 4.05 s leave 50 - 20.25 = 29.75;
        // from 720 the 10.55 s would go below zero, hence the max.
        EXPECT_NEAR(GymTestAccess::bar(gym_)->percentage(), std::max(0.0, 50 - 5 * (t + 0.05)),
                    0.6);
        // A drain from 50 takes ten seconds, so this one is over before the next case sets the
        // bar.
        seconds(10);
    }
    // Above 845 the head stays; a full bar does not drain at all.
    setHeadY(846);
    gym_->func_decrease_progressBar(0);
    seconds(1);
    EXPECT_NEAR(headY(), 846, 0.01);
    // A drain still running would overwrite the percentage set next.
    GymTestAccess::bar(gym_)->stopAllActions();
    GymTestAccess::bar(gym_)->setPercentage(100);
    gym_->func_decrease_progressBar(0);
    seconds(1);
    EXPECT_EQ(GymTestAccess::bar(gym_)->percentage(), 100);
}

TEST_F(GymTest, StepsLiftTheBarAndOnlyAStepFindingTheHeadAboveTheTopHurts) {
    enterGym();
    seconds(3.6);
    chooseAndWait(7, 1.5);
    std::vector<float> targets;
    // Climbs step by step until a step hides the head, which is the sign of the injury. The limit
    // of 40 keeps a bar that never fills from looping forever.
    for (int i = 0; i < 40 && GymTestAccess::head(gym_)->isVisible(); ++i) {
        // Read before the step, because the injury moves the head and its old height would be
        // lost.
        const float before = headY();
        GymTestAccess::step(gym_, 7);
        if (!GymTestAccess::head(gym_)->isVisible()) {
            EXPECT_GT(before, Gym_View::kTopMark);  // the step that found it there
            break;
        }
        // Lets the lift finish, so that the recorded heights are resting points and can be checked
        // for order.
        seconds(0.3);
        targets.push_back(headY());
    }
    // Tells an injury from a loop that merely ran out of steps.
    ASSERT_FALSE(GymTestAccess::head(gym_)->isVisible());
    // The head rose all along; the bar is pinned full and the injury shows.
    EXPECT_TRUE(std::is_sorted(targets.begin(), targets.end()));
    EXPECT_EQ(GymTestAccess::bar(gym_)->percentage(), 100);
    // The hidden head is put back on the mark, even though the last step found it above.
    EXPECT_NEAR(headY(), Gym_View::kTopMark, 0.01);
    EXPECT_NEAR(GymTestAccess::ouch(gym_)->position().x, 384, 0.01);
    EXPECT_EQ(played("Aah my hands.mp3"), 1);
    EXPECT_EQ(playedEndingWith(".m4a"), 1);  // one warning per climb
}

TEST_F(GymTest, ContinuousPinchStepsStillLetTheIncreaseRunEveryTenthOfASecond) {
    enterGym();
    seconds(3.6);
    chooseAndWait(9, 1.5);
    // A step on every frame for one second: the increase must not be pushed back each time.
    for (int i = 0; i < 60; ++i) {
        GymTestAccess::step(gym_, 9);
        frames(1);
    }
    const std::size_t progress = GymTestAccess::bar(gym_)->numberOfRunningActions();
    // At one increase per 0.1 s, sixty frames allow ten at most; eight leaves room for the start.
    // If each step rescheduled the timer, its count would begin anew every frame and no increase
    // would run.
    EXPECT_GE(progress, 8u);
    EXPECT_LE(progress, 10u);
    EXPECT_GT(GymTestAccess::bar(gym_)->percentage(), 0);
}

TEST_F(GymTest, ProgressActionsStackAndTheNewestShows) {
    enterGym();
    seconds(3.6);
    chooseAndWait(8, 1.5);
    GymTestAccess::step(gym_, 8);
    seconds(1.0);
    GymTestAccess::step(gym_, 8);
    // Long enough for the second step's increase to start, short enough that it has hardly moved
    // the bar.
    seconds(0.2);
    ProgressTimer* bar = GymTestAccess::bar(gym_);
    EXPECT_EQ(bar->numberOfRunningActions(), 2u);  // the first is not stopped
    const float p = bar->percentage();
    EXPECT_GT(p, 10);  // the newest starts from where the first had got to
    EXPECT_LT(p, 12);
}

// --- the injury and the hand-over

TEST_F(GymTest, EachExerciseHurtsItsBodyPartAndGoesToHospitalThreeSecondsLater) {
    struct Case {
        int button, pain;
        int32_t* part;
        const char* picture;
        const char* voice;
        int tagAfter;
    };
    const Case cases[] = {
        {1, 2, &cycle_pain, "exercise_pain_2.png", "Oh my legs.mp3", 1},
        {2, 2, &cycle_pain, "exercise_pain_4.png", "Oh my legs.mp3", 3},
        {3, 1, &dumbel_pain, "exercise_pain_1.png", "Aah my hands.mp3", 2},
        {4, 2, &cycle_pain, "exercise_pain_4.png", "Oh my legs.mp3", 4},
        {5, 1, &punch_pain, "exercise_pain_3.png", "My face is hurting.mp3", 6},
        {6, 1, &punch_pain, "exercise_pain_3.png", "My face is hurting.mp3", 5},
        {7, 1, &dumbel_pain, "exercise_pain_1.png", "Aah my hands.mp3", 7},
        {8, 2, &cycle_pain, "exercise_pain_4.png", "Oh my legs.mp3", 8},
        {9, 1, &dumbel_pain, "exercise_pain_1.png", "Aah my hands.mp3", 0},
        {10, 1, &punch_pain, "exercise_pain_3.png", "My face is hurting.mp3", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Entering the gym keeps this value, so it is cleared by hand or the previous case's
        // injury could satisfy the check.
        exercise_pain = 0;
        enterGym();
        seconds(3.6);
        chooseAndWait(c.button, 3.0);
        // Above the top mark, so the next single step injures.
        setHeadY(831);
        GymTestAccess::step(gym_, c.button);
        EXPECT_EQ(exercise_pain, c.pain);
        EXPECT_EQ(*c.part, 1);
        // With the expected part at 1, a sum of 1 shows that no other part was hurt.
        EXPECT_EQ(cycle_pain + dumbel_pain + punch_pain, 1);
        // Machine two is the exception here: its injury clears the tag, while the other exercises
        // keep theirs.
        EXPECT_EQ(exercise_tag, c.tagAfter);
        EXPECT_EQ(played(c.voice), 1);
        EXPECT_EQ(played("Title Pop up.mp3"), 1);
        EXPECT_EQ(GymTestAccess::ouch(gym_)->texture(), textureCache().addImage(c.picture));
        EXPECT_FALSE(static_cast<Menu*>(find("home_menu"))->isEnabled());
        EXPECT_FALSE(static_cast<MenuItem*>(find("exercise_button_1"))->isEnabled());
        // No request after 2.9 s and one after 3.1 s place the hand-over at three seconds.
        seconds(2.9);
        EXPECT_TRUE(requests_.empty());
        seconds(0.2);
        ASSERT_EQ(requests_.size(), 1u);
        EXPECT_EQ(requests_[0].name, "Hospital_View");
        EXPECT_EQ(requests_[0].transition, "fade");
        EXPECT_NEAR(requests_[0].duration, 0.1, 1e-6);
        // Lets the 0.1 s fade finish, then goes back to the title so the next case starts from a
        // settled scene.
        seconds(0.5);
        Director::instance().replaceScene(HelloWorld::scene());
        frames(1);
    }
}

TEST_F(GymTest, ASecondInjuryWithinThreeSecondsReplaysTheVoiceButGoesToHospitalOnce) {
    enterGym();
    seconds(3.6);
    chooseAndWait(4, 1.0);
    setHeadY(831);
    GymTestAccess::step(gym_, 4);
    frames(3);  // inside the fade that the first trip will start
    // The first injury hid the head. It is shown and raised again so that a second step can injure
    // as well.
    GymTestAccess::head(gym_)->setVisible(true);
    setHeadY(831);
    GymTestAccess::step(gym_, 4);
    EXPECT_EQ(played("Oh my legs.mp3"), 2);
    // Runs past the three seconds of both injuries, so a second trip would show up as another
    // request.
    seconds(5);
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].name, "Hospital_View");
}

TEST_F(GymTest, TheHospitalsPicturesDecodedDuringTheInjuryWaitGoWithAGymLeftEarly) {
    test::PictureWorkersOn workers;
    enterGym();
    seconds(3.6);
    chooseAndWait(4, 1.0);
    setHeadY(831);
    GymTestAccess::step(gym_, 4);
    // A second reference keeps the prefetch alive after the gym is gone, so its count can be read
    // then.
    RefPtr<TexturePrefetch> ahead(GymTestAccess::hospitalPictures(gym_));
    ASSERT_NE(ahead, nullptr);
    EXPECT_GT(ahead->pending(), 10u);
    // Waits for the decoding to end, so that the empty cache below cannot be put down to
    // unfinished work.
    pictureLoader().waitIdle();
    // Decoded, yet not in the cache until the hospital asks.
    EXPECT_EQ(textureCache().textureForName("hospital_bg_ipad.png"), nullptr);

    // Leaves before the three-second hand-over, so the hospital never takes its pictures.
    key(KeyCode::Back);
    seconds(1);
    ASSERT_FALSE(requests_.empty());
    EXPECT_EQ(requests_.back().name, "HelloWorld");
    EXPECT_EQ(ahead->refCount(), 1u);  // the gym let it go; only this test holds it
    ahead.reset();
    EXPECT_EQ(textureCache().textureForName("hospital_bg_ipad.png"), nullptr);
}

// Choosing an exercise empties the texture cache, and its injury shows a window-sized
// picture at once: that picture is decoded ahead from the exercise's first step.
TEST_F(GymTest, TheInjurysPictureIsDecodedAheadFromTheExercisesFirstStep) {
    test::PictureWorkersOn workers;
    enterGym();
    seconds(3.6);
    chooseAndWait(1, 1.0);  // cycling, which hurts the legs
    // Choosing the exercise is not enough to start the decoding; the first step does that.
    EXPECT_EQ(GymTestAccess::painPicture(gym_), nullptr);
    GymTestAccess::step(gym_, 1);
    RefPtr<TexturePrefetch> ahead(GymTestAccess::painPicture(gym_));
    ASSERT_NE(ahead, nullptr);
    EXPECT_TRUE(ahead->holds("exercise_pain_2.png"));
    GymTestAccess::step(gym_, 1);
    EXPECT_EQ(GymTestAccess::painPicture(gym_), ahead.get());  // one per injury picture
    pictureLoader().waitIdle();
    EXPECT_EQ(textureCache().textureForName("exercise_pain_2.png"), nullptr);
    // Raises the head so that this step injures and uses up the prepared picture.
    setHeadY(831);
    GymTestAccess::step(gym_, 1);
    EXPECT_FALSE(ahead->holds("exercise_pain_2.png"));  // taken by the ouch picture
    EXPECT_EQ(GymTestAccess::painPicture(gym_), nullptr);
    EXPECT_EQ(GymTestAccess::ouch(gym_)->texture(),
              textureCache().textureForName("exercise_pain_2.png"));
}

TEST_F(GymTest, AfterAnInjuryTheGymsTouchesStayOffForTenSeconds) {
    enterGym();
    seconds(3.6);
    chooseAndWait(10, 1.5);
    setHeadY(831);
    GymTestAccess::step(gym_, 10);
    EXPECT_FALSE(GymTestAccess::touchListener(gym_)->isEnabled());
    // Kept from the replacement so the timer can be watched.
    gym_->stopAllActions();
    GymTestAccess::ouch(gym_)->stopAllActions();
    // Touches are still off after 9.9 s and on again after 10.1 s, which places the end of the
    // lock at ten seconds.
    seconds(9.9);
    EXPECT_FALSE(GymTestAccess::touchListener(gym_)->isEnabled());
    seconds(0.2);
    EXPECT_TRUE(GymTestAccess::touchListener(gym_)->isEnabled());
}

// --- cheers, menu and keys

TEST_F(GymTest, CheerDrawsMapToTheVoicesAndOneInElevenIsSilent) {
    for (int r = 1; r <= 10; ++r) EXPECT_NE(Gym_View::cheerVoice(r), nullptr) << r;
    EXPECT_EQ(Gym_View::cheerVoice(11), nullptr);
    EXPECT_STREQ(Gym_View::cheerVoice(1), "Bring it on.mp3");
    EXPECT_STREQ(Gym_View::cheerVoice(10), "Phenomenal Work.mp3");
    enterGym();
    const int draws = 2200;
    // Draws without stepping frames, so no other timer can add voices to the counts.
    for (int i = 0; i < draws; ++i) gym_->func_Random_Appreciation_Sounds(0);
    int voiced = 0;
    for (int r = 1; r <= 10; ++r) {
        const int n = played(Gym_View::cheerVoice(r));
        // Eleven equally likely results share 2200 draws, about 200 each. The bounds leave wide
        // room for chance but would catch a draw that is missing or strongly favoured.
        EXPECT_GT(n, 120) << r;
        voiced += n;
    }
    // Silent draws leave no trace and are found by subtraction, which needs each voice to have its
    // own file name.
    const int silent = draws - voiced;
    EXPECT_GT(silent, 140);
    EXPECT_LT(silent, 260);
}

TEST_F(GymTest, HomeClicksTwiceAndFadesToTheTitleInOneSecond) {
    enterGym();
    seconds(1);
    tap(centreOf("home_item"));
    seconds(0.3);
    // Two clicks but a single scene request: the second click must not leave the gym again.
    EXPECT_EQ(played("other button.mp3"), 2);
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].name, "HelloWorld");
    EXPECT_EQ(requests_[0].transition, "fade");
    EXPECT_NEAR(requests_[0].duration, 1.0, 1e-6);
}

TEST_F(GymTest, TheSoundButtonClicksFirstThenSwitchesBothVolumes) {
    enterGym();
    seconds(1);
    // Entering with sound on may play the same click, so the trace is emptied before the tap.
    trace_->clear();
    tap(centreOf("sound_item"));
    EXPECT_EQ(music, 0);
    EXPECT_EQ(played("other button.mp3"), 1);
    EXPECT_EQ(audio_->musicVolume(), 0.0f);
    EXPECT_EQ(audio_->effectsVolume(), 0.0f);
    auto* item = static_cast<MenuItemImage*>(find("sound_item"));
    EXPECT_EQ(item->normalImage()->texture(), textureCache().addImage("imgSoundOff.png"));
    // The second tap has to undo the first in the global and in both volumes.
    tap(centreOf("sound_item"));
    EXPECT_EQ(music, 1);
    EXPECT_EQ(audio_->musicVolume(), 1.0f);
    EXPECT_EQ(audio_->effectsVolume(), 1.0f);
}

TEST_F(GymTest, TheBackKeyLeavesOnceInTheFirstSecondAndTwiceAfter) {
    enterGym();
    const int counter = uiCounter.count;
    key(KeyCode::Back);
    frames(1);
    EXPECT_EQ(requests_.size(), 1u);
    EXPECT_EQ(uiCounter.count, counter + 1);

    // Enters a second gym, which also clears the requests of the first key press.
    enterGym();
    seconds(1.1);
    const int before = uiCounter.count;
    const int screens = hostCalls("sendScreen");
    key(KeyCode::Back);
    frames(1);
    ASSERT_EQ(requests_.size(), 2u);
    EXPECT_EQ(requests_[0].name, "HelloWorld");
    EXPECT_EQ(requests_[1].name, "HelloWorld");
    // The counter wraps at three, so the difference is taken modulo 3. From 2 two steps lead to 1,
    // and (1 - 2 + 3) % 3 = 2.
    EXPECT_EQ((uiCounter.count - before + 3) % 3, 2);
    EXPECT_EQ(hostCalls("sendScreen"), screens + 2);
    EXPECT_EQ(played("other button.mp3"), 0);
    // The discarded title never enters: its welcome voice is heard once, not twice.
    trace_->clear();
    seconds(2);
    EXPECT_EQ(played("Brindlemoor.mp3"), 1);
}

// --- gym machine 2

TEST_F(GymTest, EachMachineTwoStartAddsADetectorAndMultiTouchStaysOn) {
    enterGym();
    seconds(3.6);
    // The buttons return two seconds after a press, so 2.1 s make the second start possible.
    chooseAndWait(9, 2.1);
    chooseAndWait(9, 2.1);
    EXPECT_EQ(hostCalls("multitouchon"), 2);
    int detectors = 0;
    // Counts by type name among the background's children, where the detectors are added.
    for (Node* child : GymTestAccess::background(gym_)->children())
        if (std::string(child->typeName()) == "PinchDetector") ++detectors;
    EXPECT_EQ(detectors, 2);
    chooseAndWait(1, 2.1);
    EXPECT_TRUE(platform().multiTouch());
    // With two detectors every qualifying pinch move steps twice.
    chooseAndWait(9, 2.1);
    trace_->clear();
    pinchEvent(InputEvent::Kind::TouchDown, 384, 500, 400);
    frames(1);
    // Each finger moves five points per event, above the two points a pinch needs.
    for (float d : {390.0f, 380.0f}) {
        pinchEvent(InputEvent::Kind::TouchMove, 384, 500, d);
        frames(1);
    }
    GymTestAccess::character(gym_)->stopAllActions();
    EXPECT_TRUE(gym_->isScheduled(&Gym_View::func_increase_progressBar));
}

TEST_F(GymTest, ARealPinchDrivesMachineTwoAndOtherExercisesIgnoreIt) {
    enterGym();
    seconds(3.6);
    chooseAndWait(9, 2.1);
    pinchEvent(InputEvent::Kind::TouchDown, 384, 500, 400);
    frames(1);
    // Closes the fingers from 400 to 200 points in twenty moves, with a frame after each so that
    // they arrive separately.
    for (int i = 1; i <= 20; ++i) {
        pinchEvent(InputEvent::Kind::TouchMove, 384, 500, 400 - 10.0f * float(i));
        frames(1);
    }
    pinchEvent(InputEvent::Kind::TouchUp, 384, 500, 200);
    frames(40);
    EXPECT_GT(GymTestAccess::bar(gym_)->percentage(), 0);
    EXPECT_FALSE(find("pinch_hint_left")->isVisible());

    chooseAndWait(8, 2.1);
    const float p = GymTestAccess::bar(gym_)->percentage();
    pinchEvent(InputEvent::Kind::TouchDown, 384, 500, 400);
    frames(1);
    for (int i = 1; i <= 10; ++i) {
        pinchEvent(InputEvent::Kind::TouchMove, 384, 500, 400 - 10.0f * float(i));
        frames(1);
    }
    // Compared for exact equality: the pinch must not add even a small step to the bar.
    EXPECT_EQ(GymTestAccess::bar(gym_)->percentage(), p);
}

TEST(PinchRule, BothFingersMustMoveTwoPointsAndInOppositeDirections) {
    struct Case {
        Vec2 d1, d2;
        bool qualifies, opposite;
    };
    // The two answers are independent, and a pinch needs both. The last case is opposite in y but
    // not in x: 2*2 + 2*(-2) = 0, so a test for a negative dot product would miss it.
    const Case cases[] = {
        {{3, 0}, {-3, 0}, true, true},      // closing sideways
        {{-2, 0}, {2, 0}, true, true},      // opening, exactly two points
        {{0, 5}, {0, -5}, true, true},      // vertical
        {{1.9f, 0}, {-3, 0}, false, true},  // one finger too slow
        {{3, 0}, {3, 0}, true, false},      // both one way: a drag, not a pinch
        {{0, 0}, {0, 0}, false, false},
        {{2, 2}, {2, -2}, true, true},  // opposite on one axis is enough
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PinchDetector::qualifies(c.d1, c.d2), c.qualifies) << c.d1.x << "," << c.d1.y;
        EXPECT_EQ(PinchDetector::opposite(c.d1, c.d2), c.opposite) << c.d1.x << "," << c.d1.y;
    }
}

// --- caches

TEST_F(GymTest, TheTreadmillCleanUpEmptiesTheCachesWhileTheStrideRuns) {
    enterGym();
    seconds(3.6);
    chooseAndWait(2, 2.2);
    GymTestAccess::step(gym_, 2);
    frames(2);
    // Taken while the stride's pictures are loaded, as the level the clean-up must bring down.
    const std::size_t cachedDuringStride = textureCache().count();
    seconds(0.4);
    EXPECT_EQ(spriteFrameCache().count(), 0u);
    EXPECT_LT(textureCache().count(), cachedDuringStride);
    // The stride goes on with the frames it holds, and the next one loads them again.
    Sprite* character = GymTestAccess::character(gym_);
    const Texture2D* shown = character->texture();
    frames(3);
    // A changed texture shows that the animation is still moving after its frames have left the
    // cache.
    EXPECT_NE(character->texture(), shown);
    seconds(1);
    GymTestAccess::step(gym_, 2);
    frames(2);
    // The new step must have filled the cache again after the clean-up.
    EXPECT_GT(textureCache().count(), 3u);
}

// --- a finger that began in an earlier scene

class GestureProbe : public XTLayer {
public:
    static GestureProbe* create() { return createAutoreleased<GestureProbe>(); }
    // Touches are switched on after the base class has initialised, and a failed base init is
    // passed on.
    bool init() override {
        if (!XTLayer::init()) return false;
        setTouchEnabled(true);
        return true;
    }
    void xtSwipeGesture(XTTouchDirection, float, float) override { ++swipes; }
    void xtTouchesEnded(Vec2) override { ++ends; }
    int swipes = 0, ends = 0;
};

TEST_F(GymTest, AFingerHeldThroughASceneChangeIsIgnoredUntilItLifts) {
    // The finger goes down in the title scene, before the probe exists.
    down(designPoint(600, 500));
    frames(1);
    Scene* scene = Scene::create();
    GestureProbe* probe = GestureProbe::create();
    scene->addChild(probe);
    Director::instance().replaceScene(scene);
    // The scene change happens in this frame, so the move and the release reach the new scene
    // without a touch-down of their own.
    frames(1);
    move(designPoint(300, 500));
    frames(1);
    up(designPoint(100, 500));
    frames(1);
    EXPECT_EQ(probe->swipes, 0);
    EXPECT_EQ(probe->ends, 0);
    // A stroke that begins here counts.
    down(designPoint(600, 500));
    frames(1);
    move(designPoint(300, 500));
    frames(1);
    up(designPoint(100, 500));
    frames(1);
    // Exactly one swipe and one end also show that the ignored stroke left nothing behind that
    // counts later.
    EXPECT_EQ(probe->swipes, 1);
    EXPECT_EQ(probe->ends, 1);
}

}  // namespace
