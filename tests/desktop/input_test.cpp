// SDL events to engine input: scenarios of events and the input each one must give.
#include "desktop/input.h"

#include <gtest/gtest.h>

#include <string>

namespace moor::desktop {
namespace {

using Kind = InputEvent::Kind;

// A window of 300 x 400 points on a screen with two pixels per point.
const WindowGeometry kGeometry{300, 400, 600, 800, {}};

// Builds a motion or a button event. The two are different members of SDL's event union, so only
// the one that belongs to the type may be filled. Positions are window points, which kGeometry
// doubles into pixels: (10, 20) becomes (20, 40). A motion ignores the button argument. Passing
// SDL_TOUCH_MOUSEID as which marks an event SDL made up from a finger.
SDL_Event mouse(uint32_t type, int x, int y, uint8_t button = SDL_BUTTON_LEFT, uint32_t which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
        e.motion.which = which;
    } else {
        e.button.x = x;
        e.button.y = y;
        e.button.button = button;
        e.button.which = which;
    }
    return e;
}

// Finger positions are fractions of the window, not points: with kGeometry, 0.25 across is pixel
// 150 of 600 and 0.75 down is pixel 600 of 800.
SDL_Event finger(uint32_t type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 77;  // no such device: taken as a screen
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// The modifier state is left unset; a test that depends on it fills keysym.mod itself.
SDL_Event key(uint32_t type, SDL_Scancode sc, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat;
    return e;
}

SDL_Event window(uint8_t what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

// For events that say all they have to say by their type.
SDL_Event plain(uint32_t type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

// "down 0 20 40": kind, id, pixels; "key back"; "background".
std::string describe(const InputEvent& e) {
    switch (e.kind) {
        case Kind::KeyReleased: return e.key == KeyCode::Back ? "key back" : "key menu";
        case Kind::Background: return "background";
        case Kind::Foreground: return "foreground";
        default: break;
    }
    // A kind not handled so far ends up as "cancel".
    const char* k = e.kind == Kind::TouchDown   ? "down"
                    : e.kind == Kind::TouchMove ? "move"
                    : e.kind == Kind::TouchUp   ? "up"
                                                : "cancel";
    std::string s;
    // One event may carry several points, joined here with "; ". The expected text can thus tell
    // one event moving two touches, "move 0 75 400; move 1 480 400", from two events in a row,
    // which are two strings.
    for (const auto& p : e.points) {
        s += std::string(s.empty() ? "" : "; ") + k + " " + std::to_string(p.id) + " " +
             std::to_string(int(p.framePixels.x)) + " " + std::to_string(int(p.framePixels.y));
    }
    return s;
}

// An empty expected list is a check too: the event must give the game nothing.
struct Step {
    SDL_Event event;
    std::vector<std::string> expected;
};

// The events SDL reports in one frame and what the game gets for them.
struct Frame {
    std::vector<SDL_Event> events;
    std::vector<std::string> expected;
};

// One translator lives through all the frames, so held fingers, buttons and keys carry over from
// one to the next, while the output is new for each frame. Only the input events are compared;
// flags such as quit or resized have to be checked by the test itself.
void playFrames(const char* name, const std::vector<Frame>& frames,
                const WindowGeometry& g = kGeometry) {
    InputTranslator t;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        TranslatedInput out;
        for (const SDL_Event& e : frames[i].events) t.translate(e, g, out);
        // Motions are held back so that they can be merged; without the flush, those at the end of
        // a frame would not show up in out.
        t.flush(out);
        std::vector<std::string> got;
        for (const InputEvent& e : out.events) got.push_back(describe(e));
        EXPECT_EQ(got, frames[i].expected) << name << ", frame " << i;
    }
}

// One event a frame.
void play(const char* name, const std::vector<Step>& steps, const WindowGeometry& g = kGeometry) {
    std::vector<Frame> frames;
    // With a frame to itself each event is flushed at once, so motions in neighbouring steps are
    // not merged.
    for (const Step& s : steps) frames.push_back({{s.event}, s.expected});
    playFrames(name, frames, g);
}

TEST(InputTranslatorTest, TheMouseIsTouchZero) {
    // A touch exists only between press and release of the left button: hovering before it, moving
    // after it and a second release give nothing. A motion to the place where the touch already is
    // gives nothing either.
    play("tap", {
                    {mouse(SDL_MOUSEMOTION, 5, 5), {}},  // hovering is nothing
                    {mouse(SDL_MOUSEBUTTONDOWN, 10, 20), {"down 0 20 40"}},
                    {mouse(SDL_MOUSEMOTION, 10, 20), {}},  // the pointer entering where it is held
                    {mouse(SDL_MOUSEMOTION, 15, 25), {"move 0 30 50"}},
                    {mouse(SDL_MOUSEBUTTONDOWN, 15, 25, SDL_BUTTON_MIDDLE), {}},
                    {mouse(SDL_MOUSEBUTTONUP, 15, 25, SDL_BUTTON_MIDDLE), {}},
                    {mouse(SDL_MOUSEBUTTONUP, 16, 26), {"up 0 32 52"}},
                    {mouse(SDL_MOUSEMOTION, 20, 20), {}},
                    {mouse(SDL_MOUSEBUTTONUP, 16, 26), {}},
                });
    // Point 301 is outside the 300-point window, so the touch is cancelled, and at its last place
    // inside, (400, 600), not where the pointer went. Coming back with the button still down does
    // not revive it, and the release is then silent.
    play("dragged off the window", {
                                       {mouse(SDL_MOUSEBUTTONDOWN, 100, 100), {"down 0 200 200"}},
                                       {mouse(SDL_MOUSEMOTION, 200, 300), {"move 0 400 600"}},
                                       {mouse(SDL_MOUSEMOTION, 301, 300), {"cancel 0 400 600"}},
                                       {mouse(SDL_MOUSEMOTION, 200, 300), {}},
                                       {mouse(SDL_MOUSEBUTTONUP, 200, 300), {}},
                                   });
    play("left through the window's edge", {
                                               {mouse(SDL_MOUSEBUTTONDOWN, 1, 1), {"down 0 2 2"}},
                                               {window(SDL_WINDOWEVENT_LEAVE), {"cancel 0 2 2"}},
                                               {window(SDL_WINDOWEVENT_LEAVE), {}},
                                           });
    // A release outside is a cancel at the last place inside, so the game does not take it for a
    // completed tap.
    play("released outside", {
                                 {mouse(SDL_MOUSEBUTTONDOWN, 1, 1), {"down 0 2 2"}},
                                 {mouse(SDL_MOUSEBUTTONUP, -4, 1), {"cancel 0 2 2"}},
                             });
}

TEST(InputTranslatorTest, EachFingerIsATouchAndMadeUpMouseEventsAreIgnored) {
    // SDL's finger ids are mapped to small touch ids: 501 becomes 0 and 502 becomes 1. When 501
    // lifts, 0 is free and 503 gets it while 502 keeps 1. The fraction 1.0 still counts as inside
    // and gives (600, 800).
    play("two fingers",
         {
             {finger(SDL_FINGERDOWN, 501, 0.5f, 0.5f), {"down 0 300 400"}},
             {mouse(SDL_MOUSEBUTTONDOWN, 150, 200, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), {}},
             {finger(SDL_FINGERDOWN, 502, 0.25f, 0.75f), {"down 1 150 600"}},
             {finger(SDL_FINGERDOWN, 502, 0.25f, 0.75f), {}},  // the same finger again
             {finger(SDL_FINGERMOTION, 501, 0.5f, 0.25f), {"move 0 300 200"}},
             {mouse(SDL_MOUSEMOTION, 150, 100, 0, SDL_TOUCH_MOUSEID), {}},
             {finger(SDL_FINGERUP, 501, 0.5f, 0.25f), {"up 0 300 200"}},
             {mouse(SDL_MOUSEBUTTONUP, 150, 100, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), {}},
             {finger(SDL_FINGERDOWN, 503, 0.0f, 0.0f), {"down 0 0 0"}},  // lowest free id
             {finger(SDL_FINGERUP, 502, 1.0f, 1.0f), {"up 1 600 800"}},
             {finger(SDL_FINGERMOTION, 999, 0.1f, 0.1f), {}},  // never went down
         });
    // Mouse and fingers draw on the same ids, so the finger gets 1 while the mouse holds 0. Losing
    // the focus cancels both, one event each, and the finger's later release finds no touch to
    // end.
    play("mouse and finger at once",
         {
             {mouse(SDL_MOUSEBUTTONDOWN, 10, 10), {"down 0 20 20"}},
             {finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f), {"down 1 300 400"}},
             {window(SDL_WINDOWEVENT_FOCUS_LOST), {"cancel 0 20 20", "cancel 1 300 400"}},
             {finger(SDL_FINGERUP, 1, 0.5f, 0.5f), {}},
         });
    InputTranslator t;
    TranslatedInput out;
    // Three fingers more than there are ids: the extra ones must be dropped, not given higher ids.
    // No flush is needed, since a touch going down is put out at once.
    for (int i = 0; i < InputTranslator::kMaxTouches + 3; ++i)
        t.translate(finger(SDL_FINGERDOWN, SDL_FingerID(i + 1), 0.5f, 0.5f), kGeometry, out);
    EXPECT_EQ(out.events.size(), std::size_t(InputTranslator::kMaxTouches))
        << "ids the scripts can name";
}

TEST(InputTranslatorTest, TheMotionsOfAFrameComeAsOneMovedEvent) {
    // Only a finger's last position in a run of motions counts: finger 1 goes to 0.2 and then
    // 0.125, and the frame gives 75 (0.125 x 600). Anything else, such as a release or a key,
    // first sends the motions waiting before it, so one frame can hold several moves. A cancel
    // likewise comes after the waiting move and at the place it reached.
    playFrames(
        "two fingers",
        {
            {{finger(SDL_FINGERDOWN, 1, 0.25f, 0.5f), finger(SDL_FINGERDOWN, 2, 0.75f, 0.5f)},
             {"down 0 150 400", "down 1 450 400"}},
            // SDL reports each finger on its own, and a finger more than once a frame.
            {{finger(SDL_FINGERMOTION, 1, 0.2f, 0.5f), finger(SDL_FINGERMOTION, 2, 0.8f, 0.5f),
              finger(SDL_FINGERMOTION, 1, 0.125f, 0.5f)},
             {"move 0 75 400; move 1 480 400"}},
            {{finger(SDL_FINGERMOTION, 2, 0.875f, 0.5f)}, {"move 1 525 400"}},
            {{}, {}},
            // An event that is not a motion keeps its place between the motions.
            {{finger(SDL_FINGERMOTION, 2, 0.5f, 0.5f), finger(SDL_FINGERUP, 1, 0.125f, 0.5f),
              finger(SDL_FINGERMOTION, 2, 0.5f, 0.25f), key(SDL_KEYUP, SDL_SCANCODE_ESCAPE),
              finger(SDL_FINGERMOTION, 2, 0.5f, 0.125f)},
             {"move 1 300 400", "up 0 75 400", "move 1 300 200", "key back", "move 1 300 100"}},
            {{finger(SDL_FINGERDOWN, 3, 0.0f, 0.0f), finger(SDL_FINGERMOTION, 3, 0.5f, 1.0f),
              finger(SDL_FINGERMOTION, 2, 1.0f, 0.0f), window(SDL_WINDOWEVENT_FOCUS_LOST)},
             {"down 0 0 0", "move 0 300 800; move 1 600 0", "cancel 0 300 800", "cancel 1 600 0"}},
        });
    // Points 11 and 12 merge into the single move to (24, 22). The press before them and the
    // release in the next frame stay separate events, and minimising sends the waiting move before
    // the cancel and the background event.
    playFrames("the mouse",
               {
                   {{mouse(SDL_MOUSEBUTTONDOWN, 10, 10), mouse(SDL_MOUSEMOTION, 11, 10),
                     mouse(SDL_MOUSEMOTION, 12, 11)},
                    {"down 0 20 20", "move 0 24 22"}},
                   {{mouse(SDL_MOUSEMOTION, 13, 11), mouse(SDL_MOUSEBUTTONUP, 14, 12)},
                    {"move 0 26 22", "up 0 28 24"}},
                   {{mouse(SDL_MOUSEBUTTONDOWN, 10, 10), mouse(SDL_MOUSEMOTION, 12, 11),
                     window(SDL_WINDOWEVENT_MINIMIZED)},
                    {"down 0 20 20", "move 0 24 22", "cancel 0 24 22", "background"}},
               });
}

// The mouse at window point (10, 20) is pixel (20, 40); its mirror is (580, 760).
TEST(InputTranslatorTest, CtrlOrTheRightButtonAddsAFingerMirroredAboutTheCentre) {
    // The mirror of pixel (x, y) is (600 - x, 800 - y), so (30, 50) gives (570, 750). Both touches
    // move in one event but go down and up in two, the pointer's first. A repeated key press adds
    // no third touch, and once Ctrl is up the next press is a single touch again.
    play("ctrl held from the start",
         {
             {key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL), {}},
             {mouse(SDL_MOUSEBUTTONDOWN, 10, 20), {"down 0 20 40", "down 1 580 760"}},
             {mouse(SDL_MOUSEMOTION, 15, 25), {"move 0 30 50; move 1 570 750"}},
             {key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, true), {}},
             {mouse(SDL_MOUSEBUTTONUP, 16, 26), {"up 0 32 52", "up 1 568 748"}},
             {key(SDL_KEYUP, SDL_SCANCODE_LCTRL), {}},
             {mouse(SDL_MOUSEBUTTONDOWN, 10, 20), {"down 0 20 40"}},
         });
    // Ctrl acts at once, without waiting for the mouse: at (100, 100) the second finger goes down
    // at (500, 700). The two Ctrl keys are followed separately, so the mirror stays while either
    // is held. Releasing the mouse lifts both touches even though the right Ctrl is still down.
    play("ctrl pressed and released mid-drag",
         {
             {mouse(SDL_MOUSEBUTTONDOWN, 10, 20), {"down 0 20 40"}},
             {mouse(SDL_MOUSEMOTION, 50, 50), {"move 0 100 100"}},
             {key(SDL_KEYDOWN, SDL_SCANCODE_RCTRL), {"down 1 500 700"}},
             {mouse(SDL_MOUSEMOTION, 60, 50), {"move 0 120 100; move 1 480 700"}},
             {key(SDL_KEYUP, SDL_SCANCODE_RCTRL), {"up 1 480 700"}},
             {mouse(SDL_MOUSEMOTION, 70, 50), {"move 0 140 100"}},
             {key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL), {"down 1 460 700"}},
             {key(SDL_KEYDOWN, SDL_SCANCODE_RCTRL), {}},
             {key(SDL_KEYUP, SDL_SCANCODE_LCTRL), {}},  // the other Ctrl is still down
             {key(SDL_KEYUP, SDL_SCANCODE_ESCAPE), {"key back"}},
             {mouse(SDL_MOUSEBUTTONUP, 70, 50), {"up 0 140 100", "up 1 460 700"}},
         });
    // Pressed first, the right button makes both the pointer's touch and the mirror, and both last
    // until it is released. The left button pressed and released meanwhile changes nothing, and
    // letting go of Ctrl does not lift a mirror the button still holds.
    play("the right button drags a pinch",
         {
             {mouse(SDL_MOUSEBUTTONDOWN, 10, 20, SDL_BUTTON_RIGHT),
              {"down 0 20 40", "down 1 580 760"}},
             {mouse(SDL_MOUSEMOTION, 15, 25), {"move 0 30 50; move 1 570 750"}},
             {mouse(SDL_MOUSEBUTTONDOWN, 15, 25), {}},
             {mouse(SDL_MOUSEBUTTONUP, 15, 25), {}},
             {key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL), {}},
             {key(SDL_KEYUP, SDL_SCANCODE_LCTRL), {}},  // the button still holds it
             {mouse(SDL_MOUSEBUTTONUP, 15, 25, SDL_BUTTON_RIGHT), {"up 0 30 50", "up 1 570 750"}},
             {mouse(SDL_MOUSEMOTION, 20, 20), {}},
         });
    // Here the left button owns the first touch, so the right one adds and removes only the
    // mirror.
    play("the right button during a left drag",
         {
             {mouse(SDL_MOUSEBUTTONDOWN, 10, 20), {"down 0 20 40"}},
             {mouse(SDL_MOUSEBUTTONDOWN, 10, 20, SDL_BUTTON_RIGHT), {"down 1 580 760"}},
             {mouse(SDL_MOUSEBUTTONUP, 10, 20, SDL_BUTTON_RIGHT), {"up 1 580 760"}},
             {mouse(SDL_MOUSEBUTTONUP, 10, 20), {"up 0 20 40"}},
         });
    // For the mouse the window's points run from 0 to 299, so x = 300 is already outside. All
    // three ways out, by motion, by the leave event and by a release at -1, cancel both touches at
    // their last places inside. A button released after that has nothing left to end.
    play("a pinch leaving the window is cancelled whole",
         {
             {mouse(SDL_MOUSEBUTTONDOWN, 10, 20, SDL_BUTTON_RIGHT),
              {"down 0 20 40", "down 1 580 760"}},
             {mouse(SDL_MOUSEMOTION, 300, 25), {"cancel 0 20 40", "cancel 1 580 760"}},
             {mouse(SDL_MOUSEBUTTONUP, 300, 25, SDL_BUTTON_RIGHT), {}},
             {mouse(SDL_MOUSEBUTTONDOWN, 10, 20, SDL_BUTTON_RIGHT),
              {"down 0 20 40", "down 1 580 760"}},
             {window(SDL_WINDOWEVENT_LEAVE), {"cancel 0 20 40", "cancel 1 580 760"}},
             {mouse(SDL_MOUSEBUTTONUP, 10, 20, SDL_BUTTON_RIGHT), {}},
             {key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL), {}},
             {mouse(SDL_MOUSEBUTTONDOWN, 10, 20), {"down 0 20 40", "down 1 580 760"}},
             {mouse(SDL_MOUSEBUTTONUP, -1, 20), {"cancel 0 20 40", "cancel 1 580 760"}},
         });
    // A key or button let go while another window has the focus may not be reported here. Held
    // state is therefore dropped with the focus, and the next left press is a single touch though
    // neither Ctrl nor the right button was seen to go up.
    play("ctrl and the button are forgotten with the focus",
         {
             {key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL), {}},
             {mouse(SDL_MOUSEBUTTONDOWN, 10, 20, SDL_BUTTON_RIGHT),
              {"down 0 20 40", "down 1 580 760"}},
             {window(SDL_WINDOWEVENT_FOCUS_LOST), {"cancel 0 20 40", "cancel 1 580 760"}},
             {mouse(SDL_MOUSEBUTTONDOWN, 10, 20), {"down 0 20 40"}},
         });
    // The finger holds 0, so the pointer gets 1 and the mirror 2. Once the finger has lifted, the
    // next mirror takes 0, which shows that a mirror's id can be lower than its pointer's.
    play("the mirror takes the lowest free id",
         {
             {finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f), {"down 0 300 400"}},
             {key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL), {}},
             {mouse(SDL_MOUSEBUTTONDOWN, 10, 20), {"down 1 20 40", "down 2 580 760"}},
             {finger(SDL_FINGERUP, 7, 0.5f, 0.5f), {"up 0 300 400"}},
             {key(SDL_KEYUP, SDL_SCANCODE_LCTRL), {"up 2 580 760"}},
             {key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL), {"down 0 580 760"}},
         });
}

