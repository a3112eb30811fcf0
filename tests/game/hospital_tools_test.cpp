// The hospital's tools: taking each from the shelf, dragging it onto the wounds it treats,
// its completion, and the joystick that steers the x-ray.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "hospital_fixture.h"

using namespace moor;

namespace {

using A = HospitalTestAccess;
using Injury = Hospital_View::Injury;

// Extends the fixture with finger gestures. The gesture helpers step a frame after their event, so
// an expectation on the next line sees the state the view has reached, not an event still waiting.
class HospitalToolsTest : public HospitalFixture {
protected:
    // In the hospital with the tool buttons grown in.
    void enter(Injury injury) {
        // Zeroed on entry whatever a test had put in them.
        // AButtonTakenWhileGrowingInComesBackFullSize needs cycle_pain at 1, so it calls
        // enterHospital itself.
        cycle_pain = dumbel_pain = punch_pain = 0;
        enterHospital(injury);
        // The injection, spray and hotplaster buttons are still part-grown 1.2 s after entry, as a
        // later test asserts, so a shorter wait could take a button in the middle of its growth.
        seconds(1.6);
    }
    // The position is in the space of the node's parent, which for a child of char_layer differs
    // from where it is drawn; centreOf serves where the drawn place is needed. The name must
    // exist, as the result of find is used unchecked.
    Vec2 at(const std::string& name) { return find(name)->position(); }
    // A finger down on the tool's button (which takes the tool into the hand).
    void take(const std::string& item) {
        down(centreOf(item));
        frames(1);
    }
    void moveTo(Vec2 p) {
        move(p);
        frames(1);
    }
    void lift(Vec2 p) {
        up(p);
        frames(1);
    }
    // Takes the tool, moves it along `path` one frame a point and lifts it at the last.
    void drag(const std::string& item, const std::vector<Vec2>& path) {
        // `path` needs at least one point, because back() on an empty vector is undefined. The
        // release repeats the last point, so the tool is let go where the last move left the
        // finger.
        take(item);
        for (Vec2 p : path) moveTo(p);
        lift(path.back());
    }
    // A slot for which the accessor gives null is skipped, not counted as disabled. One disabled
    // menu among the six slots is enough for false.
    bool buttonsEnabled() {
        for (int k = 0; k < 6; ++k)
            if (MenuTouchDown* m = A::toolMenu(hospital_, k); m && !m->isEnabled()) return false;
        return true;
    }
    // Compares x alone: tools, arrows and treated wounds are put away by moving them far to the
    // right, so a node that is merely hidden does not count as parked.
    bool parked(const std::string& name) { return at(name).x >= Hospital_View::kParkX; }
    // Counts the direct children of the hospital view, so a particle node nested deeper is missed.
    // Tests compare the count before and after a step to tell whether a new sparkle was added.
    int particleSystems() {
        return int(
            std::count_if(hospital_->children().begin(), hospital_->children().end(),
                          [](Node* n) { return std::string(n->typeName()) == "ParticleNode"; }));
    }
    // The indices come out in ascending order. Comparing the whole list with the expected one
    // therefore also proves that no other flag was set.
    std::vector<int> doneIndices() {
        std::vector<int> out;
        for (int i = 0; i < Hospital_View::kDoneFlags; ++i)
            if (A::doneFlags(hospital_)[i]) out.push_back(i);
        return out;
    }
};

// The spray's mist sits right of and above the finger.
constexpr Vec2 kMist{80, 50};
// The needle's probe sits left of the finger.
constexpr Vec2 kNeedle{130, 0};

// --- the joystick

TEST(HospitalJoystick, ZonesChooseTheHeadVelocity) {
    // Centre (620, 213), radius 60: h = 20, the squares 40 wide.
    const Vec2 c{620, 213};
    // Knobs are absolute points. {641, 234} is 21 right of and 21 above the centre, beyond h = 20
    // on both axes, so it gives a diagonal; {620, 250} is 0 and 37 away, so it gives straight up.
    // An empty velocity means that the zone has no say and the last velocity stands.
    struct Case {
        Vec2 knob;
        std::optional<Vec2> velocity;
    } cases[] = {
        {{620, 250}, Vec2{0, 5}},
        {{620, 176}, Vec2{0, -5}},
        {{580, 213}, Vec2{-5, 0}},
        {{660, 213}, Vec2{5, 0}},
        {{641, 234}, Vec2{5, 5}},
        {{599, 234}, Vec2{-5, 5}},
        {{599, 192}, Vec2{-5, -5}},
        {{641, 192}, Vec2{5, -5}},
        // The squares include their edges, and up is tried before left.
        {{640, 240}, Vec2{0, 5}},
        {{600, 233}, Vec2{0, 5}},
        // The central square keeps the last velocity, even inside the up triangle: the
        // triangle test never answers true.
        {{620, 213}, std::nullopt},
        {{635, 228}, std::nullopt},
        {{620, 225}, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "knob " << k.knob.x << "," << k.knob.y);
        const std::optional<Vec2> v = A::joystickZone(c, 60, k.knob);
        // Asserted rather than expected: the block below dereferences both optionals once v holds
        // a value, so the two must agree on having one.
        ASSERT_EQ(v.has_value(), k.velocity.has_value());
        if (v) {
            EXPECT_EQ(v->x, k.velocity->x);
            EXPECT_EQ(v->y, k.velocity->y);
        }
    }
}

// Starts the x-ray with a tap, waits out its intro, then holds the joystick twice, ending once
// with a lift and once with a cancel. Both endings must leave the same state: velocity zero, knob
// at the centre, home button back.
TEST_F(HospitalToolsTest, JoystickSteersWhileHeldAndStopsWhenLiftedOrCancelled) {
    enter(Injury::Arms);
    take("xray_item");
    lift(centreOf("xray_item"));
    // The layer's own (gesture) handling is off during the intro, the scene's listener not.
    EXPECT_FALSE(hospital_->isTouchEnabled());
    EXPECT_TRUE(A::touchListener(hospital_)->isEnabled());
    // Outlasts the intro. Until then the layer's touch handling is off, and xray_tag is asserted
    // because the steering below depends on the x-ray having started.
    seconds(3.1);
    ASSERT_EQ(xray_tag, 1);
    EXPECT_TRUE(hospital_->isTouchEnabled());
    EXPECT_FALSE(A::xrayMask(hospital_)->isVisible());

    // Centre and radius are read from the view, so the knob positions below follow the layout
    // instead of repeating its numbers.
    const Vec2 c = A::joystickCenter(hospital_);
    const float r = A::joystickRadius(hospital_);
    // The second pass starts from what the first one left, so it also shows that the joystick can
    // be taken again after a lift.
    for (bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "lifted");
        down(c);
        frames(1);
        EXPECT_TRUE(A::joystickHeld(hospital_));
        // Sampled after the finger is down and before it moves, so the sound counted below comes
        // from entering a direction and not from the touch itself.
        const int joystickSounds = played("Joystick.mp3");
        // With the radius of 60 used in the zone test, 0.6 of it is 36 to the right: past h = 20
        // and inside the right-hand square, which ends at 60.
        moveTo({c.x + r * 0.6f, c.y});
        EXPECT_EQ(A::xrayVelocity(hospital_).x, 5);
        EXPECT_EQ(played("Joystick.mp3"), joystickSounds + 1);
        EXPECT_FALSE(find("home_item")->isVisible());
        // Back in the central square: still moving right.
        moveTo({c.x + 2, c.y + 2});
        EXPECT_EQ(A::xrayVelocity(hospital_).x, 5);
        // The knob follows the finger even in the central square, where the velocity does not
        // change.
        EXPECT_EQ(A::joystick(hospital_)->position().x, c.x + 2);
        if (cancelled) {
            touch(InputEvent::Kind::TouchCancel, {c.x + 2, c.y + 2});
            frames(1);
        } else {
            lift({c.x + 2, c.y + 2});
        }
        EXPECT_FALSE(A::joystickHeld(hospital_));
        EXPECT_EQ(A::xrayVelocity(hospital_).x, 0);
        EXPECT_EQ(A::xrayVelocity(hospital_).y, 0);
        EXPECT_EQ(A::joystick(hospital_)->position().x, c.x);
        EXPECT_TRUE(find("home_item")->isVisible());
    }
}

