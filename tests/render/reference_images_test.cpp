// Small scenes compared with checked-in pictures (colour | alpha, see viewable()).
// MOOR_UPDATE_RENDER_REFS=1 rewrites the pictures from the reference path; a mismatch writes the
// actual picture and a difference picture to render_output/ beside the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "render/render.h"
#include "render_test_util.h"

namespace moor {
namespace {

using BF = BlendFactor;

// Renders four scenes through two sets of drawing functions and compares both with stored PNG
// files. A scene is a function that takes a Paths, so the same scene code runs on the reference
// functions and on the fast ones. The test loads a scene's picture, checks the reference rendering
// against it, then checks the fast rendering once for each available kernel set. Surfaces pass
// through viewable() before being saved or compared, so alpha is checked as ordinary colour. A
// channel may differ by kTolerance, one level, before a comparison fails.
constexpr int kTolerance = 1;

// Scenes send their image, polygon and fill draws through these pointers. A scene that called a
// drawing function directly would run the same code in both renderings, and the comparison would
// prove nothing about it.
struct Paths {
    void (*image)(Surface&, const ImageDraw&);
    void (*polygon)(Surface&, const ImageDraw&, std::span<const Vec2>);
    void (*fill)(Surface&, const FillDraw&);
};
// The initialisers are positional, so both tables must keep the order image, polygon, fill.
const Paths kFast = {drawImage, drawImagePolygon, fill};
const Paths kReference = {reference::drawImage, reference::drawImagePolygon, reference::fill};

// A checker of warm opaque squares and cool translucent ones: blends show on both.
void checkerBackground(const Paths& p, Surface& s, int cell) {
    for (int y = 0; y < s.height(); y += cell) {
        for (int x = 0; x < s.width(); x += cell) {
            FillDraw f;
            f.size = {float(cell), float(cell)};
            f.transform = Affine::translation(float(x), float(y));
            // x and y are multiples of cell, so the quotient is column plus row and its parity
            // alternates. With cell 7, the square at (7, 0) gives 1 and is cool.
            const bool warm = ((x + y) / cell) % 2 == 0;
            f.color = warm ? Color3B{230, 160, 40} : Color3B{40, 90, 220};
            f.opacity = warm ? 255 : 140;
            // Replace stores the cool squares' alpha of 140 as it is; blending over an older pixel
            // would alter it.
            f.blend = BlendFunc::replace();
            p.fill(s, f);
        }
    }
}

// Red steps in squares of 4 pixels, green rises to the right and blue rises downwards, so a
// shifted, flipped or turned picture shows in the colours. At width 32 the last column's green is
// 255 * 31 / 32 = 247.
Image picture(int w, int h) {
    Image im = test::blankImage(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool check = ((x / 4) + (y / 4)) % 2 == 0;
            test::setPixel(im, x, y, check ? 250 : 30, 255 * x / w, 255 * y / h, 255);
        }
    }
    return im;
}

// Every factor pair: row = source factor, column = destination factor.
Surface blendPairs(const Paths& p) {
    // A 12 pixel sprite with a 1 pixel gap on each side. The background squares are half a cell,
    // so each pair is drawn over two warm and two cool ones.
    constexpr int kCell = 14;
    Surface s(10 * kCell, 10 * kCell);
    checkerBackground(p, s, kCell / 2);
    const Image sprite = test::discSprite(12, 12, {255, 120, 200});
    for (int row = 0; row < 10; ++row) {
        for (int col = 0; col < 10; ++col) {
            ImageDraw d{ImageView(sprite)};
            d.blend = {kAllBlendFactors[row], kAllBlendFactors[col]};
            d.transform = Affine::translation(float(col * kCell + 1), float(row * kCell + 1));
            // Below 255, so that opacity also takes part in each factor pair.
            d.opacity = 230;
            p.image(s, d);
        }
    }
    return s;
}

// Alpha-only erase (a lens cut into a cover) and drawing through a mask.
Surface masks(const Paths& p) {
    Surface s(128, 64);
    checkerBackground(p, s, 8);
    const Image disc = test::discSprite(40, 40);

    // Lens: an opaque cover with a hole erased in its alpha, then laid over the scene.
    Surface cover(64, 64);
    cover.clear(Color4B{90, 60, 50, 255});
    ImageDraw erase{ImageView(disc)};
    erase.transform = Affine::translation(12, 12);
    // The result is the cover's alpha times one minus the disc's alpha: 0 under the opaque middle,
    // unchanged outside the disc.
    erase.blend = {BF::Zero, BF::OneMinusSrcAlpha};
    // The cover's colour bytes stay as they were, even where its alpha drops to 0.
    erase.mask = ColorMask::alphaOnly();
    p.image(cover, erase);
    ImageDraw lay{ImageView(cover)};
    // Because the erase left the colour unscaled, the source must be multiplied by its alpha here.
    // A source factor of One would add the cover's brown inside the hole.
    lay.blend = {BF::SrcAlpha, BF::OneMinusSrcAlpha};
    p.image(s, lay);

    // Masked picture: the mask's alpha, then the picture scaled by it.
    Surface masked(64, 64);
    ImageDraw mask{ImageView(disc)};
    mask.transform = Affine::translation(12, 12);
    // Replace stores the disc's alpha in the surface, where the next draw reads it as destination
    // alpha.
    mask.blend = BlendFunc::replace();
    p.image(masked, mask);
    const Image pic = picture(64, 64);
    ImageDraw through{ImageView(pic, true)};
    // The picture is multiplied by the stored alpha and the old contents are dropped. Where the
    // disc had alpha 128, a red of 250 ends near 125; where it had 0, nothing remains.
    through.blend = {BF::DstAlpha, BF::Zero};
    p.image(masked, through);
    ImageDraw show{ImageView(masked)};
    show.transform = Affine::translation(64, 0);
    p.image(s, show);
    return s;
}

// Radial sweeps and bars of one picture, some turned and scaled.
Surface progress(const Paths& p) {
    Surface s(160, 80);
    s.clear(Color4B{20, 20, 20, 255});
    const Image pic = picture(32, 32);
    const float radial[] = {10, 37, 62, 90};
    for (int i = 0; i < 4; ++i) {
        ImageDraw d{ImageView(pic, true)};
        d.transform = Affine::translation(4 + 40.0f * i, 4);
        // The fourth sweep is turned by -30 degrees and scaled about its own centre. The
        // transforms apply from right to left: the centre (16, 16) moves to the origin, then
        // scaling, rotation and the move to (140, 20), which is the centre an unturned picture
        // would have in that slot.
        if (i == 3) {
            d.transform = Affine::translation(140, 20) * Affine::rotationClockwise(-30) *
                          Affine::scaling(1.1f, 0.9f) * Affine::translation(-16, -16);
        }
        for (const ConvexPolygon& piece : radialProgressShape({32, 32}, radial[i]))
            p.polygon(s, d, piece.view());
    }
    // Midpoint and rate work as in barProgressShape's own tests. The last bar keeps 75% of both
    // axes from the top-right corner, 24 by 24 pixels.
    struct Bar {
        Vec2 midpoint, rate;
        float percentage;
    } bars[] = {{{1, 0}, {0, 1}, 30},
                {{0, 0.5f}, {1, 0}, 60},
                {{0.5f, 0.5f}, {1, 1}, 50},
                {{1, 1}, {1, 1}, 75}};
    for (int i = 0; i < 4; ++i) {
        ImageDraw d{ImageView(pic, true)};
        d.transform = Affine::translation(4 + 40.0f * i, 44);
        // The last bar is translucent, so the polygon path is also checked with partial opacity.
        d.opacity = i == 3 ? 160 : 255;
        const ProgressShape bar =
            barProgressShape({32, 32}, bars[i].percentage, bars[i].midpoint, bars[i].rate);
        for (const ConvexPolygon& piece : bar) p.polygon(s, d, piece.view());
    }
    return s;
}

// Transformed sprites: turned, scaled, flipped, nearest, clipped, a tinted fill.
Surface transforms(const Paths& p) {
    Surface s(128, 96);
    checkerBackground(p, s, 16);
    const Image sprite = test::discSprite(24, 24, {255, 230, 120});
    const Image pic = picture(16, 16);
    // Builds a transform that puts the centre of a w by h picture at (x, y), with rotation and
    // scale about that centre. A negative sx mirrors the picture in place.
    auto at = [](float x, float y, float deg, float sx, float sy, float w, float h) {
        return Affine::translation(x, y) * Affine::rotationClockwise(deg) *
               Affine::scaling(sx, sy) * Affine::translation(-w / 2, -h / 2);
    };
    // Holds pointers to the sprite and picture above, which must outlive the loop. The table mixes
    // enlarging, shrinking, mirroring and turning.
    struct Draw {
        const Image* image;
        Affine m;
        Filter filter;
        Color3B tint;
        uint8_t opacity;
    } draws[] = {
        {&sprite, at(20, 20, 30, 1, 1, 24, 24), Filter::Linear, {255, 255, 255}, 255},
        {&sprite, at(60, 24, 0, 1.7f, 1.7f, 24, 24), Filter::Linear, {120, 255, 160}, 255},
        {&sprite, at(100, 20, -15, -1, 1.3f, 24, 24), Filter::Linear, {255, 255, 255}, 180},
        {&sprite, at(20, 64, 0, 0.4f, 0.4f, 24, 24), Filter::Linear, {255, 255, 255}, 255},
        {&pic, at(60, 70, 0, 3, 3, 16, 16), Filter::Nearest, {255, 255, 255}, 255},
        {&pic, at(104, 70, 45, 1.5f, 1.5f, 16, 16), Filter::Linear, {255, 255, 255}, 255},
    };
    for (const Draw& dr : draws) {
        ImageDraw d{ImageView(*dr.image)};
        d.transform = dr.m, d.filter = dr.filter, d.tint = dr.tint, d.opacity = dr.opacity;
        p.image(s, d);
    }
    s.setClip({0, 40, 64, 56});
    FillDraw f;
    f.size = {60, 14};
    f.transform = at(32, 60, 20, 1, 1, 60, 14);
    f.color = {255, 40, 40};
    f.opacity = 120;
    p.fill(s, f);
    ImageDraw clipped{ImageView(sprite)};
    // The sprite is 24 * 1.2 = 28.8 pixels high around y 44, so it starts at 29.6 and the clip's
    // top edge at 40 cuts through it.
    clipped.transform = at(40, 44, 0, 1.2f, 1.2f, 24, 24);
    p.image(s, clipped);
    s.resetClip();
    return s;
}

// The surface as an opaque picture: its colour bytes on the left, its alpha as grey on
// the right. Odd blend pairs leave colour above alpha, which a straight-alpha PNG cannot
// hold; this layout stores every byte exactly and shows both halves plainly.
Image viewable(const Surface& s) {
    Image im = test::blankImage(2 * s.width(), s.height());
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) {
            const uint8_t* p = s.row(y) + 4 * x;
            uint8_t* left = im.row(y) + 4 * x;
            // A difference reported at x beyond the surface width is therefore an alpha
            // difference, at x minus that width in the scene.
            uint8_t* right = im.row(y) + 4 * (x + s.width());
            left[0] = p[0], left[1] = p[1], left[2] = p[2], left[3] = 255;
            right[0] = right[1] = right[2] = p[3], right[3] = 255;
        }
    }
    return im;
}

