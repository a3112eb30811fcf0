// Interface pictures: round buttons, exercise tiles, hints, arrows, the effort bar, the
// logo, popup panels, the checklist page and the tool shelf; and the shared symbols.
#include <cairo.h>

#include <cmath>
#include <set>
#include <stdexcept>

#include "assetgen/draw.h"

namespace moor::assetgen {

namespace {

// Draws the game's interface pictures on a Canvas whose origin is in the middle and whose y axis
// points up. uiDrawings pairs a kind name with a function that takes the canvas and a PictureJob,
// reads its settings from the job and paints from back to front, so the order of calls decides
// what covers what. Drawings that show a symbol pass its name to drawSymbol, which scales a box of
// about 100 units to the wanted size and picks the branch for that name. Bad names and missing
// required lists end in a std::runtime_error.
constexpr double kPi = 3.14159265358979323846;

void glyphSpeaker(Canvas& c, Rgba fg, bool on) {
    c.polygon({{-34, 14}, {-18, 14}, {4, 34}, {4, -34}, {-18, -14}, {-34, -14}});
    c.fillInk(fg, 4);
    if (on) {
        // Each sound wave is stroked twice, ink at 11 and then the colour at 6, which leaves a rim
        // of 2.5 on both sides. The arc is built again for the second stroke because the first one
        // uses up the path.
        for (double r : {18.0, 32.0}) {
            // Without a new sub-path, cairo_arc would join any current point to the start of the
            // arc with a straight line.
            cairo_new_sub_path(c.cr());
            cairo_arc(c.cr(), 4, 0, r, -kPi / 3.5, kPi / 3.5);
            c.stroke(c.ink(), 11);
            cairo_new_sub_path(c.cr());
            cairo_arc(c.cr(), 4, 0, r, -kPi / 3.5, kPi / 3.5);
            c.stroke(fg, 6);
        }
    } else {
        // Both bars of the cross go into one path per pass, ink first and red second, so the ink
        // of one bar cannot cut across the red of the other.
        for (int k : {0, 1}) {
            c.polyline({{16, -14}, {40, 14}});
            c.polyline({{16, 14}, {40, -14}});
            if (k == 0)
                c.stroke(c.ink(), 13);
            else
                c.stroke(c.palette().get("red").lighter(0.2), 7);
        }
    }
}

void glyphHome(Canvas& c, Rgba fg) {
    c.polygon({{-36, 2}, {0, 36}, {36, 2}, {26, 2}, {26, -32}, {-26, -32}, {-26, 2}});
    c.fillInk(fg, 4);
    c.roundRect(0, -18, 16, 28, 4);
    c.fillInk(c.palette().get("orange"), 3);
}

// The outline has 32 points, 11.25 degrees apart, that change radius in pairs: points 0 and 1 lie
// at 36, points 2 and 3 at 27, and so on. Four points make one tooth and one gap, which gives 8
// teeth.
void glyphGear(Canvas& c, Rgba fg) {
    std::vector<Vec> pts;
    for (int i = 0; i < 32; ++i) {
        double a = i * 2 * kPi / 32;
        double r = (i / 2) % 2 == 0 ? 36 : 27;
        pts.push_back({r * std::cos(a), r * std::sin(a)});
    }
    c.polygon(pts);
    c.fillInk(fg, 4);
    c.circle(0, 0, 11);
    c.fillInk(c.palette().get("sky"), 3);
}

void glyphShare(Canvas& c, Rgba fg) {
    Vec a{-22, 0}, b{20, 22}, d{20, -22};
    // Both ink lines come before both coloured ones. Finishing one link at a time would lay the
    // second link's ink over the first link's colour where they meet at a. The discs follow last
    // and hide the line ends.
    c.line(a, b, c.ink(), 11);
    c.line(a, d, c.ink(), 11);
    c.line(a, b, fg, 6);
    c.line(a, d, fg, 6);
    for (Vec v : {a, b, d}) {
        c.circle(v.x, v.y, 12);
        c.fillInk(fg, 4);
    }
}

// Squares of 26 stand 32 apart, which leaves gaps of 6 before the outline. Row 0 is the upper one
// (y = 16), so the colours read red, yellow, then green, sky below.
void glyphGrid(Canvas& c, const Palette& p) {
    const char* cols[] = {"red", "yellow", "green", "sky"};
    int k = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            c.roundRect(-16 + j * 32, 16 - i * 32, 26, 26, 7);
            c.fillInk(p.get(cols[k++]), 3.5);
        }
}

void glyphCross(Canvas& c, Rgba fg) {
    // Pass 0 lays both bars in ink at 20, pass 1 repeats them in colour at 12. The ink shows as an
    // outline of 4 round the whole cross, with no ink lines through the middle.
    for (int pass = 0; pass < 2; ++pass) {
        c.polyline({{-22, -22}, {22, 22}});
        c.polyline({{-22, 22}, {22, -22}});
        c.stroke(pass ? fg : c.ink(), pass ? 12 : 20);
    }
}

void glyphPlay(Canvas& c, Rgba fg) {
    c.path(
        "M-16 34 C-22 34 -24 30 -24 24 L-24 -24 C-24 -30 -20 -34 -14 -30 L30 -4 C34 -2 34 2 30 4 "
        "Z");
    c.fillInk(fg, 4.5);
}

void glyphTick(Canvas& c, Rgba fg) {
    // Same two passes as glyphCross: a wide ink stroke under a narrower coloured one, so an open
    // line gets an outline of 4.
    for (int pass = 0; pass < 2; ++pass) {
        c.polyline({{-28, 0}, {-8, -22}, {30, 24}});
        c.stroke(pass ? fg : c.ink(), pass ? 12 : 20);
    }
}

void glyphEraser(Canvas& c, const Palette& p) {
    c.save();
    c.rotate(30);
    c.roundRect(8, 0, 44, 30, 6);
    c.fillInk(p.get("pink"), 4);
    c.roundRect(-20, 0, 22, 30, 6);
    c.fillInk(p.get("sky"), 4);
    c.restore();
    // Drawn after the restore, so this streak stays level under the tilted eraser.
    c.line({-34, -30}, {30, -30}, p.get("white").alpha(0.8), 4);
}

void iconBike(Canvas& c, const Palette& p) {
    // The wheels share their centres, (-26, -14) and (26, -14), with the ends of the frame tubes
    // below. Move one and the other must follow.
    for (double x : {-26.0, 26.0}) {
        c.circle(x, -14, 18);
        c.stroke(c.ink(), 8);
        c.circle(x, -14, 18);
        c.stroke(p.get("silver"), 4);
    }
    c.tube({{-26, -14}, {-6, 12}, {18, 12}, {26, -14}}, 5, p.get("red"), 3);
    c.tube({{-6, 12}, {2, -14}, {-26, -14}}, 5, p.get("red"), 3);
    c.tube({{-10, 20}, {2, 20}}, 6, c.ink(), 0);
    c.tube({{18, 12}, {20, 26}, {28, 28}}, 5, p.get("silver"), 3);
}

void iconTreadmill(Canvas& c, const Palette& p) {
    c.path("M-40 -22 L30 -12 L34 -20 L-36 -30 Z");
    c.fillInk(p.get("navy"), 3.5);
    c.tube({{26, -14}, {30, 26}, {14, 30}}, 6, p.get("silver"), 3);
    c.roundRect(18, 30, 22, 10, 4);
    c.fillInk(p.get("sky"), 3);
    c.circle(-10, 6, 9);
    c.fillInk(p.get("skin"), 3);
    c.tube({{-10, -4}, {-6, -12}, {4, -18}}, 6, p.get("shorts"), 2.5);
    c.tube({{-10, -4}, {-18, -14}, {-22, -22}}, 6, p.get("shorts"), 2.5);
}

void iconDumbbells(Canvas& c, const Palette& p) {
    // Each dumbbell has its own save and restore, otherwise the second would be shifted and turned
    // on top of the first one's transform. The blue one comes later and lies over the red one.
    c.save();
    c.translate(-4, 10);
    c.rotate(30);
    drawDumbbell(c, 60, p.get("red"));
    c.restore();
    c.save();
    c.translate(6, -14);
    c.rotate(-20);
    drawDumbbell(c, 60, p.get("sky"));
    c.restore();
}

void iconRope(Canvas& c, const Palette& p) {
    // A little jumper with the rope sweeping under the feet.
    c.path("M-30 16 C-46 -60 46 -60 30 16");
    c.stroke(c.ink(), 8);
    c.path("M-30 16 C-46 -60 46 -60 30 16");
    c.stroke(p.get("purple"), 4);
    c.tube({{0, 2}, {0, -16}}, 16, p.get("shirt"), 3);
    c.tube({{-5, -22}, {-8, -32}}, 6, p.get("skin"), 2.5);
    c.tube({{5, -22}, {8, -32}}, 6, p.get("skin"), 2.5);
    c.circle(0, 20, 12);
    c.fillInk(p.get("skin"), 3);
    for (int s : {-1, 1}) {
        c.tube({{s * 8.0, 0}, {s * 28.0, 12}}, 6, p.get("skin"), 2.5);
        c.save();
        // The handles sit at (-30, 16) and (30, 16), the two ends of the rope's curve.
        c.translate(s * 30, 16);
        c.rotate(s * -30);
        c.roundRect(0, 0, 10, 22, 4);
        c.fillInk(p.get("yellow"), 3);
        c.restore();
    }
    for (int s : {-1, 1}) c.line({s * 40.0, -30}, {s * 46.0, -40}, p.get("sky"), 4);
}

void iconBall(Canvas& c, const Palette& p) {
    c.circle(0, 0, 36);
    c.fill(p.get("purple"), true);
    c.save();
    // The stripes are drawn wider than the ball, to x = 40 against a radius of 36, and the clip
    // trims them to its edge.
    c.setClipToPath();
    // Drops the circle from the current path, so that filling the first stripe does not fill the
    // whole ball again.
    c.newPath();
    c.path("M-40 -6 C-10 10 10 10 40 -6 L40 8 C10 24 -10 24 -40 8 Z");
    c.fill(p.get("pink"));
    c.path("M-40 -30 C-10 -16 10 -16 40 -30 L40 -20 C10 -6 -10 -6 -40 -20 Z");
    c.fill(p.get("yellow"));
    c.restore();
    // The circle is built again because the stripes replaced the path. It is stroked after the
    // restore, since the clip would cut off the outer half of the outline.
    c.circle(0, 0, 36);
    c.stroke(c.ink(), 4);
    c.gloss(-12, 14, 12, 9, 0.7);
}

void iconGlove(Canvas& c, const Palette& p) {
    c.path("M-22 -20 L-22 14 C-22 36 22 40 28 18 C34 -2 24 -16 14 -16 L14 -20 Z");
    c.fillInk(p.get("red"), 4);
    // The thumb is a separate shape over the palm, which gives it an outline of its own where the
    // two meet.
    c.path("M-22 4 C-36 4 -36 -16 -22 -14");
    c.fillInk(p.get("red"), 3.5);
    // The cuff spans y = -37 to -19 and so covers the bottom edge of the palm at -20. It has to
    // come after the palm.
    c.roundRect(-4, -28, 40, 18, 5);
    c.fillInk(p.get("white"), 4);
    c.gloss(2, 20, 14, 8, 0.6);
}

void iconBarbell(Canvas& c, const Palette& p) {
    c.roundRect(0, 0, 92, 7, 3);
    c.fillInk(p.get("silver"), 3);
    for (int s : {-1, 1}) {
        // The outer plate spans 28 to 40 and the inner one 17 to 27 on each side, so they do not
        // overlap, and the bar sticks out by 6 beyond them.
        c.roundRect(s * 34, 0, 12, 48, 5);
        c.fillInk(p.get("navy"), 3.5);
        c.roundRect(s * 22, 0, 10, 36, 4);
        c.fillInk(p.get("red"), 3.5);
    }
}

void iconPulldown(Canvas& c, const Palette& p) {
    c.tube({{-28, -36}, {-28, 36}, {28, 36}, {28, -36}}, 6, p.get("silver"), 3);
    c.line({0, 36}, {0, 14}, c.ink(), 3);
    c.tube({{-22, 12}, {22, 12}}, 6, p.get("navy"), 3);
    c.roundRect(18, -18, 14, 30, 3);
    c.fillInk(p.get("red"), 3);
    c.tube({{0, -6}, {0, 4}}, 4, c.ink(), 0);
    c.circle(0, -10, 9);
    c.fillInk(p.get("skin"), 3);
}

void iconButterfly(Canvas& c, const Palette& p) {
    c.roundRect(0, 0, 16, 70, 5);
    c.fillInk(p.get("silver"), 3.5);
    for (int s : {-1, 1}) {
        c.save();
        // Angle and x offset both change sign with s, which makes the two pads mirror images about
        // the post.
        c.rotate(s * 25);
        c.roundRect(s * 26, 10, 14, 40, 6);
        c.fillInk(p.get("red"), 3.5);
        c.restore();
    }
    c.roundRect(0, -30, 44, 10, 4);
    c.fillInk(p.get("navy"), 3);
}

void iconPushup(Canvas& c, const Palette& p) {
    // The ground lies at y = -28, just under the hand at -24 and the feet at -22. The body tube
    // rises from the feet to the shoulder, where the arm starts.
    c.line({-44, -28}, {44, -28}, p.get("green").darker(0.2), 5);
    c.tube({{-34, -22}, {20, -2}}, 12, p.get("shirt"), 3);
    c.tube({{16, -2}, {18, -24}}, 6, p.get("skin"), 3);
    c.circle(30, 4, 11);
    c.fillInk(p.get("skin"), 3);
}

void iconBone(Canvas& c, const Palette& p) {
    c.save();
    c.rotate(35);
    c.tube({{-22, 0}, {22, 0}}, 10, p.get("bone"), 3.5);
    for (int s : {-1, 1}) {
        for (int t : {-1, 1}) {
            c.circle(s * 24, t * 6, 8);
            c.fillInk(p.get("bone"), 3.5);
        }
    }
    // The shaft is drawn again without an outline, to paint over the parts of the knobs' outlines
    // that cross it.
    c.tube({{-22, 0}, {22, 0}}, 10, p.get("bone"), 0);
    c.restore();
}

// These names must match the fixed names that drawSymbol tests for. A name missing here is
// reported as unknown although it could be drawn, and a name without a branch there passes
// isKnownSymbol and then throws. The set is built on the first call and kept.
const std::set<std::string>& symbolNames() {
    static const std::set<std::string> names = {
        "speaker_on", "speaker_off", "home",      "gear",     "share",    "star",    "grid",
        "cross",      "play",        "tick",      "eraser",   "scissors", "syringe", "bandage",
        "xray",       "spray",       "heat_pack", "cotton",   "plaster",  "bone",    "bike",
        "treadmill",  "dumbbells",   "rope",      "ball",     "glove",    "barbell", "pulldown",
        "butterfly",  "pushup",      "ring",      "clipboard"};
    return names;
}

}  // namespace

