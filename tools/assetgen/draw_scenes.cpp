// Full-window backdrops, the shade, the x-ray machine, its lens and its start-up frames.
#include <cairo.h>

#include <cmath>
#include <stdexcept>

#include "assetgen/draw.h"

namespace moor::assetgen {

namespace {

// Paints full-window scenes and x-ray parts as vector shapes on a Canvas whose origin is the
// middle of the picture and whose y axis points up. The way in is the table at the end, which
// pairs kind names with functions taking the canvas and a PictureJob. The backdrop entry picks a
// scene by name, and the scenes are built from small helpers such as clouds, trees and windows.
// Later shapes cover earlier ones, so call order is depth order. Transforms, clip, dash and fill
// rule live in the shared canvas, so a change meant for one shape has to be undone before the
// next.
constexpr double kPi = 3.14159265358979323846;

// A small deterministic hash for scattering decorations without a random source.
double scatter(int i, int salt) {
    // Unsigned arithmetic wraps on overflow, which the mixing relies on. Multiplication binds
    // tighter than ^, so index and salt are each multiplied before they are combined.
    uint32_t x = uint32_t(i) * 2654435761u ^ uint32_t(salt) * 40503u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    // The result runs from 0 to 0.9999 in steps of 0.0001 and never reaches 1. The same index and
    // salt give the same value on every run; callers change the salt to get an unrelated value for
    // the same item.
    return (x % 10000) / 10000.0;
}

// Draws a cloud centred near (x, y) at scale s. The puff offsets and radii are in the cloud's own
// units, so the translate and scale must come before any circle.
void cloud(Canvas& c, double x, double y, double s, double alpha = 1.0) {
    const Palette& p = c.palette();
    std::vector<std::pair<Vec, double>> puffs = {
        {{-40, 0}, 26}, {{-12, 14}, 34}, {{22, 10}, 30}, {{46, -2}, 22}, {{0, -8}, 28}};
    c.save();
    c.translate(x, y);
    c.scale(s, s);
    // All puffs go into one path and are filled once, so a translucent fill does not get denser
    // where they overlap. The extra 3 units of radius leave a darker rim round the white puffs
    // painted next.
    for (auto& [v, r] : puffs) c.circle(v.x, v.y, r + 3);
    c.fill(p.get("sky").darker(0.15).alpha(0.5 * alpha));
    for (auto& [v, r] : puffs) c.circle(v.x, v.y, r);
    c.fill(p.get("white").alpha(alpha));
    c.ellipse(-10, 18, 22, 10);
    c.fill(p.get("white").alpha(alpha));
    c.restore();
}

void tree(Canvas& c, double x, double y, double s) {
    const Palette& p = c.palette();
    c.save();
    c.translate(x, y);
    c.scale(s, s);
    c.roundRect(0, 20, 16, 60, 6);
    c.fillInk(p.get("brown"), 4);
    // Each crown circle is filled and inked on its own, so a later one hides the outlines beneath
    // it. The trunk spans y -10 to 50 and is drawn first, so the crown covers its top.
    for (auto [v, r] : std::vector<std::pair<Vec, double>>{
             {{0, 80}, 42}, {{-30, 60}, 30}, {{30, 60}, 30}, {{0, 110}, 30}}) {
        c.circle(v.x, v.y, r);
        c.fillInk(p.get("leaf"), 4);
    }
    c.gloss(-14, 96, 22, 14, 0.35);
    c.restore();
}

void flower(Canvas& c, double x, double y, Rgba petal) {
    const Palette& p = c.palette();
    c.line({x, y - 16}, {x, y}, p.get("leaf").darker(0.2), 3);
    // Five petals, 72 degrees apart, share one path and one fill. They cover the top of the stem,
    // and the yellow centre goes on last to hide where they meet.
    for (int k = 0; k < 5; ++k) {
        Vec o = rotated({0, 7}, k * 72);
        c.circle(x + o.x, y + o.y, 5.5);
    }
    c.fill(petal);
    c.circle(x, y, 4);
    c.fill(p.get("yellow"));
}

void titleBackdrop(Canvas& c) {
    const Palette& p = c.palette();
    double W = c.width(), H = c.height();
    c.roundRect(0, 0, W, H, 0);
    c.fillGradient(p.get("sky").darker(0.1), p.get("sky").lighter(0.55), H / 2, -H * 0.2);
    // Sun with soft rays, top centre behind the name.
    for (int k = 0; k < 16; ++k) {
        // Each ray is the same triangle turned about the sun's centre; 16 steps of 22.5 degrees
        // close the circle. The restore stops the turns from adding up. A ray is about 6.5 degrees
        // wide, so neighbours do not overlap and the faint white stays even.
        c.save();
        c.translate(0, H * 0.36);
        c.rotate(k * 22.5);
        c.polygon({{0, 0}, {-40, 700}, {40, 700}});
        c.fill(p.get("white").alpha(0.07));
        c.restore();
    }
    c.circle(0, H * 0.36, 120);
    // The gradient fades out at 220 but the disc ends at 120, a little over halfway, so the sun
    // keeps a visible edge instead of melting into the sky.
    c.fillRadial(p.get("yellow").lighter(0.5).alpha(0.9), p.get("yellow").alpha(0), 0, H * 0.36,
                 220);
    // Separate salts for x, height and size keep the three from moving together. Heights fall
    // between 0.05 and 0.45 of H above the middle, and scales between 0.7 and 1.3.
    for (int i = 0; i < 6; ++i)
        cloud(c, -W / 2 + W * scatter(i, 3), H * (0.05 + 0.4 * scatter(i, 7)),
              0.7 + 0.6 * scatter(i, 11), 0.95);
    // Rolling hills, back to front.
    c.path("M-400 -60 C-250 40 -120 20 0 -40 C120 -90 260 10 400 -30 L400 -520 L-400 -520 Z");
    // The hills use fixed coordinates, 400 units to each side and down to -520, while the sky
    // follows W and H. A picture wider than 800 or taller than 1040 would show sky beyond them.
    c.fillGradient(p.get("green").lighter(0.35), p.get("green").lighter(0.1), 20, -300);
    c.path(
        "M-400 -170 C-220 -90 -60 -120 80 -170 C220 -220 320 -150 400 -130 L400 -520 L-400 -520 Z");
    c.fillGradient(p.get("green").lighter(0.1), p.get("green").darker(0.1), -100, -520);
    tree(c, -300, -120, 1.1);
    tree(c, 310, -110, 0.9);
    tree(c, -220, -60, 0.6);
    // A winding path.
    c.path(
        "M-60 -520 C-20 -420 120 -380 60 -300 C20 -250 80 -210 120 -180 L150 -185 C110 -215 60 "
        "-250 "
        "100 -300 C170 -380 40 -430 60 -520 Z");
    c.fill(p.get("cream").alpha(0.85));
    const char* petals[] = {"pink", "white", "yellow", "red", "lilac"};
    for (int i = 0; i < 40; ++i) {
        // The flowers fall between y -510 and -210, on the nearer ground. They are drawn after the
        // path, so some may land on it.
        double x = -W / 2 + W * scatter(i, 21), y = -510 + 300 * scatter(i, 23);
        flower(c, x, y, p.get(petals[i % 5]));
    }
}

void splashBackdrop(Canvas& c) {
    const Palette& p = c.palette();
    double W = c.width(), H = c.height();
    c.roundRect(0, 0, W, H, 0);
    c.fillRadial(p.get("yellow").lighter(0.3), p.get("orange"), 0, 80, H * 0.75);
    for (int k = 0; k < 20; ++k) {
        c.save();
        c.translate(0, 80);
        c.rotate(k * 18);
        c.polygon({{0, 0}, {-60, 900}, {60, 900}});
        c.fill(p.get("white").alpha(0.12));
        c.restore();
    }
    for (int i = 0; i < 24; ++i) {
        double x = -W / 2 + W * scatter(i, 5), y = -H / 2 + H * scatter(i, 9);
        // Both radii use salt 13, so they grow together, from 8 and 4 to nearly 18 and 8. With
        // different salts the points would vary from sharp to blunt.
        c.star(x, y, 5, 8 + 10 * scatter(i, 13), 4 + 4 * scatter(i, 13));
        c.fill(p.get("white").alpha(0.7));
    }
    // A big friendly face.
    c.circle(0, 110, 170);
    c.fillInk(p.get("skin"), 8);
    c.path("M-120 200 C-80 300 80 300 120 200 C60 240 -60 240 -120 200 Z");
    c.fillInk(p.get("hair"), 6);
    c.roundRect(0, 215, 300, 36, 18);
    c.fillInk(p.get("band"), 6);
    for (int s : {-1, 1}) {
        c.ellipse(s * 60, 120, 30, 38);
        c.fillInk(p.get("white"), 5);
        // The pupil shift is not multiplied by s, so both eyes look the same way rather than
        // mirroring each other. The same holds for the highlights.
        c.circle(s * 60 + 6, 112, 17);
        c.fill(c.ink());
        c.circle(s * 60 + 12, 122, 6);
        c.fill(p.get("white"));
        c.ellipse(s * 105, 50, 26, 16);
        c.fill(p.get("pink").alpha(0.6));
    }
    c.path("M-70 40 C-40 -30 40 -30 70 40 C30 20 -30 20 -70 40 Z");
    c.fillInk(p.get("red").darker(0.2), 5);
    // The width is measured at height 1, so dividing the room by it gives the tallest text that
    // fits, capped at 84. With W at 700 and a unit width of 8, 640 / 8 gives 80. The last two
    // arguments must match those in the text call below, or the fit is measured for different
    // lettering.
    double nameH = std::min(84.0, (W - 60) / c.textWidth("BRINDLEMOOR", 1.0, 0.26, 0.14));
    c.text("BRINDLEMOOR", 0, -190, nameH, p.get("white"), nameH * 0.1, true, 0.26, 0.14);
    c.text("GYM AND CARE", 0, -300, 44, p.get("yellow").lighter(0.4), 5, true, 0.24, 0.16);
}

// Draws a window centred on (x, y), where w and h are the size of the glass; the frame adds 12 on
// each side. Curtains reach further still, 26 past the glass at the sides, so neighbours need that
// much room.
void window(Canvas& c, double x, double y, double w, double h, bool curtains) {
    const Palette& p = c.palette();
    c.roundRect(x, y, w + 24, h + 24, 12);
    c.fillInk(p.get("white"), 5);
    c.roundRect(x, y, w, h, 6);
    // The final true keeps the path after filling, so the stroke that follows outlines the same
    // pane.
    c.fillGradient(p.get("sky").lighter(0.2), p.get("sky").lighter(0.6), y + h / 2, y - h / 2,
                   true);
    c.stroke(c.ink(), 4);
    // Nothing clips the clouds to the glass; their small scale and offset keep them inside. With w
    // at 220 the left one reaches 44 + 31 = 75 from the middle, short of the pane's edge at 110.
    cloud(c, x - w * 0.2, y + h * 0.15, 0.45);
    cloud(c, x + w * 0.25, y - h * 0.1, 0.35);
    c.line({x, y + h / 2}, {x, y - h / 2}, p.get("white"), 10);
    c.line({x - w / 2, y}, {x + w / 2, y}, p.get("white"), 10);
    c.line({x, y + h / 2}, {x, y - h / 2}, c.ink(), 2);
    if (curtains)
        for (int s : {-1, 1}) {
            // Multiplying the offsets by s mirrors one outline to both sides. The curtain is
            // widest at the top and narrows to a point at the outer edge: with w at 230 it starts
            // 85 to 141 from the middle and ends at 141.
            c.path(
                "M" + std::to_string(x + s * (w / 2 + 26)) + " " + std::to_string(y + h / 2 + 24) +
                " L" + std::to_string(x + s * (w / 2 - 30)) + " " + std::to_string(y + h / 2 + 24) +
                " C" + std::to_string(x + s * (w / 2 - 10)) + " " + std::to_string(y) + " " +
                std::to_string(x + s * (w / 2 + 10)) + " " + std::to_string(y - h / 3) + " " +
                std::to_string(x + s * (w / 2 + 26)) + " " + std::to_string(y - h / 2 - 10) + " Z");
            c.fillInk(p.get("pink"), 4);
        }
}

void clock(Canvas& c, double x, double y, double r) {
    const Palette& p = c.palette();
    c.circle(x, y, r);
    c.fillInk(p.get("white"), 5);
    c.circle(x, y, r - 8);
    c.stroke(p.get("red"), 4);
    for (int k = 0; k < 12; ++k) {
        // The marks run from r - 20 to r - 14, inside the red ring at r - 8. These insets do not
        // scale, so r has to be well above 20. The hands below are fixed and show no real time.
        Vec a = rotated({0, r - 14}, k * 30), b = rotated({0, r - 20}, k * 30);
        c.line({x + a.x, y + a.y}, {x + b.x, y + b.y}, c.ink(), 3);
    }
    c.line({x, y}, {x, y + r * 0.55}, c.ink(), 5);
    c.line({x, y}, {x + r * 0.4, y - r * 0.1}, c.ink(), 5);
}

void gymBackdrop(Canvas& c) {
    const Palette& p = c.palette();
    double W = c.width(), H = c.height();
    // Wall, floor, mat and racks are all placed from this height, so changing it moves them
    // together. The windows, clock and posters have their own coordinates and stay put.
    double floorTop = -110;  // screen y 402: the character's feet stand just below it
    c.roundRect(0, 0, W, H, 0);
    c.fillGradient(p.get("wall"), p.get("wall").darker(0.06), H / 2, floorTop);
    // Wide stripe and wainscot.
    c.roundRect(0, floorTop + 150, W, 30, 0);
    c.fill(p.get("orange").alpha(0.5));
    // Rectangles are given by their centre, so 120 high at floorTop + 60 covers exactly floorTop
    // to floorTop + 120, where the line below marks its upper edge.
    c.roundRect(0, floorTop + 60, W, 120, 0);
    c.fill(p.get("wall").darker(0.12));
    c.line({-W / 2, floorTop + 120}, {W / 2, floorTop + 120}, c.ink().alpha(0.35), 4);
    window(c, -170, 170, 220, 180, false);
    window(c, 190, 170, 220, 180, false);
    clock(c, 10, 330, 42);
    // Poster with a dumbbell, and a mirror.
    c.roundRect(-260, 10, 120, 90, 10);
    c.fillInk(p.get("yellow"), 4);
    c.save();
    // The dumbbell takes no position, so the origin is moved onto the poster and put back
    // afterwards.
    c.translate(-260, 14);
    drawDumbbell(c, 80, p.get("red"));
    c.restore();
    c.roundRect(260, 10, 110, 90, 10);
    c.fillInk(p.get("sky").lighter(0.4), 4);
    c.save();
    c.translate(260, 14);
    c.scale(0.8, 0.8);
    drawSymbol(c, "star", 80);
    c.restore();
    // Wooden floor with planks in perspective.
    c.polygon({{-W / 2, floorTop}, {W / 2, floorTop}, {W / 2, -H / 2}, {-W / 2, -H / 2}});
    c.fillGradient(p.get("wood").lighter(0.2), p.get("wood").darker(0.05), floorTop, -H / 2);
    c.line({-W / 2, floorTop}, {W / 2, floorTop}, c.ink(), 5);
    // Plank edges are 50 apart at the wall and 150 apart at the bottom, so they spread towards the
    // viewer. The cross lines below have gaps of 60, 90 and 120, widening the same way.
    for (int i = -7; i <= 7; ++i)
        c.line({i * 50.0, floorTop}, {i * 150.0, -H / 2}, p.get("wood").darker(0.2), 3);
    for (double y : {floorTop - 60, floorTop - 150, floorTop - 270})
        c.line({-W / 2, y}, {W / 2, y}, p.get("wood").darker(0.15), 2.5);
    // A soft mat where the character works out.
    c.ellipse(0, floorTop - 40, 250, 44);
    c.fill(p.get("teal").alpha(0.35));
    // Dumbbell racks at both walls.
    for (int s : {-1, 1}) {
        c.roundRect(s * 340, floorTop + 40, 70, 120, 8);
        c.fillInk(p.get("silver"), 4);
        for (int k = 0; k < 3; ++k) {
            c.save();
            // The three shelves sit at 80, 44 and 8 above the floor line, within the rack, which
            // spans 100 above to 20 below it.
            c.translate(s * 340, floorTop + 80 - k * 36);
            c.scale(0.55, 0.55);
            drawDumbbell(c, 100, p.get(k == 0 ? "red" : k == 1 ? "sky" : "green"));
            c.restore();
        }
    }
}

void hospitalBackdrop(Canvas& c) {
    const Palette& p = c.palette();
    double W = c.width(), H = c.height();
    double floorTop = -200;
    c.roundRect(0, 0, W, H, 0);
    c.fillGradient(p.get("mint").lighter(0.3), p.get("mint"), H / 2, floorTop);
    for (double x = -W / 2; x < W / 2; x += 48)
        c.line({x, H / 2}, {x, floorTop}, p.get("white").alpha(0.25), 6);
    c.roundRect(0, floorTop + 70, W, 18, 0);
    c.fill(p.get("teal").alpha(0.6));
    window(c, 190, 230, 230, 200, true);
    // Red cross sign and a heart poster.
    c.roundRect(-40, 300, 130, 130, 24);
    c.fillInk(p.get("white"), 5);
    // Both bars of the cross are in one path. With the winding fill rule their shared square stays
    // red; an even-odd rule left on by an earlier drawing would leave it white.
    c.roundRect(-40, 300, 86, 28, 6);
    c.roundRect(-40, 300, 28, 86, 6);
    c.fill(p.get("red"));
    c.roundRect(-210, 120, 110, 130, 10);
    c.fillInk(p.get("white"), 4);
    c.heart(-210, 120, 34);
    c.fillInk(p.get("red"), 4);
    c.polyline({{-255, 66}, {-232, 66}, {-222, 86}, {-210, 50}, {-198, 76}, {-165, 76}});
    c.stroke(p.get("green"), 4);
    clock(c, 100, 40, 36);
    // A potted plant in the right corner.
    c.polygon(
        {{300, floorTop + 10}, {360, floorTop + 10}, {352, floorTop - 50}, {308, floorTop - 50}});
    c.fillInk(p.get("orange"), 4);
    for (double a : {-35.0, -10.0, 15.0, 40.0}) {
        c.save();
        // The origin is moved to the middle of the pot's rim, so each leaf turns about its foot
        // and they fan out from one point.
        c.translate(330, floorTop + 10);
        c.rotate(a);
        c.ellipse(0, 50, 14, 46);
        c.fillInk(p.get("leaf"), 3.5);
        c.restore();
    }
    // Tiled floor.
    c.polygon({{-W / 2, floorTop}, {W / 2, floorTop}, {W / 2, -H / 2}, {-W / 2, -H / 2}});
    c.fillGradient(p.get("tile").lighter(0.15), p.get("tile"), floorTop, -H / 2);
    c.line({-W / 2, floorTop}, {W / 2, floorTop}, c.ink(), 5);
    // The same perspective trick as the gym floor, with tile edges going from 60 apart at the wall
    // to 140 at the bottom.
    for (int i = -8; i <= 8; ++i)
        c.line({i * 60.0, floorTop}, {i * 140.0, -H / 2}, p.get("tile").darker(0.15), 2.5);
    for (double y : {floorTop - 50, floorTop - 120, floorTop - 210})
        c.line({-W / 2, y}, {W / 2, y}, p.get("tile").darker(0.15), 2.5);
    c.ellipse(60, floorTop - 90, 170, 30);
    c.fill(c.ink().alpha(0.08));
}

void boardBackdrop(Canvas& c) {
    const Palette& p = c.palette();
    double W = c.width(), H = c.height();
    c.roundRect(0, 0, W, H, 40);
    c.fillGradient(p.get("wood").lighter(0.1), p.get("wood").darker(0.1), H / 2, -H / 2, true);
    c.stroke(c.ink(), 6);
    c.roundRect(0, 0, W - 70, H - 70, 26);
    c.fillGradient(p.get("sky").lighter(0.7), p.get("sky").lighter(0.45), H / 2, -H / 2, true);
    c.stroke(c.ink(), 5);
    const char* splash[] = {"red", "yellow", "green", "purple", "orange", "pink"};
    for (int i = 0; i < 14; ++i) {
        // A random angle with a distance of 0.8 to 1.0 of an ellipse keeps the splashes near the
        // rim and the middle clear for what goes on top. With W at 800, rx is 330, so a splash at
        // angle 0 lands between x 264 and 330.
        double a = scatter(i, 31) * 2 * kPi;
        double rx = (W - 140) / 2, ry = (H - 140) / 2;
        double x = std::cos(a) * rx * (0.8 + 0.2 * scatter(i, 37)),
               y = std::sin(a) * ry * (0.8 + 0.2 * scatter(i, 41));
        double r = 14 + 20 * scatter(i, 43);
        Rgba col = p.get(splash[i % 6]).alpha(0.75);
        c.circle(x, y, r);
        c.fill(col);
        for (int k = 0; k < 5; ++k) {
            // The index i * 7 + k differs for every droplet because k stays below 7. A droplet
            // reaches at most about 2.02 r, under 69 for the largest splash, so it stays within
            // the 70 units left between the ellipse and the board's edge.
            Vec d = rotated({0, r * (1.3 + 0.5 * scatter(i * 7 + k, 47))},
                            k * 72 + 30 * scatter(i, 53));
            c.circle(x + d.x, y + d.y, r * 0.22);
            c.fill(col);
        }
    }
    for (Vec s : {Vec{-W / 2 + 60, H / 2 - 60}, Vec{W / 2 - 60, H / 2 - 60},
                  Vec{-W / 2 + 60, -H / 2 + 60}, Vec{W / 2 - 60, -H / 2 + 60}}) {
        c.circle(s.x, s.y, 14);
        c.fillInk(p.get("silver"), 4);
    }
}

// Picks the scene by exact, case-sensitive name. A name with no branch throws instead of leaving
// an empty picture, so a new scene needs its branch here.
void drawBackdrop(Canvas& c, const PictureJob& job) {
    std::string scene = param(job, "scene", std::string());
    if (scene == "title")
        titleBackdrop(c);
    else if (scene == "splash")
        splashBackdrop(c);
    else if (scene == "gym")
        gymBackdrop(c);
    else if (scene == "hospital")
        hospitalBackdrop(c);
    else if (scene == "board")
        boardBackdrop(c);
    else
        throw std::runtime_error("unknown scene \"" + scene + "\"");
}

void drawShade(Canvas& c, const PictureJob& job) {
    c.roundRect(0, 0, c.width(), c.height(), 0);
    // The default is black at alpha a0, which is 160 of 255 or about 63 percent, so the scene
    // underneath stays visible.
    c.fill(colour(c, job, "color", "#000000a0"));
}

// Opaque where the lens is: the game turns the opaque part into the x-ray's window.
void drawLens(Canvas& c, const PictureJob&) {
    double r = std::min(c.width(), c.height()) / 2;
    // One unit of margin keeps the soft edge of the circle from being cut off at the picture's
    // border.
    c.circle(0, 0, r - 1);
    c.fill(c.palette().get("#000000ff"));
}

// The x-ray head: a ring that frames the lens, on an arm from the machine. The ring sits
// where the game puts the lens, relative to the head's position.
void drawXrayMachine(Canvas& c, const PictureJob& job) {
    const Palette& p = c.palette();
    const Json& at = paramJson(job, "lens");
    // The job gives the lens centre as an array of two numbers, x then y. Anything that is not an
    // array falls back to (-180, -15). The arm and ring follow this point, while the machine body
    // stays fixed.
    Vec lens{at.is_array() ? at[0].get<double>() : -180, at.is_array() ? at[1].get<double>() : -15};
    double inner = param(job, "lens_radius", 86.0);
    Rgba body = p.get("silver").lighter(0.2), trim = p.get("sky");
    // Arm.
    c.tube({{lens.x + inner + 6, lens.y}, {60, lens.y}, {110, 10}}, 26, body, 4);
    // Machine body.
    c.roundRect(170, 0, 200, 200, 30);
    c.fillGradient(body.lighter(0.3), body.darker(0.1), 100, -100, true);
    c.stroke(c.ink(), 5);
    c.roundRect(170, 30, 150, 90, 14);
    c.fillInk(p.get("xray"), 4);
    c.save();
    c.translate(170, 30);
    drawSymbol(c, "bone", 84);
    c.restore();
    for (int k = 0; k < 3; ++k) {
        c.circle(120 + k * 34, -50, 11);
        c.fillInk(p.get(k == 0 ? "red" : k == 1 ? "yellow" : "green"), 3.5);
    }
    c.roundRect(170, -86, 120, 16, 8);
    c.fillInk(trim, 3.5);
    // The ring; its inside stays clear so the lens shows through.
    c.circle(lens.x, lens.y, inner + 16);
    c.circle(lens.x, lens.y, inner);
    // With two circles in one path, even-odd fills only the band between them, by default from
    // radius 86 to 102. The kept path then lets one stroke ink both edges. The rule is canvas
    // state with no save around it, so it is set back by hand or later overlapping shapes would
    // get holes.
    cairo_set_fill_rule(c.cr(), CAIRO_FILL_RULE_EVEN_ODD);
    c.fillGradient(trim.lighter(0.3), trim.darker(0.15), lens.y + inner, lens.y - inner, true);
    cairo_set_fill_rule(c.cr(), CAIRO_FILL_RULE_WINDING);
    c.stroke(c.ink(), 4.5);
    for (int k = 0; k < 8; ++k) {
        // The studs sit at inner + 8, the middle of the 16-unit band.
        Vec d = rotated({0, inner + 8}, k * 45);
        c.circle(lens.x + d.x, lens.y + d.y, 3.5);
        c.fill(p.get("white"));
    }
}

// The x-ray warming up: a dark screen opening with a sweeping scan line.
void drawScan(Canvas& c, const PictureJob& job) {
    const Palette& p = c.palette();
    double R = std::min(c.width(), c.height()) / 2 - 2;
    double t = job.phase;
    // The screen opens from a quarter of R at phase 0 to full size at 1 / 1.6 = 0.625, then the
    // min holds it there. R is 2 short of the border, leaving room for the outer half of the
    // 4-unit stroke.
    double r = R * (0.25 + 0.75 * std::min(1.0, t * 1.6));
    c.circle(0, 0, r);
    c.fillRadial(p.get("xray").lighter(0.25), p.get("xray").darker(0.3), 0, 0, r, true);
    c.stroke(p.get("green").lighter(0.2), 4);
    c.save();
    c.circle(0, 0, r);
    // The scan lines span the whole width and the bar is 2 * r wide, so the clip is what trims
    // them to the round screen. newPath keeps the circle from joining the first line's path, and
    // the restore below lifts the clip.
    c.setClipToPath();
    c.newPath();
    for (double y = -r; y < r; y += 12) c.line({-r, y}, {r, y}, p.get("green").alpha(0.18), 2);
    // The fractional part makes the bar climb from bottom to top and start again, two and a half
    // times over phase 0 to 1. At phase 0.2 it is halfway, at sweep 0, and at 0.4 it jumps back to
    // the bottom.
    double sweep = -r + 2 * r * std::fmod(t * 2.5, 1.0);
    c.roundRect(0, sweep, 2 * r, 10, 5);
    c.fill(p.get("green").lighter(0.4).alpha(0.8));
    // The three rings grow slowly with the phase. The largest goes from 0.54 r to 0.9 r, so it
    // stays inside the screen.
    for (int k = 1; k <= 3; ++k) {
        c.circle(0, 0, r * (0.3 * k) * (0.6 + 0.4 * t));
        c.stroke(p.get("green").alpha(0.35), 3);
    }
    c.restore();
}

void drawLensMarker(Canvas& c, const PictureJob& job) {
    const Palette& p = c.palette();
    double R = std::min(c.width(), c.height()) / 2 - 4;
    if (param(job, "style", std::string("play")) == "ring") {
        c.save();
        double dash[] = {18, 12};
        // The dash lasts until the restore, so both strokes share it and the yellow dashes lie on
        // the ink ones. Widths of 14 and 8 leave 3 units of ink showing on each side.
        cairo_set_dash(c.cr(), dash, 2, 0);
        c.circle(0, 0, R - 6);
        c.stroke(c.ink(), 14);
        c.circle(0, 0, R - 6);
        c.stroke(p.get("yellow"), 8);
        c.restore();
    } else {
        // A play badge on the lower right of the ring, so the broken bone in the middle stays
        // in sight; the whole picture is the button.
        c.translate(R * 0.5, -R * 0.5);
        double r = R * 0.44;
        c.circle(0, 0, r);
        c.fillGradient(p.get("green").lighter(0.35), p.get("green").darker(0.1), r, -r, true);
        c.stroke(c.ink(), 5);
        c.save();
        c.translate(r * 0.1, 0);
        // The triangle is drawn for a badge of radius 50, and this scales it to the real one.
        c.scale(r / 50, r / 50);
        c.path(
            "M-16 30 C-22 30 -24 26 -24 20 L-24 -20 C-24 -26 -20 -30 -14 -26 L26 -4 C30 -2 30 2 26 "
            "4 Z");
        c.fillInk(p.get("white"), 4);
        c.restore();
        c.gloss(-r * 0.3, r * 0.45, r * 0.45, r * 0.22, 0.6);
    }
}

// The round fade: opaque all over but for a small round hole in the middle. Scaled up
// around the window centre the hole swallows the window; at scale 1 only the hole shows.
void drawIris(Canvas& c, const PictureJob& job) {
    const Palette& p = c.palette();
    double hole = param(job, "hole_radius", 44.0);
    Rgba col = colour(c, job, "color", "navy");
    // The extra unit on each side pushes the soft edge outside the picture, so the border is fully
    // covered.
    c.roundRect(0, 0, c.width() + 2, c.height() + 2, 0);
    c.circle(0, 0, hole);
    // Even-odd turns the circle inside the rectangle into a hole. The winding rule is put back
    // right after the fill, because it would otherwise stay changed for later drawings.
    cairo_set_fill_rule(c.cr(), CAIRO_FILL_RULE_EVEN_ODD);
    c.fill(col);
    cairo_set_fill_rule(c.cr(), CAIRO_FILL_RULE_WINDING);
    // A 6-unit stroke at hole + 4 covers hole + 1 to hole + 7, 45 to 51 by default, so the yellow
    // rim never narrows the hole.
    c.circle(0, 0, hole + 4);
    c.stroke(p.get("yellow"), 6);
}

}  // namespace

// Returns the table of kind names and functions. The functions are private to this source, so a
// new drawing can be reached from outside only once it is listed here. The static table is built
// on the first call and lives until the program ends, so callers may keep the reference.
const std::vector<DrawKind>& sceneDrawings() {
    static const std::vector<DrawKind> kinds = {
        {"backdrop", drawBackdrop}, {"shade", drawShade},
        {"lens", drawLens},         {"xray_machine", drawXrayMachine},
        {"scan", drawScan},         {"lens_marker", drawLensMarker},
        {"iris", drawIris},
    };
    return kinds;
}

}  // namespace moor::assetgen
