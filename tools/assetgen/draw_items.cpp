// Objects: treatment tools, food and drink, bandages, wounds, casts, paint, markers.
#include <cairo.h>

#include <cmath>
#include <stdexcept>

#include "assetgen/draw.h"

namespace moor::assetgen {

namespace {

// Draws small cartoon pictures with cairo, one per job, from shapes written out as fixed
// coordinates around the picture's centre with y growing upward. The table at the end maps a kind
// name to a function taking a canvas and a job; that function reads the job's parameters, sets the
// scale, and then draws directly or through a shape function. The canvas carries the shared state,
// namely the current path, transform and clip, so scaling has to come before drawing and later
// shapes cover earlier ones. Colours are looked up by name in the canvas palette. Unknown food,
// object and wound names throw instead of giving an empty picture.
constexpr double kPi = 3.14159265358979323846;

// Fits a nominal 100-point object into the picture, leaving a margin.
void fit(Canvas& c, double nominalW = 100, double nominalH = 100, double margin = 0.9) {
    double k = std::min(c.width() / nominalW, c.height() / nominalH) * margin;
    c.scale(k, k);
}

// Erases to transparency instead of painting a background colour, so it removes whatever is
// already there and must come after the item's last stroke. The two smaller circles sit up-left
// and down-right of the main one, giving a ragged diagonal edge. For the apple's (44, 8, 14) they
// are centred at (31.4, 19.2) and (55.2, -4.6) with radius 10.5.
void bite(Canvas& c, double x, double y, double r) {
    // Scalloped bite mark: clear three overlapping circles.
    cairo_save(c.cr());
    cairo_set_operator(c.cr(), CAIRO_OPERATOR_CLEAR);
    c.circle(x, y, r);
    c.circle(x + r * 0.8, y - r * 0.9, r * 0.75);
    c.circle(x - r * 0.9, y + r * 0.8, r * 0.75);
    cairo_fill(c.cr());
    cairo_restore(c.cr());
}

void apple(Canvas& c, Rgba body) {
    Palette const& p = c.palette();
    c.path(
        "M0 28 C-20 44 -46 34 -46 4 C-46 -28 -22 -46 0 -36 C22 -46 46 -28 46 4 C46 34 20 44 0 28 "
        "Z");
    c.fillInk(body, 4);
    c.gloss(-18, 12, 14, 18, 0.6);
    c.tube({{0, 26}, {4, 44}}, 5, p.get("brown"), 3);
    c.path("M6 38 C16 52 34 50 38 42 C28 34 14 34 6 38 Z");
    c.fillInk(p.get("leaf"), 3);
}

void canDrink(Canvas& c, Rgba body, Rgba band, bool straw) {
    Palette const& p = c.palette();
    c.roundRect(0, -4, 56, 88, 10);
    // The gradient runs from the can's top to its bottom: the body is centred at -4 and 88 high,
    // so it spans 40 down to -48. The final true keeps the path alive, which lets the next stroke
    // outline the same shape without building it again.
    c.fillGradient(body.lighter(0.25), body.darker(0.1), 40, -48, true);
    c.stroke(c.ink(), 4);
    c.roundRect(0, -6, 56, 26, 2);
    c.fill(band);
    c.star(0, -6, 5, 11, 5);
    c.fill(p.get("white"));
    c.ellipse(0, 40, 26, 6);
    c.fillInk(p.get("silver"), 3);
    c.gloss(-14, 0, 7, 34, 0.5);
    if (straw) {
        // The straw starts at y 40, the centre of the lid, and is drawn after it so that it
        // appears to come out of the opening.
        c.tube({{4, 40}, {10, 62}, {24, 66}}, 7, p.get("pink"), 3);
    }
}

// Only the label "orange" gets the fruit picture; every other label falls through to the drinking
// glass, which is how milk is drawn.
void boxDrink(Canvas& c, Rgba body, const std::string& label) {
    Palette const& p = c.palette();
    c.polygon({{-28, -46}, {28, -46}, {28, 30}, {-28, 30}});
    c.fillInk(body, 4);
    // The sloping top shares the edge at y 30 with the front panel and narrows from 56 to 32
    // points, which gives the carton its depth.
    c.polygon({{-28, 30}, {28, 30}, {16, 44}, {-16, 44}});
    c.fillInk(body.lighter(0.35), 4);
    c.roundRect(0, -10, 40, 40, 8);
    c.fill(p.get("white"));
    if (label == "orange") {
        c.circle(0, -10, 13);
        c.fillInk(p.get("orange"), 3);
        c.path("M0 3 C4 10 10 10 12 6");
        c.stroke(p.get("leaf"), 4);
    } else {
        c.path("M-10 -22 L-10 -2 C-10 6 10 6 10 -2 L10 -22 Z");
        c.fillInk(p.get("sky"), 3);
    }
    c.tube({{12, 44}, {16, 64}}, 5, p.get("white"), 3);
}

}  // namespace

// Draws one item at nominal size around the origin, so the caller sets the scale first, as
// drawFoodPicture does with fit. The bitten flag clears a bite from solid food after everything
// else is painted. For the four cans it adds a straw instead, and the juice box, milk and water
// glass ignore it.
void drawFood(Canvas& c, const std::string& item, bool bitten) {
    const Palette& p = c.palette();
    if (item == "apple") {
        apple(c, p.get("red"));
        if (bitten) bite(c, 44, 8, 14);
    } else if (item == "banana") {
        c.path("M-44 14 C-30 -36 30 -44 46 -6 C40 -2 36 -4 32 -12 C10 -30 -24 -20 -34 18 Z");
        c.fillInk(p.get("yellow"), 4);
        c.path("M-34 18 C-24 -14 8 -24 30 -12");
        c.stroke(p.get("yellow").darker(0.25), 3);
        c.tube({{-44, 14}, {-48, 22}}, 6, p.get("brown"), 3);
        if (bitten) bite(c, 46, -8, 12);
    } else if (item == "burger") {
        // The burger is painted from the top bun downward, each layer overlapping the one above
        // it. The cheese reaches down to -26 while the bottom bun starts at -24, so the bun hides
        // the cheese's lower edge.
        c.path("M-44 4 C-44 44 44 44 44 4 Z");
        c.fillInk(p.get("bun"), 4);
        for (Vec s : {Vec{-20, 24}, Vec{0, 32}, Vec{18, 22}, Vec{-6, 16}}) {
            c.ellipse(s.x, s.y, 3.5, 2);
            c.fill(p.get("cream"));
        }
        c.path("M-48 4 L48 4 L40 -4 L30 2 L20 -5 L10 2 L0 -5 L-10 2 L-20 -5 L-30 2 L-40 -4 Z");
        c.fillInk(p.get("leaf"), 3);
        c.roundRect(0, -10, 92, 14, 7);
        c.fillInk(p.get("brown"), 4);
        c.polygon({{-42, -18}, {42, -18}, {30, -26}, {-30, -26}});
        c.fillInk(p.get("yellow"), 3);
        c.roundRect(0, -32, 88, 16, 8);
        c.fillInk(p.get("bun"), 4);
        if (bitten) bite(c, 46, 10, 14);
    } else if (item == "pizza") {
        c.path("M0 -46 L-40 30 C-14 44 14 44 40 30 Z");
        c.fillInk(p.get("cheese"), 4);
        c.path("M-40 30 C-14 44 14 44 40 30 L44 38 C14 54 -14 54 -44 38 Z");
        c.fillInk(p.get("bun"), 4);
        for (Vec s : {Vec{-12, 18}, Vec{12, 22}, Vec{0, -4}, Vec{-4, -26}}) {
            c.circle(s.x, s.y, 8);
            c.fillInk(p.get("red"), 3);
        }
        if (bitten) bite(c, 0, -46, 12);
    } else if (item == "sandwich") {
        c.polygon({{-44, -30}, {44, -30}, {0, 40}});
        c.fillInk(p.get("bun").lighter(0.3), 4);
        c.polyline({{-38, -18}, {38, -18}});
        c.stroke(p.get("leaf"), 7);
        c.polyline({{-32, -8}, {32, -8}});
        c.stroke(p.get("red"), 6);
        c.polyline({{-26, 2}, {26, 2}});
        c.stroke(p.get("cheese"), 6);
        // The filling stripes run slightly past the sloping sides: at y -18 the triangle is about
        // 36.5 wide on each side of the middle, but the stripe goes to 38. Stroking the outline
        // again on top hides those ends.
        c.polygon({{-44, -30}, {44, -30}, {0, 40}});
        c.stroke(c.ink(), 4);
        if (bitten) bite(c, 0, 40, 12);
    } else if (item == "carrot") {
        c.path("M-6 -48 C-24 0 -26 24 -18 32 L18 32 C26 24 24 0 6 -48 Z");
        c.fillInk(p.get("orange"), 4);
        for (double y : {-24.0, -4.0, 16.0}) {
            c.line({-10, y}, {0, y + 2}, p.get("orange").darker(0.25), 3);
        }
        c.path("M0 32 C-14 52 -6 56 0 44 C6 56 14 52 0 32 Z");
        c.fillInk(p.get("leaf"), 3);
        if (bitten) bite(c, 0, -48, 10);
    } else if (item == "cola") {
        canDrink(c, p.get("red"), p.get("white").alpha(0.9), bitten);
    } else if (item == "orange_soda") {
        canDrink(c, p.get("orange"), p.get("yellow"), bitten);
    } else if (item == "lime_soda") {
        canDrink(c, p.get("green"), p.get("yellow"), bitten);
    } else if (item == "grape_soda") {
        canDrink(c, p.get("purple"), p.get("pink"), bitten);
    } else if (item == "juice_box") {
        boxDrink(c, p.get("orange"), "orange");
    } else if (item == "milk") {
        boxDrink(c, p.get("sky"), "milk");
    } else if (item == "chocolate") {
        c.save();
        c.rotate(-12);
        c.roundRect(0, 0, 60, 92, 8);
        c.fillInk(p.get("chocolate"), 4);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j) {
                // Two columns at x -14 and 14 and three rows at y -28, 0 and 28. The squares are
                // 22 wide on a 28-point grid, which leaves 6-point grooves between them. The red
                // wrapper drawn next covers most of the lowest row.
                c.roundRect(-14 + j * 28, -28 + i * 28, 22, 22, 4);
                c.fill(p.get("chocolate").lighter(0.15));
            }
        c.polygon({{-32, -20}, {32, -6}, {32, -48}, {-32, -48}});
        c.fillInk(p.get("red"), 4);
        c.star(0, -30, 5, 9, 4);
        c.fill(p.get("yellow"));
        c.restore();
        // The tilt has been undone by now, so the bite's position is in upright coordinates and
        // does not turn with the bar.
        if (bitten) bite(c, 10, 48, 12);
    } else if (item == "donut") {
        c.circle(0, 0, 44);
        c.fillInk(p.get("bun"), 4);
        c.path(
            "M-40 6 C-42 40 42 40 40 6 C44 -10 30 -14 24 -6 C18 -20 4 -10 0 -18 C-6 -8 -20 -20 -26 "
            "-6 "
            "C-34 -14 -44 -8 -40 6 Z");
        c.fill(p.get("pink"));
        c.circle(0, 0, 13);
        cairo_save(c.cr());
        // The hole is cut after the dough and icing, so that both are removed and the background
        // shows through. Its inked rim has to follow the cut, or the clearing would take part of
        // it away.
        cairo_set_operator(c.cr(), CAIRO_OPERATOR_CLEAR);
        c.circle(0, 0, 12);
        cairo_fill(c.cr());
        cairo_restore(c.cr());
        c.circle(0, 0, 12);
        c.stroke(c.ink(), 4);
        const char* sprinkle[] = {"yellow", "sky", "white", "green", "orange"};
        int k = 0;
        for (Vec s :
             {Vec{-26, 16}, Vec{22, 22}, Vec{-8, 30}, Vec{28, 2}, Vec{-30, -2}, Vec{8, 20}}) {
            c.save();
            c.translate(s);
            // Each sprinkle is turned 47 degrees further than the last so they look scattered, yet
            // the picture comes out the same on every run. The colours repeat after five: the
            // sixth sprinkle, k = 5, is turned 235 degrees and is yellow again.
            c.rotate(k * 47);
            c.roundRect(0, 0, 10, 3.5, 1.7);
            c.fill(p.get(sprinkle[k % 5]));
            c.restore();
            ++k;
        }
        c.circle(0, 0, 44);
        c.stroke(c.ink(), 4);
        if (bitten) bite(c, 42, 18, 13);
    } else if (item == "cupcake") {
        c.polygon({{-30, -44}, {30, -44}, {38, 0}, {-38, 0}});
        c.fillInk(p.get("sky"), 4);
        for (double x : {-18.0, 0.0, 18.0})
            c.line({x, -40}, {x * 1.2, -4}, p.get("sky").darker(0.2), 3);
        c.path(
            "M-42 0 C-50 20 -30 26 -24 22 C-22 40 -4 44 0 34 C6 48 26 40 24 22 C34 28 50 18 42 0 "
            "Z");
        c.fillInk(p.get("pink"), 4);
        c.circle(0, 44, 8);
        c.fillInk(p.get("red"), 3);
        if (bitten) bite(c, 40, 14, 12);
    } else if (item == "lollipop") {
        c.tube({{0, -48}, {0, 6}}, 7, p.get("white"), 3);
        c.circle(0, 18, 30);
        c.fillInk(p.get("pink"), 4);
        c.save();
        c.circle(0, 18, 26);
        // The clip keeps the rings inside the sweet, and the surrounding save and restore remove
        // it before the gloss and the bite. The outermost ring is stroked right on the clip edge,
        // so only the inner half of its 3 points shows.
        c.setClipToPath();
        for (int i = 0; i < 5; ++i) {
            c.newPath();
            // The radii are 26, 20.5, 15, 9.5 and 4, alternating purple and white. Adding rings
            // means a smaller step than 5.5, as a sixth ring at this spacing would have a negative
            // radius.
            c.circle(0, 18, 26 - i * 5.5);
            c.stroke(i % 2 ? p.get("white") : p.get("purple"), 3);
        }
        c.restore();
        c.gloss(-10, 30, 10, 8, 0.7);
        if (bitten) bite(c, 28, 34, 9);
    } else if (item == "ice_cream") {
        // Lowers the whole cone to make room for the cherry at the top. The shift is not undone
        // here, so the bite below is placed in shifted coordinates, and anything a caller drew
        // afterwards would be shifted as well.
        c.translate(0, -6);
        c.polygon({{-22, 8}, {22, 8}, {0, -48}});
        c.fillInk(p.get("bun"), 4);
        c.line({-14, -6}, {8, 6}, p.get("bun").darker(0.25), 3);
        c.line({-8, -22}, {14, -4}, p.get("bun").darker(0.25), 3);
        c.circle(0, 24, 26);
        c.fillInk(p.get("mint"), 4);
        c.circle(-6, 44, 16);
        c.fillInk(p.get("pink"), 4);
        c.circle(4, 60, 6);
        c.fillInk(p.get("red"), 3);
        if (bitten) bite(c, 18, 52, 10);
    } else if (item == "cookie") {
        c.circle(0, 0, 44);
        c.fillInk(p.get("bun"), 4);
        for (Vec s :
             {Vec{-18, 14}, Vec{14, 22}, Vec{20, -10}, Vec{-10, -20}, Vec{0, 2}, Vec{-28, -6}}) {
            c.ellipse(s.x, s.y, 6, 5);
            c.fill(p.get("chocolate"));
        }
        if (bitten) bite(c, 40, 22, 14);
    } else if (item == "water_glass") {
        c.polygon({{-26, 40}, {26, 40}, {20, -44}, {-20, -44}});
        c.fill(p.get("white").alpha(0.45), true);
        c.stroke(c.ink(), 4);
        // The water is painted over the glass and its outline, and its sides are set a little
        // inside the glass walls so the ink stays visible. Its surface at y 18 leaves the upper
        // part of the glass empty.
        c.polygon({{-23, 18}, {23, 18}, {19, -40}, {-19, -40}});
        c.fill(p.get("sky").alpha(0.85));
        c.gloss(-10, 0, 5, 30, 0.7);
    } else {
        throw std::runtime_error("unknown food \"" + item + "\"");
    }
}

