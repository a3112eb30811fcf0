// The hospital's arrival, its injury, the x-ray's motion and lens, and its ways out.
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "HelloWorld.h"
#include "RoundFade.h"
#include "compositor/compositor.h"
#include "core/picture_loader.h"
#include "core/render_texture.h"
#include "core/texture.h"
#include "hospital_fixture.h"
#include "support/picture_workers.h"

using namespace moor;
using HA = HospitalTestAccess;

namespace {

class HospitalTest : public HospitalFixture {
protected:
    // The x-ray as its 3 s intro leaves it: the head at (550, y), the lens armed.
    void startXray(float y = 300, const char* loopFile = "X ray.mp3") {
        // Sets by hand the state the intro ends in, so the motion tests need not wait 3 s or
        // depend on the intro.
        xray_tag = 1;
        HA::xrayTool(hospital_)->setPosition(designPoint(550, y));
        EffectParams loop;
        loop.loop = true;
        // The loop has to exist already and be paused: the tests expect it to sound over the
        // fracture and to fall silent off it, and the hospital reaches it through this id.
        HA::xraySoundId(hospital_) = audio().playEffect(loopFile, loop);
        audio().pauseEffect(HA::xraySoundId(hospital_));
        if (Node* notepad = find("notepad_menu")) notepad->setPosition(designPoint(10000, 170));
    }
    // Both values are needed, since the head stands still when the knob is not held or the
    // velocity is zero. The velocity stays in force for every later frame until it is changed.
    void steer(Vec2 velocity) {
        HA::joystickHeld(hospital_) = true;
        HA::xrayVelocity(hospital_) = velocity;
    }
    // In window points, so expected design coordinates must be multiplied by the scale factors
    // before comparing.
    Vec2 head() { return HA::xrayTool(hospital_)->position(); }
    bool requested(const char* scene) const {
        for (const auto& r : requests_)
            if (r.name == scene) return true;
        return false;
    }
    // Loops still holding a voice and playing.
    int loopsPlaying() const {
        // Paused loops are left out, so the x-ray sound waiting off the fracture does not count.
        int n = 0;
        for (const auto& e : audio_->activeEffects())
            if (e.params.loop && e.state == EffectState::Playing) ++n;
        return n;
    }
};

// --- arrival

TEST_F(HospitalTest, ArrivalStopsEffectsReportsTheScreenAndWelcomesAfterASecond) {
    EffectParams loop;
    loop.loop = true;
    audio().playEffect("Ex_9.mp3", loop);  // a gym loop still running at the hand-over
    trace_->clear();
    // Gives the hospital a leg injury to resolve, as the scene is entered here without the
    // fixture's helper.
    cycle_pain = 1;
    // The scene is replaced directly, so that the stopping of the gym's loop falls after the trace
    // was cleared and can be counted.
    Director::instance().replaceScene(Hospital_View::scene());
    frames(1);
    EXPECT_EQ(soundOps("stop_all"), 1);
    EXPECT_EQ(loopsPlaying(), 0);
    EXPECT_EQ(hostCalls("sendScreen"), 1);
    seconds(0.9);
    EXPECT_EQ(played("Welcome to the Hospital.mp3"), 0);
    seconds(0.2);
    EXPECT_EQ(played("Welcome to the Hospital.mp3"), 1);
    // Just over 5 s after arrival. The 10 s that follow show that the plea is not repeated.
    seconds(3.95);
    EXPECT_EQ(played("Please Help me.mp3"), 1);
    seconds(10);
    EXPECT_EQ(played("Please Help me.mp3"), 1);  // once only
}

TEST_F(HospitalTest, PleaseHelpMeOnlyWithNothingInTheHand) {
    struct Case {
        const char* name;
        Injury injury;
        // Points to the accessor for the flag of the tool in hand. It is null for the empty hand
        // and for the x-ray, whose state is a global and not a member.
        int32_t& (*flag)(Hospital_View*);
        bool xray;
        int expected;
    };
    const Case cases[] = {
        {"nothing", Injury::Legs, nullptr, false, 1},
        {"injection", Injury::Legs, &HA::injectionOn, false, 0},
        {"bandage", Injury::Arms, &HA::bandageOn, false, 0},
        {"spray", Injury::Legs, &HA::sprayOn, false, 0},
        {"hot plaster", Injury::Arms, &HA::hotplasterOn, false, 0},
        {"x-ray", Injury::Legs, nullptr, true, 0},
        {"cotton", Injury::Face, &HA::cottonOn, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetAppGlobals();
        enterHospital(c.injury);
        // The tool is taken up at 4 s, a second before the plea is due, so the hand must be looked
        // at when the sound falls due and not on arrival.
        seconds(4);
        if (c.flag) c.flag(hospital_) = 1;
        if (c.xray) xray_tag = 1;
        seconds(1.1);
        EXPECT_EQ(played("Please Help me.mp3"), c.expected);
    }
}

TEST_F(HospitalTest, ShelfSlidesInAndToolButtonsGrowInUntouchableForTheFirstSecond) {
    enterHospital(Injury::Face);
    const ScaleFactors s = scaleFactors();
    int pressed = 0;
    for (int k = 0; k < 6; ++k) {
        MenuTouchDown* menu = HA::toolMenu(hospital_, k);
        ASSERT_NE(menu, nullptr) << k;
        EXPECT_EQ(menu->scaleX(), 0) << k;
        // The callback is replaced by a counter, so a press is recorded without starting the tool.
        // The cast relies on the menu's first child being its item.
        static_cast<MenuItem*>(menu->children().front())->setCallback([&](Ref*) { ++pressed; });
    }
    // The shelf starts left of the window and rests at (96, 507) by 0.6 s, before the buttons can
    // be touched.
    EXPECT_LT(HA::shelf(hospital_)->position().x, 0);
    seconds(0.6);
    EXPECT_EQ(HA::shelf(hospital_)->position(), designPoint(96, 507));
    const Vec2 injection = centreOf("injection_item");
    down(injection);
    frames(1);
    up(injection);
    frames(1);
    EXPECT_EQ(pressed, 0) << "touchable before it grew in";
    // Now 1.6 s after entry. Full size for a menu is the window's scale factor on each axis, not
    // 1.
    seconds(1.0);
    for (int k = 0; k < 6; ++k) {
        EXPECT_FLOAT_EQ(HA::toolMenu(hospital_, k)->scaleX(), s.fx) << k;
        EXPECT_FLOAT_EQ(HA::toolMenu(hospital_, k)->scaleY(), s.fy) << k;
    }
    // Only the touch going down is sent, and the press already counts: these menus do not wait for
    // the finger to lift.
    down(centreOf("injection_item"));
    frames(1);
    EXPECT_EQ(pressed, 1);
}

// --- the injury

TEST_F(HospitalTest, InjuryResolvedFromThePainFlagsBeforeAnyNodeIsMade) {
    // The first three numbers are the flags on entry, the After fields what must be left of them
    // once the injury is settled.
    struct Case {
        int cycle, dumbel, punch;
        Injury injury;
        int cycleAfter, dumbelAfter, punchAfter;
        bool blood, cotton;
        const char* broken;
    };
    // Legs win over arms and arms over the face, and the losing flags are cleared: 1, 1, 1 becomes
    // 1, 0, 0. With no flag set there is no injury, yet the broken picture is the one used for
    // arms and face.
    const Case cases[] = {
        {1, 0, 0, Injury::Legs, 1, 0, 0, false, false, "char-1_leg_broken.png"},
        {0, 1, 0, Injury::Arms, 0, 1, 0, false, false, "char-1_broken.png"},
        {0, 0, 1, Injury::Face, 0, 0, 1, true, true, "char-1_broken.png"},
        {1, 0, 1, Injury::Legs, 1, 0, 0, false, false, "char-1_leg_broken.png"},
        {0, 1, 1, Injury::Arms, 0, 1, 0, false, false, "char-1_broken.png"},
        {1, 1, 1, Injury::Legs, 1, 0, 0, false, false, "char-1_leg_broken.png"},
        {0, 0, 0, Injury::None, 0, 0, 0, false, false, "char-1_broken.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cycle << c.dumbel << c.punch);
        resetAppGlobals();
        cycle_pain = c.cycle, dumbel_pain = c.dumbel, punch_pain = c.punch;
        // Called without an injury, so the hospital has to work it out from the three flags set
        // above.
        enterHospital();
        EXPECT_EQ(hospital_->injury(), c.injury);
        EXPECT_EQ(cycle_pain, c.cycleAfter);
        EXPECT_EQ(dumbel_pain, c.dumbelAfter);
        EXPECT_EQ(punch_pain, c.punchAfter);
        // Blood and cotton are not created at all for other injuries, so their absence is tested;
        // the wounds exist in every visit and are merely hidden.
        EXPECT_EQ(find("blood") != nullptr, c.blood);
        EXPECT_EQ(find("cotton_menu") != nullptr, c.cotton);
        EXPECT_EQ(find("cotton_item") != nullptr, c.cotton);
        // The cache gives one texture for one file, so comparing pointers compares pictures.
        EXPECT_EQ(HA::charBroken(hospital_)->texture(), textureCache().addImage(c.broken));
        // Only the injury's own wounds show.
        const bool legs = c.injury == Injury::Legs, arms = c.injury == Injury::Arms,
                   face = c.injury == Injury::Face;
        EXPECT_EQ(find("leg_wound_left")->isVisible(), legs);
        EXPECT_EQ(find("leg_scratch_right")->isVisible(), legs);
        EXPECT_EQ(find("arm_pain_right")->isVisible(), arms);
        EXPECT_EQ(find("arm_scratch_left")->isVisible(), arms);
        EXPECT_EQ(find("face_wound_1")->isVisible(), face);
    }
}

TEST_F(HospitalTest, AVisitLeftDuringTheXrayOrAnExerciseDoesNotCarryOver) {
    xray_tag = 1;
    exercise_tag = 4;
    enterHospital(Injury::Legs);
    EXPECT_EQ(xray_tag, 0);
    EXPECT_EQ(exercise_tag, 0);
    // The plea is kept back while xray_tag is set, so hearing it at 5 s confirms that the flag
    // left from the earlier visit was really cleared.
    seconds(5.1);
    EXPECT_EQ(played("Please Help me.mp3"), 1);
}

// --- the x-ray's motion

TEST_F(HospitalTest, HeadMovesFivePointsAFrameAndStopsAtTheEdgesOfItsRegion) {
    const ScaleFactors s = scaleFactors();
    struct Case {
        const char* name;
        float startY;
        Vec2 velocity;
        Vec2 end;  // design points
    };
    // The region runs from x 525 to 765 and y 195 to 800. On a diagonal the first edge reached
    // stops both axes: at scale 1, down-right needs 21 frames for the 105 points to y 195 and has
    // gone just as far right, to x 655. The last case starts on the lower edge and must still
    // slide along it.
    const Case cases[] = {
        {"left", 300, {-5, 0}, {525, 300}},
        {"right", 300, {5, 0}, {765, 300}},
        {"up", 300, {0, 5}, {550, 800}},
        {"down", 300, {0, -5}, {550, 195}},
        {"up-left", 300, {-5, 5}, {525, 325}},
        {"down-right", 300, {5, -5}, {655, 195}},
        {"right along the foot", 195, {5, 0}, {765, 195}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetAppGlobals();
        enterHospital(Injury::Legs);
        seconds(2);
        startXray(c.startY);
        steer(c.velocity);
        frames(1);
        // The velocity is in window points: dividing by the factor and multiplying again leaves
        // exactly one step of it added to the scaled start.
        EXPECT_NEAR(head().x, (550 + c.velocity.x / s.fx) * s.fx, 1e-3);
        // More than the longest way needs: 500 points up at 5 a frame take 100 frames at scale 1.
        frames(200);
        const Vec2 at = head();
        EXPECT_NEAR(at.x, c.end.x * s.fx, 1e-3);
        EXPECT_NEAR(at.y, c.end.y * s.fy, 1e-3);
        frames(5);
        EXPECT_EQ(head(), at) << "bounced or crept on";
        // The markers and the probe ride with the head.
        EXPECT_EQ(HA::xrayProbe(hospital_)->position(), Vec2(at.x - 180 * s.fx, at.y - 20 * s.fy));
        EXPECT_EQ(HA::xrayMask(hospital_)->position(), Vec2(at.x - 180 * s.fx, at.y - 15 * s.fy));
        EXPECT_EQ(HA::xrayPlay(hospital_)->position(), Vec2(at.x - 180 * s.fx, at.y - 8 * s.fy));
    }
}

TEST_F(HospitalTest, HeadStandsStillUnlessHeldMovingAndArmed) {
    struct Case {
        const char* name;
        bool held;
        Vec2 velocity;
        int tag;
    };
    // Each case takes away one of the three conditions for motion and keeps the other two.
    const Case cases[] = {
        {"knob let go", false, {5, 0}, 1},
        {"no velocity", true, {0, 0}, 1},
        {"x-ray not yet armed", true, {5, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetAppGlobals();
        enterHospital(Injury::Arms);
        seconds(2);
        startXray();
        // Has to follow startXray, which sets the flag to 1.
        xray_tag = c.tag;
        HA::joystickHeld(hospital_) = c.held;
        HA::xrayVelocity(hospital_) = c.velocity;
        frames(10);
        EXPECT_EQ(head(), designPoint(550, 300));
        // The broken picture is shown only by a moving x-ray, so it stays hidden here.
        EXPECT_FALSE(HA::charBroken(hospital_)->isVisible());
    }
}

TEST_F(HospitalTest, OverTheFractureTheMarkersShowOnTopAndTheXraySoundPlays) {
    enterHospital(Injury::Arms);
    seconds(2);
    startXray(300);
    const ScaleFactors s = scaleFactors();
    // The arm's fracture at (370, 488): the probe reaches it with the head near (550, 508).
    steer({0, 5});
    // One step from y 300 is still far from the fracture, which proves that the markers and the
    // sound start off.
    frames(1);
    EXPECT_FALSE(HA::xrayPlay(hospital_)->isVisible());
    EXPECT_FALSE(playing("X ray.mp3"));
    EXPECT_EQ(HA::fractureFound(hospital_), 0);
    int framesToFracture = 0;
    // The cap turns a fracture that is never met into a failed assertion instead of an endless
    // loop.
    while (HA::fractureFound(hospital_) == 0 && framesToFracture < 100) {
        frames(1);
        ++framesToFracture;
    }
    ASSERT_EQ(HA::fractureFound(hospital_), 1);
    EXPECT_TRUE(HA::xrayPlay(hospital_)->isVisible());
    EXPECT_TRUE(HA::xrayRoundPlay(hospital_)->isVisible());
    EXPECT_EQ(HA::xrayPlay(hospital_)->localZOrder(), 30);
    EXPECT_EQ(HA::xrayRoundPlay(hospital_)->localZOrder(), 30);
    EXPECT_TRUE(playing("X ray.mp3"));
    EXPECT_TRUE(HA::charBroken(hospital_)->isVisible());
    // Found on the first frame the probe's box meets the fracture's (140 and 100 points wide).
    EXPECT_NEAR(head().y - 20 * s.fy, (488 - 120) * s.fy, 5 * s.fy);
    // Steered on past it: hidden and silent again.
    frames(60);
    EXPECT_EQ(HA::fractureFound(hospital_), 0);
    EXPECT_FALSE(HA::xrayPlay(hospital_)->isVisible());
    EXPECT_FALSE(HA::xrayRoundPlay(hospital_)->isVisible());
    EXPECT_FALSE(playing("X ray.mp3"));
}

TEST_F(HospitalTest, TriangleFormulaAlwaysAnswersFalseAndHeronGivesTheArea) {
    // A right triangle with sides 3 and 4 has area 6. The points in the third line lie on one
    // line; its tolerance is wider because the square root enlarges rounding errors near zero.
    EXPECT_NEAR(Hospital_View::HeronsFormula(0, 0, 4, 0, 0, 3), 6.0f, 1e-4);
    EXPECT_NEAR(Hospital_View::HeronsFormula(1, 1, 3, 1, 2, 3), 2.0f, 1e-4);
    EXPECT_NEAR(Hospital_View::HeronsFormula(0, 0, 1, 1, 2, 2), 0.0f, 1e-2);
    // Inside, outside, on a corner: never true.
    EXPECT_FALSE(Hospital_View::TriangleFormula(0, 0, 10, 0, 0, 10, 2, 2));
    EXPECT_FALSE(Hospital_View::TriangleFormula(0, 0, 10, 0, 0, 10, 20, 20));
    EXPECT_FALSE(Hospital_View::TriangleFormula(0, 0, 10, 0, 0, 10, 0, 0));
}

// --- the lens

class HospitalLensTest : public HospitalTest {
protected:
    // The base comes first. The counting hook passes each draw on to the hook it replaced, so the
    // canvas is still drawn while the calls are counted.
    void SetUp() override {
        HospitalTest::SetUp();
        installCompositor();
        previousHook_ = setRenderTextureDrawHook([this](Node& n, Image& target, ColorMask mask) {
            ++canvasDraws_;
            return previousHook_ ? previousHook_(n, target, mask) : IntRect{};
        });
    }
    // The old hook goes back before the base tears the scene down, since the counting one captures
    // this fixture and must not outlive it.
    void TearDown() override {
        setRenderTextureDrawHook(previousHook_);
        HospitalTest::TearDown();
    }
    // Takes a design point and reads the pixel it falls on in the composed frame.
    Color4B at(const Surface& frame, Vec2 design) {
        const Vec2 p = toFrame(design);
        return frame.pixel(int(p.x), int(p.y));
    }
    // The largest difference over red, green and blue; alpha is ignored. The subtraction is done
    // in int, so a darker first colour gives a negative value and does not wrap.
    static int distance(Color4B a, Color4B b) {
        return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
    }
    RenderTextureDrawHook previousHook_;
    int canvasDraws_ = 0;
};

TEST_F(HospitalLensTest, RedrawnOnlyOnFramesInWhichTheHeadMoves) {
    enterHospital(Injury::Legs);
    seconds(2);
    startXray();
    // Starts the count after the setup, so that ten idle frames must add nothing.
    canvasDraws_ = 0;
    frames(10);
    EXPECT_EQ(canvasDraws_, 0);
    steer({5, 0});
    frames(1);
    EXPECT_GT(canvasDraws_, 0);
    // The first moving frame is kept apart because the broken picture joins the canvas only from
    // the second on. The cost of one move is therefore taken from the second frame and must repeat
    // in the third.
    const int first = canvasDraws_;
    frames(1);
    const int perMove = canvasDraws_ - first;
    EXPECT_GT(perMove, 0);
    frames(1);
    EXPECT_EQ(canvasDraws_, first + 2 * perMove);
    // The knob is still held, so it is the missing motion alone that stops the redrawing.
    HA::xrayVelocity(hospital_) = {0, 0};
    frames(5);
    EXPECT_EQ(canvasDraws_, first + 2 * perMove);
}

TEST_F(HospitalLensTest, MaskNeverShowsInTheSceneItself) {
    enterHospital(Injury::Arms);
    seconds(2);
    startXray();
    HA::xrayMask(hospital_)->setVisible(true);  // as the intro's end shows it
    frames(1);
    EXPECT_FALSE(HA::xrayMask(hospital_)->isVisible());
    // While moving, the mask is needed for the canvas, so this checks that using it there does not
    // leave it visible in the scene.
    steer({0, 5});
    frames(3);
    EXPECT_FALSE(HA::xrayMask(hospital_)->isVisible());
}

TEST_F(HospitalLensTest, OutsideTheLensTheCharacterIsWholeInsideTheBrokenBoneShows) {
    for (Injury injury : {Injury::Arms, Injury::Legs}) {
        SCOPED_TRACE(int(injury));
        resetAppGlobals();
        enterHospital(injury);
        seconds(2);
        // The heights bring the lens over each injury's bone. For arms the mask hangs at 500 - 15
        // = 485, close to the fracture at 488.
        startXray(injury == Injury::Legs ? 330 : 500);
        Hospital_View* h = hospital_;
        // Reference frames without the canvas: the character whole, and broken. The head and
        // the markers, drawn above the canvas, are left out of every frame compared.
        HA::xrayTool(h)->setVisible(false);
        HA::xrayCanvas(h)->setVisible(false);
        const Surface whole = compositor().composeFrame();
        // The broken picture is shown just for this one composed frame and hidden again, so the
        // x-ray starts from its usual state.
        HA::charBroken(h)->setVisible(true);
        const Surface broken = compositor().composeFrame();
        HA::charBroken(h)->setVisible(false);
        HA::xrayCanvas(h)->setVisible(true);
        // Some frames of motion: from the second on the broken picture is drawn into the canvas
        // too.
        steer({5, 0});
        frames(3);
        // Nothing may move between taking the lens frame and reading the mask's position. The
        // markers are hidden because they would cover the very place compared.
        HA::joystickHeld(h) = false;
        HA::xrayPlay(h)->setVisible(false);
        HA::xrayRoundPlay(h)->setVisible(false);
        const Surface lens = compositor().composeFrame();
        // A help for looking at a failure: with the variable set to a directory, the three frames
        // are written there for each injury. Without it nothing is written.
        if (const char* dir = std::getenv("HOSPITAL_LENS_SHOTS")) {
            for (auto [name, f] :
                 {std::pair{"lens", &lens}, {"whole", &whole}, {"broken", &broken}}) {
                Image im;
                im.width = f->width(), im.height = f->height();
                im.pixels.resize(std::size_t(im.width) * im.height * 4);
                // Copied row by row, four bytes to a pixel, into the image the encoder takes.
                for (int y = 0; y < im.height; ++y) std::copy_n(f->row(y), im.width * 4, im.row(y));
                auto png = encodePng(im, PngChannels::Rgb);
                const std::string file =
                    std::string(dir) + "/" + name + std::to_string(int(injury)) + ".png";
                std::ofstream(file, std::ios::binary)
                    .write(reinterpret_cast<const char*>(png->data()),
                           std::streamsize(png->size()));
            }
        }
        // The mask's position is the lens's centre in window points. It is turned back into design
        // points below, because the sampling works in those.
        const Vec2 centre = HA::xrayMask(h)->position();
        const ScaleFactors s = scaleFactors();
        const Vec2 c = {centre.x / s.fx, centre.y / s.fy};
        // The lens's centre shows the broken picture, and it differs there from the whole one.
        EXPECT_LE(distance(at(lens, c), at(broken, c)), 3);
        // An 11 by 11 grid, 121 samples up to 40 points from the centre on each axis, has to
        // match. The margin of 3 allows for rounding in blending.
        int matching = 0, inside = 0;
        for (float dx = -40; dx <= 40; dx += 8)
            for (float dy = -40; dy <= 40; dy += 8) {
                const Vec2 q = {c.x + dx, c.y + dy};
                ++inside;
                if (distance(at(lens, q), at(broken, q)) <= 3) ++matching;
            }
        EXPECT_EQ(matching, inside) << "the lens is not the broken picture";
        // Counts samples where the two reference frames clearly differ. Without this, a lens over
        // a spot where both look alike would pass while showing nothing.
        int bone = 0;
        for (float dx = -40; dx <= 40; dx += 8)
            for (float dy = -40; dy <= 40; dy += 8)
                if (distance(at(broken, {c.x + dx, c.y + dy}), at(whole, {c.x + dx, c.y + dy})) > 8)
                    ++bone;
        EXPECT_GT(bone, 0) << "nothing of the bone shows in the lens";
        // Away from the lens the frame is whole.
        int wrong = 0, checked = 0;
        for (float x = 200; x <= 700; x += 20)
            for (float y = 100; y <= 900; y += 20) {
                // Leaves out the lens and its rim; everything beyond 110 points from its centre
                // must be the whole character.
                if (std::hypot(x - c.x, y - c.y) < 110) continue;
                ++checked;
                if (distance(at(lens, {x, y}), at(whole, {x, y})) > 3) ++wrong;
            }
        // Of the 26 by 41 = 1066 grid points the circle removes roughly 95, so a count of 500 or
        // less would mean that hardly anything was compared.
        EXPECT_GT(checked, 500);
        EXPECT_EQ(wrong, 0) << "the canvas does not cover the scene one to one";
    }
}

// --- the ways out

TEST_F(HospitalTest, HomeClicksThenLeavesThroughTheRoundFadeAfterAFifthOfASecond) {
    enterHospital(Injury::Legs);
    seconds(2);
    trace_->clear();
    tap(centreOf("home_item"));
    // The press clicks at once, but the change of scene is asked for only after 0.2 s, when the
    // same sound is played again.
    EXPECT_EQ(played("other button.mp3"), 1);
    EXPECT_TRUE(requests_.empty());
    seconds(0.2);
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].name, "HelloWorld");
    EXPECT_EQ(requests_[0].transition, "round_fade");
    EXPECT_FLOAT_EQ(requests_[0].duration, 1.0f);
    EXPECT_EQ(played("other button.mp3"), 2);
    // The squash starts but the fade cuts it short.
    EXPECT_GT(HA::homeItem(hospital_)->numberOfRunningActions(), 0u);
    // Longer than the fade of 1 s, so the title has taken over by now.
    seconds(1.5);
    EXPECT_TRUE(titleRunning());
}

// Every way out leads to the title: its pictures are decoded ahead from the fourth second,
// and the title's build takes them.
TEST_F(HospitalTest, TheTitlesPicturesAreDecodedAheadForTheWayOut) {
    test::PictureWorkersOn workers;
    enterHospital(Injury::Legs);
    // Pictures still in the cache would not need decoding, and the count of waiting ones would
    // prove nothing.
    textureCache().removeUnusedTextures();  // as the gym left them: the title's pictures gone
    // The checks at 3.9 s and 4.1 s bracket the start of the decoding.
    seconds(3.9);
    EXPECT_EQ(HA::titlePictures(hospital_), nullptr);
    seconds(0.2);
    TexturePrefetch* ahead = HA::titlePictures(hospital_);
    ASSERT_NE(ahead, nullptr);
    const std::size_t waiting = ahead->pending();
    EXPECT_GT(waiting, 3u);
    // With the round fade's window-sized mask, drawn before the title.
    EXPECT_TRUE(ahead->holds(RoundFade::kMaskPicture));
    tap(centreOf("home_item"));
    seconds(1.5);
    ASSERT_TRUE(titleRunning());
    EXPECT_LT(ahead->pending(), waiting);  // taken by the build
    EXPECT_FALSE(ahead->holds(RoundFade::kMaskPicture));
}

TEST_F(HospitalTest, NoLoopOutlivesTheHospitalOnTheTitle) {
    enum class Exit { Home, BackKey, TitleItem };
    const char* loops[] = {"Spray.mp3", "Chill pack.mp3", "Scissor.mp3", "X-ray_ Image coming.mp3",
                           "X ray.mp3"};
    for (Exit exit : {Exit::Home, Exit::BackKey, Exit::TitleItem})
        for (const char* file : loops) {
            SCOPED_TRACE(testing::Message() << file << " exit " << int(exit));
            resetAppGlobals();
            enterHospital(Injury::Arms);
            seconds(2);
            EffectParams loop;
            loop.loop = true;
            const EffectId id = audio().playEffect(file, loop);
            // The hospital keeps an id for this loop alone, so the test hands it over as the x-ray
            // itself would. The other loops are unknown to it by id and must be stopped all the
            // same.
            if (std::string(file) == "X ray.mp3") HA::xraySoundId(hospital_) = id;
            frames(1);
            switch (exit) {
                case Exit::Home: hospital_->play_tap_sound(nullptr); break;
                case Exit::BackKey: key(KeyCode::Back); break;
                case Exit::TitleItem: HA::titleItem(hospital_)->activate(); break;
            }
            seconds(2);
            ASSERT_TRUE(titleRunning());
            EXPECT_EQ(loopsPlaying(), 0);
            // The effect must be gone and not merely paused; loopsPlaying would overlook a paused
            // one.
            EXPECT_EQ(audio_->effect(id), nullptr);
        }
}

TEST_F(HospitalTest, BackKeyIgnoredForTheFirstSecondThenLeavesOncePerPressWithoutASound) {
    enterHospital(Injury::Face);
    seconds(0.5);
    key(KeyCode::Back);
    frames(1);
    EXPECT_TRUE(requests_.empty());
    // Together with the half second before, this passes the first second, so from here the back
    // key counts and the menu key is refused for being the wrong key.
    seconds(0.5);
    key(KeyCode::Menu);  // only the back key acts
    frames(1);
    EXPECT_TRUE(requests_.empty());
    trace_->clear();
    // Both presses arrive before the next frame, and only one request may come of them.
    key(KeyCode::Back);
    key(KeyCode::Back);
    frames(1);
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].name, "HelloWorld");
    // An empty transition name means the scenes change without a fade, unlike the home button's
    // way out.
    EXPECT_EQ(requests_[0].transition, "");
    EXPECT_EQ(played("other button.mp3"), 0);
    EXPECT_EQ(soundOps("stop_all"), 1);
}

TEST_F(HospitalTest, OnceOnItsWayOutTheHospitalTakesNoOtherExit) {
    // Home's fade lasts a second, in which the back key or home again would queue a
    // second title behind the first.
    enum class Second { BackKey, Home };
    for (Second second : {Second::BackKey, Second::Home}) {
        SCOPED_TRACE(int(second));
        resetAppGlobals();
        enterHospital(Injury::Legs);
        seconds(2);
        hospital_->play_tap_sound(nullptr);
        // The request is made 0.2 s after home is pressed, so by now it is in and the fade is
        // running.
        seconds(0.3);
        ASSERT_EQ(requests_.size(), 1u);
        if (second == Second::BackKey)
            key(KeyCode::Back);
        else
            tap(centreOf("home_item"));
        seconds(2);
        EXPECT_EQ(requests_.size(), 1u);
        EXPECT_TRUE(titleRunning());
    }
}

TEST_F(HospitalTest, TitleItemLeavesAtOnceWithAClickAndStaysOutOfView) {
    enterHospital(Injury::Arms);
    seconds(1.5);
    // Both items lie outside this rectangle, so no finger can reach them and the test activates
    // the item directly.
    const Rect window = {0, 0, Director::instance().winSize().width,
                         Director::instance().winSize().height};
    for (const char* name : {"title_item", "setting_item"}) {
        const Node* item = find(name);
        const Size size = item->contentSize();
        const Vec2 centre = item->convertToWorldSpace({size.width / 2, size.height / 2});
        EXPECT_FALSE(window.containsPoint(centre)) << name;
    }
    trace_->clear();
    HA::titleItem(hospital_)->activate();
    // Leaving switches off both the item and the key listener in the same call, so neither can ask
    // for a second title before the scene changes.
    EXPECT_FALSE(HA::titleItem(hospital_)->isEnabled());
    EXPECT_FALSE(HA::keyListener(hospital_)->isEnabled());
    frames(1);
    EXPECT_EQ(soundOps("stop_all"), 1);
    EXPECT_EQ(played("other button.mp3"), 1);
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].transition, "");
}