TEST_F(HospitalToolsTest, XrayRunsOnceAndItsPlayMarkerHandsOverToTheBoneSetting) {
    enter(Injury::Legs);
    take("xray_item");
    lift(centreOf("xray_item"));
    EXPECT_EQ(played("X-ray_ Image coming.mp3"), 1);
    EXPECT_FALSE(buttonsEnabled());
    EXPECT_FALSE(static_cast<Menu*>(find("notepad_menu"))->isEnabled());
    // Both x-ray sounds must have stopped by the end of the intro. The head's position is then
    // taken as the reference for the second press, which would move it if the intro ran again.
    seconds(3.1);
    EXPECT_FALSE(playing("X-ray_ Image coming.mp3"));
    EXPECT_FALSE(playing("X ray.mp3"));
    const Vec2 head = A::xrayTool(hospital_)->position();

    // A second press only disables the button.
    A::toolMenu(hospital_, 2)->setEnabled(true);
    // The first press left the buttons disabled, so a real tap could not reach this one. It is
    // enabled by hand and the callback is called directly, with no sender.
    hospital_->func_xray_Action(nullptr);
    EXPECT_EQ(A::xrayPresses(hospital_), 2);
    EXPECT_FALSE(A::toolMenu(hospital_, 2)->isEnabled());
    EXPECT_EQ(played("X-ray_ Image coming.mp3"), 1);
    EXPECT_EQ(A::xrayTool(hospital_)->position().x, head.x);

    // Over the fracture the play marker is tapped.
    const int taps = played("other button.mp3");
    // Puts the view in the state of a found fracture without steering the head there. The marker
    // is moved to a known point so that the tap at (400, 400) hits it.
    A::fractureFound(hospital_) = 1;
    A::xrayPlay(hospital_)->setVisible(true);
    A::xrayPlay(hospital_)->setPosition(400, 400);
    down({400, 400});
    frames(1);
    lift({400, 400});
    EXPECT_EQ(played("other button.mp3"), taps + 1);
    EXPECT_EQ(xray_tag, 0);
    EXPECT_EQ(A::fractureFound(hospital_), 0);
    EXPECT_FALSE(A::xrayPlay(hospital_)->isVisible());
    EXPECT_TRUE(parked("fracture_spot"));
    EXPECT_TRUE(static_cast<Menu*>(find("notepad_menu"))->isEnabled());
    EXPECT_EQ(effectsHeld(), 1u);  // only the button's tap
}

