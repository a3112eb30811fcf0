// Drawing helpers over cairo in the space the player sees: origin at the picture's centre,
// y up, units in screen points (the picture is stretched by 1/squash to make up for the
// game's vertical squash).
#pragma once

#include <cairo.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace moor::assetgen {

struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
    Rgba lighter(double k) const;  // towards white by k (0..1)
    Rgba darker(double k) const;   // towards black by k
    Rgba alpha(double a) const { return {r, g, b, a}; }
};

struct Vec {
    double x = 0, y = 0;
    Vec operator+(Vec o) const { return {x + o.x, y + o.y}; }
    Vec operator-(Vec o) const { return {x - o.x, y - o.y}; }
    Vec operator*(double k) const { return {x * k, y * k}; }
    double length() const;
};
Vec lerp(Vec a, Vec b, double t);
Vec rotated(Vec v, double degrees);  // counter-clockwise, y up

// Named colours of the manifest, with "#rrggbb[aa]" accepted anywhere a name is.
class Palette {
public:
    explicit Palette(const std::map<std::string, std::string>& colours) : colours_(colours) {}
    Rgba get(const std::string& nameOrHex) const;
    // The colour under `key` in `params`, else `fallback` (a name or hex).
    Rgba pick(const nlohmann::json& params, const char* key, const std::string& fallback) const;

private:
    const std::map<std::string, std::string>& colours_;
};

Rgba parseHex(const std::string& hex);

class Canvas {
public:
    Canvas(cairo_t* cr, int pixelWidth, int pixelHeight, double squash, const Palette& palette);

    cairo_t* cr() const { return cr_; }
    double width() const { return w_; }   // logical
    double height() const { return h_; }  // logical
    double left() const { return -w_ / 2; }
    double right() const { return w_ / 2; }
    double top() const { return h_ / 2; }
    double bottom() const { return -h_ / 2; }
    const Palette& palette() const { return palette_; }
    Rgba ink() const { return ink_; }  // the outline colour
    void setInk(Rgba c) { ink_ = c; }

    void save() { cairo_save(cr_); }
    void restore() { cairo_restore(cr_); }
    void translate(double x, double y) { cairo_translate(cr_, x, y); }
    void translate(Vec v) { cairo_translate(cr_, v.x, v.y); }
    void rotate(double degrees);  // counter-clockwise, y up
    void scale(double sx, double sy) { cairo_scale(cr_, sx, sy); }

    // Paths (each starts a new sub-path; call fill/stroke afterwards).
    void circle(double x, double y, double r);
    void ellipse(double x, double y, double rx, double ry);
    void roundRect(double cx, double cy, double w, double h, double r);
    void polygon(const std::vector<Vec>& points);
    void polyline(const std::vector<Vec>& points);
    void star(double x, double y, int points, double outer, double inner, double rotation = 90);
    void heart(double x, double y, double size);
    void moveTo(double x, double y) { cairo_move_to(cr_, x, y); }
    void lineTo(double x, double y) { cairo_line_to(cr_, x, y); }
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
        cairo_curve_to(cr_, x1, y1, x2, y2, x3, y3);
    }
    void close() { cairo_close_path(cr_); }
    void newPath() { cairo_new_path(cr_); }
    // Parses an SVG-like path: M L C Q Z and "E cx cy rx ry" (ellipse), absolute coordinates.
    void path(const std::string& d);

    // Painting the current path.
    void fill(Rgba c, bool keep = false);
    void stroke(Rgba c, double width, bool keep = false);
    // Cartoon look: flat fill, then the outline.
    void fillInk(Rgba c, double outline = 4.0);
    void fillGradient(Rgba top, Rgba bottom, double yTop, double yBottom, bool keep = false);
    void fillRadial(Rgba inner, Rgba outer, double cx, double cy, double r, bool keep = false);
    // A soft white gloss over the top-left of a round shape.
    void gloss(double x, double y, double rx, double ry, double strength = 0.45);
    // A thick round-capped line with an outline: limbs, handles, ropes.
    void tube(const std::vector<Vec>& points, double width, Rgba c, double outline = 4.0);
    void line(Vec a, Vec b, Rgba c, double width);

    // Cartoon capitals with an outline; returns the width used. Height is the cap height.
    double text(const std::string& s, double x, double y, double height, Rgba fill, double outline,
                bool centred = true, double weight = 0.22, double tracking = 0.18);
    double textWidth(const std::string& s, double height, double weight = 0.22,
                     double tracking = 0.18) const;
    void setClipToPath() { cairo_clip(cr_); }

private:
    cairo_t* cr_;
    double w_, h_;
    const Palette& palette_;
    Rgba ink_;
};

}  // namespace moor::assetgen
