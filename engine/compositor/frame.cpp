// The frame: scenes and transitions composed for the director, render-texture passes.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

#include "base/ref.h"
#include "compositor/compositor.h"
#include "core/director.h"
#include "core/node.h"
#include "core/render_texture.h"
#include "core/transition.h"

namespace moor {
namespace {

int frameSide(float v) {
    if (!std::isfinite(v) || v < 1) return 0;
    return int(std::min(std::lround(v), long(kMaxImageSide)));
}

// One row of opaque black pixels as wide as `s`, kept in `pattern`: a copied pattern row
// beats a per-pixel clear.
const uint8_t* blackRowFor(const Surface& s, std::vector<uint8_t>& pattern) {
    const std::size_t bytes = std::size_t(s.width()) * 4;
    if (pattern.size() != bytes) {
        pattern.assign(bytes, 0);
        for (std::size_t i = 3; i < bytes; i += 4) pattern[i] = 255;
    }
    return pattern.data();
}

// Every frame starts opaque black.
void clearToOpaqueBlack(Surface& s, std::vector<uint8_t>& pattern) {
    const uint8_t* black = blackRowFor(s, pattern);
    for (int y = 0; y < s.height(); ++y) std::memcpy(s.row(y), black, std::size_t(s.width()) * 4);
}

// Alpha to 255, colour kept: what a window would show of a scene.
void makeOpaque(Surface& s) {
    const int w = s.width(), h = s.height();
    for (int y = 0; y < h; ++y) {
        uint8_t* p = s.row(y);
        // Whole pixels at a time (alpha is the high byte), which the compiler vectorises.
        for (int x = 0; x < w; ++x) {
            uint32_t v;
            std::memcpy(&v, p + 4 * x, 4);
            v |= 0xff000000u;
            std::memcpy(p + 4 * x, &v, 4);
        }
    }
}

void ensureSize(Surface& s, int w, int h) {
    if (s.width() != w || s.height() != h) s = Surface(w, h);
    s.resetClip();
}

}  // namespace

Compositor::Compositor() : bands_(defaultBands()) {}

Compositor& compositor() {
    static Compositor c;
    return c;
}

Surface& Compositor::scratch(int depth, int which, int width, int height) {
    const std::size_t i = std::size_t(depth) * 2 + std::size_t(which);
    if (scratch_.size() <= i) scratch_.resize(i + 1);
    if (!scratch_[i]) scratch_[i] = std::make_unique<Surface>(width, height);
    ensureSize(*scratch_[i], width, height);
    return *scratch_[i];
}

void Compositor::compose(Surface& frame, const Transform2d& worldToFrame, Scene* scene) {
    frame.resetClip();
    if (scene != nullptr)
        drawScene(frame, worldToFrame, *scene, 0, true);
    else
        clearToOpaqueBlack(frame, blackRow_);
}

void Compositor::drawScene(Surface& frame, const Transform2d& worldToFrame, Scene& scene, int depth,
                           bool clearFirst) {
    RefPtr<Scene> keep(&scene);
    if (auto* t = dynamic_cast<Transition*>(&scene)) {
        if (clearFirst) clearToOpaqueBlack(frame, blackRow_);
        if (t->isVisible()) drawTransitionAt(frame, worldToFrame, *t, t->progress(), depth);
        return;
    }
    if (passes_.size() <= std::size_t(depth)) passes_.resize(std::size_t(depth) + 1);
    if (!passes_[depth]) passes_[depth] = std::make_unique<ScenePass>();
    ScenePass& pass = *passes_[depth];
    pass.target = &frame;
    pass.clearPending = clearFirst;
    pass.commands.clear();
    pass.active = true;
    {
        SceneRenderer recorder(pass.commands, worldToFrame);
        recorder.visit(scene);
    }
    flush(pass);
    pass.active = false;
    pass.target = nullptr;
}

// Threads drawing bands of one target; the caller draws the first band itself.
class Compositor::BandWorkers {
public:
    ~BandWorkers() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    // Runs job(0) .. job(count - 1), job(0) on the calling thread; returns when all are done.
    void run(int count, const std::function<void(int)>& job) {
        while (int(threads_.size()) < count - 1) {
            const int index = int(threads_.size()) + 1;
            threads_.emplace_back([this, index] { loop(index); });
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = &job;
            count_ = count;
            remaining_ = count - 1;
            ++generation_;
        }
        wake_.notify_all();
        job(0);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return remaining_ == 0; });
        job_ = nullptr;
    }

private:
    void loop(int index) {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            if (index >= count_) continue;  // not needed for this one
            const std::function<void(int)>* job = job_;
            lock.unlock();
            (*job)(index);
            lock.lock();
            if (--remaining_ == 0) done_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    const std::function<void(int)>* job_ = nullptr;
    int count_ = 0, remaining_ = 0;
    uint64_t generation_ = 0;
    bool stopping_ = false;
};

Compositor::~Compositor() = default;

