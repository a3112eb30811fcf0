// Contact sheet drawn with cairo: thumbnails in a grid, each with its label and time.
#include "runner/contact_sheet.h"

#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace brindlemoor::runner {
namespace {
constexpr int kColumns = 4;
constexpr double kThumbWidth = 240;
constexpr double kLabelHeight = 28;
constexpr double kGap = 12;
}  // namespace

bool writeContactSheet(const std::vector<ShotRecord>& shots, const std::string& path,
                       std::string* error) {
    if (shots.empty()) {
        if (error) *error = "no shots to put on a contact sheet";
        return false;
    }
    std::vector<cairo_surface_t*> images;
    double thumbHeight = 0;
    for (const ShotRecord& s : shots) {
        cairo_surface_t* img = cairo_image_surface_create_from_png(s.path.c_str());
        if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(img);
            img = nullptr;
        } else {
            const double w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
            thumbHeight = std::max(thumbHeight, w > 0 ? kThumbWidth * h / w : 0);
        }
        images.push_back(img);
    }
    if (thumbHeight <= 0) thumbHeight = kThumbWidth * 4 / 3;
    const int rows = int((shots.size() + kColumns - 1) / kColumns);
    const int cols = int(std::min<std::size_t>(kColumns, shots.size()));
    const int width = int(kGap + cols * (kThumbWidth + kGap));
    const int height = int(kGap + rows * (thumbHeight + kLabelHeight + kGap));
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.16, 0.17, 0.2);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 13);
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const double x = kGap + double(i % kColumns) * (kThumbWidth + kGap);
        const double y = kGap + double(i / kColumns) * (thumbHeight + kLabelHeight + kGap);
        if (cairo_surface_t* img = images[i]) {
            const double s = kThumbWidth / cairo_image_surface_get_width(img);
            cairo_save(cr);
            cairo_translate(cr, x, y);
            cairo_scale(cr, s, s);
            cairo_set_source_surface(cr, img, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_paint(cr);
            cairo_restore(cr);
        } else {
            cairo_set_source_rgb(cr, 0.5, 0.1, 0.1);
            cairo_rectangle(cr, x, y, kThumbWidth, thumbHeight);
            cairo_fill(cr);
        }
        char text[160];
        std::snprintf(text, sizeof text, "%s  t=%.3fs", shots[i].label.c_str(), shots[i].seconds);
        cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
        cairo_move_to(cr, x + 2, y + thumbHeight + 19);
        cairo_show_text(cr, text);
    }
    cairo_destroy(cr);
    for (cairo_surface_t* img : images)
        if (img) cairo_surface_destroy(img);
    const std::string tmp = path + ".tmp";
    errno = 0;
    const cairo_status_t st = cairo_surface_write_to_png(sheet, tmp.c_str());
    // cairo says only "write error"; the system's reason is still in errno.
    const int writeErrno = errno;
    cairo_surface_destroy(sheet);
    std::error_code ec;
    if (st != CAIRO_STATUS_SUCCESS) {
        std::filesystem::remove(tmp, ec);
        if (error)
            *error = "cannot write " + path + ": " +
                     (st == CAIRO_STATUS_WRITE_ERROR && writeErrno != 0 ? std::strerror(writeErrno)
                                                                       : cairo_status_to_string(st));
        return false;
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        if (error) *error = "cannot write " + path + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace brindlemoor::runner