// For "letter:" and "food:" only the prefix is checked here, not what follows it, so a food name
// that passes can still be one that drawFood has to deal with.
bool isKnownSymbol(const std::string& name) {
    return symbolNames().count(name) || name.rfind("letter:", 0) == 0 ||
           name.rfind("food:", 0) == 0;
}

// Draws a symbol centred on the current origin. The glyphs are laid out in a box of about 100
// units, so a size of 150 scales them by 1.5, outlines included. The option "fg" is a palette
// colour name, white by default, and only affects the branches that use fg; the icons with their
// own colours ignore it.
void drawSymbol(Canvas& c, const std::string& name, double size, const Json& options) {
    const Palette& p = c.palette();
    Rgba fg = p.get(options.is_object() && options.contains("fg") ? options["fg"].get<std::string>()
                                                                  : std::string("white"));
    c.save();
    c.scale(size / 100, size / 100);
    if (name == "speaker_on" || name == "speaker_off") {
        // The waves and the cross reach further right than the box reaches left, so the whole
        // glyph is moved left to look centred.
        c.translate(-6, 0);
        glyphSpeaker(c, fg, name == "speaker_on");
    } else if (name == "home") {
        glyphHome(c, fg);
    } else if (name == "gear") {
        glyphGear(c, fg);
    } else if (name == "share") {
        glyphShare(c, fg);
    } else if (name == "star") {
        c.star(0, 0, 5, 40, 18);
        c.fillInk(p.get("yellow"), 4.5);
        c.gloss(-8, 10, 12, 8, 0.6);
    } else if (name == "grid") {
        glyphGrid(c, p);
    } else if (name == "cross") {
        glyphCross(c, fg);
    } else if (name == "play") {
        glyphPlay(c, fg);
    } else if (name == "tick") {
        glyphTick(c, fg);
    } else if (name == "ring") {
        c.circle(0, 0, 38);
        c.stroke(c.ink(), 16);
        c.circle(0, 0, 38);
        c.stroke(fg, 9);
    } else if (name == "eraser") {
        glyphEraser(c, p);
    } else if (name == "scissors") {
        c.rotate(90);
        c.scale(0.9, 0.9);
        drawScissors(c, 40);
    } else if (name == "syringe") {
        c.rotate(-45);
        c.scale(0.9, 0.9);
        drawSyringe(c);
    } else if (name == "bandage") {
        c.rotate(35);
        drawBandageStrip(c, 1, 96, 36);
    } else if (name == "xray") {
        drawXrayScreen(c);
    } else if (name == "spray") {
        c.scale(0.85, 0.85);
        drawSprayBottle(c);
    } else if (name == "heat_pack") {
        c.scale(0.9, 0.9);
        drawHeatPack(c);
    } else if (name == "cotton") {
        c.scale(0.85, 0.85);
        drawCottonBall(c, false);
    } else if (name == "plaster") {
        c.roundRect(0, 0, 70, 54, 24);
        // The roll seen from the side: the body first, then the cream ellipse over its left end as
        // the cut face.
        c.fillInk(p.get("white"), 4);
        c.ellipse(-26, 0, 10, 26);
        c.fillInk(p.get("cream"), 4);
    } else if (name == "bone") {
        iconBone(c, p);
    } else if (name == "clipboard") {
        c.roundRect(0, -4, 64, 80, 8);
        c.fillInk(p.get("wood"), 4);
        c.roundRect(0, -8, 50, 62, 3);
        c.fillInk(p.get("white"), 3);
        c.polyline({{-14, -8}, {-4, -20}, {16, 8}});
        c.stroke(p.get("red"), 6);
    } else if (name == "bike") {
        iconBike(c, p);
    } else if (name == "treadmill") {
        iconTreadmill(c, p);
    } else if (name == "dumbbells") {
        iconDumbbells(c, p);
    } else if (name == "rope") {
        iconRope(c, p);
    } else if (name == "ball") {
        iconBall(c, p);
    } else if (name == "glove") {
        iconGlove(c, p);
    } else if (name == "barbell") {
        iconBarbell(c, p);
    } else if (name == "pulldown") {
        iconPulldown(c, p);
    } else if (name == "butterfly") {
        iconButterfly(c, p);
    } else if (name == "pushup") {
        iconPushup(c, p);
    } else if (name.rfind("letter:", 0) == 0) {
        std::string letters = name.substr(7);
        // One letter is drawn 62 high, while longer text drops to 44 to fit the same box. The
        // length is counted in bytes.
        double h = letters.size() > 1 ? 44 : 62;
        c.text(letters, 0, 0, h, fg, 5, true, 0.26);
    } else if (name.rfind("food:", 0) == 0) {
        c.scale(0.8, 0.8);
        drawFood(c, name.substr(5), false);
    } else {
        // The throw skips the restore at the end, so the save has to be undone here.
        c.restore();
        throw std::runtime_error("unknown symbol \"" + name + "\"");
    }
    c.restore();
}

