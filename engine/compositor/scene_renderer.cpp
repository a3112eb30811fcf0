// The node walk and the Renderer over the compositor's kernels.
#include <algorithm>
#include <cmath>

#include "compositor/compositor.h"
#include "core/node.h"
#include "core/texture.h"

namespace moor {
namespace {

// A unit scale off by less than this, and a translation off a whole pixel by less than
// kPixelSlack, is float noise from chained transforms (a 0.8 layer holding a 1.25 sprite).
constexpr double kUnitSlack = 1e-5;
constexpr double kPixelSlack = 1e-3;

// The bound is inclusive. A NaN compares false, so snapped() leaves such a transform as it is.
bool near(double v, double target, double slack) { return std::fabs(v - target) <= slack; }

// Adding 127 before the division rounds to the nearest byte: 128 times 128 is 16384, which gives
// 64. A factor of 255 returns the other one unchanged, so full white and full opacity are exact
// identities.
uint8_t multiplyBytes(uint8_t x, uint8_t y) { return uint8_t((unsigned(x) * y + 127) / 255); }

struct Point {
    double x, y;
};

Point apply(const Transform2d& m, double x, double y) {
    // (a, b) is where the x axis goes and (c, d) where the y axis goes. The sums stay in double;
    // narrowing to float is left to toAffine() and snapped().
    return {m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty};
}

}  // namespace

// All six numbers must be near their targets, or none is changed. A scale of 0.999999 with tx
// 12.0004 becomes exactly 1 and 12, but with tx 12.3 the scale is kept as it was. The exact values
// matter to markCovered(), which compares them with 0, 1 and whole numbers without a tolerance.
Affine Transform2d::snapped() const {
    if (near(b, 0, kUnitSlack) && near(c, 0, kUnitSlack) && near(std::fabs(a), 1, kUnitSlack) &&
        near(std::fabs(d), 1, kUnitSlack)) {
        const double rx = std::round(tx), ry = std::round(ty);
        if (near(tx, rx, kPixelSlack) && near(ty, ry, kPixelSlack))
            return {a < 0 ? -1.0f : 1.0f, 0, 0, d < 0 ? -1.0f : 1.0f, float(rx), float(ry)};
    }
    return toAffine();
}

// Design space has y going up and the frame has rows going down, hence the negative y scale and
// the shift by the full height. With a 480 x 320 design in a 960 x 640 frame both scales are 2,
// and the point (10, 20) lands at (20, 600). A design side of zero or less falls back to scale 1
// instead of dividing by it.
Transform2d designToFrame(Size design, int width, int height) {
    const double sx = design.width > 0 ? double(width) / design.width : 1.0;
    const double sy = design.height > 0 ? double(height) / design.height : 1.0;
    return {sx, 0, 0, -sy, 0, double(height)};
}

// --- commands -----------------------------------------------------------------------

IntRect DrawCommand::bounds(const IntRect& within) const {
    Point pts[ConvexPolygon::kMaxPoints];
    int n = 0;
    // The shape starts at (0, 0) in its own space. An image's source offset plays no part here,
    // because toTarget maps from the source rectangle's corner, not from the picture's.
    auto corners = [&](double w, double h) {
        pts[0] = apply(toTarget, 0, 0), pts[1] = apply(toTarget, w, 0);
        pts[2] = apply(toTarget, w, h), pts[3] = apply(toTarget, 0, h);
        n = 4;
    };
    switch (kind) {
    case Kind::Image: corners(image.source.width, image.source.height); break;
    case Kind::Fill: corners(fill.size.width, fill.size.height); break;
    case Kind::Polygon:
        for (const Vec2& p : polygon.view()) pts[n++] = apply(toTarget, p.x, p.y);
        break;
    }
    // Only a polygon without points gets here with n at 0. Its empty box makes drawCommands()
    // leave it out of every band when there are several.
    if (n == 0) return {};
    double x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (int i = 1; i < n; ++i) {
        x0 = std::min(x0, pts[i].x), x1 = std::max(x1, pts[i].x);
        y0 = std::min(y0, pts[i].y), y1 = std::max(y1, pts[i].y);
    }
    if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1)))
        return within;  // the kernels refuse it; nothing is drawn either way
    // Clamp before converting so far-away nodes cannot overflow an int.
    auto clampTo = [](double v, int lo, int hi) { return int(std::clamp(v, double(lo), double(hi))); };
    // The box grows by a pixel on each side: x from 10.2 to 20.6 gives 9 to 22. These bounds come
    // from the unsnapped transform, so the margin leaves room for the small shift snapped() may
    // make in execute(). Both edges are clamped to the same range, so a shape wholly outside ends
    // with a width of 0, not a negative one.
    const int l = clampTo(std::floor(x0) - 1, within.x, within.right());
    const int r = clampTo(std::ceil(x1) + 1, within.x, within.right());
    const int t = clampTo(std::floor(y0) - 1, within.y, within.bottom());
    const int btm = clampTo(std::ceil(y1) + 1, within.y, within.bottom());
    return {l, t, r - l, btm - t};
}