// --- the injection

TEST_F(HospitalToolsTest, InjectionIsGivenWhenTheNeedleMeetsTheTargetOnEachInjury) {
    // Play counts are expected to be 1 on each pass, so they have to start afresh when the
    // hospital is entered again.
    for (Injury injury : {Injury::Legs, Injury::Arms, Injury::Face}) {
        SCOPED_TRACE(int(injury));
        enter(injury);
        take("injection_item");
        EXPECT_FALSE(find("injection_menu")->isVisible());
        EXPECT_TRUE(find("arrow_3")->isVisible());
        // The finger itself stays right of the wound.
        moveTo(at("injection_target") + kNeedle);
        // The finger is 130 right of the target and the probe 130 left of the finger, so the probe
        // is on the target. The injection starts on this contact, with the finger still down.
        EXPECT_EQ(played("Injection.mp3"), 1);
        EXPECT_EQ(played("Aauch.mp3"), 1);
        // Touches are shut off while the injection runs, so the tool cannot be dragged away or
        // swapped. The same listener is checked to be on again after the wait.
        EXPECT_FALSE(A::touchListener(hospital_)->isEnabled());
        EXPECT_TRUE(parked("arrow_3"));
        lift(at("injection_target") + kNeedle);  // not delivered: the listener is off
        EXPECT_EQ(A::injectionOn(hospital_), 1);

        // Outlasts the injection. The done flag, the thanks and the unlocked buttons are looked
        // for here, not at the contact.
        seconds(5.1);
        EXPECT_EQ(doneIndices(), std::vector<int>{0});
        EXPECT_EQ(played("Thank you so much.mp3"), 1);
        EXPECT_EQ(played("Particle_sound.mp3"), 1);
        EXPECT_EQ(A::injectionOn(hospital_), 0);
        EXPECT_TRUE(A::touchListener(hospital_)->isEnabled());
        EXPECT_TRUE(find("injection_menu")->isVisible());
        EXPECT_TRUE(buttonsEnabled());
        EXPECT_TRUE(parked("injection_tool"));
    }
}

