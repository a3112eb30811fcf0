// The script player: commands to waits and input, shots, host calls and checks.
#include "runner/player.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/registry.h"
#include "core/director.h"
#include "core/node.h"
#include "core/texture.h"
#include "core/transition.h"
#include "platform/trace.h"
#include "runner/gestures.h"

namespace brindlemoor::runner {

using moor::Director;
using moor::InputEvent;
using moor::Vec2;
using K = InputEvent::Kind;

namespace {

// deliver() asks for this word only once isTouch() has said yes and writes "cancel" itself, so the
// "?" stands for kinds that are no touch.
const char* touchKindName(K k) {
    switch (k) {
        case K::TouchDown: return "down";
        case K::TouchMove: return "move";
        case K::TouchUp: return "up";
        case K::TouchCancel: return "cancel";
        default: return "?";
    }
}

bool isTouch(K k) {
    return k == K::TouchDown || k == K::TouchMove || k == K::TouchUp || k == K::TouchCancel;
}

// Trace coordinates keep three decimals: 12.34567 becomes 12345.67, rounds to 12346 and comes back
// as 12.346.
double rounded(double v) { return std::round(v * 1000) / 1000; }

// The event's points and `design` are filled in pairs, so index i is the same finger in both. The
// pixel positions stay empty here; deliver() works them out from `design`.
PlayStep touchStep(K kind, const std::vector<std::pair<int, Vec2>>& points) {
    PlayStep s;
    s.event.kind = kind;
    for (const auto& [id, design] : points) {
        s.event.points.push_back({id, {}});
        s.design.push_back(design);
    }
    return s;
}

PlayStep waitStep(uint64_t frames) {
    PlayStep s;
    s.frames = frames;
    return s;
}

// A gesture's steps as its cursor makes them: a wait, then the event it precedes.
class GestureSource final : public StepSource {
public:
    explicit GestureSource(GestureCursor cursor) : cursor_(std::move(cursor)) {}
    // One gesture step can take two calls: a move after 3 frames comes out first as a wait of 3,
    // then as the move held in `pending_`. The held event goes before the cursor is asked again,
    // or it would be lost under the next one.
    bool next(PlayStep& out) override {
        if (pending_) {
            out = std::move(*pending_);
            pending_.reset();
            return true;
        }
        std::optional<GestureStep> g = cursor_.next();
        if (!g) return false;
        PlayStep event = touchStep(g->kind, g->points);
        // A step with 0 frames means an event to deliver, so a wait of 0 must not be sent out as a
        // step of its own.
        if (g->waitFrames == 0) {
            out = std::move(event);
            return true;
        }
        out = waitStep(g->waitFrames);
        pending_ = std::move(event);
        return true;
    }

private:
    GestureCursor cursor_;
    std::optional<PlayStep> pending_;
};

// A name as one CSV field: what would split the line becomes '_'.
std::string csvField(std::string s) {
    for (char& c : s)
        if (c == ',' || c == '"' || c == '\n' || c == '\r') c = '_';
    return s;
}

// Lines go out in large writes, not one system call a frame.
constexpr std::size_t kFrameTimesBuffer = 64 * 1024;

}  // namespace

// ---- frame times

FrameTimes::~FrameTimes() { close(nullptr); }

// With no path `out_` stays null, and the other methods take that as recording switched off. A
// failed open leaves it null as well.
bool FrameTimes::open(const std::string& path, std::string* error) {
    if (path.empty()) return true;
    out_ = std::fopen(path.c_str(), "wb");
    if (!out_) {
        if (error) *error = "cannot write frame times file " + path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    // The stream uses this memory itself until it is closed, so the buffer is a member and must
    // not be resized while the file is open. It has to be set before the first write.
    buffer_.resize(kFrameTimesBuffer);
    std::setvbuf(out_, buffer_.data(), _IOFBF, buffer_.size());
    std::fputs("frame,ms,scene,replaced,requested,transition,drawn,shots,textures\n", out_);
    begin();
    return true;
}

// Drops whatever was noted so far. Called after the launch, it keeps the launch's time and scene
// requests out of the first frame's line.
void FrameTimes::begin() {
    if (!out_) return;
    begun_ = std::chrono::steady_clock::now();
    sceneAtBegin_ = Director::instance().runningScene();
    texturesAtBegin_ = static_cast<long long>(moor::textureCache().count());
    requested_.clear();
    transition_.clear();
    shots_ = 0;
}

void FrameTimes::sceneRequested(const std::string& name, const char* transition) {
    if (!out_) return;
    // Several requests in one frame are joined: "A" and then "B" gives "A|B". The transition is
    // that of the last request only, so it is empty when "B" came without one, whatever "A" had.
    if (!requested_.empty()) requested_ += '|';
    requested_ += csvField(name);
    transition_ = transition ? csvField(transition) : std::string();
}

void FrameTimes::end(uint64_t frame, bool drawn) {
    if (!out_) return;
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - begun_).count();
    const moor::Scene* running = Director::instance().runningScene();
    // Scenes change seldom; the name is worked out again only when one does.
    if (running != named_ || name_.empty()) {
        named_ = running;
        // A transition is named by its kind and the scene it brings in.
        const auto* t = dynamic_cast<const moor::Transition*>(running);
        // With no scene running the cast gives null as well, so the display name of a null scene
        // is used. The joined name is cleaned as a whole, so neither part can split the line.
        name_ = csvField(t ? std::string(t->transitionName()) + ":" + sceneDisplayName(t->inScene())
                           : sceneDisplayName(running));
    }
    const long long textures = static_cast<long long>(moor::textureCache().count());
    // `replaced` compares the running scene with the one the frame began with, so a scene
    // requested in one frame and put in place in the next shows up on two lines. The texture
    // column is a signed difference: 10 at the start and 7 now gives -3.
    std::fprintf(out_, "%llu,%.3f,%s,%d,%s,%s,%d,%d,%lld\n", static_cast<unsigned long long>(frame),
                 ms, name_.c_str(), running != sceneAtBegin_ ? 1 : 0, requested_.c_str(),
                 transition_.c_str(), drawn ? 1 : 0, shots_, textures - texturesAtBegin_);
    // The next frame starts from the time read at the top, not from a new reading, so no time is
    // lost between lines. Writing this line therefore counts towards the next frame.
    begun_ = now;
    sceneAtBegin_ = running;
    texturesAtBegin_ = textures;
    requested_.clear();
    transition_.clear();
    shots_ = 0;
}

// Closing twice is harmless: the second call finds `out_` null and returns true. The destructor
// relies on this after finish() has closed the file.
bool FrameTimes::close(std::string* error) {
    if (!out_) return true;
    // The error flag has to be read before the stream is gone. The close is done whatever the flag
    // says, and it writes out what is still buffered, so a full disk may show only there.
    const bool written = !std::ferror(out_);
    const bool closed = std::fclose(out_) == 0;
    out_ = nullptr;
    if (written && closed) return true;
    if (error) *error = "cannot write frame times file " + path_ + ": " + std::strerror(errno);
    return false;
}

// ---- the player

ScriptPlayer::ScriptPlayer(RunnerOptions options, Script script, std::string scriptName)
    : options_(std::move(options)),
      script_(std::move(script)),
      scriptName_(std::move(scriptName)) {}

ScriptPlayer::~ScriptPlayer() {
    // The sink points into this object and would dangle after it. A sink somebody else has set
    // since is left alone.
    if (moor::traceSink() == &trace_) moor::setTraceSink(nullptr);
}

// If the frame times file cannot be opened, the trace is already the sink; the destructor takes it
// out again.
bool ScriptPlayer::openTrace(std::string* error) {
    if (!trace_.open(options_.tracePath, error)) return false;
    moor::setTraceSink(&trace_);
    return frameTimes_->open(options_.frameTimesPath, error);
}

moor::EngineSetup ScriptPlayer::engineSetup() const {
    moor::EngineSetup s;
    s.seed = options_.seed;
    s.writableDir = options_.dataDir;
    s.settingsRoot = options_.dataDir;
    // Without an asset directory the setup keeps its own default search paths.
    if (!options_.assetsDir.empty()) s.searchPaths = std::vector<std::string>{options_.assetsDir};
    s.frameSize = {float(options_.windowWidth), float(options_.windowHeight)};
    s.fps = options_.fps;
    s.draw = options_.draw;
    return s;
}

void ScriptPlayer::attach(SoundQuery sound) {
    // This must come before the first execute(), which uses the checker for `dump` and the expect
    // commands without testing that there is one.
    checker_ = std::make_unique<Checker>(scriptName_, std::move(sound));
    Director::instance().onSceneRequested =
        [times = frameTimes_](moor::Scene* scene, const char* transition, float duration) {
            // The frame times get the name before it is moved into the trace event.
            std::string name = sceneDisplayName(scene);
            times->sceneRequested(name, transition);
            nlohmann::json f;
            f["name"] = std::move(name);
            // A null `transition` must become a JSON null by hand, since a string cannot be built
            // from a null pointer.
            f["transition"] = transition ? nlohmann::json(transition) : nlohmann::json(nullptr);
            f["duration"] = duration;
            moor::trace("scene", std::move(f));
        };
}

// Stops at the first unknown name. It must have returned kOk before any execute(), which calls
// through the callback pointer without a test.
int ScriptPlayer::checkHostCallbacks() const {
    for (const Command& c : script_.commands) {
        if (c.op == Op::Host && !moor::Registry::instance().callback(c.text)) {
            std::fprintf(stderr, "%s:%d: unknown host callback '%s'\n", scriptName_.c_str(), c.line,
                         c.text.c_str());
            return kBadInput;
        }
    }
    return kOk;
}

int ScriptPlayer::launch(moor::Application& app, int frameWidth, int frameHeight, bool headless) {
    // The clock is set first, so the start event is stamped with frame 0 at time 0. The
    // application is with the director before it launches, and stays there when the launch fails,
    // so finish() is needed then too.
    trace_.setClock(0, 0);
    moor::trace("start", {{"version", BRINDLEMOOR_VERSION},
                          {"seed", options_.seed},
                          {"fps", options_.fps},
                          {"window", {frameWidth, frameHeight}},
                          {"headless", headless}});
    Director::instance().setApplication(&app);
    if (!app.applicationDidFinishLaunching()) {
        std::fprintf(stderr, "brindlemoor: the game could not start\n");
        return kCannotStart;
    }
    return kOk;
}

void ScriptPlayer::finish(int status) {
    moor::trace("end", {{"status", status}});
    std::string error;
    // The run keeps its status: the frame times only measure it.
    if (!frameTimes_->close(&error)) std::fprintf(stderr, "brindlemoor: %s\n", error.c_str());
    Director& d = Director::instance();
    d.reset();
    d.setApplication(nullptr);
}

// ---- commands

std::optional<Vec2> ScriptPlayer::resolve(const PointArg& p, const Command& c) const {
    if (!p.byName) return Vec2{float(p.x), float(p.y)};
    const std::optional<Vec2> centre = nodeCentre(p.name);
    if (!centre) {
        std::fprintf(stderr, "%s:%d: no node named %s in %s\n", scriptName_.c_str(), c.line,
                     p.name.c_str(), sceneDisplayName(Director::instance().runningScene()).c_str());
        // A name that finds no node counts as a failed check: it is traced like one, and the
        // callers return kExpectFailed.
        moor::trace("expect", {{"line", c.line},
                               {"what", "@" + p.name},
                               {"ok", false},
                               {"expected", "@" + p.name},
                               {"actual", "no node"}});
        return std::nullopt;
    }
    // With a name, x and y are an offset from the node's centre: centre (100, 200) with offset
    // (10, -5) gives (110, 195).
    return Vec2{centre->x + float(p.x), centre->y + float(p.y)};
}

// The steps of one command must be played before the next is executed. Checks, shots, host calls
// and node lookups act at once, so they would otherwise see the game as it was before the earlier
// waits and input.
int ScriptPlayer::execute(const Command& c, std::vector<PlayStep>& steps) {
    const int fps = options_.fps;
    auto wait = [&steps](uint64_t n) {
        if (n > 0) steps.push_back(waitStep(n));
    };
    switch (c.op) {
        case Op::Wait: wait(framesFor(c.numbers[0], fps)); break;
        case Op::Frames: wait(uint64_t(c.numbers[0])); break;
        case Op::Down:
        case Op::Move:
        case Op::Up: {
            std::vector<std::pair<int, Vec2>> touches;
            // All fingers go into one step and so into one event. If one name cannot be resolved,
            // nothing is appended and none of the fingers is sent.
            for (std::size_t i = 0; i < c.points.size(); ++i) {
                auto p = resolve(c.points[i], c);
                if (!p) return kExpectFailed;
                touches.push_back({c.touchIds[i], *p});
            }
            steps.push_back(touchStep(c.op == Op::Down   ? K::TouchDown
                                      : c.op == Op::Move ? K::TouchMove
                                                         : K::TouchUp,
                                      touches));
            break;
        }
        case Op::Cancel: {
            std::vector<std::pair<int, Vec2>> touches;
            // A cancel has no place of its own: the points are only defaults, and the trace shows
            // null for x and y.
            for (int id : c.touchIds) touches.push_back({id, {}});
            steps.push_back(touchStep(K::TouchCancel, touches));
            break;
        }
        case Op::Tap:
        case Op::Drag:
        case Op::Pinch: {
            std::vector<Vec2> points;
            for (const PointArg& arg : c.points) {
                auto p = resolve(arg, c);
                if (!p) return kExpectFailed;
                points.push_back(*p);
            }
            PlayStep s;
            // The points are fixed here, so a gesture does not follow a node that moves while it
            // is played.
            s.source = std::make_shared<GestureSource>(GestureCursor(c, points, fps));
            steps.push_back(std::move(s));
            break;
        }
        case Op::Key: {
            PlayStep s;
            s.event.kind = K::KeyReleased;
            // Any word but "back" gives Menu. The step keeps the script's word for the trace.
            s.event.key = c.text == "back" ? moor::KeyCode::Back : moor::KeyCode::Menu;
            s.keyName = c.text;
            steps.push_back(std::move(s));
            break;
        }
        case Op::Background:
        case Op::Foreground: {
            PlayStep s;
            s.event.kind = c.op == Op::Background ? K::Background : K::Foreground;
            steps.push_back(std::move(s));
            break;
        }
        case Op::Host: {
            const auto* cb = moor::Registry::instance().callback(c.text);
            // Checked before the run; the host calls from a thread of its own.
            std::thread caller([cb, arg = c.arg] { (*cb)(arg); });
            // Joining at once means the callback has returned before the observer and the next
            // command run. A callback that waited for the main thread would never return.
            caller.join();
            if (hostObserver_) hostObserver_(c);
            break;
        }
        case Op::Shot: return shot(c);
        case Op::Dump: checker_->dump(); break;
        // Only a flag: the status stays kOk, and the caller's loop has to ask quitRequested()
        // before the next command.
        case Op::Quit: quit_ = true; break;
        case Op::ExpectScene:
        case Op::ExpectVisible:
        case Op::ExpectHidden:
        case Op::ExpectSound:
        case Op::ExpectMusic:
        case Op::ExpectGlobal:
        case Op::ExpectSetting: return checker_->expect(c);
    }
    return kOk;
}

// ---- input

void ScriptPlayer::deliver(const PlayStep& step) {
    InputEvent e = step.event;
    for (std::size_t i = 0; i < e.points.size() && i < step.design.size(); ++i)
        e.points[i].framePixels = designToFrame(step.design[i]);
    // The script's own coordinates go along, so the trace shows them as written and not after a
    // trip through pixels and back. Keys, background and foreground have no points and pass null.
    deliver(std::move(e), step.design.empty() ? nullptr : &step.design, step.keyName);
}

void ScriptPlayer::deliver(InputEvent event) { deliver(std::move(event), nullptr, {}); }

// One trace event is written for each finger but a single input event is queued: a move of two
// fingers gives two trace lines and one event. When `design` is given it must have as many entries
// as the event has points.
void ScriptPlayer::deliver(InputEvent e, const std::vector<Vec2>* design,
                           const std::string& keyName) {
    std::vector<Vec2> at;
    if (isTouch(e.kind)) {
        for (std::size_t i = 0; i < e.points.size(); ++i) {
            const InputEvent::Point& p = e.points[i];
            at.push_back(design ? (*design)[i] : frameToDesign(p.framePixels));
            if (e.kind == K::TouchCancel) {
                moor::trace("input",
                            {{"kind", "cancel"}, {"id", p.id}, {"x", nullptr}, {"y", nullptr}});
            } else {
                moor::trace("input", {{"kind", touchKindName(e.kind)},
                                      {"id", p.id},
                                      {"x", rounded(at.back().x)},
                                      {"y", rounded(at.back().y)}});
            }
        }
    } else if (e.kind == K::KeyReleased) {
        // Keys that did not come from the script bring no name, so it is taken from the key code.
        const std::string name = !keyName.empty()               ? keyName
                                 : e.key == moor::KeyCode::Back ? "back"
                                                                : "menu";
        moor::trace("input", {{"kind", "key"}, {"id", name}, {"x", nullptr}, {"y", nullptr}});
    } else {
        // Whatever is neither a touch, a key nor Background is traced as foreground, so a new kind
        // of event needs a branch of its own.
        moor::trace("input", {{"kind", e.kind == K::Background ? "background" : "foreground"},
                              {"id", nullptr},
                              {"x", nullptr},
                              {"y", nullptr}});
    }
    // The observer comes before the queue, because queueing moves the event away.
    if (inputObserver_) inputObserver_(e, at);
    Director::instance().queueInput(std::move(e));
}

// ---- shots

int ScriptPlayer::shot(const Command& c) {
    const std::string label = c.text.empty() ? "shot" : c.text;
    char num[16];
    // The number counts the shots saved so far, so equal labels do not overwrite each other within
    // a run: the third shot, labelled "title", is 0003-title.png.
    std::snprintf(num, sizeof num, "%04zu", shots_.size() + 1);
    const std::string path = options_.shotsDir + "/" + num + "-" + label + ".png";
    std::optional<moor::Image> frame;
    // A picture function may also return nothing, which ends in the same blank frame as having
    // none.
    if (picture_) frame = picture_();
    if (!frame) {
        // Without a compositor the shot is a blank frame of the window's size.
        moor::Image blank;
        blank.width = options_.windowWidth;
        blank.height = options_.windowHeight;
        // Four bytes a pixel, multiplied as size_t so that a large window does not overflow int:
        // 768 by 1024 takes 3145728 bytes. The loop then sets each fourth byte, the alpha, which
        // makes the frame opaque black.
        blank.pixels.assign(std::size_t(blank.width) * blank.height * 4, 0);
        for (std::size_t i = 3; i < blank.pixels.size(); i += 4) blank.pixels[i] = 255;
        frame = std::move(blank);
    }
    std::error_code ec;
    // The error code keeps this from throwing. A directory that could not be made shows as a
    // failed save just below.
    std::filesystem::create_directories(options_.shotsDir, ec);
    std::string error;
    if (!moor::savePngFile(*frame, path, moor::PngChannels::Rgba, &error)) {
        std::fprintf(stderr, "%s:%d: cannot write shot %s: %s\n", scriptName_.c_str(), c.line,
                     path.c_str(), error.c_str());
        return kCannotStart;
    }
    // Recorded only once the file is written, so a failed shot is neither listed nor counted in
    // the frame times. Its time comes from the director's frame count, not the wall clock.
    shots_.push_back({path, label, traceSeconds(Director::instance().frameCount(), options_.fps)});
    frameTimes_->shotTaken();
    moor::trace("shot", {{"path", path}});
    return kOk;
}

}  // namespace brindlemoor::runner