// (ox, oy) is the pixel of the full target that lies at (0, 0) of this surface: with ox 100, a
// shape at x 130 is drawn at 30. The offset is taken off in double, before the narrowing to float.
void DrawCommand::execute(Surface& target, int ox, int oy) const {
    const Affine m = (Transform2d::translation(-ox, -oy) * toTarget).snapped();
    switch (kind) {
    case Kind::Image: {
        // The transform goes into a copy because the command is shared: drawCommands() may execute
        // it on several band threads at once.
        ImageDraw d = image;
        d.transform = m;
        drawImage(target, d);
        break;
    }
    case Kind::Polygon: {
        ImageDraw d = image;
        d.transform = m;
        drawImagePolygon(target, d, polygon.view());
        break;
    }
    case Kind::Fill: {
        FillDraw f = fill;
        f.transform = m;
        // The qualifier is needed, since the member named fill hides the function of that name.
        moor::fill(target, f);
        break;
    }
    }
}

// --- cover ----------------------------------------------------------------------------

namespace {

// Whether a blend's result ignores the destination: its source factor never reads it, and
// its destination factor is zero (for opaque sources, one minus source alpha is).
bool ignoresDestination(const BlendFunc& b, bool opaqueSource) {
    // A factor not named here counts as reading the destination. That way an unlisted one costs
    // some skipped work, never a missing pixel.
    switch (b.src) {
    case BlendFactor::Zero:
    case BlendFactor::One:
    case BlendFactor::SrcColor:
    case BlendFactor::OneMinusSrcColor:
    case BlendFactor::SrcAlpha:
    case BlendFactor::OneMinusSrcAlpha: break;
    default: return false;
    }
    // With an opaque source, one minus source alpha is 1 - 1 = 0, so the ordinary "over" blend
    // replaces what lay below. The caller must know that the source really is opaque.
    return b.dst == BlendFactor::Zero || (opaqueSource && b.dst == BlendFactor::OneMinusSrcAlpha);
}

// Pixels surely inside a transformed w x h rectangle whose corners are (x0, y0)-(x1, y1):
// those whose centres lie strictly within it.
IntRect innerPixels(double x0, double y0, double x1, double y1, int width, int height) {
    // An empty result marks nothing, so the draws below are kept. The negated form also catches
    // NaN.
    if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1)))
        return {};
    // Rounding goes inwards, the opposite of bounds(), since too large an area here would drop
    // visible pixels: 9.4 to 40.7 gives 10 to 40. Clamping comes before the conversion, so
    // far-away values still fit an int.
    auto lo = [](double v, int hi) { return int(std::clamp(std::ceil(v), 0.0, double(hi))); };
    auto up = [](double v, int hi) { return int(std::clamp(std::floor(v), 0.0, double(hi))); };
    // A mirrored transform puts the second corner before the first, so the edges are ordered here.
    const int l = lo(std::min(x0, x1), width), r = up(std::max(x0, x1), width);
    const int t = lo(std::min(y0, y1), height), b = up(std::max(y0, y1), height);
    if (r <= l || b <= t) return {};
    return {l, t, r - l, b - t};
}