TEST_F(HospitalTest, SoundSwitchClicksBeforeItTurnsTheVolumesDown) {
    struct Case {
        int music, after;
        const char* picture;
        float volume;
    };
    const Case cases[] = {{1, 0, "imgSoundOff.png", 0.0f}, {0, 1, "imgSoundOn.png", 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.music);
        resetAppGlobals();
        // The switch and both volumes are set to agree before the scene is entered, since the
        // button takes its first picture and direction from them.
        music = c.music;
        audio().setEffectsVolume(float(c.music));
        audio().setMusicVolume(float(c.music));
        enterHospital(Injury::Legs);
        seconds(1.5);
        trace_->clear();
        tap(centreOf("sound_item"));
        EXPECT_EQ(music, c.after);
        EXPECT_EQ(played("other button.mp3"), 1);
        // The click was started at the volume before the switch.
        bool clicked = false;
        // Looked for right after the tap, while the click still holds a voice. Switching on from
        // silence, its volume is 0, as the raise comes after it.
        for (const EffectInfo& e : audio_->activeEffects())
            if (e.file == "other button.mp3") {
                clicked = true;
                EXPECT_EQ(e.volume, float(c.music));
            }
        EXPECT_TRUE(clicked);
        EXPECT_EQ(audio().effectsVolume(), c.volume);
        EXPECT_EQ(audio().musicVolume(), c.volume);
        EXPECT_EQ(HA::soundItem(hospital_)->normalImage()->texture(),
                  textureCache().addImage(c.picture));
        seconds(0.3);
        // The resting size of this button is 1 by 0.8, which the press effect has to restore
        // exactly.
        EXPECT_FLOAT_EQ(HA::soundItem(hospital_)->scaleX(), 1.0f);
        EXPECT_FLOAT_EQ(HA::soundItem(hospital_)->scaleY(), 0.8f);
    }
}