// Draws a sticking plaster centred on the origin, with length and width in the canvas's current
// units. The layers go base colour, pattern, pad, holes, outline, gloss. Every pattern size is a
// fraction of the width, so designs scale with the strip; the width must be above zero, because
// the pattern loops step by fractions of it and would otherwise never advance.
void drawBandageStrip(Canvas& c, int design, double length, double width) {
    const Palette& p = c.palette();
    static const char* kBase[] = {"tan",   "pink",  "sky",    "mint", "yellow",
                                  "lilac", "white", "orange", "red",  "teal"};
    // Designs count from 1 and wrap after ten, so 11 gives the same strip as 1. The remainder of a
    // negative number is negative in C++, hence the correction: design 0 becomes -1 and then 9,
    // the teal zigzag, instead of indexing before the table.
    int d = (design - 1) % 10;
    if (d < 0) d += 10;
    Rgba base = p.get(kBase[d]);
    double r = width / 2;
    c.roundRect(0, 0, length, width, r);
    c.fill(base, true);
    c.save();
    // The rounded strip is still the current path, because the fill above kept it, and it becomes
    // the clip here. Patterns can then run over the edges freely. The path has to be emptied
    // afterwards, or the first motif would be filled together with the strip itself.
    c.setClipToPath();
    c.newPath();
    // The pattern of the design.
    auto tile = [&](double step, auto&& fn) {
        for (double x = -length / 2; x <= length / 2 + step; x += step)
            for (double y = -width / 2; y <= width / 2 + step; y += step) fn(x, y);
    };
    switch (d) {
        case 0: break;
        case 1:
            tile(width / 2.2, [&](double x, double y) {
                c.heart(x, y, width / 9);
                c.fill(p.get("red"));
            });
            break;
        case 2:
            tile(width / 2.2, [&](double x, double y) {
                c.star(x, y, 5, width / 8, width / 18);
                c.fill(p.get("yellow"));
            });
            break;
        case 3:
            tile(width / 3, [&](double x, double y) {
                c.circle(x, y, width / 14);
                c.fill(p.get("green"));
            });
            break;
        case 4:
            // Each stripe is half as wide as the spacing, so orange and the base colour alternate
            // evenly. The stripes lean right by 1.2 widths over the height they cover, so starting
            // a whole length to the left helps them reach the upper left end of the strip.
            for (double x = -length; x < length; x += width / 2.5) {
                c.polygon({{x, -width},
                           {x + width / 5, -width},
                           {x + width / 5 + width * 1.2, width},
                           {x + width * 1.2, width}});
                c.fill(p.get("orange"));
            }
            break;
        case 5:
            tile(width / 2, [&](double x, double y) {
                for (int k = 0; k < 5; ++k) {
                    // Five petals, 72 degrees apart, are gathered into one path and filled
                    // together; the yellow centre follows so that it lies on top.
                    Vec o = rotated({0, width / 10}, k * 72);
                    c.circle(x + o.x, y + o.y, width / 14);
                }
                c.fill(p.get("purple"));
                c.circle(x, y, width / 18);
                c.fill(p.get("yellow"));
            });
            break;
        case 6: {
            const char* bands[] = {"red", "orange", "yellow", "green", "sky", "purple"};
            for (int k = 0; k < 6; ++k) {
                // Six equal bands stacked from the top down, red first. For width 60 each is 10
                // high and the centres fall at 25, 15, 5, -5, -15 and -25, which fills the strip
                // exactly.
                c.roundRect(0, width / 2 - width / 12 - k * width / 6, length, width / 6, 0);
                c.fill(p.get(bands[k]));
            }
            break;
        }
        case 7:
            tile(width / 1.8, [&](double x, double y) {
                c.circle(x, y, width / 7);
                c.fill(p.get("yellow"));
                c.circle(x - width / 20, y + width / 28, width / 60);
                c.circle(x + width / 20, y + width / 28, width / 60);
                c.fill(c.ink());
            });
            break;
        case 8:
            tile(width / 2, [&](double x, double y) {
                // Two crossing bars of the same size make a plus sign, and a single fill paints
                // both.
                c.roundRect(x, y, width / 5, width / 16, 1);
                c.roundRect(x, y, width / 16, width / 5, 1);
                c.fill(p.get("white"));
            });
            break;
        case 9:
            for (double y = -width / 2; y < width / 2; y += width / 3.5) {
                std::vector<Vec> zig;
                for (double x = -length / 2; x <= length / 2; x += width / 5)
                    zig.push_back({x, y + ((int(std::lround((x + length) / (width / 5))) % 2)
                                               ? width / 10
                                               : -width / 10)});
                c.polyline(zig);
                c.stroke(p.get("white"), width / 14);
            }
            break;
    }
    // The soft pad in the middle and the breathing holes.
    c.roundRect(0, 0, length * 0.34, width * 0.62, width * 0.12);
    c.fill(p.get("cream"), true);
    c.stroke(base.darker(0.2), 2);
    // Four columns in two rows make eight holes. The pad reaches 0.17 of the length to each side,
    // so holes at 0.28 and 0.36 stay clear of it.
    for (double x : {-length * 0.36, -length * 0.28, length * 0.28, length * 0.36})
        for (double y : {-width * 0.18, width * 0.18}) {
            c.circle(x, y, width * 0.04);
            c.fill(base.darker(0.3));
        }
    // The clip must go before the outline is stroked, because half of the line lies outside the
    // strip and would be cut off. The shape is built again since the pattern has replaced the
    // path.
    c.restore();
    c.roundRect(0, 0, length, width, r);
    c.stroke(c.ink(), 3.5);
    c.gloss(-length * 0.2, width * 0.2, length * 0.25, width * 0.18, 0.35);
}

