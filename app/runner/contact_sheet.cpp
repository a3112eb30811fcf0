// Contact sheet drawn with cairo: thumbnails in a grid, each with its label and time.
#include "runner/contact_sheet.h"

#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace brindlemoor::runner {
namespace {
// Lays a run's shots out in rows of up to four and writes them as one or more PNG pages. Sizes are
// read from the PNG headers first, so one cell height and one page capacity are settled before a
// picture is decoded. Each page is then a fresh cairo surface that gets its background and
// thumbnails, has its drawing status checked and goes to disk through a temporary file. The first
// failure ends the work, and pages already written stay.
constexpr int kColumns = 4;
constexpr double kThumbWidth = 240;
constexpr double kLabelHeight = 28;
constexpr double kGap = 12;
// cairo refuses image surfaces beyond 32767 pixels a side; a page also stays within a
// memory budget, so a run of a thousand shots makes several pages, not one huge sheet.
constexpr int kMaxSide = 32767;
// 16 << 20 is 16,777,216 pixels, which at RGB24's four bytes each comes to 64 MiB.
constexpr uint64_t kMaxPagePixels = uint64_t(16) << 20;

// A shot's size from its PNG header, without decoding it; 0x0 when it is unreadable.
std::pair<int, int> pngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char h[24] = {};
    // The 24 bytes hold the signature (8), the chunk length (4), the chunk name at 12, the width
    // at 16 and the height at 20. A shorter file fails the read and counts as unreadable.
    if (!in.read(reinterpret_cast<char*>(h), sizeof h) || std::memcmp(h + 12, "IHDR", 4) != 0)
        return {0, 0};
    auto be = [&](int at) {
        // High byte first: 00 00 03 00 gives 768.
        return int(uint32_t(h[at]) << 24 | uint32_t(h[at + 1]) << 16 | uint32_t(h[at + 2]) << 8 |
                   h[at + 3]);
    };
    return {be(16), be(20)};
}

// The n-th page's file: the path itself, then "NAME-2.png", "NAME-3.png", ...
std::string pagePath(const std::string& path, std::size_t page) {
    if (page == 0) return path;
    const std::filesystem::path p(path);
    // `page` counts from zero, so page 1 of "out/sheet.png" is "out/sheet-2.png".
    const std::string stem = (p.parent_path() / p.stem()).string();
    return stem + "-" + std::to_string(page + 1) + p.extension().string();
}

bool writeSurface(cairo_surface_t* sheet, const std::string& path, std::string* error) {
    // Written beside the target and renamed at the end, so a write that fails half-way leaves an
    // older sheet at `path` as it was.
    const std::string tmp = path + ".tmp";
    errno = 0;
    const cairo_status_t st = cairo_surface_write_to_png(sheet, tmp.c_str());
    // cairo says only "write error"; the system's reason is still in errno.
    const int writeErrno = errno;
    std::error_code ec;
    if (st != CAIRO_STATUS_SUCCESS) {
        std::filesystem::remove(tmp, ec);
        if (error)
            *error =
                "cannot write " + path + ": " +
                (st == CAIRO_STATUS_WRITE_ERROR && writeErrno != 0 ? std::strerror(writeErrno)
                                                                   : cairo_status_to_string(st));
        return false;
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        // A separate code, because the clean-up would otherwise overwrite the rename's reason in
        // `ec` before it is reported.
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        if (error) *error = "cannot write " + path + ": " + ec.message();
        return false;
    }
    return true;
}