TEST_F(HospitalTest, SettingsUnfoldAndFoldTheHomeAndSoundButtons) {
    enterHospital(Injury::Legs);
    seconds(1.5);
    trace_->clear();
    auto* settings = static_cast<MenuItem*>(find("setting_item"));
    settings->activate();
    // Zero means unfolded. The buttons refuse touches while they travel: they reach their places
    // by 0.5 s and are enabled by 1.1 s.
    EXPECT_EQ(HA::settingsClosed(hospital_), 0);
    EXPECT_FALSE(HA::homeMenu(hospital_)->isEnabled());
    seconds(0.5);
    EXPECT_EQ(HA::homeMenu(hospital_)->position(), designPoint(620, 730));
    EXPECT_EQ(HA::soundMenu(hospital_)->position(), designPoint(620, 610));
    EXPECT_TRUE(HA::homeMenu(hospital_)->isVisible());
    seconds(0.6);
    EXPECT_TRUE(HA::homeMenu(hospital_)->isEnabled());
    settings->activate();
    EXPECT_EQ(HA::settingsClosed(hospital_), 1);
    // Folded, both buttons lie on the same point and are hidden. The further 2 s below give any
    // delayed enabling time to show itself.
    seconds(1.0);
    EXPECT_EQ(HA::homeMenu(hospital_)->position(), designPoint(620, 850));
    EXPECT_EQ(HA::soundMenu(hospital_)->position(), designPoint(620, 850));
    EXPECT_FALSE(HA::homeMenu(hospital_)->isVisible());
    EXPECT_FALSE(HA::soundMenu(hospital_)->isVisible());
    seconds(2);
    EXPECT_FALSE(HA::homeMenu(hospital_)->isEnabled()) << "folding leaves the buttons disabled";
    EXPECT_EQ(played("other button.mp3"), 2);
}

