// Canvas helpers and the stroke font used for titles and letters.
#include "assetgen/canvas.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace moor::assetgen {

namespace {

// Builds cairo paths and paints them in a space centred on the picture, with y up. The constructor
// sets the transform once; the shape methods then append to cairo's current path, and a paint call
// draws that path and clears it unless told to keep it. A shape therefore needs its paint call
// before an unrelated shape is begun. Lettering takes the same route: glyph strings are read by
// the path parser and stroked, and one spacing function serves both measuring and drawing. Bad
// colours and malformed paths are reported by throwing std::runtime_error.
constexpr double kPi = 3.14159265358979323846;

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

void setSource(cairo_t* cr, Rgba c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Capital letters as strokes in a box one unit tall (y up); width is the advance.
struct Glyph {
    double width;
    const char* path;
};

// Built on first use and kept for the run. The strings are in the language of Canvas::path, so an
// O can be one E command. Keys are capitals and a few signs, so a caller must upper-case before
// looking up.
const std::map<char, Glyph>& glyphs() {
    static const std::map<char, Glyph> table = {
        {'A', {0.86, "M0 0 L0.43 1 L0.86 0 M0.17 0.38 L0.69 0.38"}},
        {'B',
         {0.72,
          "M0 0 L0 1 L0.4 1 C0.72 1 0.72 0.53 0.4 0.53 L0 0.53 M0.4 0.53 "
          "C0.8 0.53 0.8 0 0.4 0 L0 0"}},
        {'C', {0.78, "M0.78 0.84 C0.6 1.06 0 1.06 0 0.5 C0 -0.06 0.6 -0.06 0.78 0.16"}},
        {'D', {0.78, "M0 0 L0 1 L0.3 1 C0.98 1 0.98 0 0.3 0 L0 0"}},
        {'E', {0.66, "M0.66 1 L0 1 L0 0 L0.66 0 M0 0.52 L0.52 0.52"}},
        {'F', {0.64, "M0.64 1 L0 1 L0 0 M0 0.52 L0.5 0.52"}},
        {'G',
         {0.84,
          "M0.8 0.84 C0.6 1.06 0 1.06 0 0.5 C0 -0.08 0.8 -0.1 0.82 0.3 L0.82 0.44 "
          "L0.48 0.44"}},
        {'H', {0.74, "M0 0 L0 1 M0.74 0 L0.74 1 M0 0.52 L0.74 0.52"}},
        {'I', {0.0, "M0 0 L0 1"}},
        {'J', {0.56, "M0.56 1 L0.56 0.3 C0.56 -0.1 0 -0.1 0 0.25"}},
        {'K', {0.7, "M0 0 L0 1 M0.7 1 L0 0.38 M0.22 0.58 L0.72 0"}},
        {'L', {0.62, "M0 1 L0 0 L0.62 0"}},
        {'M', {0.92, "M0 0 L0 1 L0.46 0.38 L0.92 1 L0.92 0"}},
        {'N', {0.76, "M0 0 L0 1 L0.76 0 L0.76 1"}},
        {'O', {0.9, "E0.45 0.5 0.45 0.52"}},
        {'P', {0.68, "M0 0 L0 1 L0.4 1 C0.8 1 0.8 0.44 0.4 0.44 L0 0.44"}},
        {'Q', {0.9, "E0.45 0.5 0.45 0.52 M0.55 0.25 L0.92 -0.06"}},
        {'R', {0.72, "M0 0 L0 1 L0.4 1 C0.78 1 0.78 0.47 0.4 0.47 L0 0.47 M0.36 0.47 L0.74 0"}},
        {'S',
         {0.72,
          "M0.7 0.84 C0.58 1.03 0.04 1.06 0.04 0.75 C0.04 0.44 0.72 0.56 0.72 0.25 "
          "C0.72 -0.06 0.12 -0.03 0 0.16"}},
        {'T', {0.78, "M0 1 L0.78 1 M0.39 1 L0.39 0"}},
        {'U', {0.74, "M0 1 L0 0.36 C0 -0.12 0.74 -0.12 0.74 0.36 L0.74 1"}},
        {'V', {0.82, "M0 1 L0.41 0 L0.82 1"}},
        {'W', {1.04, "M0 1 L0.26 0 L0.52 0.66 L0.78 0 L1.04 1"}},
        {'X', {0.74, "M0 1 L0.74 0 M0.74 1 L0 0"}},
        {'Y', {0.78, "M0 1 L0.39 0.5 L0.78 1 M0.39 0.5 L0.39 0"}},
        {'Z', {0.72, "M0 1 L0.72 1 L0 0 L0.72 0"}},
        {'!', {0.0, "M0 1 L0 0.32 M0 0.02 L0 0"}},
        {'-', {0.4, "M0 0.5 L0.4 0.5"}},
        {'?',
         {0.6,
          "M0 0.8 C0.05 1.05 0.6 1.05 0.6 0.75 C0.6 0.5 0.3 0.5 0.3 0.3 M0.3 0.02 "
          "L0.3 0"}},
        {'+', {0.6, "M0 0.5 L0.6 0.5 M0.3 0.2 L0.3 0.8"}},
        {'1', {0.36, "M0 0.8 L0.3 1 L0.3 0"}},
        {'2', {0.66, "M0.02 0.8 C0.12 1.05 0.64 1.05 0.64 0.72 C0.64 0.45 0 0.25 0 0 L0.66 0"}},
        {'3',
         {0.64,
          "M0.02 0.86 C0.2 1.05 0.64 1.02 0.62 0.76 C0.6 0.54 0.3 0.54 0.26 0.54 "
          "M0.26 0.54 C0.7 0.54 0.7 0 0.34 0 C0.16 0 0.04 0.06 0 0.14"}},
    };
    return table;
}

double advance(char c, double weight, double tracking) {
    if (c == ' ') return 0.45;
    auto it = glyphs().find(char(std::toupper(uint8_t(c))));
    double w = it == glyphs().end() ? 0.6 : it->second.width;
    return w + weight + tracking;
}

}  // namespace

double Vec::length() const { return std::sqrt(x * x + y * y); }
// t is not clamped, so values outside 0..1 run on past a or b.
Vec lerp(Vec a, Vec b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
// Turns about the origin; {1, 0} by 90 degrees gives {0, 1}.
Vec rotated(Vec v, double degrees) {
    double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Moves each channel the fraction k of its distance to 1 and leaves alpha alone: 0.2 lightened by
// 0.5 becomes 0.6.
Rgba Rgba::lighter(double k) const {
    k = clamp01(k);
    return {r + (1 - r) * k, g + (1 - g) * k, b + (1 - b) * k, a};
}
Rgba Rgba::darker(double k) const {
    k = clamp01(k);
    return {r * (1 - k), g * (1 - k), b * (1 - k), a};
}

Rgba parseHex(const std::string& hex) {
    // Offsets count the leading '#', so "#ff8000" is read at 1, 3 and 5 and gives 1.0, about 0.502
    // and 0.
    auto byte = [&](size_t at) {
        return std::strtol(hex.substr(at, 2).c_str(), nullptr, 16) / 255.0;
    };
    // Must come before the pairs are read, because substr past the end of a short string would
    // throw its own exception instead of this message.
    if (hex.size() != 7 && hex.size() != 9) throw std::runtime_error("bad colour " + hex);
    Rgba c{byte(1), byte(3), byte(5), 1.0};
    if (hex.size() == 9) c.a = byte(7);
    return c;
}

// A palette entry goes straight to parseHex, so its value has to be hex and cannot name another
// entry.
Rgba Palette::get(const std::string& nameOrHex) const {
    if (!nameOrHex.empty() && nameOrHex[0] == '#') return parseHex(nameOrHex);
    auto it = colours_.find(nameOrHex);
    if (it == colours_.end()) throw std::runtime_error("no colour named \"" + nameOrHex + "\"");
    return parseHex(it->second);
}

Rgba Palette::pick(const nlohmann::json& params, const char* key,
                   const std::string& fallback) const {
    // The contains test guards the lookup: operator[] on a const json object requires the key to
    // exist. A value that is not a string counts as missing and gives the fallback.
    if (params.is_object() && params.contains(key) && params[key].is_string())
        return get(params[key].get<std::string>());
    return get(fallback);
}

// Keeps references to both the context and the palette, so both must outlive the canvas. The
// palette needs an "ink" entry or construction throws.
Canvas::Canvas(cairo_t* cr, int pixelWidth, int pixelHeight, double squash, const Palette& palette)
    : cr_(cr), w_(pixelWidth), h_(pixelHeight * squash), palette_(palette) {
    ink_ = palette.get("ink");
    // Device space is y down in pixels; ours is y up in points, centred.
    cairo_translate(cr_, pixelWidth / 2.0, pixelHeight / 2.0);
    // With 400 pixels and a squash of 0.8 the logical height is 320; the top edge, y = 160, is
    // scaled by -1.25 to -200 and lands on pixel row 0. The move to the centre comes first because
    // it is measured in unscaled pixels.
    cairo_scale(cr_, 1.0, -1.0 / squash);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
}

void Canvas::rotate(double degrees) { cairo_rotate(cr_, degrees * kPi / 180); }

void Canvas::circle(double x, double y, double r) {
    // Without a new sub-path cairo_arc would draw a line from the current point to the start of
    // the circle.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x, y, r, 0, 2 * kPi);
    cairo_close_path(cr_);
}

void Canvas::ellipse(double x, double y, double rx, double ry) {
    // A zero scale factor would put the cairo context into an error state that lasts for the rest
    // of the picture.
    if (rx <= 0 || ry <= 0) return;
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    cairo_scale(cr_, rx, ry);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * kPi);
    cairo_close_path(cr_);
    // Restored before painting, so a later stroke has an even width instead of being stretched
    // with the radii. The path itself survives the restore.
    cairo_restore(cr_);
}

void Canvas::roundRect(double cx, double cy, double w, double h, double r) {
    // Limits the radius to half the shorter side, so the corners cannot overlap: a 40 by 6 bar
    // asked for radius 8 gets 3 and round ends.
    r = std::min(r, std::min(w, h) / 2);
    double x0 = cx - w / 2, x1 = cx + w / 2, y0 = cy - h / 2, y1 = cy + h / 2;
    cairo_new_sub_path(cr_);
    // The corners run counter-clockwise from the top right, and cairo_arc adds the straight sides
    // between them.
    cairo_arc(cr_, x1 - r, y1 - r, r, 0, kPi / 2);
    cairo_arc(cr_, x0 + r, y1 - r, r, kPi / 2, kPi);
    cairo_arc(cr_, x0 + r, y0 + r, r, kPi, 1.5 * kPi);
    cairo_arc(cr_, x1 - r, y0 + r, r, 1.5 * kPi, 2 * kPi);
    cairo_close_path(cr_);
}

void Canvas::polygon(const std::vector<Vec>& points) {
    if (points.empty()) return;
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
    cairo_close_path(cr_);
}

void Canvas::polyline(const std::vector<Vec>& points) {
    if (points.empty()) return;
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
}

// Even vertices lie on the outer radius and odd ones on the inner. Five points make ten vertices
// 36 degrees apart, and a rotation of 90 puts the first tip straight up.
void Canvas::star(double x, double y, int points, double outer, double inner, double rotation) {
    std::vector<Vec> pts;
    for (int i = 0; i < points * 2; ++i) {
        double a = (rotation + i * 180.0 / points) * kPi / 180;
        double r = i % 2 == 0 ? outer : inner;
        pts.push_back({x + r * std::cos(a), y + r * std::sin(a)});
    }
    polygon(pts);
}

// Two mirrored curves, from the bottom tip at 0.9 s below y to the notch at 0.45 s above it, and
// back.
void Canvas::heart(double x, double y, double s) {
    cairo_move_to(cr_, x, y - s * 0.9);
    cairo_curve_to(cr_, x - s * 1.3, y - s * 0.1, x - s * 0.9, y + s * 0.95, x, y + s * 0.45);
    cairo_curve_to(cr_, x + s * 0.9, y + s * 0.95, x + s * 1.3, y - s * 0.1, x, y - s * 0.9);
    cairo_close_path(cr_);
}

// A command stays in force until another letter replaces it, so repeated coordinates need no
// repeated letter. Numbers before a first command, or straight after Z, reach the default case and
// throw. Keep a space before E, since number extraction can take an adjoining E as an exponent.
void Canvas::path(const std::string& d) {
    std::istringstream in(d);
    char cmd = 0;
    auto number = [&]() {
        double v = 0;
        in >> v;
        return v;
    };
    while (in >> std::ws && !in.eof()) {
        int c = in.peek();
        if (std::isalpha(c)) {
            cmd = char(in.get());
            if (cmd == 'Z') {
                cairo_close_path(cr_);
                continue;
            }
        }
        switch (cmd) {
            case 'M': {
                double x = number(), y = number();
                cairo_move_to(cr_, x, y);
                cmd = 'L';  // further pairs are lines, as in SVG
                break;
            }
            case 'L': {
                double x = number(), y = number();
                cairo_line_to(cr_, x, y);
                break;
            }
            case 'C': {
                // Declarators are evaluated left to right, whereas the order of function arguments
                // is unspecified, so the numbers are read into locals first.
                double a = number(), b = number(), c2 = number(), d2 = number(), e = number(),
                       f = number();
                cairo_curve_to(cr_, a, b, c2, d2, e, f);
                break;
            }
            case 'Q': {
                double qx = number(), qy = number(), x = number(), y = number();
                double x0, y0;
                cairo_get_current_point(cr_, &x0, &y0);
                // Raises the quadratic to a cubic by putting each control point two thirds of the
                // way from an end to the quadratic's control: 0, 3, 6 becomes 0, 2, 4, 6.
                cairo_curve_to(cr_, x0 + 2.0 / 3 * (qx - x0), y0 + 2.0 / 3 * (qy - y0),
                               x + 2.0 / 3 * (qx - x), y + 2.0 / 3 * (qy - y), x, y);
                break;
            }
            case 'E': {
                double cx = number(), cy = number(), rx = number(), ry = number();
                ellipse(cx, cy, rx, ry);
                break;
            }
            default: throw std::runtime_error("bad path command in \"" + d + "\"");
        }
        // The stream's failure flag sticks, so one test after the command covers all of its
        // numbers.
        if (in.fail()) throw std::runtime_error("bad path \"" + d + "\"");
    }
}

void Canvas::fill(Rgba c, bool keep) {
    setSource(cr_, c);
    if (keep)
        cairo_fill_preserve(cr_);
    else
        cairo_fill(cr_);
}

void Canvas::stroke(Rgba c, double width, bool keep) {
    setSource(cr_, c);
    cairo_set_line_width(cr_, width);
    if (keep)
        cairo_stroke_preserve(cr_);
    else
        cairo_stroke(cr_);
}

void Canvas::fillInk(Rgba c, double outline) {
    // Keeps the path for the outline, which is centred on the edge and so covers half its width of
    // the fill. With no outline the path is dropped by hand, or it would join the next shape.
    fill(c, true);
    if (outline > 0)
        stroke(ink_, outline);
    else
        newPath();
}

// The two y values are in the coordinates current at the call; beyond them cairo carries on the
// end colours.
void Canvas::fillGradient(Rgba top, Rgba bottom, double yTop, double yBottom, bool keep) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, yTop, 0, yBottom);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr_, p);
    if (keep)
        cairo_fill_preserve(cr_);
    else
        cairo_fill(cr_);
    // Drops only our reference; the context holds its own while the pattern is its source.
    cairo_pattern_destroy(p);
}