// Marks every tile wholly inside `r` (tiles cut by the target's edge count by their part
// inside it) for which `whole(tx0, ty0, tx1, ty1)` holds, pixel bounds exclusive.
template <class Whole>
void markTiles(const IntRect& r, int width, int height, uint32_t writer, TileCover& cover,
               Whole&& whole) {
    constexpr int k = CoveredTiles::kTile;
    // Rounding up leaves out a tile that the left or top edge of the area cuts: an area starting
    // at pixel k + 1 begins with tile 2.
    const int c0 = (r.x + k - 1) / k, r0 = (r.y + k - 1) / k;
    for (int ty = r0; ty < cover.rows; ++ty) {
        const int py0 = ty * k, py1 = std::min(py0 + k, height);
        // Lower rows reach at least as far down, so none of them can fit either. The same holds
        // for columns further right.
        if (py1 > r.bottom()) break;
        for (int tx = c0; tx < cover.columns; ++tx) {
            const int px0 = tx * k, px1 = std::min(px0 + k, width);
            if (px1 > r.right()) break;
            // flush() marks commands in draw order, so a later writer replaces an earlier one and
            // the entry ends up as the last command that covers the tile.
            if (whole(px0, py0, px1, py1))
                cover.lastWriter[std::size_t(ty) * std::size_t(cover.columns) + std::size_t(tx)] = writer;
        }
    }
}

}  // namespace

// Counts round up, so a partial tile at the right or bottom edge has its own entry. Zero means
// that no command covers the tile, which is why writers are numbered from 1, both in markCovered()
// and in drawCommands(). Call this before marking, with the same size.
void TileCover::reset(int width, int height) {
    constexpr int k = CoveredTiles::kTile;
    columns = (width + k - 1) / k, rows = (height + k - 1) / k;
    lastWriter.assign(std::size_t(columns) * std::size_t(rows), 0);
}

// Leaving a tile unmarked only costs time, while a wrong mark would lose what should show from
// below. So every doubtful case returns early.
void markCovered(const DrawCommand& c, uint32_t index, int width, int height, TileCover& cover) {
    if (c.kind == DrawCommand::Kind::Polygon) return;
    // This has to be the same snapping as in execute(), so that the decision is made on the
    // transform that will be drawn.
    const Affine m = c.toTarget.snapped();
    if (m.b != 0 || m.c != 0) return;  // turned: left to be drawn
    const uint32_t writer = index + 1;
    if (c.kind == DrawCommand::Kind::Fill) {
        const FillDraw& f = c.fill;
        // A fill's colour has no alpha of its own, as fillRect() folds it into the opacity. So 255
        // is enough to make the source opaque.
        if (!f.mask.writesAll() || !ignoresDestination(f.blend, f.opacity == 255)) return;
        const IntRect r = innerPixels(m.tx, m.ty, m.tx + m.a * f.size.width,
                                      m.ty + m.d * f.size.height, width, height);
        markTiles(r, width, height, writer, cover, [](int, int, int, int) { return true; });
        return;
    }
    const ImageDraw& d = c.image;
    const ImageView& im = d.image;
    if (!d.mask.writesAll() || d.source.empty()) return;
    // A zero destination factor replaces the pixel even where the texel is clear, so the picture's
    // alpha does not matter. Otherwise full opacity is needed, and the texels themselves must be
    // opaque, which is settled below.
    const bool anyTexel = ignoresDestination(d.blend, false);
    if (!anyTexel && (d.opacity != 255 || !ignoresDestination(d.blend, true))) return;
    const double w = d.source.width, h = d.source.height;
    const IntRect r = innerPixels(m.tx, m.ty, m.tx + m.a * w, m.ty + m.d * h, width, height);
    if (anyTexel || im.opaque) {
        // Every pixel of the shape ignores what lay below.
        markTiles(r, width, height, writer, cover, [](int, int, int, int) { return true; });
        return;
    }
    // Otherwise only one-to-one copies of opaque tiles of the picture.
    const bool aligned = std::fabs(m.a) == 1 && std::fabs(m.d) == 1 && m.tx == std::floor(m.tx) &&
                         m.ty == std::floor(m.ty);
    // imageDrawFor() attaches this map only for some pictures, so null is normal here and simply
    // means nothing is marked.
    const ClearTiles* tiles = im.clearTiles;
    if (!aligned || !tiles || !tiles->fits(im.width, im.height)) return;
    const int tx = int(m.tx), ty = int(m.ty);
    // The texel column of pixel x, and row of pixel y.
    auto column = [&](int x) { return m.a > 0 ? d.source.x + x - tx : d.source.x + tx - 1 - x; };
    // When mirrored, the shape extends upwards from ty, so pixel ty - 1 shows the first source
    // row. With source.y 4 and ty 100, pixel 99 reads row 4 and pixel 98 row 5; upright, pixel 100
    // reads row 4.
    auto row = [&](int y) { return m.d > 0 ? d.source.y + y - ty : d.source.y + ty - 1 - y; };
    constexpr int k = ClearTiles::kTile;
    markTiles(r, width, height, writer, cover, [&](int x0, int y0, int x1, int y1) {
        // The pixel bounds are exclusive, hence x1 - 1 for the last column. Mirroring reverses the
        // order, hence min and max.
        const int u0 = std::min(column(x0), column(x1 - 1)), u1 = std::max(column(x0), column(x1 - 1));
        const int v0 = std::min(row(y0), row(y1 - 1)), v1 = std::max(row(y0), row(y1 - 1));
        // The picture's tiles need not line up with the target's. Texels 1 to k, for example,
        // touch tiles 0 and 1, and both must be opaque.
        for (int v = v0 / k; v <= v1 / k; ++v)
            for (int u = u0 / k; u <= u1 / k; ++u)
                if (!tiles->opaque[std::size_t(v) * std::size_t(tiles->columns) + std::size_t(u)])
                    return false;
        return true;
    });
}