TEST_F(HospitalToolsTest, ASecondInjectionIsHeldByItsMiddleAndThanksWithoutSparkle) {
    enter(Injury::Arms);
    take("injection_item");
    moveTo(at("injection_target") + kNeedle);
    seconds(5.1);
    // Without a finished first injection the next one would not be a repeat, and the checks below
    // would mean nothing.
    ASSERT_TRUE(A::doneFlags(hospital_)[0]);
    const int sparkles = particleSystems();

    take("injection_item");
    Node* tool = find("injection_tool");
    EXPECT_EQ(tool->anchorPoint().x, 0.5f);
    EXPECT_EQ(tool->anchorPoint().y, 0.5f);
    EXPECT_EQ(tool->scaleX(), 1.0f);
    EXPECT_EQ(tool->scaleY(), 1.0f);
    EXPECT_FALSE(find("arrow_3")->isVisible());  // given already
    moveTo(at("injection_target") + kNeedle);
    seconds(5.1);
    EXPECT_EQ(played("Thank you so much.mp3"), 2);
    // Still 1 from the first injection, while the thanks have gone up to 2: the sparkle belongs to
    // the first completion, the spoken line to both.
    EXPECT_EQ(played("Particle_sound.mp3"), 1);
    EXPECT_EQ(particleSystems(), sparkles);
}

// --- spray and hot plaster

struct SpotCase {
    Injury injury;
    // Node names of the spots in the order in which they must be treated.
    const char* first;
    const char* second;  // null: one spot only
    // Indices into the done flags. Where `second` is null, secondFlag is 0 as a filler and is not
    // read, as both tests return before using it.
    int firstFlag, secondFlag;
    // Where the tool goes to treat the first spot again without reaching the second.
    Vec2 again;
};

class SprayTest : public HospitalToolsTest, public testing::WithParamInterface<SpotCase> {};

// Treats the first spot, repeats it to show that nothing is rewarded twice, then treats the second
// where there is one. The Arms case first tries the spots in the wrong order.
TEST_P(SprayTest, EachSpotInTurnThenThanksOnce) {
    const SpotCase& k = GetParam();
    enter(k.injury);
    // The second arm does not react before the first has been cleaned (on the legs the
    // mist over the right wound reaches the left one too).
    if (k.injury == Injury::Arms) {
        // The mist is 80 right of and 50 above the finger, so taking kMist away from the wound's
        // position puts the mist, not the finger, on the wound.
        drag("spray_item", {at(k.second) - kMist});
        EXPECT_TRUE(doneIndices().empty());
        EXPECT_FALSE(playing("Spray.mp3"));
        EXPECT_TRUE(buttonsEnabled());
    }
    take("spray_item");
    EXPECT_TRUE(playing("Spray.mp3"));
    EXPECT_FALSE(buttonsEnabled());
    EXPECT_FALSE(find("spray_menu")->isVisible());
    moveTo(at(k.first) - kMist);
    EXPECT_FALSE(find("home_item")->isVisible());
    // Above the margin the spray stays where it was.
    const Vec2 held = at("spray_tool");
    moveTo({300, 1010});
    // The finger has gone to x = 300, so an unchanged x shows that the tool ignored the move.
    EXPECT_EQ(at("spray_tool").x, held.x);
    // Lifted far from the wound, yet the spot is treated: the tool itself stayed where the mist
    // met the wound.
    lift({300, 1010});
    EXPECT_EQ(doneIndices(), std::vector<int>{k.firstFlag});
    EXPECT_EQ(played("Thank you so much I feel good now.mp3"), 1);
    EXPECT_EQ(played("Particle_sound.mp3"), 1);
    EXPECT_FALSE(playing("Spray.mp3"));
    EXPECT_TRUE(find("spray_menu")->isVisible());
    EXPECT_TRUE(find("home_item")->isVisible());
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_TRUE(parked("spray_tool"));
    if (k.injury == Injury::Face) {
        EXPECT_FALSE(find("face_wound_2")->isVisible());
    }

    // Sprayed again: no more sparkle, line or flag.
    const int sparkles = particleSystems();
    // On the legs `again` moves finger and mist 50 to the left, which keeps the mist off the right
    // wound. Otherwise the repeat could treat the second spot and add a sparkle of its own.
    drag("spray_item", {at(k.first) - kMist + k.again});
    EXPECT_EQ(particleSystems(), sparkles);
    EXPECT_EQ(played("Thank you so much I feel good now.mp3"), 1);

    if (!k.second) return;
    ASSERT_TRUE(A::secondOpen(hospital_, false));
    take("spray_item");
    EXPECT_TRUE(find("arrow_2")->isVisible());
    moveTo(at(k.second) - kMist);
    lift(at(k.second) - kMist);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(doneIndices(), (std::vector<int>{k.firstFlag, k.secondFlag}));
    EXPECT_EQ(played("Thank you so much I feel good now.mp3"), 2);
    EXPECT_EQ(particleSystems(), sparkles + 1);
}