// Draws the syringe lying flat with the needle pointing left and the thumb plate on the right. The
// needle line starts at x -50 and both tool pictures that use it place the tip by that number, so
// changing it here means adjusting their offsets too.
void drawSyringe(Canvas& c) {
    const Palette& p = c.palette();
    c.line({-50, 0}, {-26, 0}, c.ink(), 5);
    // A thinner silver line over the ink line leaves 1.25 points of ink on either side, which
    // serves as the needle's outline.
    c.line({-50, 0}, {-26, 0}, p.get("silver"), 2.5);
    c.roundRect(-23, 0, 8, 14, 2);
    c.fillInk(p.get("sky"), 3);
    c.roundRect(6, 0, 52, 26, 5);
    c.fill(p.get("white").alpha(0.85), true);
    c.stroke(c.ink(), 3.5);
    c.roundRect(-4, 0, 30, 18, 3);
    c.fill(p.get("green").lighter(0.2));
    for (double x : {-12.0, -4.0, 4.0, 12.0, 20.0}) c.line({x, 13}, {x, 6}, c.ink(), 2);
    c.roundRect(33, 0, 6, 42, 3);
    c.fillInk(p.get("sky"), 3);
    c.roundRect(41, 0, 16, 7, 3);
    c.fillInk(p.get("silver"), 3);
    c.roundRect(50, 0, 6, 30, 3);
    c.fillInk(p.get("sky"), 3);
    c.gloss(0, 6, 22, 5, 0.6);
}

