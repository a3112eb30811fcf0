// The built-in transition kinds, drawn from off-screen pictures of the two scenes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "compositor/compositor.h"
#include "core/transition.h"

namespace moor {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Tile grids: this many columns, rows to keep the tiles near square.
constexpr int kTileColumns = 12;
// A tile fades over this share of the transition; the starts spread over the rest.
constexpr double kTileFadeShare = 0.3;
// Zoom-flips shrink the picture to this scale halfway.
constexpr double kZoomFlipDepth = 0.5;
// Jump-zoom: scale while jumping, jump height as a share of the frame height.
constexpr double kJumpScale = 0.5;
constexpr double kJumpHeight = 0.25;
// Roto-zoom: whole turns while shrinking (and again while growing).
constexpr double kRotoTurns = 2;
// Split transitions cut the out scene into this many strips.
constexpr int kSplitStrips = 3;
// Page turn: the fold is this share of the turned part, shaded by the tint; a shadow of
// kShadowOpacity lies beyond it.
constexpr double kFoldShare = 0.5;
constexpr Color3B kFoldShade{190, 190, 200};
constexpr uint8_t kShadowOpacity = 70;

uint8_t toByte(double unit) { return uint8_t(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0)); }

// Out with rate 2, as moving transitions ease.
double easeOut(double p) { return std::sqrt(std::clamp(p, 0.0, 1.0)); }
double smooth(double p) { return p * p * (3 - 2 * p); }

Transform2d rotationDegrees(double deg) {
    // Pixel space runs y down, so this turns clockwise on screen.
    const double r = deg * kPi / 180.0, cs = std::cos(r), sn = std::sin(r);
    return {cs, sn, -sn, cs, 0, 0};
}

Transform2d about(double cx, double cy, const Transform2d& m) {
    return Transform2d::translation(cx, cy) * m * Transform2d::translation(-cx, -cy);
}

