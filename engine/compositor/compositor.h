// Drawing the scene graph with the CPU compositor: the frame, transitions, render textures.
//
// World space is design points with y up. The frame maps the design rectangle onto its
// pixels by exact fit (each axis stretched, y flipped); a render texture maps the world
// rectangle (0, 0)-(w, h) one to one onto its pixels and keeps the bottom row first.
// Children draw in ascending local z, equal z in arrival order, negative z before the
// node's own content; hidden nodes draw nothing, nor do their subtrees.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/math.h"
#include "base/ref.h"
#include "core/renderer.h"
#include "core/texture.h"
#include "core/transition.h"
#include "render/image.h"
#include "render/render.h"

namespace moor {

class Node;
class Scene;
class Texture2D;

// A transform kept in double precision while node transforms are chained, so that an
// unscaled sprite at a whole-pixel position ends as an exact integer translation.
struct Transform2d {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Transform2d from(const Affine& m) { return {m.a, m.b, m.c, m.d, m.tx, m.ty}; }
    static Transform2d translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Transform2d scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    Transform2d operator*(const Transform2d& q) const {
        return {a * q.a + c * q.b, b * q.a + d * q.b,        a * q.c + c * q.d,
                b * q.c + d * q.d, a * q.tx + c * q.ty + tx, b * q.tx + d * q.ty + ty};
    }
    Affine toAffine() const {
        return {float(a), float(b), float(c), float(d), float(tx), float(ty)};
    }
    // The float transform for the kernels, snapped to an exact ±1 integer translation when
    // it is one within rounding (so the kernels pick nearest sampling and direct copies).
    Affine snapped() const;
};

// Exact fit of the design rectangle onto a frame of `width` x `height` pixels, y flipped.
Transform2d designToFrame(Size design, int width, int height);

// One queued draw in target pixels (render-texture passes record, then draw at once).
struct DrawCommand {
    enum class Kind : uint8_t { Image, Polygon, Fill };
    Kind kind = Kind::Image;
    ImageDraw image;  // image and polygon draws; the transform comes from `toTarget`
    FillDraw fill;    // fills; likewise
    ConvexPolygon polygon;
    Transform2d toTarget;  // source-local (or fill-local) to target pixels
    // The texture sampled, held until the command is drawn (recorded commands outlive the
    // walk, after which removed nodes may drop their textures).
    RefPtr<Texture2D> texture;

    // Pixel bounds that the draw may touch, limited to `within`; empty when none.
    IntRect bounds(const IntRect& within) const;
    // Draws into `target`, whose pixel (0, 0) is pixel (ox, oy) of the recorded target.
    void execute(Surface& target, int ox = 0, int oy = 0) const;
};

// Which tiles of a target each draw of a pass writes over whole (built before drawing).
struct TileCover {
    int columns = 0, rows = 0;
    std::vector<uint32_t> lastWriter;  // per tile: 1 + index of its last covering draw, or 0

    // No tile covered, over a target of `width` x `height` pixels.
    void reset(int width, int height);
    // What the `index`-th draw (0 for what comes before the first) must leave alone.
    CoveredTiles forDraw(uint32_t index) const { return {columns, rows, lastWriter.data(), index}; }
};

// Marks the tiles of `cover` (over a target of `width` x `height` pixels) that `command`,
// the `index`-th draw of its pass, writes without reading what lies below.
// Conservative: a tile left out is merely drawn.
void markCovered(const DrawCommand& command, uint32_t index, int width, int height,
                 TileCover& cover);

// Implements the nodes' Renderer over a Surface (or over a list of commands).
class SceneRenderer final : public Renderer {
public:
    // `worldToTarget` maps world points (y up) to the target's pixels.
    SceneRenderer(Surface& target, const Transform2d& worldToTarget);
    // Records instead of drawing (the commands keep pointers to the textures' pixels).
    SceneRenderer(std::vector<DrawCommand>& record, const Transform2d& worldToTarget);

    // Draws `node` and its visible subtree; `parentWorld` is the world transform of the
    // node's parent (identity for roots and for nodes drawn with their own transform).
    void visit(Node& node, const Transform2d& parentWorld = {});

    void drawTexture(const Texture2D& texture, const Rect& texRect, const Rect& local, bool flipX,
                     bool flipY, const DrawState& state) override;
    void drawTexturedPolygon(const Texture2D& texture, std::span<const Vec2> local,
                             std::span<const Vec2> texPixels, const DrawState& state) override;
    void fillRect(const Rect& local, Color4B color, const DrawState& state) override;
    void setColorMask(ColorMask mask) override { mask_ = mask; }
    ColorMask colorMask() const override { return mask_; }

private:
    // The node-to-target transform of a draw whose state carries `world`.
    Transform2d toTarget(const Affine& world) const;
    void submit(const DrawCommand& command);