TEST(FitFrameTest, TheLargestCentredRectangleOfTheShape) {
    struct Case {
        int w, h;
        bool stretch;
        PixelRect want;
    } cases[] = {
        {600, 800, false, {0, 0, 600, 800}},     // the shape itself
        {800, 800, false, {100, 0, 600, 800}},   // wide: bars left and right
        {600, 1000, false, {0, 100, 600, 800}},  // tall: bars above and below
        {1280, 1024, false, {256, 0, 768, 1024}},
        {601, 800, false, {0, 0, 600, 800}},  // a pixel too wide: no room for a bar
        {1, 1, false, {0, 0, 1, 1}},          // never empty
        {0, 0, false, {0, 0, 0, 0}},
        {800, 800, true, {0, 0, 800, 800}},  // --stretch
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitFrame(c.w, c.h, 3, 4, c.stretch), c.want)
            << c.w << "x" << c.h << (c.stretch ? " stretched" : "");
}

TEST(InputTranslatorTest, TouchesOnTheBarsGoNowhere) {
    // A square window of 400 x 400 points, 800 x 800 pixels: the 3:4 frame is 600 x 800
    // pixels at x 100, between bars of 100 pixels (50 points) each side.
    WindowGeometry g{400, 400, 800, 800, {}};
    // Gives {100, 0, 600, 800}. Touches are reported in pixels of this frame, so 100 comes off the
    // window's x.
    g.frame = fitFrame(800, 800, 3, 4, false);
    // Point (100, 100) is window pixel (200, 200) and frame pixel (100, 200). Point 20 is pixel
    // 40, left of the frame's start at 100, so the press is ignored; point 360 is pixel 720,
    // beyond its end at 700, so the drag is cancelled just as at the window's edge.
    play("the mouse",
         {
             {mouse(SDL_MOUSEBUTTONDOWN, 20, 200), {}},  // on the left bar
             {mouse(SDL_MOUSEBUTTONUP, 20, 200), {}},
             {mouse(SDL_MOUSEBUTTONDOWN, 100, 100), {"down 0 100 200"}},
             {mouse(SDL_MOUSEMOTION, 200, 300), {"move 0 300 600"}},
             {mouse(SDL_MOUSEMOTION, 360, 300), {"cancel 0 300 600"}},  // onto the right bar
             {mouse(SDL_MOUSEBUTTONUP, 360, 300), {}},
         },
         g);
    // The fractions are of the whole window, not of the frame: 0.5 is pixel 400, less 100 for the
    // bar gives 300. At 0.05 (pixel 40) and 0.95 (pixel 760) the finger is on a bar.
    play("fingers",
         {
             {finger(SDL_FINGERDOWN, 1, 0.05f, 0.5f), {}},
             {finger(SDL_FINGERUP, 1, 0.05f, 0.5f), {}},
             {finger(SDL_FINGERDOWN, 2, 0.5f, 0.5f), {"down 0 300 400"}},
             {finger(SDL_FINGERMOTION, 2, 0.95f, 0.5f), {"cancel 0 300 400"}},
             {finger(SDL_FINGERUP, 2, 0.95f, 0.5f), {}},
         },
         g);
    // In frame pixels the mirror of (100, 200) is (600 - 100, 800 - 200), that is (500, 600).
    play("the mirror turns about the frame's centre",
         {
             {key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL), {}},
             {mouse(SDL_MOUSEBUTTONDOWN, 100, 100), {"down 0 100 200", "down 1 500 600"}},
         },
         g);
}