int Compositor::defaultBands() {
    if (const char* env = std::getenv("MOOR_DRAW_BANDS"); env && *env) {
        char* end = nullptr;
        const long n = std::strtol(env, &end, 10);
        if (end && *end == '\0' && n >= 1) return int(std::min(n, 16L));
    }
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 1;  // no threads in the page
#else
    unsigned cores = std::thread::hardware_concurrency();
#ifdef __linux__
    // The cores this process may run on (a pinned run has fewer than the machine).
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = unsigned(CPU_COUNT(&set));
#endif
    return int(std::clamp(cores, 1u, 4u));
#endif
}

void Compositor::setBands(int bands) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    (void)bands;
    bands_ = 1;
#else
    bands_ = std::clamp(bands, 1, 16);
#endif
}

void Compositor::drawCommands(Surface& target, const std::vector<DrawCommand>& commands,
                              const TileCover* cover, bool clearFirst, int ox, int oy) {
    constexpr int k = CoveredTiles::kTile;
    const IntRect clip = target.clip();
    if (clip.empty()) return;
    // Bands of whole tile rows of the clip, none so small that waking a thread costs more.
    constexpr int kMinBandRows = 64, kMinBandPixels = 1 << 16;
    const int64_t pixels = int64_t(clip.width) * clip.height;
    const int bands = int(std::clamp<int64_t>(
        std::min<int64_t>({bands_, clip.height / kMinBandRows, pixels / kMinBandPixels}), 1,
        bands_));
    const int firstTile = clip.y / k, tiles = (clip.bottom() + k - 1) / k - firstTile;
    const uint8_t* black = clearFirst ? blackRowFor(target, blackRow_) : nullptr;
    auto band = [&](int b) {
        const int y0 = b == 0 ? clip.y : (firstTile + tiles * b / bands) * k;
        const int y1 = b + 1 == bands ? clip.bottom() : (firstTile + tiles * (b + 1) / bands) * k;
        if (y1 <= y0) return;
        Surface view = Surface::view(target);
        view.setClip(clip.intersect({0, y0, target.width(), y1 - y0}));
        CoveredTiles covered = cover ? cover->forDraw(0) : CoveredTiles{};
        if (cover) view.setCovered(&covered);
        if (clearFirst) {
            // Only what no draw writes over whole.
            const int columns = (target.width() + k - 1) / k;
            auto clearTiles = [&](int y, int from, int to) {
                const int x0 = from * k, x1 = std::min(to * k, target.width());
                std::memcpy(view.row(y) + std::size_t(x0) * 4, black + std::size_t(x0) * 4,
                            std::size_t(x1 - x0) * 4);
            };
            std::vector<std::pair<int, int>> runs;  // uncovered tiles [first, end) of a tile row
            for (int y = y0; y < y1; ++y) {
                if (y == y0 || y % k == 0) {
                    runs.clear();
                    for (int tx = 0; tx < columns;) {
                        if (cover && covered.skips(tx, y / k)) {
                            ++tx;
                            continue;
                        }
                        int end = tx + 1;
                        while (end < columns && !(cover && covered.skips(end, y / k))) ++end;
                        runs.emplace_back(tx, end);
                        tx = end;
                    }
                }
                for (const auto& [from, to] : runs) clearTiles(y, from, to);
            }
        }
        for (std::size_t i = 0; i < commands.size(); ++i) {
            // Draws wholly in other bands are not even set up.
            if (bands > 1 && (rows_[i].first >= y1 || rows_[i].second <= y0)) continue;
            covered.current = uint32_t(i + 1);
            commands[i].execute(view, ox, oy);
        }
    };
    if (bands == 1) {
        band(0);
        return;
    }
    rows_.resize(commands.size());
    const IntRect all{ox, oy, target.width(), target.height()};
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const IntRect r = commands[i].bounds(all);
        rows_[i] = r.empty() ? std::pair{0, 0} : std::pair{r.y - oy, r.bottom() - oy};
    }
    if (!workers_) workers_ = std::make_unique<BandWorkers>();
    workers_->run(bands, band);
}

void Compositor::flush(ScenePass& pass) {
    Surface& target = *pass.target;
    TileCover& cover = pass.cover;
    cover.reset(target.width(), target.height());
    if (skipCovered_)
        for (std::size_t i = 0; i < pass.commands.size(); ++i)
            markCovered(pass.commands[i], uint32_t(i), target.width(), target.height(), cover);
    drawCommands(target, pass.commands, &cover, pass.clearPending);
    pass.clearPending = false;
    pass.commands.clear();
}

void Compositor::drawTransition(Surface& frame, const Transform2d& worldToFrame,
                                Transition& transition, float progress) {
    RefPtr<Transition> keep(&transition);
    drawTransitionAt(frame, worldToFrame, transition, progress, 0);
}