// Legs and arms share flags 6 and 7, since one visit has a single injury; the face has one spot
// and flag 5.
INSTANTIATE_TEST_SUITE_P(
    Injuries, SprayTest,
    testing::Values(SpotCase{Injury::Legs, "leg_wound_left", "leg_wound_right", 6, 7, {-50, 0}},
                    SpotCase{Injury::Arms, "arm_pain_left", "arm_pain_right", 6, 7, {}},
                    SpotCase{Injury::Face, "face_wound_2", nullptr, 5, 0, {}}));

class HotplasterTest : public HospitalToolsTest, public testing::WithParamInterface<SpotCase> {};

// The same course as the spray, but the finger goes straight onto the wound, as the plaster needs
// no offset.
TEST_P(HotplasterTest, EachSpotInTurnThenThanksOnce) {
    const SpotCase& k = GetParam();
    enter(k.injury);
    take("hotplaster_item");
    EXPECT_TRUE(playing("Chill pack.mp3"));
    moveTo(at(k.first));
    lift(at(k.first));
    EXPECT_EQ(doneIndices(), std::vector<int>{k.firstFlag});
    EXPECT_EQ(played("Thanks for your help.mp3"), 1);
    EXPECT_FALSE(playing("Chill pack.mp3"));
    EXPECT_TRUE(find("hotplaster_menu")->isVisible());
    EXPECT_TRUE(buttonsEnabled());
    // Unlike the spray, which hides this wound, the plaster leaves it showing.
    if (k.injury == Injury::Face) {
        EXPECT_TRUE(find("face_wound_2")->isVisible());
    }

    const int sparkles = particleSystems();
    drag("hotplaster_item", {at(k.first) + k.again});
    EXPECT_EQ(particleSystems(), sparkles);
    EXPECT_EQ(played("Thanks for your help.mp3"), 1);

    if (!k.second) return;
    drag("hotplaster_item", {at(k.second)});
    EXPECT_EQ(doneIndices(), (std::vector<int>{k.firstFlag, k.secondFlag}));
    EXPECT_EQ(played("Thanks for your help.mp3"), 2);
}

// The flags 8, 9 and 10 are separate from the spray's 5, 6 and 7, so treating a spot with one tool
// does not count as treating it with the other.
INSTANTIATE_TEST_SUITE_P(
    Injuries, HotplasterTest,
    testing::Values(SpotCase{Injury::Legs, "leg_wound_left", "leg_wound_right", 9, 10, {-50, 0}},
                    SpotCase{Injury::Arms, "arm_pain_left", "arm_pain_right", 9, 10, {}},
                    SpotCase{Injury::Face, "face_wound_2", nullptr, 8, 0, {}}));