uint64_t mix(uint64_t z) {
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

struct Grid {
    int cols = 1, rows = 1, width = 0, height = 0;
    Grid(int w, int h) : width(w), height(h) {
        cols = std::max(1, std::min(kTileColumns, w));
        rows =
            std::max(1, std::min(h, int(std::lround(double(kTileColumns) * h / std::max(1, w)))));
    }
    // Tile (i, j), j counted from the top; the tiles cover the frame exactly.
    IntRect tile(int i, int j) const {
        const int x0 = i * width / cols, x1 = (i + 1) * width / cols;
        const int y0 = j * height / rows, y1 = (j + 1) * height / rows;
        return {x0, y0, x1 - x0, y1 - y0};
    }
};

class Painter {
public:
    Painter(Surface& frame, const Surface& out, const Surface& in)
        : frame_(frame), out_(out), in_(in), w_(frame.width()), h_(frame.height()) {}

    int width() const { return w_; }
    int height() const { return h_; }
    const Surface& out() const { return out_; }
    const Surface& in() const { return in_; }
    Vec2 size() const { return {float(w_), float(h_)}; }

    // The whole scene picture through `m` (picture pixels to frame pixels).
    void scene(const Surface& s, const Transform2d& m = {}, uint8_t opacity = 255,
               Color3B tint = {}) {
        part(s, {0, 0, s.width(), s.height()}, m, opacity, tint);
    }
    // A rectangle of the picture, placed as `m` places the whole picture.
    void part(const Surface& s, const IntRect& r, const Transform2d& m = {}, uint8_t opacity = 255,
              Color3B tint = {}) {
        if (r.empty() || opacity == 0) return;
        ImageDraw d = draw(s, opacity, tint);
        d.source = r;
        d.transform = (m * Transform2d::translation(r.x, r.y)).snapped();
        drawImage(frame_, d);
    }
    // The picture inside a convex polygon of frame pixels (it is not moved).
    void shape(const Surface& s, const ConvexPolygon& poly) {
        ImageDraw d = draw(s, 255, {});
        d.transform = Affine::identity();
        drawImagePolygon(frame_, d, poly.view());
    }
    void fillRect(const IntRect& r, Color3B color, uint8_t opacity) {
        if (r.empty() || opacity == 0) return;
        FillDraw f;
        f.size = {float(r.width), float(r.height)};
        f.transform = Affine::translation(float(r.x), float(r.y));
        f.color = color;
        f.opacity = opacity;
        fill(frame_, f);
    }
    void fillAll(Color3B color, uint8_t opacity) { fillRect({0, 0, w_, h_}, color, opacity); }

private:
    ImageDraw draw(const Surface& s, uint8_t opacity, Color3B tint) const {
        // Scene pictures are made opaque, so unmodulated draws copy.
        ImageDraw d{ImageView(s, true)};
        d.opacity = opacity;
        d.tint = tint;
        d.blend = BlendFunc::premultiplied();
        return d;
    }

    Surface& frame_;
    const Surface& out_;
    const Surface& in_;
    int w_, h_;
};

void tileFade(Painter& p, TransitionKind kind, double t) {
    p.scene(p.in());
    const Grid g(p.width(), p.height());
    const double span = (g.cols - 1) + (g.rows - 1);
    for (int j = 0; j < g.rows; ++j) {
        const int fromBottom = g.rows - 1 - j;
        for (int i = 0; i < g.cols; ++i) {
            double order = 0;
            switch (kind) {
                case TransitionKind::TileFadeFromBottomLeft:
                    order = span > 0 ? (i + fromBottom) / span : 0;
                    break;
                case TransitionKind::TileFadeFromTopRight:
                    order = span > 0 ? ((g.cols - 1 - i) + j) / span : 0;
                    break;
                case TransitionKind::TileFadeDown:
                    order = g.rows > 1 ? double(j) / (g.rows - 1) : 0;
                    break;
                default: order = g.rows > 1 ? double(fromBottom) / (g.rows - 1) : 0; break;
            }
            const double start = order * (1 - kTileFadeShare);
            const double faded = std::clamp((t - start) / kTileFadeShare, 0.0, 1.0);
            p.part(p.out(), g.tile(i, j), {}, toByte(1 - faded));
        }
    }
}

void turnOffTiles(Painter& p, TransitionKind kind, double t) {
    p.scene(p.out());
    const Grid g(p.width(), p.height());
    const int n = g.cols * g.rows;
    // A fixed shuffle from the kind and the tile index: the same every run, and the game's
    // random source is left alone.
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::vector<uint64_t> keys(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) keys[std::size_t(k)] = mix((uint64_t(kind) << 32) | uint32_t(k));
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return keys[std::size_t(a)] != keys[std::size_t(b)]
                   ? keys[std::size_t(a)] < keys[std::size_t(b)]
                   : a < b;
    });
    const int switched = std::min(n, int(std::floor(t * n + 1e-9)));
    for (int k = 0; k < switched; ++k) {
        const int tile = order[std::size_t(k)];
        p.part(p.in(), g.tile(tile % g.cols, tile / g.cols));
    }
}

// Flips squash the out scene to nothing at the middle, then open the in scene.
void flip(Painter& p, TransitionKind kind, double t, bool zoom) {
    const double squash = std::fabs(std::cos(t * kPi));
    const double z = zoom ? 1 - kZoomFlipDepth * std::sin(t * kPi) : 1;
    Transform2d m;
    switch (kind) {
        case TransitionKind::FlipHorizontal:
        case TransitionKind::ZoomFlipHorizontal: m = Transform2d::scaling(squash * z, z); break;
        case TransitionKind::FlipVertical:
        case TransitionKind::ZoomFlipVertical: m = Transform2d::scaling(z, squash * z); break;
        default:  // angular: the squash runs along the diagonal
            m = rotationDegrees(45) * Transform2d::scaling(squash * z, z) * rotationDegrees(-45);
            break;
    }
    p.scene(t < 0.5 ? p.out() : p.in(), about(p.width() / 2.0, p.height() / 2.0, m));
}

void jumpZoom(Painter& p, double t) {
    const double cx = p.width() / 2.0, cy = p.height() / 2.0;
    auto at = [&](double scale, double dx, double dy) {
        return Transform2d::translation(dx, dy) * about(cx, cy, Transform2d::scaling(scale, scale));
    };
    if (t < 1.0 / 3) {
        p.scene(p.out(), at(1 - (1 - kJumpScale) * t * 3, 0, 0));
    } else if (t < 2.0 / 3) {
        const double q = (t - 1.0 / 3) * 3;
        const double up = -std::sin(q * kPi) * kJumpHeight * p.height();
        p.scene(p.out(), at(kJumpScale, -q * p.width(), up));
        p.scene(p.in(), at(kJumpScale, (1 - q) * p.width(), up));
    } else {
        const double q = std::min(1.0, (t - 2.0 / 3) * 3);
        p.scene(p.in(), at(kJumpScale + (1 - kJumpScale) * q, 0, 0));
    }
}