TEST_F(HospitalTest, BackgroundPausesARunningLoopAndForegroundResumesOnlyIt) {
    enterHospital(Injury::Arms);
    seconds(2);
    startXray();  // "X ray.mp3" paused on purpose while the lens is off the fracture
    EffectParams loop;
    loop.loop = true;
    // One loop plays and the other is paused on purpose, so returning to the foreground must tell
    // what the background paused from what was silent before.
    audio().playEffect("Spray.mp3", loop);
    frames(1);
    app_->applicationDidEnterBackground();
    frames(5);
    EXPECT_FALSE(playing("Spray.mp3"));
    app_->applicationWillEnterForeground();
    frames(1);
    EXPECT_TRUE(playing("Spray.mp3"));
    EXPECT_FALSE(playing("X ray.mp3"));
}

TEST_F(HospitalTest, XrayFromItsPressThroughTheJoystickToThePlayMarkersTap) {
    enterHospital(Injury::Arms);
    seconds(2);
    down(centreOf("xray_item"));
    frames(1);
    up(centreOf("xray_item"));
    frames(1);
    EXPECT_TRUE(playing("X-ray_ Image coming.mp3"));
    EXPECT_FALSE(playing("X ray.mp3"));
    // Checks at 2.9 s and 3.1 s bracket the end of the intro, which arms the x-ray and ends its
    // own loop.
    seconds(2.9);
    EXPECT_EQ(xray_tag, 0);
    seconds(0.2);
    ASSERT_EQ(xray_tag, 1);
    EXPECT_FALSE(playing("X-ray_ Image coming.mp3"));
    EXPECT_FALSE(HA::xrayMask(hospital_)->isVisible());
    // The knob held right of its centre steers the head up onto the arm's fracture.
    const Vec2 centre = designPoint(620, 213);
    down(centre);
    frames(1);
    // Straight up by 50 window points from the joystick's centre gives the velocity (0, 5), the
    // same that the steering tests set by hand.
    move({centre.x, centre.y + 50});
    frames(1);
    ASSERT_TRUE(HA::joystickHeld(hospital_));
    EXPECT_EQ(HA::xrayVelocity(hospital_), Vec2(0, 5));
    int n = 0;
    while (HA::fractureFound(hospital_) == 0 && n++ < 120) frames(1);
    ASSERT_EQ(HA::fractureFound(hospital_), 1);
    EXPECT_TRUE(playing("X ray.mp3"));
    // Lifting the finger has to clear the velocity, or the head would creep off the fracture and
    // hide the marker before it can be tapped.
    up({centre.x, centre.y + 50});
    frames(2);
    EXPECT_EQ(HA::xrayVelocity(hospital_), Vec2(0, 0));
    const Vec2 head = HA::xrayTool(hospital_)->position();
    frames(10);
    EXPECT_EQ(HA::xrayTool(hospital_)->position(), head)
        << "the head moves on after the finger lifts";
    EXPECT_TRUE(HA::xrayPlay(hospital_)->isVisible());
    trace_->clear();
    // The tap on the marker ends the x-ray: the flag falls, its loop stops and the marker goes.
    tap(centreOf("xray_play"));
    EXPECT_EQ(xray_tag, 0);
    EXPECT_EQ(played("other button.mp3"), 1);
    EXPECT_EQ(loopsPlaying(), 0);
    EXPECT_FALSE(HA::xrayPlay(hospital_)->isVisible());
}

TEST_F(HospitalTest, LeavingDuringTheXraysIntroLeavesNothingPlaying) {
    for (bool home : {true, false}) {
        SCOPED_TRACE(home ? "home" : "back key");
        resetAppGlobals();
        enterHospital(Injury::Legs);
        seconds(2);
        // The hospital is left one frame into the 3 s intro, while its loop sounds and the x-ray
        // is not armed yet. Both ways out have to stop that loop and leave the global flag at 0 on
        // the title.
        down(centreOf("xray_item"));
        frames(1);
        ASSERT_TRUE(playing("X-ray_ Image coming.mp3"));
        if (home)
            hospital_->play_tap_sound(nullptr);
        else
            key(KeyCode::Back);
        seconds(2);
        ASSERT_TRUE(titleRunning());
        EXPECT_EQ(loopsPlaying(), 0);
        EXPECT_EQ(xray_tag, 0);
    }
}

}  // namespace