// Beyond r the outer colour carries on, so an outer alpha of 0 gives a soft edge whatever the
// shape of the path.
void Canvas::fillRadial(Rgba inner, Rgba outer, double cx, double cy, double r, bool keep) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, inner.r, inner.g, inner.b, inner.a);
    cairo_pattern_add_color_stop_rgba(p, 1, outer.r, outer.g, outer.b, outer.a);
    cairo_set_source(cr_, p);
    if (keep)
        cairo_fill_preserve(cr_);
    else
        cairo_fill(cr_);
    cairo_pattern_destroy(p);
}

void Canvas::gloss(double x, double y, double rx, double ry, double strength) {
    save();
    ellipse(x, y, rx, ry);
    cairo_pattern_t* p =
        cairo_pattern_create_radial(x - rx * 0.2, y + ry * 0.3, 0, x, y, std::max(rx, ry));
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, strength);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
    cairo_set_source(cr_, p);
    cairo_fill(cr_);
    cairo_pattern_destroy(p);
    restore();
}

void Canvas::tube(const std::vector<Vec>& points, double width, Rgba c, double outline) {
    // The outline is a wider stroke laid underneath: width 30 with outline 4 gives 38 points of
    // ink, then 30 of colour.
    if (outline > 0) {
        polyline(points);
        stroke(ink_, width + 2 * outline);
    }
    polyline(points);
    stroke(c, width);
}