// --- the renderer ---------------------------------------------------------------------

SceneRenderer::SceneRenderer(Surface& target, const Transform2d& worldToTarget)
    : target_(&target), worldToTarget_(worldToTarget) {}

// The vector is held by pointer and must outlive the renderer. Commands are appended in draw
// order, which the cover marks rely on.
SceneRenderer::SceneRenderer(std::vector<DrawCommand>& record, const Transform2d& worldToTarget)
    : record_(&record), worldToTarget_(worldToTarget) {}

void SceneRenderer::visit(Node& node, const Transform2d& parentWorld) {
    // Children are reached only through their parent, so this hides the whole subtree.
    if (!node.isVisible()) return;
    const Transform2d world = parentWorld * Transform2d::from(node.nodeToParentTransform());
    const std::vector<Node*>& children = node.children();  // sorted before the lock
    // Draw code may change the tree; removals wait until the walk is done.
    node.lockChildren();
    std::size_t i = 0;
    // Children with a negative z order are drawn below the node and the rest above it. The split
    // relies on the list being sorted by z order.
    for (; i < children.size() && children[i]->localZOrder() < 0; ++i) {
        // Draw code may have detached a child that is still in the locked list; the parent test
        // skips it.
        if (children[i]->parent() == &node) visit(*children[i], world);
    }
    // This must come after the lower children, because their own visits overwrite these fields and
    // end with haveCurrent_ false.
    currentWorld_ = world;
    currentWorldFloat_ = world.toAffine();
    haveCurrent_ = true;
    node.draw(*this, currentWorldFloat_);
    haveCurrent_ = false;
    for (; i < children.size(); ++i) {
        if (children[i]->parent() == &node) visit(*children[i], world);
    }
    node.unlockChildren();
}

Transform2d SceneRenderer::toTarget(const Affine& world) const {
    // Nodes are handed the float matrix and usually pass it back in their draw state. If it
    // matches, the double one it was made from is used, so rounding does not build up down the
    // tree. A matrix the node changed is taken as given.
    if (haveCurrent_ && world == currentWorldFloat_) return worldToTarget_ * currentWorld_;
    return worldToTarget_ * Transform2d::from(world);
}

void SceneRenderer::submit(const DrawCommand& command) {
    if (record_ != nullptr)
        record_->push_back(command);
    else
        command.execute(*target_);
}

// A clear picture drawn with a blend that keeps the destination under a clear source
// changes nothing, whatever the tint, opacity or mask.
static bool keepsUnderClear(const DrawState& state) {
    // For a source of zero colour and alpha each of these factors is 1, for example 1 - 0, and the
    // source adds nothing, so the destination stays as it was.
    const BlendFactor dst = state.blend.dst;
    return dst == BlendFactor::One || dst == BlendFactor::OneMinusSrcAlpha ||
           dst == BlendFactor::OneMinusSrcColor;
}

static bool drawsNothing(const Texture2D& texture, const DrawState& state) {
    // The blend test goes first, so the texture is asked only when its answer can matter.
    return keepsUnderClear(state) && texture.isClear();
}