// The nozzle points right, the same direction in which the separate "mist" picture widens, so the
// two belong side by side.
void drawSprayBottle(Canvas& c) {
    const Palette& p = c.palette();
    c.roundRect(0, -18, 50, 66, 14);
    c.fill(p.get("sky").alpha(0.9), true);
    c.stroke(c.ink(), 4);
    c.roundRect(0, -26, 42, 40, 10);
    c.fill(p.get("teal").alpha(0.55));
    c.roundRect(0, -18, 30, 26, 5);
    c.fillInk(p.get("white"), 3);
    // Two crossing bars form the red cross on the label and are painted by one fill.
    c.roundRect(0, -18, 16, 5, 1);
    c.roundRect(0, -18, 5, 16, 1);
    c.fill(p.get("red"));
    c.roundRect(0, 20, 22, 12, 3);
    c.fillInk(p.get("white"), 3.5);
    c.path("M-14 26 L20 26 L20 44 L-4 44 C-12 44 -14 38 -14 32 Z");
    c.fillInk(p.get("white"), 3.5);
    c.roundRect(28, 38, 18, 8, 3);
    c.fillInk(p.get("silver"), 3);
    c.path("M6 26 C8 12 16 10 20 14");
    c.stroke(c.ink(), 4);
    c.gloss(-14, -6, 7, 22, 0.6);
}

void drawHeatPack(Canvas& c) {
    const Palette& p = c.palette();
    c.roundRect(0, -6, 92, 66, 20);
    c.fillGradient(p.get("orange").lighter(0.2), p.get("red"), 28, -40, true);
    c.stroke(c.ink(), 4);
    c.save();
    double dash[] = {6, 5};
    // The dash pattern, 6 points on and 5 off, would stay active for every later stroke, so it is
    // set inside a save and restore. The dashed line follows the pack's edge 7 points in, like a
    // seam.
    cairo_set_dash(c.cr(), dash, 2, 0);
    c.roundRect(0, -6, 78, 52, 14);
    c.stroke(p.get("white").alpha(0.85), 2.5);
    c.restore();
    c.circle(0, -6, 13);
    c.fill(p.get("yellow"));
    for (int k = 0; k < 8; ++k) {
        // The ray ends are turned around the origin and only then lowered by 6, because the sun's
        // disc is centred at (0, -6). Shifting before turning would swing the rays off the disc.
        // Eight rays at 45-degree steps run from 17 to 23 points out.
        Vec a = rotated({0, 17}, k * 45), b = rotated({0, 23}, k * 45);
        c.line({a.x, a.y - 6}, {b.x, b.y - 6}, p.get("yellow"), 3.5);
    }
    for (double x : {-22.0, 0.0, 22.0}) {
        // A wavy line of warmth rising from y 32 to 50, above the pack's top edge at 27. The path
        // text is assembled from numbers so one curve can be repeated at three positions.
        c.path("M" + std::to_string(x) + " 32 C" + std::to_string(x - 8) + " 38 " +
               std::to_string(x + 8) + " 44 " + std::to_string(x) + " 50");
        c.stroke(p.get("red").lighter(0.3), 4);
    }
    c.gloss(-24, 10, 18, 8, 0.5);
}

void drawCottonBall(Canvas& c, bool stained) {
    // A round fluffy ball with wisps pulled out at the sides: a cotton ball, not a cloud
    // (a cloud is flat below).
    const Palette& p = c.palette();
    // One large puff fills the middle and ten smaller ones ring it on an ellipse 28 wide and 16
    // high, 36 degrees apart, with radii alternating between 14 and 12. The first of them, at 10
    // degrees, lands near (27.6, 2.8).
    std::vector<std::pair<Vec, double>> puffs = {{{0, 0}, 26}};
    for (int i = 0; i < 10; ++i) {
        Vec d = rotated({1, 0}, i * 36 + 10);
        puffs.push_back({{d.x * 28, d.y * 16}, i % 2 ? 12.0 : 14.0});
    }
    for (double s : {-1.0, 1.0}) {
        c.path("M" + std::to_string(s * 34) + " 4 C" + std::to_string(s * 42) + " 8 " +
               std::to_string(s * 44) + " -2 " + std::to_string(s * 43) + " -8");
        c.stroke(c.ink(), 7);
    }
    // The outline comes from painting the whole shape twice: first in ink with each circle 4
    // points larger, then in white at its true size. Only the outer rim of ink survives. Stroking
    // the circles one by one would leave lines across the ball wherever they overlap. The wisps
    // use the same method, with a 7-point line under a 3-point one.
    for (auto& [v, r] : puffs) c.circle(v.x, v.y, r + 4);
    c.fill(c.ink());
    for (double s : {-1.0, 1.0}) {
        c.path("M" + std::to_string(s * 34) + " 4 C" + std::to_string(s * 42) + " 8 " +
               std::to_string(s * 44) + " -2 " + std::to_string(s * 43) + " -8");
        c.stroke(p.get("white"), 3);
    }
    for (auto& [v, r] : puffs) c.circle(v.x, v.y, r);
    c.fillRadial(p.get("white"), p.get("cloud").darker(0.08), -8, 10, 46);
    // Soft fibres on the surface.
    for (auto [a, b] : {std::pair{Vec{-20, 6}, Vec{-6, 14}}, std::pair{Vec{4, -8}, Vec{20, -2}},
                        std::pair{Vec{-14, -12}, Vec{-2, -16}}}) {
        c.line(a, b, p.get("cloud").darker(0.12), 2);
    }
    // The stain goes on after the white fill and the fibres, but before the gloss, so the
    // highlight still lies over it.
    if (stained) {
        c.path(
            "M-20 -6 C-26 6 -10 14 -4 6 C2 14 20 8 14 -4 C22 -14 4 -22 -2 -14 C-10 -22 -24 -16 -20 "
            "-6 Z");
        c.fill(p.get("blood").alpha(0.85));
        c.circle(20, 10, 5);
        c.circle(-26, 10, 4);
        c.fill(p.get("blood").alpha(0.8));
    }
    c.gloss(-10, 14, 12, 7, 0.7);
}