TEST_F(HospitalToolsTest, SpotCodesByInjuryAndWound) {
    // The codes the release reads, set on the first contact and never reset.
    struct Case {
        Injury injury;
        const char* item;
        const char* wound;
        Vec2 offset;
        // The whole set is compared, zeros included, so a code that lands in the wrong slot fails
        // as surely as a wrong code. The spray on the left leg, for instance, must give 3 in
        // spray_b and 0 in spray_a.
        A::Spots spots;
    } cases[] = {
        {Injury::Arms, "spray_item", "arm_pain_left", -kMist, {1, 0, 0, 0, 0}},
        {Injury::Legs, "spray_item", "leg_wound_left", -kMist, {0, 3, 0, 0, 0}},
        {Injury::Face, "spray_item", "face_wound_2", -kMist, {5, 0, 0, 0, 0}},
        {Injury::Arms, "hotplaster_item", "arm_pain_left", {}, {0, 0, 0, 1, 0}},
        {Injury::Legs, "hotplaster_item", "leg_wound_left", {}, {0, 0, 0, 0, 3}},
        {Injury::Face, "hotplaster_item", "face_wound_2", {}, {0, 0, 0, 5, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.item) + " on " + k.wound);
        enter(k.injury);
        take(k.item);
        moveTo(at(k.wound) + k.offset);
        // Run once on contact and once after the release with the same expected values. The trace
        // tells which of the two moments failed.
        auto expectSpots = [&](const char* when) {
            SCOPED_TRACE(when);
            const A::Spots s = A::spots(hospital_);
            EXPECT_EQ(s.spray_a, k.spots.spray_a);
            EXPECT_EQ(s.spray_b, k.spots.spray_b);
            EXPECT_EQ(s.spray_c, k.spots.spray_c);
            EXPECT_EQ(s.heat_a, k.spots.heat_a);
            EXPECT_EQ(s.heat_b, k.spots.heat_b);
        };
        expectSpots("on contact");
        lift(at(k.wound) + k.offset);
        expectSpots("after the release");
    }
}

TEST_F(HospitalToolsTest, TheWrongToolOrPlaceTreatsNothing) {
    struct Case {
        Injury injury;
        const char* item;
        const char* wound;  // null: at `offset` itself
        Vec2 offset;
        const char* loop;  // the tool's looping sound, stopped on release
    } cases[] = {
        // The second arm before the first.
        {Injury::Arms, "spray_item", "arm_pain_right", -kMist, "Spray.mp3"},
        {Injury::Arms, "hotplaster_item", "arm_pain_right", {}, "Chill pack.mp3"},
        // The syringe's body on the wound, its needle off the target.
        {Injury::Legs, "injection_item", "leg_wound_left", {}, nullptr},
        {Injury::Face, "injection_item", "blood", {}, nullptr},
        // Sprayed beside the character.
        {Injury::Legs, "spray_item", nullptr, {650, 800}, "Spray.mp3"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.item) + " on " + (k.wound ? k.wound : "nothing"));
        enter(k.injury);
        // For a row without a wound, Vec2{} is the origin, so the offset is used as an absolute
        // point.
        drag(k.item, {(k.wound ? at(k.wound) : Vec2{}) + k.offset});
        EXPECT_TRUE(doneIndices().empty());
        if (k.loop) {
            EXPECT_FALSE(playing(k.loop));
        }
        EXPECT_EQ(played("Injection.mp3"), 0);
        EXPECT_TRUE(buttonsEnabled());
        EXPECT_TRUE(A::touchListener(hospital_)->isEnabled());
        EXPECT_EQ(A::injectionOn(hospital_) + A::sprayOn(hospital_) + A::hotplasterOn(hospital_),
                  0);
        for (const char* menu : {"injection_menu", "spray_menu", "hotplaster_menu"})
            EXPECT_TRUE(find(menu)->isVisible()) << menu;
        // As long as the wait that completes an injection in the tests above, so a treatment
        // started by mistake would have time to set its flag.
        seconds(5.1);
        EXPECT_TRUE(doneIndices().empty());
    }
}

// --- cancelled touches and buttons taken while growing in

TEST_F(HospitalToolsTest, ACancelledTouchPutsTheToolAway) {
    struct Case {
        Injury injury;
        const char* item;
        const char* tool;
        const char* loop;
    } cases[] = {
        {Injury::Arms, "injection_item", "injection_tool", nullptr},
        {Injury::Arms, "bandage_item", "bandage_tool", nullptr},
        {Injury::Legs, "spray_item", "spray_tool", "Spray.mp3"},
        {Injury::Legs, "hotplaster_item", "hotplaster_tool", "Chill pack.mp3"},
        {Injury::Face, "cotton_item", "cotton_tool", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.item);
        enter(k.injury);
        take(k.item);
        // The move comes first because the home button has to be hidden before the cancel can be
        // shown to bring it back.
        moveTo({600, 700});
        EXPECT_FALSE(find("home_item")->isVisible());
        touch(InputEvent::Kind::TouchCancel, {600, 700});
        frames(1);
        EXPECT_TRUE(parked(k.tool));
        EXPECT_TRUE(find("home_item")->isVisible());
        EXPECT_TRUE(buttonsEnabled());
        // One sum over the on-states of the five tools, so a cancel that cleared the wrong tool's
        // state shows up as well.
        EXPECT_EQ(A::injectionOn(hospital_) + A::bandageOn(hospital_) + A::sprayOn(hospital_) +
                      A::hotplasterOn(hospital_) + A::cottonOn(hospital_),
                  0);
        if (k.loop) {
            EXPECT_FALSE(playing(k.loop));
        }
    }
}