void Canvas::line(Vec a, Vec b, Rgba c, double width) {
    cairo_move_to(cr_, a.x, a.y);
    cairo_line_to(cr_, b.x, b.y);
    stroke(c, width);
}

double Canvas::textWidth(const std::string& s, double height, double weight,
                         double tracking) const {
    double w = 0;
    for (char c : s) w += advance(c, weight, tracking);
    // The gap after the last letter is taken off. "HI" at the default spacing is 1.14 + 0.40 -
    // 0.18 = 1.36 cap heights.
    return (w - tracking) * height;
}

// y is the middle of the capitals, not their baseline. The returned width includes the pen but not
// the outline or the shadow.
double Canvas::text(const std::string& s, double x, double y, double height, Rgba fill,
                    double outline, bool centred, double weight, double tracking) {
    double total = textWidth(s, height, weight, tracking);
    double x0 = centred ? x - total / 2 : x;
    double pen = weight * height;  // stroke width
    // Three passes: a soft drop shadow, the ink outline, then the letter colour.
    for (int pass = 0; pass < 3; ++pass) {
        double dx = pass == 0 ? 0.06 * height : 0, dy = pass == 0 ? -0.08 * height : 0;
        // Glyph paths follow the middle of the stroke, so starting half a pen in puts the first
        // letter's left edge on x0.
        double cursor = x0 + pen / 2;
        for (char ch : s) {
            char c = char(std::toupper(uint8_t(ch)));
            auto it = glyphs().find(c);
            if (c != ' ' && it != glyphs().end()) {
                save();
                translate(cursor + dx, y - height / 2 + dy);
                scale(height, height);
                path(it->second.path);
                // The glyph scale is undone before stroking; otherwise the pen width would be
                // multiplied by the letter height.
                restore();
                if (pass == 0)
                    stroke(ink_.alpha(0.35), pen + 2 * outline);
                else if (pass == 1)
                    stroke(ink_, pen + 2 * outline);
                else
                    stroke(fill, pen);
            }
            // Runs for characters without a glyph as well, which leaves a gap and keeps the
            // drawing in step with textWidth.
            cursor += advance(ch, weight, tracking) * height;
        }
    }
    return total;
}

}  // namespace moor::assetgen
