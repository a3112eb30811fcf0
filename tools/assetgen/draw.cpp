// The drawing registry and the PNG writer.
#include "assetgen/draw.h"

#include <cairo.h>

#include <exception>

namespace moor::assetgen {

namespace {

// Finds a picture's drawing function by name, runs it on a fresh cairo image and writes the result
// as a PNG. The four families are searched in a fixed order, so the first entry with a given name
// wins. Drawing functions read their settings through helpers that share one lookup, and they
// report trouble by throwing. renderPicture turns those exceptions, and cairo's own error status,
// into a message that starts with the job's name.
const DrawKind* findKind(std::string_view name) {
    for (const auto* family :
         {&uiDrawings(), &itemDrawings(), &sceneDrawings(), &characterDrawings()})
        for (const DrawKind& k : *family)
            if (name == k.name) return &k;
    return nullptr;
}

// Returns a pointer into the job, so it is valid only while the job is. A key found in the range
// entry hides the other one even when its type is wrong; the caller then uses its fallback.
const Json* lookup(const PictureJob& job, const char* key) {
    if (job.rangeParams.is_object() && job.rangeParams.contains(key)) return &job.rangeParams[key];
    if (job.params.is_object() && job.params.contains(key)) return &job.params[key];
    return nullptr;
}

}  // namespace

bool isKnownDrawKind(std::string_view kind) { return findKind(kind) != nullptr; }

std::string param(const PictureJob& job, const char* key, const std::string& fallback) {
    const Json* v = lookup(job, key);
    return v && v->is_string() ? v->get<std::string>() : fallback;
}

double param(const PictureJob& job, const char* key, double fallback) {
    const Json* v = lookup(job, key);
    return v && v->is_number() ? v->get<double>() : fallback;
}

const Json& paramJson(const PictureJob& job, const char* key) {
    // A static null value gives callers a reference that outlives the call when the key is absent.
    static const Json none;
    const Json* v = lookup(job, key);
    return v ? *v : none;
}

Rgba colour(const Canvas& c, const PictureJob& job, const char* key, const std::string& fallback) {
    const Json* v = lookup(job, key);
    return c.palette().get(v && v->is_string() ? v->get<std::string>() : fallback);
}

std::optional<std::string> renderPicture(const PictureJob& job, const Manifest& manifest,
                                         const std::string& pngPath) {
    const DrawKind* kind = findKind(job.draw);
    if (!kind) return job.name + ": unknown drawing \"" + job.draw + "\"";
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, job.width, job.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        // Cairo returns an object even on failure, and that object must still be destroyed.
        cairo_surface_destroy(surface);
        return job.name + ": cannot make a " + std::to_string(job.width) + "x" +
               std::to_string(job.height) + " picture";
    }
    cairo_t* cr = cairo_create(surface);
    std::optional<std::string> error;
    try {
        Palette palette(manifest.palette);
        Canvas canvas(cr, job.width, job.height, job.squash, palette);
        kind->fn(canvas, job);
    } catch (const std::exception& e) {
        error = job.name + ": " + e.what();
    }
    // Cairo errors stick to the context, so one check after drawing catches a failure in any
    // earlier call.
    if (!error && cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        error = job.name + ": drawing failed: " + cairo_status_to_string(cairo_status(cr));
    cairo_destroy(cr);
    if (!error) {
        cairo_surface_flush(surface);
        cairo_status_t st = cairo_surface_write_to_png(surface, pngPath.c_str());
        if (st != CAIRO_STATUS_SUCCESS)
            error = job.name + ": cannot write PNG: " + cairo_status_to_string(st);
    }
    cairo_surface_destroy(surface);
    return error;
}

}  // namespace moor::assetgen