    Surface* target_ = nullptr;
    std::vector<DrawCommand>* record_ = nullptr;
    Transform2d worldToTarget_;
    ColorMask mask_;
    // The double-precision world of the node being drawn, and the float copy handed to
    // its draw(): a draw passing that same float gets the precise one back.
    Transform2d currentWorld_;
    Affine currentWorldFloat_;
    bool haveCurrent_ = false;
};

// One frame of a built-in kind drawn over `frame` from pictures of the outgoing and the
// incoming scene (frame-sized and opaque); progress 0 gives `out`, 1 gives `in`.
void drawBuiltInTransition(Surface& frame, const Surface& out, const Surface& in,
                           TransitionKind kind, Color3B fadeColor, float progress);

// Which of the two scene pictures a built-in kind shows at `progress`; the other one
// need not be drawn for that frame.
struct TransitionScenes {
    bool out = true, in = true;
};
TransitionScenes transitionScenesShown(TransitionKind kind, float progress);

// Composes scenes and transitions; owns the frame and the off-screen scene surfaces.
class Compositor {
public:
    Compositor();
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Clears `frame` to opaque black and draws `scene` (a transition draws both its scenes).
    void compose(Surface& frame, const Transform2d& worldToFrame, Scene* scene);
    // The frame of a transition at `progress` (0: the outgoing scene, 1: the incoming one),
    // drawn over what `frame` holds.
    void drawTransition(Surface& frame, const Transform2d& worldToFrame, Transition& transition,
                        float progress);

    // The director's frame: its frame size, design resolution and running scene (or `scene`).
    const Surface& composeFrame();
    const Surface& composeFrame(Scene* scene);
    const Surface& frame() const { return frame_; }
    // The frame as the player sees it: upright, opaque (a window shows no alpha).
    std::optional<Image> grabFrame();

    // Whether a scene's draws skip the tiles its later draws write over whole, the clear
    // included (on by default; off to compare against).
    void setSkipCovered(bool on) { skipCovered_ = on; }
    bool skipsCovered() const { return skipCovered_; }
    // How many horizontal bands of a frame are drawn at once on worker threads; each band
    // is exactly what one thread drawing the whole frame puts there. 1: no workers.
    // Starts at defaultBands().
    void setBands(int bands);
    int bands() const { return bands_; }
    // MOOR_DRAW_BANDS when it holds a number (1 switches the workers off), else up to four
    // of the processor's cores.
    static int defaultBands();

    // Draws `node` into a render texture's pixels (bottom row first), writing only `mask`;
    // answers the pixels it may have changed.
    IntRect drawIntoImage(Node& node, Image& target, ColorMask mask);

private:
    // A scene's draws, recorded so that what later draws cover is not drawn first.
    struct ScenePass {
        Surface* target = nullptr;
        bool clearPending = false;  // the target still has to be cleared to opaque black
        bool active = false;
        std::vector<DrawCommand> commands;
        TileCover cover;
    };
    // Clears the target to opaque black, first, when `clearFirst`.
    void drawScene(Surface& frame, const Transform2d& worldToFrame, Scene& scene, int depth,
                   bool clearFirst = false);
    // Draws what `pass` has recorded (a pending clear first) and forgets it.
    void flush(ScenePass& pass);
    void drawTransitionAt(Surface& frame, const Transform2d& worldToFrame, Transition& t,
                          float progress, int depth);
    Surface& scratch(int depth, int which, int width, int height);

    Surface frame_;
    std::vector<std::unique_ptr<Surface>> scratch_;  // two per transition nesting depth
    std::vector<DrawCommand> commands_;
    std::vector<std::unique_ptr<ScenePass>> passes_;  // one per transition nesting depth
    Surface window_;                                  // the part of a render texture a pass touches
    bool drawingIntoImage_ = false;
    bool skipCovered_ = true;
    int bands_ = 1;
    class BandWorkers;
    std::unique_ptr<BandWorkers> workers_;
    std::vector<std::pair<int, int>> rows_;  // the target rows [first, second) of each draw
    // Draws `commands` into `target` (whose pixel (0, 0) is pixel (ox, oy) of the recorded
    // target) in bands, what `cover` says is covered skipped, a clear to opaque black first
    // when `clearFirst`.
    void drawCommands(Surface& target, const std::vector<DrawCommand>& commands,
                      const TileCover* cover, bool clearFirst, int ox = 0, int oy = 0);
    std::vector<uint8_t> blackRow_;
};

// The process-wide compositor.
Compositor& compositor();

// Installs the director's draw hook (composes every frame when drawing is on) and the
// render textures' drawing hook. Calling it again re-installs both.
void installCompositor();

}  // namespace moor