namespace {

// Frames count from 1: frame 3 takes the third entry of "symbols", and frame 0 or a frame past the
// end throws. A negative frame means a single picture, which uses "symbol" instead.
std::string symbolOf(const PictureJob& job) {
    if (job.frame >= 0) {
        const Json& list = paramJson(job, "symbols");
        if (!list.is_array() || job.frame < 1 || size_t(job.frame) > list.size())
            throw std::runtime_error("no symbol for frame " + std::to_string(job.frame));
        return list[size_t(job.frame - 1)].get<std::string>();
    }
    return param(job, "symbol", std::string());
}

Rgba tileColour(const Canvas& c, const PictureJob& job) {
    if (job.frame >= 0) {
        const Json& list = paramJson(job, "colors");
        // The colours repeat when there are fewer of them than frames: with four colours, frame 6
        // takes index 5 % 4 = 1, the second one. The test for an empty list also keeps the
        // remainder from dividing by zero.
        if (list.is_array() && !list.empty())
            return c.palette().get(list[size_t(job.frame - 1) % list.size()].get<std::string>());
    }
    return colour(c, job, "color", "sky");
}

// A glossy round button with a symbol: the title's icons, the hospital's tools, close.
void drawRoundButton(Canvas& c, const PictureJob& job) {
    // The margin of 4 leaves room for the shadow and the outline. On a canvas of 128, r is 60: the
    // shadow reaches 63 below the middle and the outline 62 above it, both within 64.
    double r = std::min(c.width(), c.height()) / 2 - 4;
    Rgba base = tileColour(c, job);
    std::string shape = param(job, "shape", std::string("circle"));
    // Only adds the path; the caller fills or strokes it. Shadow, body and inner rim share it and
    // so keep the same shape at different sizes. Whatever is not "rounded" becomes a circle.
    auto outline = [&](double grow, double dy) {
        if (shape == "rounded")
            c.roundRect(0, dy, 2 * (r + grow), 2 * (r + grow), (r + grow) * 0.45);
        else
            c.circle(0, dy, r + grow);
    };
    outline(0, -3);
    c.fill(c.ink().alpha(0.3));
    outline(-1, 1);
    // The last argument keeps the path, which the ink stroke on the next line needs because it
    // builds none of its own.
    c.fillGradient(base.lighter(0.35), base.darker(0.15), r, -r, true);
    c.stroke(c.ink(), 4);
    outline(-r * 0.16, 1);
    c.stroke(c.palette().get("white").alpha(0.55), 3);
    c.gloss(-r * 0.25, r * 0.45, r * 0.55, r * 0.3, 0.55);
    Json options = Json::object();
    options["fg"] = param(job, "fg", std::string("white"));
    // With the default scale of 0.62 and r = 60 the symbol gets a size of 74.4, which fits inside
    // the white rim at radius 50.4.
    drawSymbol(c, symbolOf(job), r * 2 * param(job, "symbol_scale", 0.62), options);
}

// The exercise buttons: a bright tile with the exercise's picture on a white disc.
void drawTile(Canvas& c, const PictureJob& job) {
    // The 8 leaves 4 on each side, just what the shadow needs as it is moved down by 4.
    double s = std::min(c.width(), c.height()) - 8;
    Rgba base = tileColour(c, job);
    c.roundRect(0, -4, s, s, s * 0.22);
    c.fill(c.ink().alpha(0.3));
    c.roundRect(0, 0, s, s, s * 0.22);
    c.fillGradient(base.lighter(0.35), base.darker(0.1), s / 2, -s / 2, true);
    c.stroke(c.ink(), 4.5);
    c.circle(0, 0, s * 0.38);
    c.fill(c.palette().get("white").alpha(0.9), true);
    c.stroke(base.darker(0.25), 3);
    c.gloss(-s * 0.2, s * 0.3, s * 0.3, s * 0.14, 0.5);
    // On a tile with s = 150 the symbol gets 93 units inside a disc 114 across.
    drawSymbol(c, symbolOf(job), s * 0.62);
}

// Draws a straight arrow with its tip at "to". The two points must differ, because the direction
// is divided by their distance. The head is 20 long and takes its length from the shaft, so with
// points 50 apart the shaft measures 30.
void motionArrow(Canvas& c, Vec from, Vec to, Rgba col) {
    Vec d = to - from;
    double len = d.length();
    Vec u = d * (1 / len), n{-u.y, u.x};
    // The shaft ends at the base of the head; run on to the tip, its blunt end would show on both
    // sides of the point.
    Vec base = to - u * 20;
    for (int pass = 0; pass < 2; ++pass) {
        c.line(from, base, pass ? col : c.ink(), pass ? 9 : 16);
        c.polygon({to, base + n * 16, base - n * 16});
        if (pass) {
            c.fill(col);
        } else {
            // The stroke of 7 widens the head by 3.5, the same rim that the shaft gets from 16
            // against 9. It keeps the path so that the fill can use it again.
            c.stroke(c.ink(), 7, true);
            c.fill(c.ink());
        }
    }
}

void drawHint(Canvas& c, const PictureJob& job) {
    const Palette& p = c.palette();
    std::string kind = param(job, "kind", std::string("tap"));
    // The hints are laid out for a square of 150, so a canvas of 300 doubles them. The scale stays
    // in force for the rest of the drawing.
    double k = std::min(c.width(), c.height()) / 150;
    c.scale(k, k);
    Rgba accent = p.get("yellow");
    if (kind == "tap") {
        // Outlined rings round the fingertip, inside the picture, so they show on the light
        // walls of the gym.
        for (double r : {22.0, 38.0}) {
            c.circle(-3, 28, r);
            c.stroke(c.ink().alpha(r < 30 ? 0.9 : 0.5), 10);
            c.circle(-3, 28, r);
            c.stroke(accent.alpha(r < 30 ? 1.0 : 0.75), 5.5);
        }
        c.save();
        c.translate(4, -26);
        c.scale(0.8, 0.8);
        drawHand(c, 0.2);
        c.restore();
    } else if (kind == "swipe") {
        c.path("M-50 -20 C-40 30 0 56 50 50");
        c.stroke(c.ink(), 16);
        c.path("M-50 -20 C-40 30 0 56 50 50");
        c.stroke(accent, 9);
        // The arrowhead covers the blunt end of the curve at (50, 50) and carries it on to a tip
        // at x = 66.
        c.polygon({{66, 50}, {40, 66}, {42, 34}});
        c.fillInk(accent, 4);
        c.save();
        c.translate(-10, -16);
        c.rotate(-20);
        c.scale(0.75, 0.75);
        drawHand(c, 0);
        c.restore();
    } else if (kind == "pinch") {
        // The arrows start in opposite corners and both point towards the middle.
        motionArrow(c, {-66, 50}, {-28, 18}, accent);
        motionArrow(c, {66, -50}, {28, -18}, accent);
        for (int s : {-1, 1}) {
            c.save();
            // The turns are 180 degrees apart, so the hands face each other through the middle.
            // The turn comes before the shift, which makes the offset of 36 turn with the hand.
            c.rotate(s < 0 ? 40 : 220);
            c.translate(0, -36);
            c.scale(0.6, 0.6);
            drawHand(c, 0);
            c.restore();
        }
    } else {
        throw std::runtime_error("unknown hint \"" + kind + "\"");
    }
}

// The hint arrow points down when unrotated; the game turns it to point elsewhere.
void drawArrow(Canvas& c, const PictureJob& job) {
    double w = c.width(), h = c.height();
    Rgba col = colour(c, job, "color", "yellow");
    // Sizes are shares of the canvas, so the arrow stretches with it. On 100 by 100 the shaft runs
    // from x = -20 to 20, the head from -44 to 44 and the tip sits at y = -46.
    std::vector<Vec> shape = {{-w * 0.2, h * 0.46},  {w * 0.2, h * 0.46}, {w * 0.2, -h * 0.02},
                              {w * 0.44, -h * 0.02}, {0, -h * 0.46},      {-w * 0.44, -h * 0.02},
                              {-w * 0.2, -h * 0.02}};
    c.save();
    c.translate(2, -3);
    c.polygon(shape);
    c.fill(c.ink().alpha(0.3));
    c.restore();
    c.polygon(shape);
    c.fillGradient(col.lighter(0.3), col.darker(0.1), h / 2, -h / 2, true);
    c.stroke(c.ink(), 4.5);
    c.polyline({{-w * 0.08, h * 0.38}, {-w * 0.08, h * 0.05}});
    c.stroke(c.palette().get("white").alpha(0.6), 5);
}

// Drawn twice by the game, the progress below and a frame above: the tube's inside is
// half transparent, so the filled part (two layers) glows stronger than the empty part.
void drawBar(Canvas& c, const PictureJob&) {
    const Palette& p = c.palette();
    double w = c.width() - 10, h = c.height() - 8;
    // A corner radius of half the width makes the ends half circles, which needs a canvas taller
    // than it is wide.
    c.roundRect(0, 0, w, h, w / 2);
    // Built by hand because there are three colours. The gradient starts at the bottom: green low,
    // yellow just above the middle, red near the top. At an opacity of 0.55, two layers together
    // cover 1 - 0.45 * 0.45, about 80 percent.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, -h / 2, 0, h / 2);
    Rgba lo = p.get("green"), mid = p.get("yellow"), hi = p.get("red");
    cairo_pattern_add_color_stop_rgba(g, 0.0, lo.r, lo.g, lo.b, 0.55);
    cairo_pattern_add_color_stop_rgba(g, 0.55, mid.r, mid.g, mid.b, 0.55);
    cairo_pattern_add_color_stop_rgba(g, 0.85, hi.r, hi.g, hi.b, 0.55);
    cairo_pattern_add_color_stop_rgba(g, 1.0, hi.r, hi.g, hi.b, 0.6);
    cairo_set_source(c.cr(), g);
    // Keeps the path for the ink outline below.
    cairo_fill_preserve(c.cr());
    // The context holds its own reference to the pattern as its source, so this only gives up
    // ours.
    cairo_pattern_destroy(g);
    c.stroke(c.ink(), 5);
    for (int i = 1; i < 10; ++i) {
        double y = -h / 2 + h * i / 10;
        // Nine marks divide the tube into tenths; only the fifth, at half height, gets the longer
        // line.
        c.line({w / 2 - 2, y}, {w / 2 - (i % 5 == 0 ? 14 : 8), y}, c.ink(), 3);
    }
    // The highlight is h - w high, which is the straight part of the tube between its round ends.
    c.roundRect(-w * 0.18, 0, w * 0.16, h - w, w * 0.08);
    c.fill(p.get("white").alpha(0.45));
}

void drawLogo(Canvas& c, const PictureJob& job) {
    const Palette& p = c.palette();
    const Json& lines = paramJson(job, "lines");
    if (!lines.is_array() || lines.empty()) throw std::runtime_error("a logo needs \"lines\"");
    double n = double(lines.size());
    // The extra 0.35 of a line is spare room. Two lines on a height of 235 give lineH = 100, with
    // centres at y = 62.5 and -37.5.
    double lineH = c.height() / (n + 0.35);
    const char* fills[] = {"yellow", "orange", "pink", "sky"};
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string text = lines[i].get<std::string>();
        double y = c.height() / 2 - lineH * (i + 0.55);
        double capH = lineH * 0.72;
        double wanted = c.width() * 0.94;
        double tw = c.textWidth(text, capH, 0.26, 0.16);
        // A line that is too wide shrinks in height by the same ratio: measured at 1200 where 960
        // fits, it keeps 0.8 of its height. The last two arguments must be the same in textWidth
        // and text, or the measured width would not apply.
        if (tw > wanted) capH *= wanted / tw;
        c.text(text, 0, y, capH, p.get(fills[i % 4]), capH * 0.08, true, 0.26, 0.16);
    }
    // Sparkles around the name.
    for (Vec s :
         {Vec{c.width() * 0.44, c.height() * 0.32}, Vec{-c.width() * 0.45, -c.height() * 0.1},
          Vec{c.width() * 0.4, -c.height() * 0.38}}) {
        c.star(s.x, s.y, 4, 14, 4);
        c.fillInk(p.get("white"), 2.5);
    }
}

