// The frame: scenes and transitions composed for the director, render-texture passes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// Every frame starts opaque black; a copied pattern row beats a per-pixel clear.
void clearToOpaqueBlack(Surface& s, std::vector<uint8_t>& pattern) {
    const std::size_t bytes = std::size_t(s.width()) * 4;
    if (pattern.size() != bytes) {
        pattern.assign(bytes, 0);
        for (std::size_t i = 3; i < bytes; i += 4) pattern[i] = 255;
    }
    for (int y = 0; y < s.height(); ++y) std::memcpy(s.row(y), pattern.data(), bytes);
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

Compositor::Compositor() = default;
Compositor::~Compositor() = default;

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

void Compositor::flush(ScenePass& pass) {
    Surface& target = *pass.target;
    CoveredTiles& cover = pass.cover;
    constexpr int k = CoveredTiles::kTile;
    cover.columns = (target.width() + k - 1) / k;
    cover.rows = (target.height() + k - 1) / k;
    cover.lastWriter.assign(std::size_t(cover.columns) * std::size_t(cover.rows), 0);
    if (skipCovered_)
        for (std::size_t i = 0; i < pass.commands.size(); ++i)
            markCovered(pass.commands[i], uint32_t(i), target.width(), target.height(), cover);
    target.setCovered(&cover);
    if (pass.clearPending) {
        // Only what no draw of the pass writes over whole.
        cover.current = 0;
        const std::size_t bytes = std::size_t(target.width()) * 4;
        if (blackRow_.size() != bytes) {
            blackRow_.assign(bytes, 0);
            for (std::size_t i = 3; i < bytes; i += 4) blackRow_[i] = 255;
        }
        for (int y = 0; y < target.height(); ++y) {
            for (int tx = 0; tx < cover.columns;) {
                if (cover.skips(tx, y / k)) {
                    ++tx;
                    continue;
                }
                int end = tx + 1;
                while (end < cover.columns && !cover.skips(end, y / k)) ++end;
                const int x0 = tx * k, x1 = std::min(end * k, target.width());
                std::memcpy(target.row(y) + std::size_t(x0) * 4,
                            blackRow_.data() + std::size_t(x0) * 4, std::size_t(x1 - x0) * 4);
                tx = end;
            }
        }
        pass.clearPending = false;
    }
    for (std::size_t i = 0; i < pass.commands.size(); ++i) {
        cover.current = uint32_t(i + 1);
        pass.commands[i].execute(target);
    }
    target.setCovered(nullptr);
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
    // A pass over the whole texture draws into its pixels in place, unless it samples them.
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
    if (box == all && !samplesTarget()) {
        Surface whole = Surface::adopt(std::move(target.pixels), target.width, target.height);
        for (const DrawCommand& c : commands) c.execute(whole);
        target.pixels = whole.release();
    } else if (!box.empty()) {
        // Only the rows and columns the pass can touch go through a surface and back.
        ensureSize(window, box.width, box.height);
        const std::size_t bytes = std::size_t(box.width) * 4;
        for (int y = 0; y < box.height; ++y)
            std::memcpy(window.row(y), target.row(box.y + y) + std::size_t(box.x) * 4, bytes);
        for (const DrawCommand& c : commands) c.execute(window, box.x, box.y);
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
