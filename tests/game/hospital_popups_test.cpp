// The bandage popup's designs on the patch and its finish, the food requests every 15 s and
// their popup, and the tools locked while an operation is under way.
#include <map>

#include "hospital_fixture.h"

using namespace moor;

namespace {

using A = HospitalTestAccess;

// False for a null node and for one that is not a Sprite, so a failed lookup shows as a failed
// expectation. Matching the end of the path ignores the directory; "bandage1.png" still does not
// match "bandage10.png", because the digits stand right before the dot.
bool showsPicture(const Node* n, const std::string& file) {
    const auto* s = dynamic_cast<const Sprite*>(n);
    return s && s->texture() && s->texture()->path().ends_with(file);
}

class HospitalPopupsTest : public HospitalFixture {
protected:
    // Lays a bandage on wound k (1 face, 2/3 arm left/right, 4/5 leg left/right) as the drag does.
    void layBandage(int k) {
        // The pending flag has to be set before the popup opens, since it names the wound that a
        // choice or the close button then finishes. The 0.9 s let the options grow to full size,
        // so a tap afterwards lands on them.
        A::bandagePending(hospital_, k) = true;
        A::openBandagePopup(hospital_);
        seconds(0.9);
    }
    // Bubble taps must land on a grown bubble: grow it from the draw the next request takes.
    void growBubble(const std::string& menu) {
        // The probe is a copy, so looking ahead does not use up the draw. On a match the shared
        // generator is left untouched and randomFood takes the very value just seen; otherwise one
        // value is thrown away and the next is tried. With one chance in four, 64 misses in a row
        // happen about once in a hundred million runs.
        for (int i = 0; i < 64; ++i) {
            Random probe = moor::random();
            const uint32_t r = probe.next() & 3u;
            // The position in this list is the value of the draw's two low bits, so 2 is
            // chocolate. The order must agree with the one randomFood uses, or the wrong bubble
            // grows.
            const char* kinds[] = {"imagine_food_menu", "imagine_water_menu",
                                   "imagine_chocolate_menu", "imagine_coke_menu"};
            if (menu == kinds[r]) break;
            moor::random().next();
        }
        // Called directly, without waiting for the 15 s cycle. After the 0.9 s about three seconds
        // are left for a tap before the bubble begins to shrink.
        A::randomFood(hospital_);
        seconds(0.9);
    }
    // Tool menu 1 is read as the sign for the whole shelf; the other menus are not looked at.
    bool toolsEnabled() { return A::toolMenu(hospital_, 1)->isEnabled(); }
    // A bubble's menu spans the window; its item is where the finger goes.
    static std::string itemOf(const std::string& menu) {
        // Cuts the five characters of "_menu" and adds "_item", so "imagine_coke_menu" gives
        // "imagine_coke_item". The name passed in must end in "_menu".
        return menu.substr(0, menu.size() - 5) + "_item";
    }
};

TEST_F(HospitalPopupsTest, TenDesignsInTwoRowsEachTaggedByItsNumber) {
    enterHospital(Injury::Arms);
    // Column positions in design points. Design 7 falls in column (7 - 1) % 5 = 1, at x 284, and
    // in the lower row at y 400.
    const float xs[] = {184, 284, 384, 484, 584};
    for (int d = 1; d <= 10; ++d) {
        Node* item = find("bandage_option_item_" + std::to_string(d));
        Node* menu = find("bandage_option_menu_" + std::to_string(d));
        ASSERT_TRUE(item && menu) << d;
        EXPECT_EQ(item->tag(), d);
        EXPECT_TRUE(showsPicture(static_cast<MenuItemImage*>(item)->normalImage(),
                                 "bandage" + std::to_string(d) + ".png"));
        EXPECT_FLOAT_EQ(menu->position().x, designPoint(xs[(d - 1) % 5], 0).x) << d;
        EXPECT_FLOAT_EQ(menu->position().y, designPoint(0, d <= 5 ? 640 : 400).y) << d;
        // The options exist from the scene's entry at scale 0, so they can be looked up here
        // before a bandage is laid.
        EXPECT_EQ(item->scaleX(), 0) << "hidden until the popup opens";
    }
    layBandage(2);
    for (int d = 1; d <= 10; ++d)
        EXPECT_NEAR(find("bandage_option_item_" + std::to_string(d))->scaleX(), 1, 1e-3);
    EXPECT_EQ(played("band_aid_placed_on_body.mp3"), 1);
    EXPECT_FALSE(toolsEnabled());
}

// Which patch takes the design and which record entry the finish sets: by side, whichever
// wound is bandaged first.
TEST_F(HospitalPopupsTest, ChosenDesignShowsOnThePatchAndFinishesFourSecondsLaterBySide) {
    // The wound indexes the pending flags, the patch the sprites and the flag the done record. A
    // null woundNode skips the check of the sparkle's position, as for the face.
    struct Case {
        Injury injury;
        int wound, design, patch, flag;
        const char* woundNode;
        const char* sparkle;
    };
    // Wounds 2 and 4 both lead to patch and flag 2, wounds 3 and 5 to 3. The right-hand wounds are
    // bandaged alone here, so numbering by order of use would give 2 and fail.
    const Case cases[] = {
        {Injury::Legs, 4, 7, 2, 2, "leg_wound_left", "limb_sparkle"},
        {Injury::Legs, 5, 10, 3, 3, "leg_wound_right", "limb_sparkle"},
        {Injury::Arms, 3, 1, 3, 3, "arm_pain_right", "limb_sparkle"},
        {Injury::Arms, 2, 5, 2, 2, "arm_pain_left", "limb_sparkle"},
        {Injury::Face, 1, 9, 1, 1, nullptr, "face_sparkle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wound);
        // Run by hand to give each case a fresh fixture. The framework's own SetUp came before the
        // loop and its TearDown follows the last case, so the calls stay paired.
        TearDown();
        SetUp();
        enterHospital(c.injury);
        layBandage(c.wound);
        tap(centreOf("bandage_option_item_" + std::to_string(c.design)));
        EXPECT_EQ(A::bandageChoice(hospital_), c.design);
        QorImage* patch = A::patch(hospital_, c.patch);
        EXPECT_TRUE(showsPicture(patch, "bandage_use" + std::to_string(c.design) + ".png"));
        // The pending flag falls with the choice itself, while the done flag comes only at the
        // finish about 4 s later.
        EXPECT_FALSE(A::bandagePending(hospital_, c.wound));
        seconds(1.6);
        EXPECT_EQ(find("bandage_popup")->scaleX(), 0) << "closed 1 s after the choice";
        EXPECT_FALSE(A::doneFlags(hospital_)[size_t(c.flag)]) << "not before 4 s";
        // Brings the time since the tap to 4.1 s, just past the finish. With the check at 1.6 s
        // this brackets when the record is set.
        seconds(2.5);
        // All three entries are compared, so setting a second side along with the right one fails
        // too.
        for (int f = 1; f <= 3; ++f)
            EXPECT_EQ(A::doneFlags(hospital_)[size_t(f)], f == c.flag) << f;
        EXPECT_EQ(played("band aid going down.mp3"), 1);
        EXPECT_GT(patch->position().x, 5000) << "parked";
        Node* sparkle = find(c.sparkle);
        ASSERT_TRUE(sparkle);
        EXPECT_TRUE(sparkle->isVisible());
        if (c.woundNode) {
            EXPECT_EQ(sparkle->position(), find(c.woundNode)->position());
        }
        // The limb sparkles are numbered from 1 without the face: patch 2 goes with entry 1 and
        // patch 3 with entry 2.
        if (c.patch > 1) {
            EXPECT_EQ(A::limbSparkle(hospital_, c.patch - 1), 1);
        }
        // Now 7.2 s after the tap: the sparkle that began at 4 s has ended at 7 s, and the tools
        // are free again.
        seconds(3.1);
        EXPECT_FALSE(sparkle->isVisible()) << "the sparkle lasts 3 s";
        EXPECT_TRUE(toolsEnabled());
    }
}

TEST_F(HospitalPopupsTest, ClosingWithoutAChoiceStillBandagesWithThePatchAsItIs) {
    enterHospital(Injury::Face);
    layBandage(1);
    // The click is counted as a difference, so earlier clicks of the same sound do not matter.
    const int taps = played("other button.mp3");
    tap(centreOf("popup_close_item"));
    EXPECT_EQ(played("other button.mp3"), taps + 1);
    seconds(0.9);
    EXPECT_EQ(find("bandage_popup")->scaleX(), 0) << "closed after the press effect";
    // Right after closing the button may be missing or disabled, either will do; what must not
    // happen is that it still takes taps.
    EXPECT_FALSE(find("popup_close_menu") &&
                 static_cast<Menu*>(find("popup_close_menu"))->isEnabled());
    seconds(4.0);
    EXPECT_TRUE(A::doneFlags(hospital_)[1]);
    // No design was chosen, so this is the picture the patch carried before the popup opened.
    EXPECT_TRUE(showsPicture(A::patch(hospital_, 1), "bandage_use1.png"));
    EXPECT_TRUE(static_cast<Menu*>(find("popup_close_menu"))->isEnabled())
        << "back 1 s after closing";
}

TEST_F(HospitalPopupsTest, OptionTagsOutsideTheOpenPopupAreIgnored) {
    enterHospital(Injury::Legs);
    layBandage(4);
    // The values sit just below the first option, just above the tenth and far outside on both
    // sides of the range 1 to 10.
    for (int tag : {0, -1, 11, 1000}) {
        // The item belongs to no menu; it is handed straight to the handler, so its tag is all
        // that is tested.
        MenuItem* stray = MenuItem::create();
        stray->setTag(tag);
        A::choose(hospital_, stray);
    }
    A::choose(hospital_, nullptr);
    EXPECT_TRUE(A::bandagePending(hospital_, 4)) << "no stray tag finished the wound";
    EXPECT_EQ(A::bandageChoice(hospital_), 0);
    // The last design is a real slot, not one past the end.
    A::choose(hospital_, find("bandage_option_item_10"));
    EXPECT_TRUE(showsPicture(A::patch(hospital_, 2), "bandage_use10.png"));

    // A food popup has six options: a seventh is out of range there.
    seconds(2);
    growBubble("imagine_food_menu");
    tap(centreOf("imagine_food_item"));
    seconds(0.9);
    // Tag 7 is valid among ten bandage designs but not among six foods, so the limit has to follow
    // the popup that is open. The request staying at 1 and the hidden sprite show that nothing was
    // served.
    MenuItem* seventh = MenuItem::create();
    seventh->setTag(7);
    A::choose(hospital_, seventh);
    EXPECT_EQ(A::foodRequest(hospital_), 1);
    EXPECT_FALSE(find("food_use_sprite")->isVisible());
}

// The random draw's two low bits choose the bubble; each comes about a quarter of the time.
TEST_F(HospitalPopupsTest, RequestsEveryFifteenSecondsDrawnEvenlyFromFourBubbles) {
    enterHospital(Injury::Arms);
    // The checks at 14.9 s and 15.1 s bracket the first request, and the one 15 s later shows that
    // the cycle repeats.
    seconds(14.9);
    EXPECT_EQ(played("Idea Pop up.mp3"), 0);
    seconds(0.2);
    EXPECT_EQ(played("Idea Pop up.mp3"), 1);
    seconds(15);
    EXPECT_EQ(played("Idea Pop up.mp3"), 2);

    const char* kinds[] = {"imagine_food_menu", "imagine_water_menu", "imagine_chocolate_menu",
                           "imagine_coke_menu"};
    std::map<std::string, int> counts;
    // With the cycle stopped, the calls below are the only draws. The 5.1 s let the bubble from
    // the request at 30 s shrink away first, or two would be counted as grown.
    A::stopFoodCycle(hospital_);
    seconds(5.1);
    for (int i = 0; i < 100; ++i) {
        Random probe = moor::random();
        const char* expected = kinds[probe.next() & 3u];
        A::randomFood(hospital_);
        seconds(0.9);
        int grown = 0;
        for (const char* k : kinds)
            if (find(k)->scaleX() > 0) {
                ++grown;
                EXPECT_STREQ(k, expected);
                ++counts[k];
            }
        ASSERT_EQ(grown, 1);
        seconds(4.2);  // shrunk away before the next draw
    }
    // A hundred draws average 25 for each bubble with a standard deviation of about 4.3, so 13 to
    // 37 are accepted. A bubble never drawn reads as 0 from the map and fails.
    for (const char* k : kinds) EXPECT_NEAR(counts[k], 25, 12) << k;
}

TEST_F(HospitalPopupsTest, AnUntappedBubbleShrinksFourSecondsAfterItBeganToGrow) {
    enterHospital(Injury::Legs);
    growBubble("imagine_coke_menu");
    Node* bubble = find("imagine_coke_menu");
    EXPECT_NEAR(bubble->scaleX(), 1, 1e-3);
    // growBubble has already used 0.9 s, so the checks fall at 3.9 s, still full size, and at 5.1
    // s, when the shrinking is under way.
    seconds(3.0);
    EXPECT_NEAR(bubble->scaleX(), 1, 1e-3);
    seconds(1.2);
    EXPECT_LT(bubble->scaleX(), 1);
    EXPECT_TRUE(static_cast<Menu*>(bubble)->isEnabled());
}

// Each request's popup, the choice shown by the character and its sounds afterwards.
TEST_F(HospitalPopupsTest, FoodColaAndChocolateAreServedWithTheirSoundsAndTimings) {
    struct Case {
        const char* bubble;
        const char* popupPicture;
        const char* optionPicture;
        const char* use;
        const char* useSprite;
        Vec2 useAt;
    };
    const Case cases[] = {
        {"imagine_food_menu",
         "food popup.png",
         "food2.png",
         "food_use2.png",
         "food_use_sprite",
         {430, 550}},
        {"imagine_coke_menu",
         "popup.png",
         "coke2.png",
         "coke_use2.png",
         "coke_use_sprite",
         {400, 500}},
        {"imagine_chocolate_menu",
         "popup.png",
         "chocolate2.png",
         "chocolate_use2.png",
         "chocolate_use_sprite",
         {430, 560}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bubble);
        TearDown();
        SetUp();
        enterHospital(Injury::Arms);
        growBubble(c.bubble);
        tap(centreOf(itemOf(c.bubble)));
        EXPECT_FALSE(A::foodScheduled(hospital_)) << "a request stops the cycle";
        seconds(0.9);
        EXPECT_TRUE(showsPicture(find("food_popup"), c.popupPicture));
        ASSERT_TRUE(find("food_option_item_2"));
        EXPECT_TRUE(
            showsPicture(static_cast<MenuItemImage*>(find("food_option_item_2"))->normalImage(),
                         c.optionPicture));
        EXPECT_FALSE(toolsEnabled());
        // Cleared right before the choice, so the sounds counted below can only come from it.
        trace_->clear();
        tap(centreOf("food_option_item_2"));
        Node* use = find(c.useSprite);
        EXPECT_TRUE(use->isVisible());
        EXPECT_TRUE(showsPicture(use, c.use));
        EXPECT_EQ(use->position(), designPoint(c.useAt.x, c.useAt.y));
        seconds(1.1);
        EXPECT_TRUE(A::foodScheduled(hospital_)) << "closing starts the cycle again";
        EXPECT_TRUE(toolsEnabled());
        // At 2.1 s only the cola has been sipped. The food and chocolate sounds are checked at 5.1
        // s, and the swallow, still absent then, at 7.1 s.
        seconds(1.0);  // 2 s after the tap
        EXPECT_EQ(played("SIP.mp3"), std::string(c.bubble) == "imagine_coke_menu" ? 1 : 0);
        seconds(3.0);  // 5 s after the tap
        const std::string bubble = c.bubble;
        if (bubble == "imagine_food_menu") {
            EXPECT_EQ(played("Chewing.mp3"), 1);
            EXPECT_EQ(played("Swallow.mp3"), 0);
            seconds(2.0);
            EXPECT_EQ(played("Swallow.mp3"), 1);
        } else if (bubble == "imagine_chocolate_menu") {
            EXPECT_EQ(played("Bite.mp3"), 1);
            EXPECT_GT(use->position().x, 5000);
        } else {
            seconds(0.6);
            EXPECT_EQ(use->position(), designPoint(900, 500)) << "the can slides away";
        }
    }
}

TEST_F(HospitalPopupsTest, TheFoodPopupIsMadeAnewAtEachOpening) {
    enterHospital(Injury::Arms);
    growBubble("imagine_food_menu");
    tap(centreOf("imagine_food_item"));
    // Both pointers stay usable after the second opening because the old nodes are kept in the
    // scene at scale 0. A lookup by name finds the newer ones.
    Node* first = find("food_popup");
    Node* firstOption = find("food_option_item_1");
    seconds(0.9);
    tap(centreOf("food_option_item_1"));
    seconds(6);
    growBubble("imagine_chocolate_menu");
    tap(centreOf("imagine_chocolate_item"));
    seconds(0.9);
    EXPECT_NE(find("food_popup"), first);
    EXPECT_NE(find("food_option_item_1"), firstOption);
    EXPECT_EQ(first->parent(), hospital_) << "the last opening's nodes stay";
    EXPECT_EQ(first->scaleX(), 0);
    EXPECT_EQ(firstOption->scaleX(), 0);
    // The first option of the new popup must serve chocolate, although an old food option with the
    // same name is still in the scene.
    tap(centreOf("food_option_item_1"));
    EXPECT_TRUE(showsPicture(find("chocolate_use_sprite"), "chocolate_use1.png"));
}

TEST_F(HospitalPopupsTest, WaterIsServedAtOnceAndLeavesTheCycleAlone) {
    enterHospital(Injury::Legs);
    // Lets the cycle's first request pass at 15 s, so the next one is due at 30 s whatever is
    // drawn by hand in between.
    seconds(15.1);
    trace_->clear();
    growBubble("imagine_water_menu");
    tap(centreOf("imagine_water_item"));
    EXPECT_EQ(played("SIP.mp3"), 1);
    EXPECT_TRUE(find("glass_sprite")->isVisible());
    EXPECT_TRUE(find("water_sprite")->isVisible());
    EXPECT_EQ(find("glass_sprite")->position(), designPoint(430, 515));
    EXPECT_TRUE(toolsEnabled());
    seconds(2.6);
    EXPECT_NEAR(find("water_sprite")->scaleX(), 0, 1e-3);
    seconds(2.0);
    EXPECT_EQ(find("glass_sprite")->position(), designPoint(900, 500));
    // The cycle's draw at 30 s is still on time.
    trace_->clear();
    // The waits since entry add up to 29.8 s here and to 30.1 s after the next step, which
    // brackets the request at 30 s. A restarted cycle would come seconds later.
    seconds(9.2);
    EXPECT_EQ(played("Idea Pop up.mp3"), 0);
    seconds(0.3);
    EXPECT_EQ(played("Idea Pop up.mp3"), 1);
}

// Closing a popup gives the tools back only when no operation is under way.
TEST_F(HospitalPopupsTest, ClosingAPopupMidOperationLeavesTheToolsLocked) {
    struct Case {
        const char* what;
        void (*setUp)(Hospital_View*);
        bool unlocked;
    };
    // Each operation is marked by its own variable, so each locked case sets a single one. A check
    // that overlooked one of them would unlock the tools in that case.
    const Case cases[] = {
        {"nothing under way", [](Hospital_View*) {}, true},
        {"x-ray in progress", [](Hospital_View*) { xray_tag = 1; }, false},
        {"injection waiting", [](Hospital_View* h) { A::injectionOn(h) = 1; }, false},
        {"cast tray waiting", [](Hospital_View* h) { A::castPending(h) = 1; }, false},
    };
    for (const Case& c : cases) {
        for (bool choose : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (choose ? ", a choice" : ", the close button"));
            TearDown();
            SetUp();
            enterHospital(Injury::Arms);
            seconds(1.6);
            c.setUp(hospital_);
            growBubble("imagine_chocolate_menu");
            tap(centreOf("imagine_chocolate_item"));
            seconds(0.9);
            tap(centreOf(choose ? "food_option_item_3" : "popup_close_item"));
            // Long enough for both ways of closing: a choice closes the popup after 1 s, the close
            // button after its press effect.
            seconds(1.5);
            EXPECT_EQ(find("food_popup")->scaleX(), 0);
            EXPECT_EQ(toolsEnabled(), c.unlocked);
            // This flag is a global and outlives the scene, so it is put back for whatever runs
            // next.
            xray_tag = 0;
        }
    }
}

}  // namespace
