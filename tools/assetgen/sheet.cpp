// moor_asset_sheet: lays pictures of the pack out in one labelled grid, to look at them.
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Draws the PNG files named on the command line into a grid of checkered cells, each with its file
// name below, and writes the grid as one PNG. Arguments are read first, since the column count,
// cell size and number of files fix the sheet's size before anything is drawn. Each picture is
// then loaded, fitted, painted and released in turn. Exit codes are 2 for bad usage, 1 when the
// sheet cannot be written and 0 otherwise.
int main(int argc, char** argv) {
    std::string out;
    int columns = 6, cell = 180;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (a == "--columns" && i + 1 < argc)
            columns = std::max(1, std::atoi(argv[++i]));
        else if (a == "--cell" && i + 1 < argc)
            cell = std::max(32, std::atoi(argv[++i]));
        else
            files.push_back(a);
    }
    if (out.empty() || files.empty()) {
        std::fprintf(stderr,
                     "usage: moor_asset_sheet --out SHEET.png [--columns N] [--cell PX] PNG...\n");
        return 2;
    }
    const int label = 16;
    // Rounds up so a partly filled last row gets its space: 7 files in 6 columns give (7 + 5) / 6
    // = 2 rows.
    int rows = int((files.size() + columns - 1) / columns);
    cairo_surface_t* sheet =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns * cell, rows * (cell + label));
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.92, 0.92, 0.92);
    cairo_paint(cr);
    for (size_t i = 0; i < files.size(); ++i) {
        double x = double(i % columns) * cell, y = double(i / columns) * (cell + label);
        // Checks show where a picture is transparent.
        for (int cy = 0; cy < cell; cy += 12)
            for (int cx = 0; cx < cell; cx += 12) {
                bool dark = ((cx + cy) / 12) % 2;
                cairo_set_source_rgb(cr, dark ? 0.78 : 0.88, dark ? 0.78 : 0.88,
                                     dark ? 0.78 : 0.88);
                cairo_rectangle(cr, x + cx, y + cy, 12, 12);
                cairo_fill(cr);
            }
        // "file.png@0.8" shows the picture squashed as the game shows it.
        std::string path = files[i];
        double squash = 1.0;
        size_t at = path.rfind('@'), slash = path.rfind('/');
        // An @ counts only after the last slash, so one in a directory name stays part of the
        // path.
        if (at != std::string::npos && (slash == std::string::npos || at > slash)) {
            squash = std::atof(path.c_str() + at + 1);
            // Text that is no number reads as 0 and falls back to 1; the negated test also catches
            // NaN.
            if (!(squash > 0 && squash <= 4)) squash = 1.0;
            path.resize(at);
        }
        cairo_surface_t* pic = cairo_image_surface_create_from_png(path.c_str());
        // A picture that fails to load leaves its cell with just the checks and the name.
        if (cairo_surface_status(pic) == CAIRO_STATUS_SUCCESS) {
            int w = cairo_image_surface_get_width(pic), h = cairo_image_surface_get_height(pic);
            double shownH = h * squash;
            // Fits the squashed picture inside a 4-pixel margin and never enlarges it. With a cell
            // of 180, a 400x200 picture at 0.8 is 160 high, so k = min(1, 172/400, 172/160) =
            // 0.43.
            double k = std::min(1.0, std::min(double(cell - 8) / w, double(cell - 8) / shownH));
            cairo_save(cr);
            cairo_translate(cr, x + (cell - w * k) / 2, y + (cell - shownH * k) / 2);
            cairo_scale(cr, k, k * squash);
            cairo_set_source_surface(cr, pic, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        cairo_surface_destroy(pic);
        // With no slash, find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole
        // name.
        std::string name = path.substr(path.find_last_of('/') + 1);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_select_font_face(cr, "sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 11);
        cairo_move_to(cr, x + 3, y + cell + 12);
        cairo_show_text(cr, name.c_str());
    }
    cairo_destroy(cr);
    cairo_status_t st = cairo_surface_write_to_png(sheet, out.c_str());
    cairo_surface_destroy(sheet);
    if (st != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "moor_asset_sheet: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