TEST_F(HospitalToolsTest, AButtonTakenWhileGrowingInComesBackFullSize) {
    for (const char* name : {"injection", "spray", "hotplaster"}) {
        SCOPED_TRACE(name);
        cycle_pain = 1;
        enterHospital(Injury::None);
        seconds(1.2);  // part-grown
        Node* menu = find(std::string(name) + "_menu");
        // Asserts that the growth is really under way. At 0 or at full size, taking the button
        // would not interrupt anything and the test would pass without proving its point.
        ASSERT_GT(menu->scaleX(), 0.0f);
        ASSERT_LT(menu->scaleX(), 1.0f);
        drag(std::string(name) + "_item", {{600, 800}});
        // Gives a growth that was still running time to end, so the scale checked below is the
        // final one and not a passing value.
        seconds(1);
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(menu->scaleX(), 1.0f);
        EXPECT_EQ(menu->scaleY(), 1.0f);
    }
}

// --- the bandage

TEST_F(HospitalToolsTest, BandageIsLaidOnEachLimbWound) {
    struct Case {
        Injury injury;
        const char* wound;
        // For the right leg the finger goes 30 further right, so that the bandage meets the right
        // wound and not the left.
        Vec2 offset;  // of the finger, clear of the other wound
        const char* scratch;
        const char* patch;
        // Zero on the legs and 20 on the arms: an arm wound at y = 300 has its patch at y = 280.
        float below;  // the patch's distance below the wound
    } cases[] = {
        {Injury::Legs, "leg_wound_left", {}, "leg_scratch_left", "bandage_patch_2", 0},
        {Injury::Legs, "leg_wound_right", {30, 0}, "leg_scratch_right", "bandage_patch_3", 0},
        {Injury::Arms, "arm_pain_left", {}, "arm_scratch_left", "bandage_patch_2", 20},
        {Injury::Arms, "arm_pain_right", {}, "arm_scratch_right", "bandage_patch_3", 20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.wound);
        enter(k.injury);
        // A wound the tool has not reached yet shows its arrow.
        take("bandage_item");
        EXPECT_TRUE(find("arrow_1")->isVisible() && find("arrow_2")->isVisible());
        moveTo(at(k.wound) + k.offset);
        EXPECT_GE(played("band_aid_placed_on_body.mp3"), 1);
        // The bandage is laid on contact: its state is cleared and the tool parked while the
        // finger is still down. The lift at the end of the pass comes with nothing in hand.
        EXPECT_EQ(A::bandageOn(hospital_), 0);
        EXPECT_TRUE(parked(k.scratch));
        EXPECT_TRUE(parked("bandage_tool"));
        EXPECT_TRUE(find(k.patch)->isVisible());
        EXPECT_EQ(at(k.patch).x, at(k.wound).x);
        EXPECT_EQ(at(k.patch).y, at(k.wound).y - k.below);
        // Both arrows go, including the one at the wound that was not treated.
        EXPECT_TRUE(parked("arrow_1") && parked("arrow_2"));
        lift(at(k.wound) + k.offset);
    }
}

TEST_F(HospitalToolsTest, TheFaceBandageIsTestedInTheCharacterLayersSpace) {
    enter(Injury::Face);
    Node* wound = find("face_wound_1");
    ASSERT_EQ(wound->parent(), find("char_layer"));
    const Rect layerBox = wound->boundingBox();
    // Half the box's height, squeezed by 0.8 and measured from the drawn centre. A box 100 high
    // reaches 40 above its centre when drawn, not 50.
    const float drawnTop = centreOf("face_wound_1").y + 0.8f * layerBox.size.height / 2;
    // Keeps the two readings of the wound apart. The overlap used below is 1, so a gap above 20
    // rules out that the bandage touches the drawn wound instead.
    ASSERT_GT(layerBox.maxY() - drawnTop, 20.0f);  // the layer squeezes the face down

    // The bandage just touching the top of the box as the layer reports it, well above
    // the drawn wound, is laid.
    take("bandage_item");
    moveTo({layerBox.midX(), 800});
    // The tool's height can be measured once it is in the hand, so the first move goes to a point
    // well away from the box edge being tested.
    const float half = find("bandage_tool")->boundingBox().size.height / 2;
    // Leaves an overlap of 1 at the top edge. With maxY = 500 and half = 30 the bandage's centre
    // is at 529 and its bottom at 499.
    moveTo({layerBox.midX(), layerBox.maxY() + half - 1});
    EXPECT_GE(played("band_aid_placed_on_body.mp3"), 1);
    EXPECT_TRUE(find("bandage_patch_1")->isVisible());
    EXPECT_TRUE(parked("face_wound_1"));
}

