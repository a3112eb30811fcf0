// Headless runner: set-up, the frame loop and every script command.
#include "runner/runner.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include "base/log.h"
#include "base/random.h"
#include "base/registry.h"
#include "core/director.h"
#include "core/node.h"
#include "platform/audio_recording.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/settings.h"
#include "runner/gestures.h"

namespace brindlemoor::runner {

using moor::Director;
using moor::InputEvent;
using moor::Node;
using moor::Rect;
using moor::Vec2;

namespace {

const char* touchKindName(InputEvent::Kind k) {
    switch (k) {
        case InputEvent::Kind::TouchDown: return "down";
        case InputEvent::Kind::TouchMove: return "move";
        case InputEvent::Kind::TouchUp: return "up";
        case InputEvent::Kind::TouchCancel: return "cancel";
        default: return "?";
    }
}

}  // namespace

std::string sceneDisplayName(const moor::Scene* scene) {
    if (!scene) return "none";
    if (!scene->name().empty()) return scene->name();
    for (Node* child : scene->children()) return child->typeName();
    return scene->typeName();
}

Node* findNode(moor::Scene* scene, const std::string& name) {
    return scene ? scene->findByName(name) : nullptr;
}

Rect screenBox(const Node* node) {
    const moor::Size s = node->contentSize();
    return node->nodeToWorldTransform().applyToRect({0, 0, s.width, s.height});
}

bool isNodeVisible(const Node* node) {
    if (node->opacity() == 0) return false;
    for (const Node* n = node; n; n = n->parent()) {
        if (!n->isVisible() || n->scaleX() == 0 || n->scaleY() == 0) return false;
    }
    const moor::Size win = Director::instance().winSize();
    return screenBox(node).intersectsRect({0, 0, win.width, win.height});
}

HeadlessRunner::HeadlessRunner(RunnerOptions options, Script script, std::string scriptName)
    : options_(std::move(options)), script_(std::move(script)), scriptName_(std::move(scriptName)) {}

HeadlessRunner::~HeadlessRunner() {
    moor::setTraceSink(nullptr);
    moor::setLogSink(nullptr);
}

bool HeadlessRunner::setUp(std::string* error) {
    if (!trace_.open(options_.tracePath, error)) return false;
    moor::setTraceSink(&trace_);
    moor::setLogSink(moor::routeLogToTrace());

    auto platform = std::make_unique<moor::HeadlessPlatform>();
    platform_ = platform.get();
    moor::setPlatform(std::move(platform));
    auto audio = std::make_unique<moor::RecordingAudio>();
    audio_ = audio.get();
    moor::setAudio(std::move(audio));
    moor::RecordingAudio* rec = audio_;
    checker_ = std::make_unique<Checker>(
        scriptName_,
        SoundQuery{[rec](const std::string& f) { return rec->takeStarted(f); },
                   [rec] {
                       std::vector<std::string> files;
                       for (const auto& e : rec->startedSinceCursor()) files.push_back(e.file);
                       return files;
                   },
                   [rec] { return rec->musicFile(); }, [rec] { return rec->isMusicPlaying(); }});

    moor::random().reseed(options_.seed);

    std::error_code ec;
    std::filesystem::create_directories(options_.dataDir, ec);
    moor::files().setWritablePath(options_.dataDir);
    moor::setSettings(moor::SettingsStore::open(options_.dataDir));
    if (!options_.assetsDir.empty()) moor::files().setSearchPaths({options_.assetsDir});

    Director& d = Director::instance();
    d.setFrameSize({float(options_.windowWidth), float(options_.windowHeight)});
    d.setAnimationInterval(1.0 / options_.fps);
    d.setDrawEnabled(options_.draw);
    d.onSceneRequested = [](moor::Scene* scene, const char* transition, float duration) {
        nlohmann::json f;
        f["name"] = sceneDisplayName(scene);
        f["transition"] = transition ? nlohmann::json(transition) : nlohmann::json(nullptr);
        f["duration"] = duration;
        moor::trace("scene", std::move(f));
    };
    return true;
}

bool HeadlessRunner::frameLimitReached() const {
    return options_.frames && Director::instance().frameCount() >= *options_.frames;
}

void HeadlessRunner::stepFrames(uint64_t n) {
    Director& d = Director::instance();
    for (uint64_t i = 0; i < n && !frameLimitReached(); ++i) {
        const uint64_t next = d.frameCount() + 1;
        trace_.setClock(next, traceSeconds(next, options_.fps));
        platform_->setFrame(int64_t(next), options_.fps);
        d.stepFrame();
        audio_->tick(1.0 / options_.fps);
    }
}

std::optional<Vec2> HeadlessRunner::resolve(const PointArg& p, const Command& c) {
    if (!p.byName) return Vec2{float(p.x), float(p.y)};
    moor::Scene* scene = Director::instance().runningScene();
    Node* node = findNode(scene, p.name);
    if (!node) {
        std::fprintf(stderr, "%s:%d: no node named %s in %s\n", scriptName_.c_str(), c.line,
                     p.name.c_str(), sceneDisplayName(scene).c_str());
        return std::nullopt;
    }
    const Rect box = screenBox(node);
    return Vec2{box.midX() + float(p.x), box.midY() + float(p.y)};
}

// Design points (y up) to frame pixels (y down), as the platform would report them.
static Vec2 designToFrame(Vec2 design) {
    Director& d = Director::instance();
    const moor::Size win = d.winSize(), frame = d.frameSize();
    return {design.x * frame.width / win.width, (win.height - design.y) * frame.height / win.height};
}

void HeadlessRunner::queueTouch(int kind, const std::vector<std::pair<int, Vec2>>& points) {
    InputEvent e;
    e.kind = InputEvent::Kind(kind);
    for (auto& [id, design] : points) {
        e.points.push_back({id, designToFrame(design)});
        nlohmann::json f;
        f["kind"] = touchKindName(e.kind);
        f["id"] = id;
        f["x"] = std::round(double(design.x) * 1000) / 1000;
        f["y"] = std::round(double(design.y) * 1000) / 1000;
        moor::trace("input", std::move(f));
    }
    Director::instance().queueInput(std::move(e));
}

int HeadlessRunner::shot(const Command& c) {
    const std::string label = c.text.empty() ? "shot" : c.text;
    char num[16];
    std::snprintf(num, sizeof num, "%04zu", shots_.size() + 1);
    const std::string path = options_.shotsDir + "/" + num + "-" + label + ".png";
    std::optional<moor::Image> frame;
    if (grabber_) frame = grabber_();
    if (!frame) {
        // Without a compositor the shot is a blank frame of the window's size.
        moor::Image blank;
        blank.width = options_.windowWidth;
        blank.height = options_.windowHeight;
        blank.pixels.assign(std::size_t(blank.width) * blank.height * 4, 0);
        for (std::size_t i = 3; i < blank.pixels.size(); i += 4) blank.pixels[i] = 255;
        frame = std::move(blank);
    }
    std::error_code ec;
    std::filesystem::create_directories(options_.shotsDir, ec);
    std::string error;
    const bool ok = moor::savePngFile(*frame, path, moor::PngChannels::Rgba, &error);
    if (!ok) {
        std::fprintf(stderr, "%s:%d: cannot write shot %s: %s\n", scriptName_.c_str(), c.line,
                     path.c_str(), error.c_str());
        return kCannotStart;
    }
    const double t = traceSeconds(Director::instance().frameCount(), options_.fps);
    shots_.push_back({path, label, t});
    moor::trace("shot", {{"path", path}});
    return kOk;
}

int HeadlessRunner::execute(const Command& c) {
    Director& d = Director::instance();
    const int fps = options_.fps;
    using K = InputEvent::Kind;
    switch (c.op) {
        case Op::Wait: stepFrames(framesFor(c.numbers[0], fps)); break;
        case Op::Frames: stepFrames(uint64_t(c.numbers[0])); break;
        case Op::Down:
        case Op::Move:
        case Op::Up: {
            std::vector<std::pair<int, Vec2>> touches;
            for (std::size_t i = 0; i < c.points.size(); ++i) {
                auto p = resolve(c.points[i], c);
                if (!p) return kExpectFailed;
                touches.push_back({c.touchIds[i], *p});
            }
            const K kind = c.op == Op::Down ? K::TouchDown : c.op == Op::Move ? K::TouchMove : K::TouchUp;
            queueTouch(int(kind), touches);
            break;
        }
        case Op::Cancel: {
            InputEvent e;
            e.kind = K::TouchCancel;
            for (int id : c.touchIds) {
                e.points.push_back({id, {}});
                moor::trace("input", {{"kind", "cancel"}, {"id", id}, {"x", nullptr}, {"y", nullptr}});
            }
            d.queueInput(std::move(e));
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
            for (const GestureStep& step : expandGesture(c, points, fps)) {
                stepFrames(step.waitFrames);
                queueTouch(int(step.kind), step.points);
            }
            break;
        }
        case Op::Key: {
            InputEvent e;
            e.kind = K::KeyReleased;
            e.key = c.text == "back" ? moor::KeyCode::Back : moor::KeyCode::Menu;
            moor::trace("input", {{"kind", "key"}, {"id", c.text}, {"x", nullptr}, {"y", nullptr}});
            d.queueInput(std::move(e));
            break;
        }
        case Op::Background:
        case Op::Foreground: {
            InputEvent e;
            e.kind = c.op == Op::Background ? K::Background : K::Foreground;
            moor::trace("input", {{"kind", c.op == Op::Background ? "background" : "foreground"},
                                  {"id", nullptr}, {"x", nullptr}, {"y", nullptr}});
            d.queueInput(std::move(e));
            break;
        }
        case Op::Host: {
            const auto* cb = moor::Registry::instance().callback(c.text);
            // Checked before the run; the host calls from a thread of its own.
            std::thread caller([cb, arg = c.arg] { (*cb)(arg); });
            caller.join();
            break;
        }
        case Op::Shot: return shot(c);
        case Op::Dump: checker_->dump(); break;
        case Op::Quit: quit_ = true; break;
        case Op::ExpectScene:
        case Op::ExpectVisible:
        case Op::ExpectHidden:
        case Op::ExpectSound:
        case Op::ExpectMusic:
        case Op::ExpectGlobal:
        case Op::ExpectSetting:
            return checker_->expect(c);
    }
    return kOk;
}

int HeadlessRunner::run(moor::Application& app) {
    std::string error;
    if (!setUp(&error)) {
        std::fprintf(stderr, "brindlemoor: %s\n", error.c_str());
        return kCannotStart;
    }
    // Host callbacks named by the script must exist before anything runs.
    for (const Command& c : script_.commands) {
        if (c.op == Op::Host && !moor::Registry::instance().callback(c.text)) {
            std::fprintf(stderr, "%s:%d: unknown host callback '%s'\n", scriptName_.c_str(), c.line,
                         c.text.c_str());
            return kBadInput;
        }
    }
    trace_.setClock(0, 0);
    moor::trace("start", {{"version", BRINDLEMOOR_VERSION},
                          {"seed", options_.seed},
                          {"fps", options_.fps},
                          {"window", {options_.windowWidth, options_.windowHeight}},
                          {"headless", true}});
    Director& d = Director::instance();
    d.setApplication(&app);
    int status = kOk;
    if (!app.applicationDidFinishLaunching()) {
        std::fprintf(stderr, "brindlemoor: the game could not start\n");
        status = kCannotStart;
    }
    for (std::size_t i = 0; status == kOk && i < script_.commands.size() && !quit_; ++i) {
        if (frameLimitReached()) break;
        status = execute(script_.commands[i]);
    }
    if (status == kOk && script_.commands.empty() && options_.frames)
        stepFrames(*options_.frames);
    moor::trace("end", {{"status", status}});
    d.reset();
    d.setApplication(nullptr);
    return status;
}

}  // namespace brindlemoor::runner