void Compositor::drawTransitionAt(Surface& frame, const Transform2d& worldToFrame, Transition& t,
                                  float progress, int depth) {
    Scene* out = t.outScene();
    Scene* in = t.inScene();
    if (t.kind() == TransitionKind::Custom) {
        // A game-defined transition shows the scenes as it left their visibility.
        if (out != nullptr) drawScene(frame, worldToFrame, *out, depth + 1);
        if (in != nullptr) drawScene(frame, worldToFrame, *in, depth + 1);
    } else {
        const TransitionScenes shown = transitionScenesShown(t.kind(), progress);
        auto picture = [&](int which, Scene* scene, bool needed) -> Surface& {
            Surface& s = scratch(depth, which, frame.width(), frame.height());
            if (!needed) return s;  // not shown at this progress
            if (scene != nullptr)
                drawScene(s, worldToFrame, *scene, depth + 1, true);
            else
                clearToOpaqueBlack(s, blackRow_);
            // The transition blends what a window would show of each scene, not its alpha.
            makeOpaque(s);
            return s;
        };
        const Surface& a = picture(0, out, shown.out);
        const Surface& b = picture(1, in, shown.in);
        drawBuiltInTransition(frame, a, b, t.kind(), t.fadeColor(), progress);
    }
    // The transition's own nodes lie above both scenes.
    SceneRenderer renderer(frame, worldToFrame);
    renderer.visit(t);
}

const Surface& Compositor::composeFrame() {
    return composeFrame(Director::instance().runningScene());
}

const Surface& Compositor::composeFrame(Scene* scene) {
    Director& d = Director::instance();
    const Size fs = d.frameSize();
    const int w = frameSide(fs.width), h = frameSide(fs.height);
    ensureSize(frame_, w, h);
    if (!frame_.empty()) compose(frame_, designToFrame(d.winSize(), w, h), scene);
    return frame_;
}

std::optional<Image> Compositor::grabFrame() {
    const Surface& f = composeFrame();
    if (f.empty()) return std::nullopt;
    Image image = readUpright(f, RowOrder::TopFirst);
    // A window shows no alpha: what was punched out of the frame's alpha looks opaque.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
    return image;
}

IntRect Compositor::drawIntoImage(Node& node, Image& target, ColorMask mask) {
    if (target.empty() || mask.writesNone()) return {};
    // Scene draws recorded so far read render textures as they are now.
    for (auto& pass : passes_)
        if (pass && pass->active) flush(*pass);
    // A node drawing into another render texture while we draw gets its own buffers.
    std::vector<DrawCommand> ownCommands;
    Surface ownWindow;
    const bool nested = drawingIntoImage_;
    std::vector<DrawCommand>& commands = nested ? ownCommands : commands_;
    Surface& window = nested ? ownWindow : window_;
    drawingIntoImage_ = true;

    commands.clear();
    {
        // World y runs down the rows: row r holds y in [r, r + 1), bottom row first.
        SceneRenderer recorder(commands, Transform2d{});
        recorder.setColorMask(mask);
        RefPtr<Node> keep(&node);
        recorder.visit(node);
    }
    const IntRect all{0, 0, target.width, target.height};
    IntRect box;
    for (const DrawCommand& c : commands) box = box.unite(c.bounds(all));
    // A pass draws into the texture's pixels in place, unless it samples them.
    auto samplesTarget = [&] {
        const uint8_t* begin = target.pixels.data();
        const uint8_t* end = begin + target.pixels.size();
        for (const DrawCommand& c : commands) {
            const uint8_t* p = c.image.image.pixels;
            if (c.kind != DrawCommand::Kind::Fill && p >= begin && p < end) return true;
        }
        return false;
    };
    if (samplesTarget()) {
        // The pass changes what those draws read: their clear-tile maps would be stale.
        const uint8_t* begin = target.pixels.data();
        for (DrawCommand& c : commands) {
            const uint8_t* p = c.image.image.pixels;
            if (p >= begin && p < begin + target.pixels.size()) c.image.image.clearTiles = nullptr;
        }
    }
    if (!box.empty() && !samplesTarget()) {
        // Drawn into the texture's pixels in place, limited to what the pass can touch.
        Surface inPlace = Surface::view(target);
        inPlace.setClip(box);
        drawCommands(inPlace, commands, nullptr, false);
    } else if (!box.empty()) {
        // Draws reading the texture itself see it as it was before the pass: the rows and
        // columns the pass can touch go through a copy and back.
        ensureSize(window, box.width, box.height);
        const std::size_t bytes = std::size_t(box.width) * 4;
        for (int y = 0; y < box.height; ++y)
            std::memcpy(window.row(y), target.row(box.y + y) + std::size_t(box.x) * 4, bytes);
        drawCommands(window, commands, nullptr, false, box.x, box.y);
        for (int y = 0; y < box.height; ++y)
            std::memcpy(target.row(box.y + y) + std::size_t(box.x) * 4, window.row(y), bytes);
    }
    commands.clear();
    drawingIntoImage_ = nested;
    return box;
}

void installCompositor() {
    Director::instance().setDrawHook([](Scene* scene) { compositor().composeFrame(scene); });
    setRenderTextureDrawHook([](Node& node, Image& target, ColorMask mask) {
        return compositor().drawIntoImage(node, target, mask);
    });
}

}  // namespace moor