TEST(InputTranslatorTest, CtrlQQuits) {
    struct Case {
        SDL_Scancode sc;
        uint16_t mod;
        bool quits;
    } cases[] = {
        {SDL_SCANCODE_Q, KMOD_LCTRL, true},
        {SDL_SCANCODE_Q, KMOD_RCTRL, true},
        {SDL_SCANCODE_Q, KMOD_NONE, false},
        {SDL_SCANCODE_W, KMOD_LCTRL, false},
    };
    for (const Case& c : cases) {
        InputTranslator t;
        TranslatedInput out;
        SDL_Event e = key(SDL_KEYDOWN, c.sc);
        // Only the event's own modifier says that Ctrl is held, as no Ctrl press is sent
        // beforehand. Either Ctrl will do, and plain Q or Ctrl+W must not quit.
        e.key.keysym.mod = c.mod;
        t.translate(e, kGeometry, out);
        EXPECT_EQ(out.quit, c.quits) << SDL_GetScancodeName(c.sc) << " mod " << c.mod;
        EXPECT_TRUE(out.events.empty());
    }
}

TEST(InputTranslatorTest, BackKeysAndTheMenuKey) {
    // Three keys stand for Back, and it is the release that counts. Releasing a key with no
    // meaning here, or F11, gives no event.
    play("keys",
         {
             {key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE), {}},  // on release, as the engine's keys are
             {key(SDL_KEYUP, SDL_SCANCODE_ESCAPE), {"key back"}},
             {key(SDL_KEYUP, SDL_SCANCODE_BACKSPACE), {"key back"}},
             {key(SDL_KEYUP, SDL_SCANCODE_AC_BACK), {"key back"}},
             {key(SDL_KEYUP, SDL_SCANCODE_MENU), {"key menu"}},
             {key(SDL_KEYUP, SDL_SCANCODE_A), {}},
             {key(SDL_KEYUP, SDL_SCANCODE_F11), {}},
         });
    InputTranslator t;
    TranslatedInput out;
    // F11 works on the press, unlike Back, and sets a flag for the caller instead of giving the
    // game an event.
    t.translate(key(SDL_KEYDOWN, SDL_SCANCODE_F11), kGeometry, out);
    EXPECT_TRUE(out.toggleFullscreen);
    // A fresh output, so the flag set by the first press cannot be mistaken for one set by the
    // repeat.
    TranslatedInput held;
    t.translate(key(SDL_KEYDOWN, SDL_SCANCODE_F11, true), kGeometry, held);
    EXPECT_FALSE(held.toggleFullscreen) << "a held key toggles once";
}