static ImageDraw imageDrawFor(const Texture2D& texture, const IntRect& source,
                              const DrawState& state, ColorMask mask) {
    const bool opaque = texture.isOpaque();
    ImageDraw d{ImageView(texture.image(), opaque)};
    // Mostly clear pictures (render textures a stroke or a mask was drawn into) are then
    // drawn only where they hold something.
    if (!opaque && keepsUnderClear(state)) d.image.clearTiles = texture.clearTilesIfCheap();
    // With a stride of 0 each row reads the first row's pixels, which gives the same picture when
    // the rows are alike.
    if (texture.rowsAlike()) d.image.stride = 0;
    d.source = source;
    d.tint = state.color;
    d.opacity = state.opacity;
    d.filter = texture.filter() == TextureFilter::Nearest ? Filter::Nearest : Filter::Linear;
    d.blend = state.blend;
    d.mask = mask;
    return d;
}

void SceneRenderer::drawTexture(const Texture2D& texture, const Rect& texRect, const Rect& local,
                                bool flipX, bool flipY, const DrawState& state) {
    const Image& im = texture.image();
    if (im.empty() || mask_.writesNone() || drawsNothing(texture, state)) return;
    IntRect src{int(std::lround(texRect.origin.x)), int(std::lround(texRect.origin.y)),
                int(std::lround(texRect.size.width)), int(std::lround(texRect.size.height))};
    src = src.intersect({0, 0, im.width, im.height});
    // This also guards the divisions by the source's width and height that follow.
    if (src.empty()) return;
    // Texel row 0 is the top of the rectangle (y up in node space); flips mirror it.
    const double sx = double(local.size.width) / src.width;
    const double sy = double(local.size.height) / src.height;
    // For a 40 x 20 source on a local rectangle of 20 x 10 at the origin, both scales are 0.5:
    // texel (0, 0) goes to (0, 10) and (40, 20) to (20, 0). With flipX, texel (0, 0) goes to (20,
    // 10) instead.
    const Transform2d srcToLocal{flipX ? -sx : sx,
                                 0,
                                 0,
                                 flipY ? sy : -sy,
                                 flipX ? double(local.maxX()) : double(local.minX()),
                                 flipY ? double(local.minY()) : double(local.maxY())};
    DrawCommand cmd;
    cmd.kind = DrawCommand::Kind::Image;
    cmd.image = imageDrawFor(texture, src, state, mask_);
    // A recorded command outlives this call and its image view points at the texture's pixels, so
    // it holds a reference. An immediate draw is finished before the caller can let go of the
    // texture.
    if (record_) cmd.texture = RefPtr<Texture2D>(const_cast<Texture2D*>(&texture));
    // Read from right to left: texels to node space, then to the world, then to the target.
    cmd.toTarget = toTarget(state.world) * srcToLocal;
    submit(cmd);
}

