// Picture drawing: one small function per kind of picture, chosen by the manifest's "draw".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "assetgen/canvas.h"
#include "assetgen/manifest.h"

namespace moor::assetgen {

using DrawFn = void (*)(Canvas&, const PictureJob&);

struct DrawKind {
    const char* name;
    DrawFn fn;
};

// The drawing functions of each family (one source file each).
const std::vector<DrawKind>& uiDrawings();
const std::vector<DrawKind>& itemDrawings();
const std::vector<DrawKind>& sceneDrawings();
const std::vector<DrawKind>& characterDrawings();

// Draws `job` and writes it as a PNG at `pngPath`; an error message on failure.
std::optional<std::string> renderPicture(const PictureJob& job, const Manifest& manifest,
                                         const std::string& pngPath);

// Reading a job's parameters: the range entry wins over the sequence or picture entry.
std::string param(const PictureJob& job, const char* key, const std::string& fallback);
double param(const PictureJob& job, const char* key, double fallback);
Rgba colour(const Canvas& c, const PictureJob& job, const char* key, const std::string& fallback);
const Json& paramJson(const PictureJob& job, const char* key);

// Small pictures shared by icons, tiles, bubbles and tools. Each is drawn centred on the
// origin in a box about `size` points across.
void drawSymbol(Canvas& c, const std::string& name, double size, const Json& options = {});
bool isKnownSymbol(const std::string& name);

// Objects shared by several pictures (nominal size 100 points, centred on the origin).
void drawFood(Canvas& c, const std::string& item, bool bitten);
void drawBandageStrip(Canvas& c, int design, double length, double width);
void drawSyringe(Canvas& c);
void drawSprayBottle(Canvas& c);
void drawHeatPack(Canvas& c);
void drawCottonBall(Canvas& c, bool stained);
void drawScissors(Canvas& c, double openDegrees);
void drawPaintBottle(Canvas& c, Rgba paint);
void drawXrayScreen(Canvas& c);
void drawHand(Canvas& c, double fingerBend);  // a pointing hand, finger up
void drawDumbbell(Canvas& c, double length, Rgba plates);

}  // namespace moor::assetgen