// One thumbnail: the shot decoded now and let go at once, so only one is in memory.
void drawThumb(cairo_t* cr, const ShotRecord& shot, double x, double y, double thumbHeight) {
    cairo_surface_t* img = cairo_image_surface_create_from_png(shot.path.c_str());
    if (cairo_surface_status(img) == CAIRO_STATUS_SUCCESS &&
        cairo_image_surface_get_width(img) > 0) {
        // Scaled by width alone to keep the shot's shape; one flatter than the tallest leaves
        // space below it.
        const double s = kThumbWidth / cairo_image_surface_get_width(img);
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, s, s);
        cairo_set_source_surface(cr, img, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        // Undoes the scaling before the label is drawn, and drops the context's hold on `img` as
        // its source.
        cairo_restore(cr);
    } else {
        cairo_set_source_rgb(cr, 0.5, 0.1, 0.1);
        cairo_rectangle(cr, x, y, kThumbWidth, thumbHeight);
        cairo_fill(cr);
    }
    cairo_surface_destroy(img);
    char text[160];
    std::snprintf(text, sizeof text, "%s  t=%.3fs", shot.label.c_str(), shot.seconds);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    // Placed from the shared cell height, not the shot's own, so the labels of a row line up.
    cairo_move_to(cr, x + 2, y + thumbHeight + 19);
    cairo_show_text(cr, text);
}

}  // namespace

bool writeContactSheet(const std::vector<ShotRecord>& shots, const std::string& path,
                       std::string* error) {
    if (shots.empty()) {
        if (error) *error = "no shots to put on a contact sheet";
        return false;
    }
    double thumbHeight = 0;
    for (const ShotRecord& s : shots) {
        const auto [w, h] = pngSize(s.path);
        if (w > 0 && h > 0) thumbHeight = std::max(thumbHeight, kThumbWidth * h / w);
    }
    // No header could be read: a 3:4 portrait cell, 240 by 320, for the red boxes.
    if (thumbHeight <= 0) thumbHeight = kThumbWidth * 4 / 3;
    // A shot far taller than wide would make one row taller than a page.
    thumbHeight = std::min(thumbHeight, kMaxSide - 2 * kGap - kLabelHeight);
    const double rowHeight = thumbHeight + kLabelHeight + kGap;
    const int cols = int(std::min<std::size_t>(kColumns, shots.size()));
    const int width = int(kGap + cols * (kThumbWidth + kGap));
    const int rowsBySide = int((kMaxSide - kGap) / rowHeight);
    const int rowsByPixels = int(double(kMaxPagePixels) / width / rowHeight);
    // For 768x1024 shots a row is 360 high and a page 1020 wide: 90 rows fit the side limit, 45
    // the pixel budget, so a page holds 180 shots and a thousand shots take six pages. At least
    // one row is kept even when it exceeds the budget, since zero would stop the loop below from
    // advancing.
    const std::size_t perPage =
        std::size_t(std::max(1, std::min(rowsBySide, rowsByPixels))) * kColumns;

    for (std::size_t first = 0, page = 0; first < shots.size(); first += perPage, ++page) {
        const std::size_t count = std::min(perPage, shots.size() - first);
        const int rows = int((count + kColumns - 1) / kColumns);
        const int height = int(kGap + rows * rowHeight);
        cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        if (cairo_surface_status(sheet) != CAIRO_STATUS_SUCCESS) {
            if (error)
                *error = "cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
                         " contact sheet: " + cairo_status_to_string(cairo_surface_status(sheet));
            cairo_surface_destroy(sheet);
            return false;
        }
        cairo_t* cr = cairo_create(sheet);
        cairo_set_source_rgb(cr, 0.16, 0.17, 0.2);
        cairo_paint(cr);
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, 13);
        for (std::size_t i = 0; i < count; ++i) {
            const double x = kGap + double(i % kColumns) * (kThumbWidth + kGap);
            const double y = kGap + double(i / kColumns) * rowHeight;
            drawThumb(cr, shots[first + i], x, y, thumbHeight);
        }
        // A cairo context keeps its first error and ignores later drawing, so one check covers the
        // whole page; it must come before the context is destroyed.
        const cairo_status_t drawn = cairo_status(cr);
        cairo_destroy(cr);
        if (drawn != CAIRO_STATUS_SUCCESS) {
            if (error)
                *error =
                    "cannot draw the contact sheet: " + std::string(cairo_status_to_string(drawn));
            cairo_surface_destroy(sheet);
            return false;
        }
        const bool ok = writeSurface(sheet, pagePath(path, page), error);
        cairo_surface_destroy(sheet);
        if (!ok) return false;
    }
    return true;
}

}  // namespace brindlemoor::runner