// Popup frames: a cream panel with a coloured header that shows what the popup offers.
void drawPanel(Canvas& c, const PictureJob& job) {
    const Palette& p = c.palette();
    double w = c.width() - 12, h = c.height() - 12;
    Rgba head = colour(c, job, "color", "sky");
    c.roundRect(3, -5, w, h, 36);
    c.fill(c.ink().alpha(0.3));
    c.roundRect(0, 0, w, h, 36);
    c.fillInk(p.get("cream"), 5);
    double headH = param(job, "header", 90.0);
    c.save();
    c.roundRect(0, 0, w, h, 36);
    // The header is a plain rectangle, and the clip rounds its upper corners to match the panel.
    c.setClipToPath();
    c.newPath();
    c.roundRect(0, h / 2 - headH / 2, w, headH, 0);
    c.fillGradient(head.lighter(0.3), head.darker(0.1), h / 2, h / 2 - headH);
    // Half discs hang 16 below the header as a scalloped edge. They use the darker end colour of
    // the gradient, so they blend with the bottom of the header.
    for (double x = -w / 2 + 30; x < w / 2; x += 60) {
        c.circle(x, h / 2 - headH, 16);
        c.fill(head.darker(0.1));
    }
    c.restore();
    c.line({-w / 2, h / 2 - headH}, {w / 2, h / 2 - headH}, c.ink(), 4);
    // The outline is drawn again because the header has covered its inner half along the top.
    c.roundRect(0, 0, w, h, 36);
    c.stroke(c.ink(), 5);
    c.save();
    double dash[] = {10, 10};
    // The dash pattern is part of the state that the restore brings back, so later outlines stay
    // solid.
    cairo_set_dash(c.cr(), dash, 2, 0);
    // With h = 400 and a header of 90 the dashed frame runs from y = -186 to 84. That is 26 below
    // the header, clear of the scallops, and 14 above the bottom edge.
    c.roundRect(0, -headH / 2 - 6, w - 40, h - headH - 40, 22);
    c.stroke(head.alpha(0.6), 4);
    c.restore();
    const Json& symbols = paramJson(job, "symbols");
    // The symbols are optional; without a list the header stays plain.
    if (symbols.is_array()) {
        double n = double(symbols.size());
        for (size_t i = 0; i < symbols.size(); ++i) {
            c.save();
            // Spreads the row evenly about the middle: three symbols under a header height of 90
            // land at x = -85.5, 0 and 85.5.
            c.translate((i - (n - 1) / 2) * headH * 0.95, h / 2 - headH / 2 + 4);
            c.circle(0, 0, headH * 0.38);
            c.fillInk(p.get("white"), 3.5);
            drawSymbol(c, symbols[i].get<std::string>(), headH * 0.58);
            c.restore();
        }
    }
}