// --- the cotton

TEST_F(HospitalToolsTest, CottonRubsTheBloodAwayThenRestsByTheDustbin) {
    enter(Injury::Face);
    take("cotton_item");
    EXPECT_EQ(played("Cotton.mp3"), 1);
    EXPECT_FALSE(playing("Cotton.mp3"));  // paused until it rubs
    EXPECT_TRUE(find("arrow_1")->isVisible());
    // Saved before rubbing, because the blood is parked once it is clean and at("blood") would
    // then give the parked place.
    const Vec2 blood = at("blood");
    Node* bloodNode = find("blood");
    moveTo(blood);
    EXPECT_TRUE(playing("Cotton.mp3"));
    // One frame of rubbing moves 5 from the blood to the red cotton: 255 becomes 250 and 0 becomes
    // 5.
    EXPECT_EQ(bloodNode->opacity(), 250);
    EXPECT_EQ(find("cotton_red")->opacity(), 5);
    // Nearly clean: the last rub stops at 0 rather than wrapping round.
    bloodNode->setOpacity(3);
    moveTo(blood + Vec2{1, 0});
    // 3 - 5 is -2, which would turn into 254 in an unsigned byte and make the blood nearly opaque
    // again.
    EXPECT_EQ(bloodNode->opacity(), 0);
    EXPECT_TRUE(parked("blood"));
    EXPECT_EQ(A::doneFlags(hospital_)[11], true);
    EXPECT_EQ(played("Thats a relief.mp3"), 1);
    EXPECT_EQ(A::cottonOn(hospital_), 0);
    EXPECT_TRUE(A::cottonUsed(hospital_));
    lift(blood);
    seconds(0.6);
    EXPECT_GT(at("cotton_tool").x, 10000.0f);
    // Fully red although the few rubs here added only a little: the cotton at rest is shown as
    // used, whatever opacity it had reached.
    EXPECT_EQ(find("cotton_red")->opacity(), 255);

    // Taken again: the red cotton is already by the dustbin, and no arrow points at blood.
    take("cotton_item");
    EXPECT_EQ(at("cotton_red").x, 300);
    EXPECT_EQ(at("cotton_red").y, 170);
    EXPECT_EQ(find("cotton_red")->opacity(), 255);
    EXPECT_TRUE(parked("arrow_1"));
    moveTo({500, 500});
    lift({500, 500});
    EXPECT_EQ(at("cotton_red").x, 300);
    EXPECT_TRUE(parked("cotton_tool"));
}

TEST_F(HospitalToolsTest, TheCottonsLateUnlockLeavesAToolTakenMeanwhileLocked) {
    enter(Injury::Face);
    take("cotton_item");
    // One rub takes away 5, so a single contact finishes the cleaning.
    find("blood")->setOpacity(5);
    moveTo(at("blood"));
    lift(at("blood"));
    ASSERT_TRUE(A::doneFlags(hospital_)[11]);
    // The buttons are free again at this point, so the lock checked after the wait can come only
    // from the spray taken next.
    ASSERT_TRUE(buttonsEnabled());
    take("spray_item");
    seconds(1.6);  // func_touch_enable has run
    EXPECT_EQ(A::sprayOn(hospital_), 1);
    // The cotton's delayed callback turns the layer's touch back on but must leave the buttons
    // locked, or a second tool could be taken while the spray is in the hand. The spray's own
    // release unlocks them.
    EXPECT_FALSE(buttonsEnabled());
    EXPECT_TRUE(hospital_->isTouchEnabled());
    lift({600, 600});
    EXPECT_TRUE(buttonsEnabled());
}

}  // namespace