// Draws two mirrored halves that share a pivot at the origin, each turned by half the opening
// angle, so 30 degrees turns them 15 each way. Blade, arm and finger ring are drawn inside the
// same rotation and move as one piece.
void drawScissors(Canvas& c, double openDegrees) {
    const Palette& p = c.palette();
    for (int side : {-1, 1}) {
        c.save();
        c.rotate(side * openDegrees / 2);
        c.path("M0 0 L46 " + std::to_string(side * 3) + " C40 " + std::to_string(side * 9) +
               " 20 " + std::to_string(side * 10) + " 0 " + std::to_string(side * 8) + " Z");
        c.fillInk(p.get("silver"), 3.5);
        c.tube({{0, 0}, {-16, side * 12.0}}, 8, p.get("red"), 3);
        c.circle(-26, side * 18, 11);
        // The ring is a 10-point ink stroke with a 5-point red one on top, which leaves a
        // 2.5-point ink edge inside and out. Because nothing is filled, the finger hole stays
        // transparent.
        c.stroke(c.ink(), 10);
        c.circle(-26, side * 18, 11);
        c.stroke(p.get("red"), 5);
        c.restore();
    }
    // The screw comes last and sits on the pivot, covering the place where the two blades meet.
    c.circle(0, 0, 4.5);
    c.fillInk(p.get("yellow"), 2.5);
}

// The paint colour appears in three places, the body, the dot on the label and the drip at the
// foot, so the bottles differ by this one argument alone.
void drawPaintBottle(Canvas& c, Rgba paint) {
    const Palette& p = c.palette();
    c.roundRect(0, -14, 56, 68, 16);
    c.fillGradient(paint.lighter(0.25), paint.darker(0.15), 20, -48, true);
    c.stroke(c.ink(), 4);
    c.roundRect(0, -18, 34, 26, 6);
    c.fillInk(p.get("white"), 3);
    c.circle(0, -18, 7);
    c.fill(paint);
    c.roundRect(0, 26, 30, 14, 4);
    c.fillInk(p.get("white"), 3.5);
    c.path("M-8 33 L8 33 L4 46 L-4 46 Z");
    c.fillInk(p.get("white"), 3);
    c.path("M-20 -46 C-20 -54 -14 -56 -14 -48");
    c.stroke(paint, 5);
    c.gloss(-16, -4, 7, 20, 0.6);
}

void drawXrayScreen(Canvas& c) {
    const Palette& p = c.palette();
    c.roundRect(0, 0, 86, 76, 12);
    c.fillInk(p.get("xray"), 4);
    c.roundRect(0, 0, 70, 60, 8);
    c.fillRadial(p.get("xray").lighter(0.35), p.get("xray"), 0, 0, 45);
    c.save();
    // The bone is drawn level and turned as a whole: a shaft with two round knobs at each end. The
    // turn is undone before returning.
    c.rotate(35);
    c.tube({{-20, 0}, {20, 0}}, 8, p.get("bone"), 0);
    for (int s : {-1, 1}) {
        c.circle(s * 22, 5, 6.5);
        c.circle(s * 22, -5, 6.5);
        c.fill(p.get("bone"));
    }
    c.restore();
}

void drawHand(Canvas& c, double fingerBend) {
    const Palette& p = c.palette();
    Rgba skin = p.get("skin");
    // Index finger (pointing up), bent forward by fingerBend (0..1) for a tap.
    c.save();
    // Moving the origin to the knuckle before rotating makes the finger swing about its base
    // instead of the picture's centre. A bend of 1 turns it by 35 degrees and a bend of 0 leaves
    // it upright.
    c.translate(-6, 14);
    c.rotate(-fingerBend * 35);
    c.roundRect(0, 22, 18, 50, 9);
    c.fillInk(skin, 4);
    c.ellipse(0, 40, 5, 4);
    c.fill(p.get("white").alpha(0.6));
    c.restore();
    // Palm with curled fingers and thumb.
    c.roundRect(8, -14, 52, 50, 16);
    c.fillInk(skin, 4);
    for (double y : {4.0, -10.0, -24.0}) {
        c.roundRect(30, y, 20, 14, 7);
        c.fillInk(skin, 3);
    }
    c.path("M-18 -10 C-32 -2 -30 14 -18 18 C-12 8 -12 0 -10 -8 Z");
    c.fillInk(skin, 3.5);
    c.roundRect(8, -44, 40, 14, 5);
    c.fillInk(p.get("sky"), 3.5);
}

// The plates are placed from the bar's ends, so only the bare middle grows with the length. At
// length 100 the outer plates cover 37 to 51 on each side and the inner ones 28 to 38. Below a
// length of 44 the inner plates of the two sides would meet in the middle.
void drawDumbbell(Canvas& c, double length, Rgba plates) {
    const Palette& p = c.palette();
    c.roundRect(0, 0, length, 9, 4);
    c.fillInk(p.get("silver"), 3);
    for (int s : {-1, 1}) {
        c.roundRect(s * (length / 2 - 6), 0, 14, 38, 5);
        c.fillInk(plates, 3.5);
        c.roundRect(s * (length / 2 - 17), 0, 10, 28, 4);
        c.fillInk(plates.lighter(0.2), 3);
    }
}