// The name is both the PNG's file name and the start of the failure label. A new scene needs an
// entry here and a stored picture, which an update run can write.
struct Scene {
    const char* name;
    Surface (*render)(const Paths&);
};
const Scene kScenes[] = {
    {"blend_pairs", blendPairs},
    {"masks", masks},
    {"progress", progress},
    {"transforms", transforms},
};

// Shows each pixel's largest channel difference as red: 1 gives 64, and 4 or more gives 255. Both
// pictures must have the same size, since b is read at a's offsets.
Image differencePicture(const Image& a, const Image& b) {
    Image d = test::blankImage(a.width, a.height);
    for (std::size_t i = 0; i < d.pixels.size(); i += 4) {
        int m = 0;
        for (int c = 0; c < 4; ++c)
            m = std::max(m, std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])));
        d.pixels[i] = uint8_t(std::min(255, m * 64));
        d.pixels[i + 3] = 255;
    }
    return d;
}

void expectMatches(const Image& actual, const Image& expected, const std::string& name) {
    const test::Difference d = test::compare(actual, expected);
    // Pictures of unequal size come back from compare() with 256, so they fail here too.
    if (d.maxDiff <= kTolerance) return;
    std::filesystem::create_directories("render_output");
    savePngFile(actual, "render_output/" + name + "-actual.png", PngChannels::Rgba);
    // Without the size check, differencePicture could read past the end of the smaller picture.
    if (actual.width == expected.width && actual.height == expected.height)
        savePngFile(differencePicture(actual, expected), "render_output/" + name + "-diff.png",
                    PngChannels::Rgba);
    // A non-fatal failure, so the remaining kernel sets and scenes are still checked.
    ADD_FAILURE() << name << ": differs by " << d.maxDiff << " at " << d.x << "," << d.y << " ("
                  << d.differing << " channels differ); see "
                  << std::filesystem::absolute("render_output").string();
}