TEST(InputTranslatorTest, MinimiseAndRestoreAreBackgroundAndForeground) {
    // SDL may report one change twice, as minimised then hidden, or shown then restored; only the
    // first of each pair gives an event, because the translator knows whether it is already in the
    // background. Touches are cancelled before "background", and presses made while there are
    // dropped.
    play("minimise", {
                         {window(SDL_WINDOWEVENT_SHOWN), {}},  // first showing is not a return
                         {mouse(SDL_MOUSEBUTTONDOWN, 10, 10), {"down 0 20 20"}},
                         {window(SDL_WINDOWEVENT_MINIMIZED), {"cancel 0 20 20", "background"}},
                         {window(SDL_WINDOWEVENT_HIDDEN), {}},
                         {mouse(SDL_MOUSEBUTTONDOWN, 10, 10), {}},
                         {finger(SDL_FINGERDOWN, 4, 0.5f, 0.5f), {}},
                         {window(SDL_WINDOWEVENT_SHOWN), {"foreground"}},
                         {window(SDL_WINDOWEVENT_RESTORED), {}},
                         {plain(SDL_APP_WILLENTERBACKGROUND), {"background"}},
                         {plain(SDL_APP_DIDENTERFOREGROUND), {"foreground"}},
                     });
    InputTranslator t;
    TranslatedInput out;
    // Hidden without being minimised also counts as background, and restored without being shown
    // brings it back.
    t.translate(window(SDL_WINDOWEVENT_HIDDEN), kGeometry, out);
    EXPECT_TRUE(out.hidden);
    EXPECT_TRUE(t.inBackground());
    t.translate(window(SDL_WINDOWEVENT_RESTORED), kGeometry, out);
    EXPECT_TRUE(out.shown);
    // Each event gets its own output and both flags are checked, so closing must not also report a
    // resize, nor a resize ask to quit.
    for (const auto& [ev, quit, resized] :
         {std::tuple{window(SDL_WINDOWEVENT_CLOSE), true, false},
          std::tuple{plain(SDL_QUIT), true, false},
          std::tuple{window(SDL_WINDOWEVENT_SIZE_CHANGED), false, true}}) {
        TranslatedInput o;
        t.translate(ev, kGeometry, o);
        EXPECT_EQ(o.quit, quit);
        EXPECT_EQ(o.resized, resized);
    }
}

}  // namespace
}  // namespace moor::desktop