// The notepad page: rows of a treatment picture and a box that the game ticks.
void drawChecklist(Canvas& c, const PictureJob& job) {
    const Palette& p = c.palette();
    double w = c.width() - 16, h = c.height() - 16;
    c.roundRect(4, -6, w, h, 18);
    c.fill(c.ink().alpha(0.3));
    c.roundRect(0, 0, w, h, 18);
    c.fillInk(p.get("paper"), 5);
    for (double y = h / 2 - 110; y > -h / 2 + 20; y -= 34)
        c.line({-w / 2 + 14, y}, {w / 2 - 14, y}, p.get("sky").alpha(0.35), 2.5);
    c.line({-w / 2 + 56, h / 2 - 70}, {-w / 2 + 56, -h / 2 + 10}, p.get("red").alpha(0.4), 3);
    // The binding with rings at the top.
    c.roundRect(0, h / 2 - 34, w, 52, 14);
    c.fillInk(p.get("red"), 4.5);
    for (double x = -w / 2 + 60; x < w / 2 - 40; x += 64) {
        c.roundRect(x, h / 2 - 12, 14, 40, 7);
        c.fillInk(p.get("silver"), 3.5);
    }
    c.star(w / 2 - 44, h / 2 - 34, 5, 16, 7);
    c.fillInk(p.get("yellow"), 3);
    const Json& rows = paramJson(job, "rows");
    if (!rows.is_array()) throw std::runtime_error("a checklist needs \"rows\"");
    for (const Json& row : rows) {
        // Each row must have a "symbol" and a "box" with the x and y of the tick box's centre,
        // measured from the middle of the page. A mark put on the page later has to use the same
        // point.
        double bx = row["box"][0].get<double>(), by = row["box"][1].get<double>();
        c.save();
        // The picture's centre is 86 left of the box. Taking off the disc's radius of 34 and half
        // the box, 26, leaves a gap of 26.
        c.translate(bx - 86, by);
        c.circle(0, 0, 34);
        c.fill(p.get("white"), true);
        c.stroke(p.get("sky").darker(0.1), 3);
        drawSymbol(c, row["symbol"].get<std::string>(), 58);
        c.restore();
        c.roundRect(bx, by, 52, 52, 10);
        c.fillInk(p.get("white"), 4.5);
        c.roundRect(bx, by, 40, 40, 7);
        c.stroke(p.get("sky").alpha(0.6), 2.5);
    }
}

