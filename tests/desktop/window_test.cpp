// The window player under a virtual X server: SDL events pushed at a real window reach
// the game as the runner's script commands would, a recorded session replays headless,
// and the window shows what the headless runner draws.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/registry.h"
#include "core/event.h"
#include "core/layer.h"
#include "desktop/presenter.h"
#include "desktop/window.h"
#include "desktop_player.h"
#include "game_entry.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "render/image.h"

#ifdef BRINDLEMOOR_HAVE_COMPOSITOR
#include "render_hooks.h"
#endif

namespace brindlemoor::desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A trace holds one JSON object per line. A file that cannot be opened gives an empty list, so
// tests that compare two traces must also make sure that something was recorded.
std::vector<json> readTrace(const fs::path& path) {
    std::vector<json> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(json::parse(line));
    return out;
}

// The events of the given kinds, with their frame, in order; `t` is left out (the
// frame says it) and so are fields that name files of one run.
std::vector<json> pick(const std::vector<json>& trace, std::initializer_list<const char*> kinds) {
    std::vector<json> out;
    // Takes a copy of each event, so removing a field here leaves the caller's trace as it was.
    for (json e : trace) {
        for (const char* k : kinds) {
            if (e["ev"] != k) continue;
            e.erase("t");
            out.push_back(e);
        }
    }
    return out;
}

std::string readText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A script that does not parse fails the test but still returns an empty one, so the caller can go
// on to its other checks.
runner::Script parse(const std::string& text) {
    auto parsed = runner::parseScript(text);
    EXPECT_TRUE(std::holds_alternative<runner::Script>(parsed)) << text;
    return std::holds_alternative<runner::Script>(parsed) ? std::get<runner::Script>(parsed)
                                                          : runner::Script{};
}

// A global that was never set reads as -1, which keeps it apart from a count of 0.
double global(const std::string& name) {
    return moor::Registry::instance().global(name).value_or(-1);
}