namespace {

// A frame number of zero or more takes precedence over the "design" parameter; a negative one
// means the job has no frame, and design then defaults to 1. Frame 0 is passed on as it is, which
// the bandage wraps round and the bottle rejects.
int designOf(const PictureJob& job) {
    if (job.frame >= 0) return job.frame;
    return int(param(job, "design", 1.0));
}

// With a frame number the item comes from the "items" list and replaces "item"; without one,
// "item" is used and defaults to an apple.
void drawFoodPicture(Canvas& c, const PictureJob& job) {
    fit(c);
    std::string item = param(job, "item", std::string("apple"));
    if (job.frame >= 0) {
        const Json& items = paramJson(job, "items");
        // Frames count from 1, so frame 1 takes entry 0. The test for less than 1 comes before the
        // conversion to size_t, and frame 0, which would otherwise index before the list, is
        // refused along with frames past its end.
        if (!items.is_array() || job.frame < 1 || size_t(job.frame) > items.size())
            throw std::runtime_error("no item for frame " + std::to_string(job.frame));
        item = items[size_t(job.frame - 1)].get<std::string>();
    }
    // Only the exact text "yes" counts as bitten; any other value draws the item whole.
    drawFood(c, item, param(job, "bitten", std::string("no")) == "yes");
}

void drawBandagePicture(Canvas& c, const PictureJob& job) {
    std::string shape = param(job, "shape", std::string("strip"));
    if (shape == "diagonal") {
        // Sized from the shorter side so the turned strip stays inside the picture. With s = 100
        // the strip is 112 by 40, and the centres of its round ends lie 36 from the middle. After
        // the 40-degree turn that is 27.6 across, and adding the radius of 20 gives 47.6, just
        // within the half width of 50.
        double s = std::min(c.width(), c.height());
        c.rotate(40);
        drawBandageStrip(c, designOf(job), s * 1.12, s * 0.4);
    } else {
        drawBandageStrip(c, designOf(job), c.width() * 0.94, c.height() * 0.8);
    }
}

// Picks the paint by number from the job's "paints" list, counting from 1. Unlike bandage designs
// the number does not wrap: a bottle without a matching entry stops with an error. The entry is a
// palette colour name.
void drawBottlePicture(Canvas& c, const PictureJob& job) {
    const Json& colours = paramJson(job, "paints");
    int d = designOf(job);
    if (!colours.is_array() || d < 1 || size_t(d) > colours.size())
        throw std::runtime_error("no paint for bottle " + std::to_string(d));
    fit(c, 60, 100, 0.95);
    drawPaintBottle(c, c.palette().get(colours[size_t(d - 1)].get<std::string>()));
}

void dustbin(Canvas& c) {
    // The body narrows toward the foot, so the rib lines shrink their x by 0.85 at the bottom to
    // follow the sides. The lid is drawn after the ribs and overlaps the rim.
    const Palette& p = c.palette();
    c.path("M-40 36 L40 36 L32 -54 L-32 -54 Z");
    c.fillGradient(p.get("green").lighter(0.15), p.get("green").darker(0.2), 36, -54, true);
    c.stroke(c.ink(), 4);
    for (double x : {-18.0, 0.0, 18.0})
        c.line({x, 26}, {x * 0.85, -44}, p.get("green").darker(0.3), 4);
    c.roundRect(0, 40, 92, 12, 6);
    c.fillInk(p.get("green").darker(0.1), 4);
    c.roundRect(0, 50, 26, 10, 5);
    c.fillInk(p.get("green").darker(0.1), 3.5);
    c.gloss(-20, 0, 8, 28, 0.5);
}

void plasterRoll(Canvas& c) {
    const Palette& p = c.palette();
    c.roundRect(6, 0, 70, 56, 26);
    c.fillInk(p.get("white"), 4);
    for (double x : {-10.0, 6.0, 22.0}) c.line({x, 24}, {x, -24}, p.get("cloud"), 3);
    // The loose end of the strip is painted before the roll's round face, which covers the place
    // where it joins.
    c.path("M-30 -20 C-44 -30 -50 -10 -44 6 L-26 6 Z");
    c.fillInk(p.get("white"), 3.5);
    c.ellipse(-28, 0, 12, 28);
    c.fillInk(p.get("cream"), 4);
    c.ellipse(-28, 0, 5, 11);
    c.fillInk(p.get("cloud"), 3);
}

void tray(Canvas& c) {
    const Palette& p = c.palette();
    c.path("M-48 10 L48 10 L40 -14 L-40 -14 Z");
    c.fillGradient(p.get("silver").lighter(0.3), p.get("silver").darker(0.1), 10, -14, true);
    c.stroke(c.ink(), 4);
    c.roundRect(0, 12, 104, 8, 4);
    c.fillInk(p.get("silver").lighter(0.2), 3.5);
}

void castShape(Canvas& c, bool leg) {
    const Palette& p = c.palette();
    Rgba plaster = p.get("white");
    // The outline is what the workshop masks with, so it stays one clean closed shape.
    const char* outline = leg ? "M-22 50 C-24 20 -24 -10 -22 -26 C-24 -36 -26 -44 -20 -50 L22 -50 "
                                "C30 -50 30 -40 24 -36 "
                                "C16 -32 14 -26 14 -20 C16 10 18 30 18 50 C4 54 -8 54 -22 50 Z"
                              : "M-22 -48 C-26 -20 -26 20 -22 36 C-24 46 -14 54 -2 54 C8 54 14 50 "
                                "16 44 C22 46 28 40 26 32 "
                                "C24 26 20 24 20 22 C22 4 22 -24 20 -48 C8 -54 -10 -54 -22 -48 Z";
    // The same outline text is used twice, first for the fill and the clip, then for the ink. The
    // second use comes after the clip has been removed, so that the full line width shows and the
    // edge is not cut in half.
    c.path(outline);
    c.fill(plaster, true);
    c.save();
    c.setClipToPath();
    c.newPath();
    // Gauze wound round the limb, and a soft shade down one side.
    for (double y = -60; y < 60; y += 10) {
        c.path("M-40 " + std::to_string(y) + " C-10 " + std::to_string(y + 6) + " 10 " +
               std::to_string(y + 8) + " 40 " + std::to_string(y + 4));
        c.stroke(p.get("cloud"), 2.4);
    }
    c.roundRect(14, 0, 14, 120, 6);
    c.fill(p.get("cloud").alpha(0.6));
    c.roundRect(-14, 0, 8, 120, 4);
    c.fill(p.get("white").alpha(0.8));
    c.restore();
    c.path(outline);
    c.stroke(c.ink(), 3.5);
}

// Every object sets its own scale because their nominal sizes differ: some are fitted with a
// margin, others stretched to fill the picture. The name defaults to empty, which matches nothing,
// so a job without "object" ends in the error at the bottom.
void drawToolPicture(Canvas& c, const PictureJob& job) {
    const Palette& p = c.palette();
    std::string object = param(job, "object", std::string());
    if (object == "syringe") {
        // The needle's tip is 130 points left of the centre, where the game tests its probe.
        double k = param(job, "tip", 130.0) / 52.5;  // the round cap ends 2.5 past the line
        c.scale(k, k);
        drawSyringe(c);
    } else if (object == "syringe_in") {
        // Anchored at its bottom-left corner on the wound: the tip is in that corner.
        double k = std::min(c.width(), c.height()) / 80;
        // The order of these steps matters. The origin goes to the corner first, then the syringe
        // is scaled and tilted around it, and the last move of 52 runs along the tilted needle.
        // The needle line starts at -50, so it ends up 2 units from the corner, with its rounded
        // cap just reaching it.
        c.translate(c.left(), c.bottom());
        c.scale(k, k);
        c.rotate(32);
        c.translate(52, 0);
        drawSyringe(c);
    } else if (object == "spray") {
        fit(c, 80, 100, 0.95);
        drawSprayBottle(c);
    } else if (object == "mist") {
        // A cone of spray from the nozzle (left, low) widening to the right, bright enough to
        // see on the white wall and on skin: the child aims with it.
        fit(c, 100, 90, 0.95);
        const Rgba mist = p.get("sky").lighter(0.55), rim = p.get("sky");
        std::vector<std::pair<Vec, double>> puffs = {
            {{-36, -22}, 9}, {{-22, -12}, 13}, {{-4, -2}, 17}, {{18, 10}, 20},
            {{24, -16}, 15}, {{34, 22}, 14},   {{-8, 16}, 12}};
        // All the circles go into one path and are filled once, so overlapping parts of the
        // translucent cloud do not turn darker. The larger, bluer pass beneath leaves a 2.5-point
        // rim around the white.
        for (auto& [v, r] : puffs) c.circle(v.x, v.y, r + 2.5);
        c.fill(rim.alpha(0.55));
        for (auto& [v, r] : puffs) c.circle(v.x, v.y, r);
        c.fillRadial(p.get("white").alpha(0.95), mist.alpha(0.85), 0, 4, 40);
        for (Vec d : {Vec{-44, -6}, Vec{42, 38}, Vec{46, 4}, Vec{10, 36}, Vec{-24, 8}, Vec{44, -30},
                      Vec{2, -26}}) {
            c.circle(d.x, d.y, 4);
            c.fill(rim.alpha(0.9));
        }
    } else if (object == "heat_pack") {
        fit(c, 100, 100, 0.95);
        drawHeatPack(c);
    } else if (object == "cotton" || object == "cotton_red") {
        fit(c, 100, 72, 0.95);
        drawCottonBall(c, object == "cotton_red");
    } else if (object == "dustbin") {
        fit(c, 100, 116, 0.95);
        dustbin(c);
    } else if (object == "plaster_roll") {
        fit(c, 100, 70, 0.92);
        plasterRoll(c);
    } else if (object == "tray") {
        fit(c, 110, 30, 0.95);
        tray(c);
    } else if (object == "scissors") {
        fit(c, 100, 90, 0.95);
        c.rotate(param(job, "angle", 30.0));
        drawScissors(c, param(job, "open", 30.0));
    } else if (object == "brush") {
        // A soft white stamp: the game tints it with the paint colour.
        double r = std::min(c.width(), c.height()) / 2;
        c.circle(0, 0, r);
        // The fade alone would be weak well before the edge, so a solid disc of 72% of the radius
        // is added on top. That makes an opaque core with only the outer part soft.
        c.fillRadial(p.get("white"), p.get("white").alpha(0), 0, 0, r);
        c.circle(0, 0, r * 0.72);
        c.fill(p.get("white"));
    } else if (object == "cast_arm" || object == "cast_leg") {
        // The two axes are scaled separately, so the cast fills the picture from edge to edge.
        // Pictures should keep the 64 to 108 proportion, such as 128 by 216, or the limb is
        // stretched.
        c.scale(c.width() / 64, c.height() / 108);
        castShape(c, object == "cast_leg");
    } else if (object == "glass") {
        c.scale(c.width() / 60, c.height() / 104);
        c.path("M-26 50 L26 50 L20 -50 L-20 -50 Z");
        c.fill(p.get("white").alpha(0.35), true);
        c.stroke(c.ink(), 3.5);
        c.gloss(-12, 0, 5, 38, 0.8);
        c.ellipse(0, 50, 26, 4);
        c.stroke(c.ink(), 3);
    } else if (object == "water") {
        c.scale(c.width() / 50, c.height() / 52);
        c.path("M-23 18 L23 18 L19 -24 L-19 -24 Z");
        c.fillGradient(p.get("sky").lighter(0.3), p.get("sky").darker(0.1), 18, -24, true);
        c.stroke(p.get("sky").darker(0.3), 2);
        c.ellipse(0, 18, 23, 4);
        c.fill(p.get("sky").lighter(0.6));
    } else if (object == "clipboard") {
        fit(c, 86, 100, 0.95);
        c.roundRect(0, -4, 76, 92, 10);
        c.fillInk(p.get("wood"), 4);
        c.roundRect(0, -8, 62, 76, 4);
        c.fillInk(p.get("white"), 3);
        for (int i = 0; i < 3; ++i) {
            // The three rows sit at y 14, -8 and -30, each with a box, a line of text and a red
            // tick that reaches beyond its box.
            double y = 14 - i * 22;
            c.roundRect(-18, y, 12, 12, 2);
            c.stroke(c.ink(), 2.5);
            c.line({-6, y}, {22, y}, p.get("cloud").darker(0.2), 4);
            c.polyline({{-23, y}, {-19, y - 5}, {-10, y + 8}});
            c.stroke(p.get("red"), 3.5);
        }
        c.roundRect(0, 40, 34, 14, 5);
        c.fillInk(p.get("silver"), 3.5);
        c.roundRect(26, -36, 14, 14, 3);
        c.roundRect(26, -36, 4, 12, 1);
        c.fill(p.get("red"));
    } else if (object == "tick") {
        double k = std::min(c.width(), c.height()) / 100;
        c.scale(k, k);
        // The same line is stroked twice, 26 wide in ink and 16 wide in red, which leaves a
        // 5-point border. It is built again because the first stroke uses it up.
        c.polyline({{-40, 0}, {-12, -30}, {42, 36}});
        c.stroke(c.ink(), 26);
        c.polyline({{-40, 0}, {-12, -30}, {42, 36}});
        c.stroke(p.get("red"), 16);
    } else if (object == "joystick_base") {
        // Taking 3 points off the radius leaves room for the 4-point outline, of which 2 points
        // lie outside the circle. This object is not scaled, so line widths are in the picture's
        // own units.
        double r = std::min(c.width(), c.height()) / 2 - 3;
        c.circle(0, 0, r);
        c.fillRadial(p.get("navy").lighter(0.3), p.get("navy"), 0, 0, r, true);
        c.stroke(c.ink(), 4);
        c.circle(0, 0, r * 0.62);
        c.stroke(p.get("white").alpha(0.25), 3);
        for (int k = 0; k < 4; ++k) {
            c.save();
            c.rotate(k * 90);
            // An arrowhead pointing up, with its tip at 93% of the radius and its base at 76%.
            // Turning the canvas by 90 degrees for each copy gives the four directions.
            c.polygon({{0, r * 0.93}, {-r * 0.13, r * 0.76}, {r * 0.13, r * 0.76}});
            c.fill(p.get("yellow"));
            c.restore();
        }
    } else if (object == "joystick_knob") {
        double r = std::min(c.width(), c.height()) / 2 - 3;
        c.circle(0, 0, r);
        c.fillRadial(p.get("red").lighter(0.35), p.get("red").darker(0.15), -r * 0.3, r * 0.3, r,
                     true);
        c.stroke(c.ink(), 4);
        c.gloss(-r * 0.3, r * 0.35, r * 0.35, r * 0.25, 0.8);
    } else {
        throw std::runtime_error("unknown object \"" + object + "\"");
    }
}

// Pain lines: short red strokes that throb out of a sore, on its outer side only, so that
// two sores side by side do not run into each other.
void painLines(Canvas& c, double radius, double towards) {
    const Rgba red = c.palette().get("red");
    for (double a : {-34.0, 0.0, 34.0}) {
        Vec u = rotated({1, 0}, towards + a);
        c.tube({u * radius, u * (radius + 14)}, 6, red, 2);
    }
}

void drawWound(Canvas& c, const PictureJob& job) {
    const Palette& p = c.palette();
    const Rgba blood = p.get("blood");
    std::string kind = param(job, "kind", std::string("scratch"));
    // Pain lines point away from the body's middle: "left" for a wound on the left of the
    // screen (and for one the game mirrors onto the right).
    double outward = param(job, "side", std::string("left")) == "right" ? 0 : 180;
    if (kind == "scratch") {
        // Three curved claw marks on a pink graze, short enough to stay on an arm.
        double k = std::min(c.width(), c.height()) / 100;
        c.scale(k, k);
        c.ellipse(0, 0, 46, 36);
        c.fillRadial(blood.alpha(0.4), blood.alpha(0), 0, 0, 48);
        for (double d : {-20.0, 0.0, 20.0}) {
            std::vector<Vec> mark = {{-30, d - 12}, {0, d + 2}, {30, d + 10}};
            c.tube(mark, 8, blood, 2.5);
            // The highlight starts a little inside the mark's first point and stops at its middle,
            // so it follows the upper half of the curve only.
            c.line(mark[0] + Vec{8, 4}, mark[1], blood.lighter(0.45), 2);
        }
    } else if (kind == "blood") {
        // A bleeding cut on the cheek with two drips running down. The game shows it at 70 %
        // height, so the drawing is stretched back to look round; it keeps clear of the
        // picture's top right, where the eye is.
        double k = c.width() / 60;
        // Dividing by 0.7 cancels the later squashing: a drip 10 high is drawn about 14.3 high and
        // shown as 10 again. The scale follows the width alone, and at width 60 the lower drip
        // reaches about 47 below the centre, so the picture must be taller than it is wide, by a
        // little over half.
        c.scale(k, k / 0.7);
        c.path(
            "M-26 8 C-28 18 -16 20 -8 16 C0 20 10 14 8 4 C12 -2 8 -10 2 -10 L2 -20 "
            "C2 -26 -6 -26 -6 -20 L-6 -10 C-10 -10 -12 -9 -14 -7 L-14 -14 C-14 -18 -20 -18 "
            "-20 -14 L-20 -3 C-25 -1 -27 3 -26 8 Z");
        c.fillInk(blood, 2.5);
        c.circle(-2, -26, 5.5);
        c.fillInk(blood, 2.5);
        c.circle(-17, -20, 4);
        c.fillInk(blood, 2.5);
        c.line({-20, 6}, {0, 9}, blood.darker(0.4), 3.5);  // the cut itself
        c.gloss(-16, 13, 5, 2.5, 0.6);
        c.gloss(-4, -24, 2, 1.8, 0.7);
    } else if (kind == "bruise") {
        // A scraped knee: a red graze with darker scrape marks inside a swollen glow.
        double k = std::min(c.width(), c.height()) / 100;
        c.scale(k, k);
        // The glow fades to nothing at its rim, so the swelling blends into whatever skin lies
        // below and shows no edge. The graze and its marks are then painted over it.
        c.ellipse(4, 0, 40, 44);
        c.fillRadial(p.get("red").alpha(0.55), p.get("red").alpha(0), 4, 0, 46);
        c.path(
            "M-20 8 C-22 22 -4 28 8 24 C22 22 28 10 24 -4 C22 -18 8 -26 -6 -22 C-18 -18 "
            "-18 -6 -20 8 Z");
        c.fill(blood.lighter(0.3), true);
        c.stroke(blood.darker(0.2), 3);
        for (int i = 0; i < 4; ++i) {
            double y = 14 - i * 10;
            // Each scrape is 10 points lower than the one before and 4 shorter, following the
            // graze as it narrows toward the bottom.
            c.line({-12 + i * 2.0, y + 4}, {14 - i * 2.0, y - 4}, blood.darker(0.15), 3.5);
        }
        for (Vec d : {Vec{-8, -14}, Vec{10, 14}, Vec{16, -8}}) {
            c.circle(d.x, d.y, 2.5);
            c.fill(blood.darker(0.3));
        }
        painLines(c, 34, outward);
    } else if (kind == "sore") {
        // A red, swollen, throbbing spot.
        double k = std::min(c.width(), c.height()) / 100;
        c.scale(k, k);
        // Three ellipses, one inside the other, grow darker toward the middle. All are partly
        // transparent, so the skin tone beneath still shows through.
        c.ellipse(0, 0, 42, 46);
        c.fillRadial(p.get("red").alpha(0.6), p.get("red").alpha(0), 0, 0, 46);
        c.ellipse(0, 0, 22, 26);
        c.fillRadial(blood.alpha(0.85), p.get("red").alpha(0.5), 0, 0, 26);
        c.ellipse(0, 0, 9, 11);
        c.fill(blood.darker(0.2).alpha(0.8));
        painLines(c, 30, outward);
    } else {
        throw std::runtime_error("unknown wound \"" + kind + "\"");
    }
}

void drawMarker(Canvas& c, const PictureJob& job) {
    // Hit-test markers are hidden in the game; a plain translucent tile shows them when debugging.
    c.roundRect(0, 0, c.width(), c.height(), std::min(c.width(), c.height()) * 0.2);
    c.fill(colour(c, job, "color", "#ff00ff80"));
}

// Makes white textures that fade out at the picture's edge. Without the "star" shape the result is
// just a soft dot, and unlike the brush stamp it has no solid core. The star adds four thin points
// and a small bright centre over a slightly fainter glow.
void drawParticleTexture(Canvas& c, const PictureJob& job) {
    const Palette& p = c.palette();
    double r = std::min(c.width(), c.height()) / 2;
    if (param(job, "shape", std::string("soft")) == "star") {
        c.circle(0, 0, r);
        c.fillRadial(p.get("white").alpha(0.8), p.get("white").alpha(0), 0, 0, r);
        c.star(0, 0, 4, r * 0.98, r * 0.2, 90);
        c.fill(p.get("white"));
        c.circle(0, 0, r * 0.22);
        c.fill(p.get("white"));
    } else {
        c.circle(0, 0, r);
        c.fillRadial(p.get("white"), p.get("white").alpha(0), 0, 0, r);
    }
}

}  // namespace

// The table is built on the first call and then kept for the rest of the program, so the returned
// reference stays valid. A new kind of picture needs a function taking a canvas and a job, and an
// entry here under the name that jobs use.
const std::vector<DrawKind>& itemDrawings() {
    static const std::vector<DrawKind> kinds = {
        {"food", drawFoodPicture},
        {"bandage", drawBandagePicture},
        {"bottle", drawBottlePicture},
        {"tool", drawToolPicture},
        {"wound", drawWound},
        {"marker", drawMarker},
        {"particle_texture", drawParticleTexture},
    };
    return kinds;
}

}  // namespace moor::assetgen