void drawShelf(Canvas& c, const PictureJob& job) {
    const Palette& p = c.palette();
    double w = c.width() - 10, h = c.height() - 10;
    Rgba wood = p.get("wood");
    c.roundRect(0, 0, w, h, 20);
    c.fillGradient(wood.lighter(0.15), wood.darker(0.1), h / 2, -h / 2, true);
    c.stroke(c.ink(), 5);
    c.roundRect(0, 0, w - 26, h - 26, 12);
    c.fill(wood.darker(0.28));
    const Json& boards = paramJson(job, "boards");
    if (boards.is_array())
        for (const Json& b : boards) {
            // A board is given by the height of its centre above the middle of the shelf, negative
            // for the lower half.
            double y = b.get<double>();
            // The boards are 12 wider than the dark recess, so their ends overlap the frame by 6
            // on each side.
            c.roundRect(0, y, w - 14, 14, 5);
            c.fillInk(wood.lighter(0.2), 3.5);
            c.roundRect(0, y + 2, w - 30, 3, 1.5);
            c.fill(p.get("white").alpha(0.35));
        }
    for (double y = h / 2 - 40; y > -h / 2; y -= 90)
        c.line({-w / 2 + 20, y}, {-w / 2 + 34, y - 30}, wood.darker(0.4).alpha(0.35), 3);
    // The red top strip is wider than the shelf by 3 on each side, which still leaves 2 to the
    // canvas edge. It comes last to cover the upper frame.
    c.roundRect(0, h / 2 - 16, w + 6, 22, 10);
    c.fillInk(p.get("red"), 4);
}