// Where the in scene starts, in frame pixels, for the move-in and slide-in kinds.
void entryOffset(TransitionKind kind, int w, int h, double& dx, double& dy) {
    dx = dy = 0;
    switch (kind) {
        case TransitionKind::MoveInFromLeft:
        case TransitionKind::SlideInFromLeft: dx = -w; break;
        case TransitionKind::MoveInFromRight:
        case TransitionKind::SlideInFromRight: dx = w; break;
        case TransitionKind::MoveInFromTop:
        case TransitionKind::SlideInFromTop: dy = -h; break;
        default: dy = h; break;  // from the bottom
    }
}

void moveIn(Painter& p, TransitionKind kind, double t, bool slide) {
    double dx, dy;
    entryOffset(kind, p.width(), p.height(), dx, dy);
    const double left = 1 - easeOut(t);
    // Whole pixels: the scenes stay sharp and take the copy path.
    const double ix = std::round(dx * left), iy = std::round(dy * left);
    if (slide)
        p.scene(p.out(), Transform2d::translation(ix - dx, iy - dy));
    else
        p.scene(p.out());
    p.scene(p.in(), Transform2d::translation(ix, iy));
}

void pageTurn(Painter& p, double t) {
    const int w = p.width(), h = p.height();
    const int edge = int(std::lround(w * (1 - t)));
    p.scene(p.in());
    p.part(p.out(), {0, 0, edge, h});
    const int fold = int(std::lround(std::min(edge, w - edge) * kFoldShare));
    if (fold <= 0) return;
    // The page's back: the strip left of the edge, mirrored over it and shaded.
    const Transform2d mirror{-1, 0, 0, 1, double(2 * edge), 0};
    p.part(p.out(), {edge - fold, 0, fold, h}, mirror, 255, kFoldShade);
    const int shadow = std::max(1, fold / 4);
    p.fillRect({edge + fold, 0, std::min(shadow, w - edge - fold), h}, {0, 0, 0}, kShadowOpacity);
}

void progressWipe(Painter& p, TransitionKind kind, double t) {
    const Size size{float(p.width()), float(p.height())};
    const float pct = float(t * 100);
    ProgressShape shape;
    const Surface* under = &p.out();
    const Surface* over = &p.in();
    switch (kind) {
        case TransitionKind::ProgressHorizontal:
            shape = barProgressShape(size, pct, {0, 0.5f}, {1, 0});
            break;
        case TransitionKind::ProgressVertical:
            shape = barProgressShape(size, pct, {0.5f, 0}, {0, 1});
            break;
        case TransitionKind::ProgressInOut:
            shape = barProgressShape(size, pct, {0.5f, 0.5f}, {1, 1});
            break;
        case TransitionKind::ProgressOutIn:
            // The out scene shrinks into the centre over the in scene.
            shape = barProgressShape(size, 100 - pct, {0.5f, 0.5f}, {1, 1});
            std::swap(under, over);
            break;
        case TransitionKind::ProgressRadialClockwise: shape = radialProgressShape(size, pct); break;
        case TransitionKind::ProgressRadialCounterClockwise:
            // What is left of a clockwise sweep of the out scene: the in scene opens the other way.
            shape = radialProgressShape(size, 100 - pct);
            std::swap(under, over);
            break;
        default: break;
    }
    p.scene(*under);
    for (const ConvexPolygon& piece : shape) p.shape(*over, piece);
}

void rotoZoom(Painter& p, double t) {
    const double cx = p.width() / 2.0, cy = p.height() / 2.0;
    if (t < 0.5) {
        const double q = 2 * t;
        p.scene(p.out(),
                about(cx, cy,
                      rotationDegrees(360 * kRotoTurns * q) * Transform2d::scaling(1 - q, 1 - q)));
    } else {
        const double q = 2 * t - 1;
        p.scene(p.in(),
                about(cx, cy,
                      rotationDegrees(360 * kRotoTurns * (1 - q)) * Transform2d::scaling(q, q)));
    }
}

void shrinkGrow(Painter& p, double t) {
    const double e = easeOut(t);
    const double cy = p.height() / 2.0;
    p.scene(p.out(), about(p.width() * 2.0 / 3, cy, Transform2d::scaling(1 - e, 1 - e)));
    p.scene(p.in(), about(p.width() / 3.0, cy, Transform2d::scaling(e, e)));
}