TEST(ReferenceImages, ScenesMatchTheCheckedInPictures) {
    const std::string dir = MOOR_RENDER_REF_DIR;
    // Only the variable's presence counts: setting it to 0 or to nothing also turns updating on.
    const bool update = std::getenv("MOOR_UPDATE_RENDER_REFS") != nullptr;
    for (const Scene& scene : kScenes) {
        const std::string path = dir + "/" + scene.name + ".png";
        const Image fromReference = viewable(scene.render(kReference));
        // The new file is read back and compared below like a stored one, so an update run still
        // checks the save and load round trip and the fast kernels.
        if (update) {
            std::string error;
            ASSERT_TRUE(savePngFile(fromReference, path, PngChannels::Rgba, &error)) << error;
        }
        std::string error;
        const auto expected = loadPngFile(path, &error);
        ASSERT_TRUE(expected) << error;
        expectMatches(fromReference, *expected, std::string(scene.name) + "-reference");
        // The kernel set stays selected after the loop, so the old one is put back for later
        // tests. A fatal assertion placed directly in the loop would return before that.
        const KernelSet before = kernelSet();
        for (KernelSet k : availableKernelSets()) {
            setKernelSet(k);
            expectMatches(viewable(scene.render(kFast)), *expected,
                          std::string(scene.name) + "-" + std::string(kernelSetName(k)));
        }
        setKernelSet(before);
    }
}

}  // namespace
}  // namespace moor