// The workshop's tool panel under its three buttons.
void drawToolPanel(Canvas& c, const PictureJob&) {
    const Palette& p = c.palette();
    double w = c.width() - 10, h = c.height() - 10;
    c.roundRect(2, -5, w, h, 40);
    c.fill(c.ink().alpha(0.3));
    c.roundRect(0, 0, w, h, 40);
    c.fillGradient(p.get("purple").lighter(0.35), p.get("purple"), h / 2, -h / 2, true);
    c.stroke(c.ink(), 5);
    c.roundRect(0, 0, w - 24, h - 24, 30);
    c.stroke(p.get("white").alpha(0.45), 3);
    // The row of dots sits 18 above the bottom edge, just inside the white inner line at 12.
    for (double x = -w / 2 + 40; x < w / 2 - 20; x += 44) {
        c.circle(x, -h / 2 + 18, 4);
        c.fill(p.get("yellow"));
    }
}

// A thought bubble with what the character would like; its tail points down-left, to
// the head below it.
void drawBubble(Canvas& c, const PictureJob& job) {
    const Palette& p = c.palette();
    double W = c.width(), H = c.height();
    std::vector<std::pair<Vec, double>> puffs = {
        {{W * 0.1, H * 0.08}, H * 0.3},  {{-W * 0.14, H * 0.12}, H * 0.26},
        {{W * 0.3, H * 0.02}, H * 0.22}, {{-W * 0.3, H * 0.0}, H * 0.2},
        {{0, -H * 0.1}, H * 0.26},       {{W * 0.22, -H * 0.12}, H * 0.2}};
    // All puffs go into one path, 4.5 larger than their final size, and are filled with ink. The
    // white puffs then cover everything but a rim round the whole cloud; outlining them one by one
    // would leave lines inside it.
    for (auto& [v, r] : puffs) c.circle(v.x, v.y + H * 0.06, r + 4.5);
    c.fill(c.ink());
    for (auto& [v, r] : puffs) c.circle(v.x, v.y + H * 0.06, r);
    c.fill(p.get("white"));
    // The tail is two separate circles that shrink towards the lower left, each with its own
    // outline.
    for (auto [v, r] : std::vector<std::pair<Vec, double>>{{{-W * 0.34, -H * 0.3}, H * 0.07},
                                                           {{-W * 0.43, -H * 0.42}, H * 0.045}}) {
        c.circle(v.x, v.y, r);
        c.fillInk(p.get("white"), 4);
    }
    c.save();
    c.translate(W * 0.02, H * 0.08);
    drawSymbol(c, param(job, "symbol", std::string("food:apple")), H * 0.5);
    c.restore();
}

}  // namespace

// The table of drawing kinds; a new drawing function needs an entry here to be found by name. The
// list is built once and the reference stays valid while the program runs.
const std::vector<DrawKind>& uiDrawings() {
    static const std::vector<DrawKind> kinds = {
        {"round_button", drawRoundButton},
        {"tile", drawTile},
        {"hint", drawHint},
        {"arrow", drawArrow},
        {"bar", drawBar},
        {"logo", drawLogo},
        {"panel", drawPanel},
        {"checklist", drawChecklist},
        {"shelf", drawShelf},
        {"tool_panel", drawToolPanel},
        {"bubble", drawBubble},
    };
    return kinds;
}

}  // namespace moor::assetgen