void split(Painter& p, bool columns, double t) {
    p.scene(p.in());
    const double e = smooth(t);
    const int w = p.width(), h = p.height();
    for (int k = 0; k < kSplitStrips; ++k) {
        const double sign = k % 2 == 0 ? -1 : 1;
        if (columns) {
            const int x0 = k * w / kSplitStrips, x1 = (k + 1) * w / kSplitStrips;
            p.part(p.out(), {x0, 0, x1 - x0, h},
                   Transform2d::translation(0, std::round(sign * e * h)));
        } else {
            const int y0 = k * h / kSplitStrips, y1 = (k + 1) * h / kSplitStrips;
            p.part(p.out(), {0, y0, w, y1 - y0},
                   Transform2d::translation(std::round(sign * e * w), 0));
        }
    }
}

}  // namespace

static double clampedProgress(float progress) {
    return std::isfinite(progress) ? std::clamp(double(progress), 0.0, 1.0) : 0.0;
}

TransitionScenes transitionScenesShown(TransitionKind kind, float progress) {
    const double t = clampedProgress(progress);
    if (t <= 0) return {true, false};
    if (t >= 1) return {false, true};
    using K = TransitionKind;
    switch (kind) {
        case K::FadeThroughColor:
        case K::FlipAngular:
        case K::FlipHorizontal:
        case K::FlipVertical:
        case K::ZoomFlipAngular:
        case K::ZoomFlipHorizontal:
        case K::ZoomFlipVertical:
        case K::RotoZoom:
        case K::Progress: return {t < 0.5, t >= 0.5};
        case K::JumpZoom: return {t < 2.0 / 3, t >= 1.0 / 3};
        default: return {true, true};
    }
}

void drawBuiltInTransition(Surface& frame, const Surface& out, const Surface& in,
                           TransitionKind kind, Color3B fadeColor, float progress) {
    Painter p(frame, out, in);
    const double t = clampedProgress(progress);
    // The ends are exactly the scenes, whatever the kind.
    if (t <= 0) return p.scene(out);
    if (t >= 1) return p.scene(in);
    using K = TransitionKind;
    switch (kind) {
        case K::CrossFade:
            p.scene(out);
            p.scene(in, {}, toByte(t));
            break;
        case K::FadeThroughColor:
            p.scene(t < 0.5 ? out : in);
            p.fillAll(fadeColor, toByte(t < 0.5 ? 2 * t : 2 * (1 - t)));
            break;
        case K::TileFadeFromBottomLeft:
        case K::TileFadeDown:
        case K::TileFadeFromTopRight:
        case K::TileFadeUp: tileFade(p, kind, t); break;
        case K::FlipAngular:
        case K::FlipHorizontal:
        case K::FlipVertical: flip(p, kind, t, false); break;
        case K::ZoomFlipAngular:
        case K::ZoomFlipHorizontal:
        case K::ZoomFlipVertical: flip(p, kind, t, true); break;
        case K::JumpZoom: jumpZoom(p, t); break;
        case K::MoveInFromBottom:
        case K::MoveInFromLeft:
        case K::MoveInFromRight:
        case K::MoveInFromTop: moveIn(p, kind, t, false); break;
        case K::SlideInFromBottom:
        case K::SlideInFromLeft:
        case K::SlideInFromRight:
        case K::SlideInFromTop: moveIn(p, kind, t, true); break;
        case K::PageTurnForwards: pageTurn(p, t); break;
        case K::Progress:
            // The plain kind has no shape of its own: it cuts over halfway.
            p.scene(t < 0.5 ? out : in);
            break;
        case K::ProgressHorizontal:
        case K::ProgressInOut:
        case K::ProgressOutIn:
        case K::ProgressRadialCounterClockwise:
        case K::ProgressRadialClockwise:
        case K::ProgressVertical: progressWipe(p, kind, t); break;
        case K::RotoZoom: rotoZoom(p, t); break;
        case K::ShrinkGrow: shrinkGrow(p, t); break;
        case K::SplitColumns: split(p, true, t); break;
        case K::SplitRows: split(p, false, t); break;
        case K::TurnOffTiles: turnOffTiles(p, kind, t); break;
        case K::Custom: break;  // drawn from the scenes themselves
    }
}

}  // namespace moor