void SceneRenderer::drawTexturedPolygon(const Texture2D& texture, std::span<const Vec2> local,
                                        std::span<const Vec2> texPixels, const DrawState& state) {
    const Image& im = texture.image();
    // Points pair up by index, so extra ones in the longer list are ignored. The upper limit below
    // matches the fixed array in DrawCommand::bounds().
    const std::size_t n = std::min(local.size(), texPixels.size());
    if (im.empty() || mask_.writesNone() || n < 3 || n > std::size_t(ConvexPolygon::kMaxPoints) ||
        drawsNothing(texture, state))
        return;
    // The texture-to-node map from the best-spread three corners (the pieces are affine).
    std::size_t bi = 0, bj = 1, bk = 2;
    double best = 0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            for (std::size_t k = j + 1; k < n; ++k) {
                // This is twice the triangle's area, the size of the determinant divided by below.
                // Taking the largest keeps the inverse well conditioned.
                const double area = std::fabs(
                    double(texPixels[j].x - texPixels[i].x) * (texPixels[k].y - texPixels[i].y) -
                    double(texPixels[k].x - texPixels[i].x) * (texPixels[j].y - texPixels[i].y));
                if (area > best) best = area, bi = i, bj = j, bk = k;
            }
    // Corners on one line have no inverse. The negated test leaves them, and corners that are all
    // NaN, undrawn.
    if (!(best > 1e-9)) return;
    const Vec2 t0 = texPixels[bi], t1 = texPixels[bj], t2 = texPixels[bk];
    const Vec2 l0 = local[bi], l1 = local[bj], l2 = local[bk];
    const double ta = double(t1.x) - t0.x, tb = double(t1.y) - t0.y;
    const double tc = double(t2.x) - t0.x, td = double(t2.y) - t0.y;
    const double det = ta * td - tc * tb;
    // The inverse of the texture edges. Edges (10, 0) and (0, 20) give a determinant of 200, ia
    // 0.1 and id 0.05; local edges (5, 0) and (0, -10) then give a scale of 0.5 across and -0.5
    // down.
    const double ia = td / det, ib = -tb / det, ic = -tc / det, id = ta / det;
    const double la = double(l1.x) - l0.x, lb = double(l1.y) - l0.y;
    const double lc = double(l2.x) - l0.x, ld = double(l2.y) - l0.y;
    // Linear part = L * T^-1, with T and L holding the edge vectors as columns.
    Transform2d texToLocal{la * ia + lc * ib, lb * ia + ld * ib, la * ic + lc * id,
                           lb * ic + ld * id, 0, 0};
    // The translation is chosen so that t0 lands on l0.
    texToLocal.tx = l0.x - (texToLocal.a * t0.x + texToLocal.c * t0.y);
    texToLocal.ty = l0.y - (texToLocal.b * t0.x + texToLocal.d * t0.y);

    float x0 = texPixels[0].x, x1 = x0, y0 = texPixels[0].y, y1 = y0;
    for (std::size_t i = 1; i < n; ++i) {
        x0 = std::min(x0, texPixels[i].x), x1 = std::max(x1, texPixels[i].x);
        y0 = std::min(y0, texPixels[i].y), y1 = std::max(y1, texPixels[i].y);
    }
    if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1))) return;
    const IntRect bounds{0, 0, im.width, im.height};
    const double fx0 = std::clamp(std::floor(double(x0)), 0.0, double(im.width));
    const double fy0 = std::clamp(std::floor(double(y0)), 0.0, double(im.height));
    const double fx1 = std::clamp(std::ceil(double(x1)), 0.0, double(im.width));
    const double fy1 = std::clamp(std::ceil(double(y1)), 0.0, double(im.height));
    // The smallest box of whole texels around the polygon, cut to the picture: 3.2 to 17.5 becomes
    // 3 to 18.
    const IntRect src = IntRect{int(fx0), int(fy0), int(fx1 - fx0), int(fy1 - fy0)}.intersect(bounds);
    if (src.empty()) return;

    DrawCommand cmd;
    cmd.kind = DrawCommand::Kind::Polygon;
    cmd.image = imageDrawFor(texture, src, state, mask_);
    if (record_) cmd.texture = RefPtr<Texture2D>(const_cast<Texture2D*>(&texture));
    for (std::size_t i = 0; i < n; ++i)
        cmd.polygon.add({texPixels[i].x - float(src.x), texPixels[i].y - float(src.y)});
    // The polygon's points are relative to the source corner, and the last translation adds it
    // back: texel 12.5 with src.x 8 is stored as 4.5 and returns to 12.5 before texToLocal
    // applies.
    cmd.toTarget = toTarget(state.world) * texToLocal * Transform2d::translation(src.x, src.y);
    submit(cmd);
}

void SceneRenderer::fillRect(const Rect& local, Color4B color, const DrawState& state) {
    if (mask_.writesNone()) return;
    DrawCommand cmd;
    cmd.kind = DrawCommand::Kind::Fill;
    cmd.fill.size = local.size;
    cmd.fill.color = {multiplyBytes(color.r, state.color.r), multiplyBytes(color.g, state.color.g),
                      multiplyBytes(color.b, state.color.b)};
    // The colour's alpha and the node's opacity become one number: 128 and 128 give 64. Two values
    // of 255 stay 255, which markCovered() needs to see an opaque fill.
    cmd.fill.opacity = multiplyBytes(color.a, state.opacity);
    cmd.fill.blend = state.blend;
    cmd.fill.mask = mask_;
    // The fill itself starts at (0, 0), so the rectangle's origin goes into the transform.
    cmd.toTarget = toTarget(state.world) * Transform2d::translation(local.origin.x, local.origin.y);
    submit(cmd);
}

}  // namespace moor