// Runs the game in this process in two ways: startSession() opens a real window, fed by push() and
// moved on one step at a time with iterate(), and runHeadless() plays a script without one. Both
// take their settings from options_, so tests change those before they start anything. The traces
// and globals are then compared.
class WindowPlayer : public testing::Test {
protected:
    void SetUp() override {
        // Skipping leaves SetUp before dir_ is set, which is why TearDown checks that it is not
        // empty.
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            GTEST_SKIP() << "no display: run under xvfb-run (ctest does)";
        dir_ = fs::temp_directory_path() /
               ("moor_window_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // The name is made of the process id and the test's name. Ids come round again, so
        // leftovers of an earlier run are removed first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // 300 x 400 has the 3:4 shape of the 768 x 1024 design, so the frame fills the window
        // without bars, and one window point is 2.56 design points.
        options_.windowWidth = 300;
        options_.windowHeight = 400;
        options_.windowGiven = true;
        // The window run and the headless run must draw the same random numbers, or their traces
        // could not be compared.
        options_.seed = 11;
        options_.seedGiven = true;
        options_.dataDir = (dir_ / "data").string();
        options_.shotsDir = (dir_ / "shots").string();
    }
    void TearDown() override {
        // The session was started on the application by reference, so it has to go before the
        // application does.
        session_.reset();
        app_.reset();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    void startSession(const std::string& scriptText = "",
                      const std::string& tracePath = "window.jsonl",
                      std::unique_ptr<moor::Application> app = nullptr) {
        // The session is built from options_ a few lines below, so the paths must be in place by
        // then.
        options_.tracePath = (dir_ / tracePath).string();
        app_ = app ? std::move(app) : brindlemoor::createApplication();
        session_ = std::make_unique<DesktopSession>(options_, parse(scriptText), "test-script");
#ifdef BRINDLEMOOR_HAVE_COMPOSITOR
        session_->setFrameGrabber(makeFrameGrabber());
#endif
        // A failed assertion here only leaves this helper; the test goes on with its next line.
        ASSERT_EQ(session_->start(*app_), runner::kOk);
    }

    // The headless runner on the same game, seed and window size.
    std::vector<json> runHeadless(const std::string& scriptText, const std::string& tracePath,
                                  std::unique_ptr<moor::Application> app = nullptr) {
        runner::RunnerOptions o = options_;
        o.headless = true;
        o.tracePath = (dir_ / tracePath).string();
        // A data directory of its own, so settings saved by the window's run cannot change what
        // this one does.
        o.dataDir = (dir_ / ("data-" + tracePath)).string();
        if (!app) app = brindlemoor::createApplication();
        runner::HeadlessRunner r(o, parse(scriptText), "replay");
        EXPECT_EQ(r.run(*app), runner::kOk);
        // Globals are shared by the whole process, and a new run changes them. The value is kept
        // here right after the run, and tests read the window's value before they call this.
        headlessTaps_ = global("taps");
        return readTrace(o.tracePath);
    }

    void push(SDL_Event e) {
        // The event tables are built before the window exists or without knowing it, so its id is
        // filled in at the last moment.
        if (e.type == SDL_WINDOWEVENT) e.window.windowID = session_->window().id();
        // SDL returns 1 when the event was queued, 0 when a filter dropped it and a negative
        // number on failure. The event then waits in the queue for the next iterate().
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }

    // The game's own frame count, which stands still while the window is hidden.
    uint64_t frame() const { return moor::Director::instance().frameCount(); }

    fs::path dir_;
    runner::RunnerOptions options_;
    std::unique_ptr<moor::Application> app_;
    std::unique_ptr<DesktopSession> session_;
    double headlessTaps_ = -1;
};

// Coordinates are window points from the top left. Passing SDL_TOUCH_MOUSEID as `which` makes the
// event look like one SDL derived from a finger.
SDL_Event mouse(uint32_t type, int x, int y, uint32_t which = 0, uint8_t button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
        e.motion.which = which;
        // A motion event tells which buttons are held as a mask, not as a number, so the moves
        // made here are all drags.
        e.motion.state = SDL_BUTTON(button);
    } else {
        e.button.x = x;
        e.button.y = y;
        e.button.button = button;
        e.button.which = which;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    }
    return e;
}

// Unlike the mouse, SDL gives a finger's place as a fraction of the window: (0.25, 0.75) is point
// (75, 300) of 300 x 400. All fingers belong to one touch device and differ by fingerId.
SDL_Event finger(uint32_t type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 4242;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event keyUp(SDL_Scancode sc) {
    SDL_Event e{};
    e.type = SDL_KEYUP;
    // Only the scancode is filled in and the key symbol stays 0, so the window has to recognise
    // keys by their scancode.
    e.key.keysym.scancode = sc;
    e.key.state = SDL_RELEASED;
    return e;
}

SDL_Event keyDown(SDL_Scancode sc) {
    SDL_Event e = keyUp(sc);
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    return e;
}

SDL_Event windowEvent(uint8_t what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

// What a player does in the 300 x 400 window, and the same as the runner's commands.
// The demo's box is centred on the design's centre: window point (150, 200).
struct Gesture {
    std::vector<SDL_Event> events;
    std::string script;
};
// A window point (x, y) becomes (2.56 x, 1024 - 2.56 y), since the script counts y from the
// bottom: (75, 100) gives 192 and 768. SDL's finger 9 becomes touch 0 and finger 10, down at the
// same time, touch 1. The mouse events with SDL_TOUCH_MOUSEID must add no second touch.
std::vector<Gesture> gestures() {
    return {
        {{mouse(SDL_MOUSEBUTTONDOWN, 150, 200)}, "down 384 512"},
        {{mouse(SDL_MOUSEMOTION, 75, 100)}, "move 192 768"},
        {{mouse(SDL_MOUSEBUTTONUP, 75, 100)}, "up 192 768"},
        // A finger and the mouse event SDL makes up from it: one touch.
        {{finger(SDL_FINGERDOWN, 9, 0.25f, 0.75f),
          mouse(SDL_MOUSEBUTTONDOWN, 75, 300, SDL_TOUCH_MOUSEID)},
         "down 192 256"},
        {{finger(SDL_FINGERDOWN, 10, 0.5f, 0.5f)}, "down #1 384 512"},
        {{finger(SDL_FINGERMOTION, 9, 0.5f, 0.5f)}, "move 384 512"},
        {{finger(SDL_FINGERUP, 9, 0.5f, 0.5f),
          mouse(SDL_MOUSEBUTTONUP, 150, 200, SDL_TOUCH_MOUSEID)},
         "up 384 512"},
        {{finger(SDL_FINGERUP, 10, 0.5f, 0.5f)}, "up #1 384 512"},
        {{mouse(SDL_MOUSEBUTTONDOWN, 150, 200), windowEvent(SDL_WINDOWEVENT_LEAVE)},
         "down 384 512\ncancel"},
        {{keyUp(SDL_SCANCODE_ESCAPE), keyUp(SDL_SCANCODE_BACKSPACE)}, "key back\nkey back"},
        {{keyUp(SDL_SCANCODE_AC_BACK)}, "key back"},
        {{windowEvent(SDL_WINDOWEVENT_MINIMIZED)}, "background"},
        {{windowEvent(SDL_WINDOWEVENT_RESTORED)}, "foreground"},
    };
}

TEST_F(WindowPlayer, PushedEventsReachTheGameAsTheRunnersCommandsDo) {
    options_.recordPath = (dir_ / "session.txt").string();
    startSession();
    std::string equivalent;
    for (const Gesture& g : gestures()) {
        // All events of a gesture go into one frame, and the script says the same with its
        // commands followed by "frames 1".
        for (const SDL_Event& e : g.events) push(e);
        const uint64_t before = frame();
        ASSERT_TRUE(session_->iterate());
        EXPECT_EQ(frame(), before + 1) << g.script;
        equivalent += g.script + "\nframes 1\n";
        if (g.script == "background") {
            // Minimised: the frame that tells the game has run; now the clock stands still.
            ASSERT_TRUE(session_->iterate());
            EXPECT_EQ(frame(), before + 1);
            EXPECT_TRUE(session_->hidden());
        }
    }
    // Read now, because the headless runs below play the game again in this process and change the
    // global.
    const double taps = global("taps");
    EXPECT_EQ(taps, 1) << "the mouse tap on the box";
    push(windowEvent(SDL_WINDOWEVENT_CLOSE));
    // Closing makes iterate() return false, and the test then calls finish() for the status, after
    // which it reads the trace and the recording.
    EXPECT_FALSE(session_->iterate());
    EXPECT_EQ(session_->finish(), runner::kOk);
    const auto window = readTrace(dir_ / "window.jsonl");
    equivalent += "quit\n";

    // The runner's script and the recording both give the window's input and outcome.
    const auto headless = runHeadless(equivalent, "headless.jsonl");
    // Leaves out the events that may differ between a window and no window, and compares what the
    // player did and the scenes that followed.
    EXPECT_EQ(pick(window, {"input", "scene"}), pick(headless, {"input", "scene"}));
    EXPECT_EQ(headlessTaps_, taps);
    const std::string recording = readText(dir_ / "session.txt");
    const auto replay = runHeadless(recording, "replay.jsonl");
    EXPECT_EQ(pick(window, {"input", "scene"}), pick(replay, {"input", "scene"})) << recording;
    EXPECT_EQ(headlessTaps_, taps);
    // The recording also holds the waits between events, so the replay must stop at the same frame
    // as the window did.
    EXPECT_EQ(pick(window, {"end"}), pick(replay, {"end"})) << "the same number of frames";
}

// What the game's touch listener got, each event as "moved 0@60,120 1@708,904" (view
// points, rounded), and the same with the points as they came, for exact comparisons.
struct SeenTouches {
    std::vector<std::string> rounded, exact;
    void clear() { rounded.clear(), exact.clear(); }
};

// The game with multi-touch on and an all-at-once listener on its first scene.
class TouchWatcher : public moor::Application {
public:
    explicit TouchWatcher(SeenTouches& seen)
        : game_(brindlemoor::createApplication()), seen_(seen) {}
    bool applicationDidFinishLaunching() override {
        // The game has to start first: its launch puts up the scene that the listener is attached
        // to below.
        if (!game_->applicationDidFinishLaunching()) return false;
        moor::platform().setMultiTouch(true);
        auto* l = moor::TouchAllAtOnceListener::create();
        // Makes one callback per phase. The phase is kept as a bare pointer, which is fine for the
        // string literals passed here but would not be for a temporary string.
        auto note = [this](const char* phase) {
            return [this, phase](const std::vector<moor::Touch*>& touches, moor::Event*) {
                std::string rounded = phase, exact = phase;
                for (const moor::Touch* t : touches) {
                    const moor::Vec2 v = t->locationInView();
                    const std::string id = " " + std::to_string(t->id()) + "@";
                    rounded += id + std::to_string(std::lround(v.x)) + "," +
                               std::to_string(std::lround(v.y));
                    char buf[64];
                    // Nine significant digits are enough to tell any two floats apart, so equal
                    // text means equal points.
                    std::snprintf(buf, sizeof buf, "%.9g,%.9g", double(v.x), double(v.y));
                    exact += id + buf;
                }
                seen_.rounded.push_back(rounded);
                seen_.exact.push_back(exact);
            };
        };
        l->onTouchesBegan = note("began");
        l->onTouchesMoved = note("moved");
        l->onTouchesEnded = note("ended");
        l->onTouchesCancelled = note("cancelled");
        moor::Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(
            l, moor::Director::instance().runningScene());
        return true;
    }

private:
    std::unique_ptr<moor::Application> game_;
    SeenTouches& seen_;
};

TEST_F(WindowPlayer, APinchWithCtrlOrTheRightButtonReachesTheGameAsTwoFingers) {
    // The window is 300 x 400 points, the design 768 x 1024: 2.56 design points a window
    // point. The mirror of window point (x, y) is (300 - x, 400 - y).
    options_.recordPath = (dir_ / "session.txt").string();
    SeenTouches seen;
    startSession("", "window.jsonl", std::make_unique<TouchWatcher>(seen));
    ASSERT_TRUE(session_->iterate());
    struct Frame {
        std::vector<SDL_Event> events;
        std::vector<std::string> expected;
    };
    // Pressing at (25, 50) with Ctrl puts touch 0 at (64, 128) and its mirror (275, 350), touch 1,
    // at (704, 896). Letting go of Ctrl ends touch 1 alone, and the mouse goes on as touch 0.
    // Pressing Ctrl again during a drag starts touch 1 at the mirror of the last known place,
    // (225, 300), before the next move. The right button gives both touches without Ctrl.
    const Frame frames[] = {
        {{keyDown(SDL_SCANCODE_LCTRL), mouse(SDL_MOUSEBUTTONDOWN, 25, 50)},
         {"began 0@64,128", "began 1@704,896"}},
        // Several motions in one frame: one event, both fingers, at their latest places.
        {{mouse(SDL_MOUSEMOTION, 30, 55), mouse(SDL_MOUSEMOTION, 40, 60),
          mouse(SDL_MOUSEMOTION, 50, 75)},
         {"moved 0@128,192 1@640,832"}},
        {{keyUp(SDL_SCANCODE_LCTRL)}, {"ended 1@640,832"}},
        {{mouse(SDL_MOUSEMOTION, 75, 100)}, {"moved 0@192,256"}},
        {{keyDown(SDL_SCANCODE_RCTRL), mouse(SDL_MOUSEMOTION, 100, 125)},
         {"began 1@576,768", "moved 0@256,320 1@512,704"}},
        {{mouse(SDL_MOUSEBUTTONUP, 100, 125), keyUp(SDL_SCANCODE_RCTRL)},
         {"ended 0@256,320", "ended 1@512,704"}},
        {{mouse(SDL_MOUSEBUTTONDOWN, 50, 50, 0, SDL_BUTTON_RIGHT),
          mouse(SDL_MOUSEMOTION, 25, 25, 0, SDL_BUTTON_RIGHT)},
         {"began 0@128,128", "began 1@640,896", "moved 0@64,64 1@704,960"}},
        // Two real fingers moving in one frame: one event too.
        {{mouse(SDL_MOUSEBUTTONUP, 25, 25, 0, SDL_BUTTON_RIGHT),
          finger(SDL_FINGERDOWN, 7, 0.25f, 0.5f), finger(SDL_FINGERDOWN, 8, 0.75f, 0.5f)},
         {"ended 0@64,64", "ended 1@704,960", "began 0@192,512", "began 1@576,512"}},
        {{finger(SDL_FINGERMOTION, 7, 0.125f, 0.5f), finger(SDL_FINGERMOTION, 8, 0.875f, 0.5f)},
         {"moved 0@96,512 1@672,512"}},
        {{finger(SDL_FINGERUP, 7, 0.125f, 0.5f), finger(SDL_FINGERUP, 8, 0.875f, 0.5f)},
         {"ended 0@96,512", "ended 1@672,512"}},
    };
    SeenTouches window;
    for (const Frame& f : frames) {
        // Each frame is checked by itself, while `window` collects the exact points of all of them
        // for the comparison with the replay.
        seen.clear();
        for (const SDL_Event& e : f.events) push(e);
        ASSERT_TRUE(session_->iterate());
        // The order counts as well: touches begin and end one event at a time, but moves within a
        // frame are joined into a single event.
        EXPECT_EQ(seen.rounded, f.expected);
        window.exact.insert(window.exact.end(), seen.exact.begin(), seen.exact.end());
    }
    ASSERT_TRUE(session_->iterate());
    push(windowEvent(SDL_WINDOWEVENT_CLOSE));
    EXPECT_FALSE(session_->iterate());
    EXPECT_EQ(session_->finish(), runner::kOk);

    // The recording gives the game the same events at the same points, two fingers in one
    // event where they came so.
    const std::string recording = readText(dir_ / "session.txt");
    SeenTouches replayed;
    runHeadless(recording, "replay.jsonl", std::make_unique<TouchWatcher>(replayed));
    // Compares the unrounded points, so the way through the text of the recording may not change a
    // coordinate, nor split a move of two fingers.
    EXPECT_EQ(replayed.exact, window.exact) << recording;
}

// A window-sized colour that turns from grey to red or back at each tap, and nothing else:
// the screen changes only when it is tapped.
class ColourTapper : public moor::Application {
public:
    // The count belongs to the test, which reads it while the application is running.
    explicit ColourTapper(int& taps) : taps_(taps) {}
    bool applicationDidFinishLaunching() override {
        moor::Director& d = moor::Director::instance();
        d.setDesignResolution({768, 1024});
        moor::Scene* scene = moor::Scene::create();
        auto* colour = moor::LayerColor::create({128, 128, 128, 255});
        scene->addChild(colour);
        auto* l = moor::TouchOneByOneListener::create();
        // Returning true claims the touch; without that the listener would not be told when it
        // ends, and no tap would be counted.
        l->onTouchBegan = [](moor::Touch*, moor::Event*) { return true; };
        l->onTouchEnded = [this, colour](moor::Touch*, moor::Event*) {
            ++taps_;
            // Odd counts show red and even ones grey, so each tap is sure to change the picture.
            colour->setColor(taps_ % 2 ? moor::Color3B{255, 0, 0} : moor::Color3B{128, 128, 128});
        };
        d.eventDispatcher().addListenerWithSceneGraphPriority(l, colour);
        d.runWithScene(scene);
        return true;
    }

private:
    int& taps_;
};

TEST_F(WindowPlayer, ATouchShowsInTheNextFrame) {
    int taps = 0;
    startSession("", "window.jsonl", std::make_unique<ColourTapper>(taps));
    // Some frames run first, so that the drawing done at the start is already counted in
    // `presented`.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(session_->iterate());
    const uint64_t presented = session_->framesPresented();
    push(mouse(SDL_MOUSEBUTTONDOWN, 150, 200));
    push(mouse(SDL_MOUSEBUTTONUP, 150, 200));
    const uint64_t before = frame();
    // Press and release are both waiting, and this one step must take them, run the game's frame
    // and show the result. Showing the change a frame later would leave `presented` as it was.
    ASSERT_TRUE(session_->iterate());
    // Read at the start of the frame, handled in it, drawn at its end.
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(frame(), before + 1);
    EXPECT_EQ(session_->framesPresented(), presented + 1);
}

TEST_F(WindowPlayer, TheWindowShowsTheComposedFrame) {
    startSession();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(session_->iterate());
    const moor::desktop::WindowGeometry g = session_->window().geometry();
    const moor::Image& composed = session_->lastFrame();
    // The window has the design's shape, so the frame is as large as the whole drawable area and
    // not a part of it.
    EXPECT_EQ(composed.width, g.drawableWidth);
    EXPECT_EQ(composed.height, g.drawableHeight);
    auto shown = session_->window().presenter().readBack();
    ASSERT_TRUE(shown);
    // The composed frame may have alpha and the window does not, so it goes through the
    // presenter's own conversion to get the bytes to expect.
    std::vector<uint8_t> expected(composed.pixels.size());
    moor::desktop::convertFrame(composed, expected.data(), composed.width * 4,
                                moor::desktop::TextureLayout::Rgba);
    EXPECT_EQ(shown->pixels, expected);
    // The game's frame size is in pixels of the drawable, which on some displays are more than the
    // window's points.
    EXPECT_EQ(moor::Director::instance().frameSize().width, float(g.drawableWidth));
}

TEST_F(WindowPlayer, ClosingFlushesTheSettingsAndEndsWithStatusZero) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_Event ctrlQ = keyDown(SDL_SCANCODE_Q);
    // Ctrl is given only as a modifier of the Q key, with no key event of its own before it.
    ctrlQ.key.keysym.mod = KMOD_LCTRL;
    const struct {
        const char* name;
        SDL_Event event;
    } cases[] = {{"quit", quit}, {"close", windowEvent(SDL_WINDOWEVENT_CLOSE)}, {"ctrl+q", ctrlQ}};
    for (const auto& c : cases) {
        // Each case starts without a settings file, so the one found afterwards must have been
        // written by this way of closing.
        fs::remove_all(options_.dataDir);
        startSession();
        ASSERT_TRUE(session_->iterate());
        // Nothing here saves the settings, so the value reaches the disk only if ending the
        // session does that.
        moor::settings().setInt("closing", 7);
        push(c.event);
        EXPECT_FALSE(session_->iterate()) << c.name;
        EXPECT_EQ(session_->finish(), runner::kOk) << c.name;
        const std::string stored = readText(fs::path(options_.dataDir) / "settings.json");
        EXPECT_NE(stored.find("closing"), std::string::npos) << c.name << ": " << stored;
        // startSession() replaces app_ before session_, which would destroy the old application
        // while its session still exists.
        session_.reset();
    }
}

TEST_F(WindowPlayer, AWideWindowShowsTheFrameInItsShapeBetweenBars) {
    options_.windowWidth = 400;  // points; the 3:4 frame is 300 x 400 of them
    startSession();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(session_->iterate());
    const moor::desktop::WindowGeometry g = session_->window().geometry();
    const moor::desktop::PixelRect f = moor::desktop::frameOf(g);
    // At a height of 400 points the 3:4 frame is 300 wide, which leaves 100 for the two bars, 50
    // on each side.
    EXPECT_EQ(f, moor::desktop::fitFrame(g.drawableWidth, g.drawableHeight, 3, 4, false));
    EXPECT_LT(f.width, g.drawableWidth);
    EXPECT_EQ(moor::Director::instance().frameSize().width, float(f.width));
    EXPECT_EQ(moor::Director::instance().frameSize().height, float(f.height));
    auto shown = session_->window().presenter().readBack();
    ASSERT_TRUE(shown);
    // What is read back is the frame alone, without the bars.
    EXPECT_EQ(shown->width, f.width);
    // A click on the bar reaches nothing; the box in the frame's centre is tapped.
    push(mouse(SDL_MOUSEBUTTONDOWN, 20, 200));
    push(mouse(SDL_MOUSEBUTTONUP, 20, 200));
    ASSERT_TRUE(session_->iterate());
    // Point 20 lies in the left bar, which ends at 50, so the click must not be moved to the
    // frame's edge either.
    EXPECT_EQ(global("taps"), 0);
    push(mouse(SDL_MOUSEBUTTONDOWN, 200, 200));
    push(mouse(SDL_MOUSEBUTTONUP, 200, 200));
    ASSERT_TRUE(session_->iterate());
    // The frame's centre is now at 50 + 150 = 200, so the touch has to be shifted by the bar
    // before it is scaled.
    EXPECT_EQ(global("taps"), 1);
}

TEST_F(WindowPlayer, FullScreenWithoutAWindowManagerGetsTheWholeScreen) {
    // xvfb-run starts no window manager: no size event may follow the switch.
    startSession();
    ASSERT_TRUE(session_->iterate());
    const moor::Size before = moor::Director::instance().frameSize();
    // The first F11 enters full screen and the second leaves it, and the same checks have to hold
    // both times.
    for (int round = 0; round < 2; ++round) {
        push(keyDown(SDL_SCANCODE_F11));
        // The switch may take a few frames to arrive in the window's geometry, so the sizes are
        // looked at only after five.
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(session_->iterate());
        const moor::desktop::WindowGeometry g = session_->window().geometry();
        const moor::desktop::PixelRect f = moor::desktop::frameOf(g);
        EXPECT_EQ(session_->window().fullscreen(), round == 0);
        EXPECT_EQ(moor::Director::instance().frameSize().width, float(f.width)) << round;
        EXPECT_EQ(moor::Director::instance().frameSize().height, float(f.height)) << round;
        // Three sizes must agree: the rectangle worked out from the window, the size the game was
        // told, and the picture it drew. An old value in one of them would stretch the picture or
        // misplace touches.
        EXPECT_EQ(session_->lastFrame().width, f.width) << round;
        EXPECT_EQ(session_->lastFrame().height, f.height) << round;
    }
    EXPECT_EQ(moor::Director::instance().frameSize().width, before.width) << "back to the window";
}

TEST_F(WindowPlayer, AStillScreenIsNotPresentedAgain) {
    int taps = 0;
    startSession("", "window.jsonl", std::make_unique<ColourTapper>(taps));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(session_->iterate());
    const uint64_t presented = session_->framesPresented();
    // Leaves up to three of the ten frames for the start, when the picture is still new.
    EXPECT_GE(session_->framesUnchanged(), 7u) << "the screen stands still until tapped";
    // Tapped, the colour changes: that frame is shown; then the screen stands still again.
    push(mouse(SDL_MOUSEBUTTONDOWN, 150, 200));
    push(mouse(SDL_MOUSEBUTTONUP, 150, 200));
    ASSERT_TRUE(session_->iterate());
    EXPECT_EQ(session_->framesPresented(), presented + 1);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(session_->iterate());
    // The counter goes up once for the tap and then stays, although the game itself went on for
    // three more frames.
    EXPECT_EQ(session_->framesPresented(), presented + 1);
    // Uncovered, the window is drawn again though nothing changed.
    push(windowEvent(SDL_WINDOWEVENT_EXPOSED));
    ASSERT_TRUE(session_->iterate());
    // An uncovered window may have lost its contents, so an unchanged frame must be shown again,
    // once.
    EXPECT_EQ(session_->framesPresented(), presented + 2);
}

TEST_F(WindowPlayer, ScriptsPlayInTheWindow) {
    struct Case {
        std::string script;
        int status;
        uint64_t frames;
    };
    // A failed expect ends the session at once: the third script stops after 2 frames and its
    // "frames 9" does not run. The last one fails before any frame, as there is no such target to
    // tap.
    const Case cases[] = {
        {"frames 3\nquit\n", runner::kOk, 3},
        {"wait 0.1\ntap @box\nframes 1\nexpect global taps 1\nquit\n", runner::kOk, 10},
        {"frames 2\nexpect global taps 5\nframes 9\n", runner::kExpectFailed, 2},
        {"tap @nothing\n", runner::kExpectFailed, 0},
    };
    for (const Case& c : cases) {
        startSession(c.script);
        // The script decides when to stop; iterate() returns false at its end or at the first
        // failure.
        while (session_->iterate()) {
        }
        EXPECT_EQ(frame(), c.frames) << c.script;
        EXPECT_EQ(session_->finish(), c.status) << c.script;
        session_.reset();
    }
}

// ---- the program itself, in a window and headless

int runProgram(const std::vector<std::string>& args) {
    std::string cmd;
    for (const std::string& a : args) {
        cmd += "'";
        // Arguments stand in single quotes for the shell. A quote inside one closes the string,
        // adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
        for (char ch : a) cmd += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
        cmd += "' ";
    }
    const int rc = std::system(cmd.c_str());
    // When the command did not exit normally the result is -1, which cannot be mistaken for one of
    // the program's exit statuses.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Which program to run, and a script that suits it. The build decides between the game and the
// demo, and either script takes at least two shots.
struct Program {
    const char* exe;
    const char* script;
};

Program program() {
#ifdef MOOR_TEST_HAVE_GAME
    // The title: splash, the title's drop, the sound switch off and on again.
    return {MOOR_TEST_GAME_EXE,
            "wait 0.3\nshot splash\nwait 1.3\nshot title\ntap @sound_icon\nwait 0.5\n"
            "shot sound-off\ntap @sound_icon\nwait 1\nshot title-idle\nquit\n"};
#else
    // One shot before the tap and one after it, so a tap that has no effect in one of the two runs
    // shows as a difference.
    return {MOOR_TEST_DEMO_EXE, "wait 0.5\nshot first\ntap @box\nwait 0.5\nshot tapped\nquit\n"};
#endif
}

// Starts the built program as a separate process instead of a session in this one. It takes the
// temporary directory and the skip without a display from WindowPlayer.
class ProgramRuns : public WindowPlayer {
protected:
    // Gives both runs of a test the same window size and seed but separate data, shots and trace,
    // named after the tag. The script file is written here, but callers add --script themselves,
    // as a replay uses another one.
    std::vector<std::string> common(const std::string& tag) {
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the program starts.
        std::ofstream(dir_ / "script.txt") << program().script;
        return {program().exe,
                "--window",
                "384x512",
                "--seed",
                "5",
                "--data-dir",
                (dir_ / ("data-" + tag)).string(),
                "--shots",
                (dir_ / ("shots-" + tag)).string(),
                "--trace",
                (dir_ / (tag + ".jsonl")).string()};
    }
};

TEST_F(ProgramRuns, TheWindowShowsWhatTheHeadlessRunnerDraws) {
    auto window = common("window");
    window.insert(window.end(), {"--script", (dir_ / "script.txt").string()});
    ASSERT_EQ(runProgram(window), 0);
    auto headless = common("headless");
    headless.insert(headless.end(), {"--headless", "--script", (dir_ / "script.txt").string()});
    ASSERT_EQ(runProgram(headless), 0);

    std::vector<fs::path> shots;
    for (auto& e : fs::directory_iterator(dir_ / "shots-window")) shots.push_back(e.path());
    // Guards the loop below, which would pass without comparing anything if no shots had been
    // taken.
    ASSERT_GE(shots.size(), 2u);
    for (const fs::path& w : shots) {
        SCOPED_TRACE(w.filename().string());
        auto a = moor::loadPngFile(w.string());
        auto b = moor::loadPngFile((dir_ / "shots-headless" / w.filename()).string());
        ASSERT_TRUE(a && b);
        // The sizes are settled first, since the loop uses one index for both pixel arrays.
        ASSERT_EQ(a->width, b->width);
        ASSERT_EQ(a->height, b->height);
        int worst = 0;
        for (std::size_t i = 0; i < a->pixels.size(); ++i)
            worst = std::max(worst, std::abs(int(a->pixels[i]) - int(b->pixels[i])));
        // Each colour byte may differ by at most 2 of 255, which leaves room for rounding but not
        // for a moved or missing picture.
        EXPECT_LE(worst, 2) << "the window's frame against the headless frame of the same moment";
    }
}

TEST_F(ProgramRuns, ARecordedWindowSessionReplaysHeadless) {
    auto window = common("window");
    window.insert(window.end(), {"--script", (dir_ / "script.txt").string(), "--record",
                                 (dir_ / "recorded.txt").string()});
    ASSERT_EQ(runProgram(window), 0);
    auto replay = common("replay");
    // Plays recorded.txt, not the script the window was given, so the result rests on the
    // recording alone.
    replay.insert(replay.end(), {"--headless", "--script", (dir_ / "recorded.txt").string()});
    ASSERT_EQ(runProgram(replay), 0);
    const auto a = readTrace(dir_ / "window.jsonl");
    const auto b = readTrace(dir_ / "replay.jsonl");
    const auto kinds = {"scene", "sound", "music", "volume", "setting", "input"};
    EXPECT_EQ(pick(a, kinds), pick(b, kinds)) << readText(dir_ / "recorded.txt");
    // Two empty traces would count as equal above, so at least one scene must have been recorded.
    EXPECT_FALSE(pick(a, {"scene"}).empty());
}

#ifdef MOOR_TEST_HAVE_GAME
TEST_F(ProgramRuns, LogLinesAreTraceEventsInTheWindowAsHeadless) {
    fs::create_directories(dir_ / "bad-art");
    // A file with a picture's name but no picture in it makes the game log a message about it, in
    // a place where the test can look for the name.
    std::ofstream(dir_ / "bad-art" / "imgSoundOn.png") << "not a picture";
    std::ofstream(dir_ / "title.txt") << "wait 1.6\nquit\n";
    for (const char* tag : {"window", "headless"}) {
        auto args = common(tag);
        args.insert(args.end(), {"--assets", (dir_ / "bad-art").string(), "--script",
                                 (dir_ / "title.txt").string()});
        if (std::string(tag) == "headless") args.push_back("--headless");
        ASSERT_EQ(runProgram(args), 0) << tag;
        int named = 0;
        for (const json& e : readTrace(dir_ / (std::string(tag) + ".jsonl")))
            if (e["ev"] == "log" &&
                e["text"].get<std::string>().find("imgSoundOn.png") != std::string::npos)
                ++named;
        // Exactly one: none means the log line did not reach the trace, and two that it was
        // written twice.
        EXPECT_EQ(named, 1) << tag;
    }
}
#endif

TEST_F(ProgramRuns, AnUnwritableRecordingIsRefusedAtTheStart) {
    auto window = common("window");
    window.insert(window.end(),
                  {"--frames", "1", "--record", (dir_ / "no-such-dir" / "r.txt").string()});
    // The program must notice the bad path before it starts the game. It ends with status 2 and
    // leaves no trace file, so a long session cannot be played and then lost.
    EXPECT_EQ(runProgram(window), 2);
    EXPECT_FALSE(fs::exists(dir_ / "window.jsonl")) << "nothing ran";
}

// Uses no fixture, since that would skip the test on just the machines without a display.
TEST(WindowWithoutDisplay, SaysSoAndEndsWithStatusThree) {
    const std::string err =
        (fs::temp_directory_path() / ("moor_nodisplay_" + std::to_string(::getpid()))).string();
    // Both display variables are removed for this one command, so it behaves the same under a
    // virtual display. Its error output goes to a file, where the message is looked up.
    const int rc = std::system(("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER= '" +
                                std::string(MOOR_TEST_DEMO_EXE) + "' --frames 1 2> '" + err + "'")
                                   .c_str());
    EXPECT_TRUE(WIFEXITED(rc));
    // Status 3 keeps a missing display apart from the 2 of a recording that cannot be written.
    EXPECT_EQ(WEXITSTATUS(rc), 3);
    std::ifstream in(err);
    std::string all, line;
    while (std::getline(in, line)) all += line + "\n";
    EXPECT_NE(all.find("brindlemoor: no display: "), std::string::npos) << all;
    fs::remove(err);
}

}  // namespace
}  // namespace brindlemoor::desktop
