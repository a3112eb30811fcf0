// Shared pieces of the compositor tests: a small design, procedural pictures, frames.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "base/random.h"
#include "base/ref.h"
#include "compositor/compositor.h"
#include "core/director.h"
#include "core/layer.h"
#include "core/node.h"
#include "core/render_texture.h"
#include "core/sprite.h"
#include "core/texture.h"
#include "platform/files.h"
#include "render/image.h"
#include "render/render.h"
#include "support/temp_dir.h"

namespace moor {
// Supplies the compositor tests with pictures, nodes and frames small enough to work out by hand.
// The picture builders fill premultiplied RGBA images, the node builders turn those into sprites,
// boxes and scenes, and the comparison helpers judge the composed pixels. The fixture class puts
// the shared director, file search, texture cache and random numbers into a known state before a
// test and releases them afterwards. Tests set a size with useDesign, if the default does not
// suit, before they call compose. Printing colours as numbers makes failed comparisons readable.
inline void PrintTo(const Color4B& c, std::ostream* o) {
    *o << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}
}  // namespace moor

namespace moor::test {

// Adding 127 rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100. Alpha 255 leaves the
// colour unchanged.
inline uint8_t premul(int c, int a) { return uint8_t((c * a + 127) / 255); }

inline Image blankImage(int w, int h) {
    Image im;
    im.width = w, im.height = h;
    // All zero bytes mean fully transparent. The cast comes first so that the product is computed
    // in size_t, not int.
    im.pixels.assign(std::size_t(w) * h * 4, 0);
    return im;
}

// Straight colour in, premultiplied out.
inline void setPixel(Image& im, int x, int y, Color4B c) {
    // Four bytes per pixel and no bounds check: x and y must lie inside the picture.
    uint8_t* p = im.row(y) + std::size_t(x) * 4;
    p[0] = premul(c.r, c.a), p[1] = premul(c.g, c.a), p[2] = premul(c.b, c.a), p[3] = c.a;
}

// Returns the stored premultiplied bytes, so a translucent colour does not read back as it was
// set: red 200 at alpha 128 comes back as 100.
inline Color4B pixelOf(const Image& im, int x, int y) {
    const uint8_t* p = im.row(y) + std::size_t(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

inline Image solidImage(int w, int h, Color4B c) {
    Image im = blankImage(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setPixel(im, x, y, c);
    return im;
}

// A soft disc: opaque middle, translucent rim, clear corners.
inline Image discImage(int w, int h, Color3B c) {
    Image im = blankImage(w, h);
    const double cx = w / 2.0, cy = h / 2.0, r = std::min(w, h) / 2.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Measured from the pixel's centre, hence the 0.5, as a share of the radius: 1.0 is
            // the rim.
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
            // Alpha falls in a straight line from 255 at 0.6 to 0 at 1.0; at 0.8 it is about 127.
            const int a = d < 0.6 ? 255 : d < 1.0 ? int(255 * (1.0 - d) / 0.4) : 0;
            // Green fades from full in row 0 to 1/h of it in the last row, so a picture drawn
            // upside down differs.
            setPixel(im, x, y, {c.r, uint8_t(c.g * (h - y) / h), c.b, uint8_t(a)});
        }
    }
    return im;
}

// One-texel checks of two colours.
inline Image checkerImage(int w, int h, Color4B a, Color4B b) {
    Image im = blankImage(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setPixel(im, x, y, (x + y) % 2 == 0 ? a : b);
    return im;
}

inline Texture2D* textureOf(Image im) { return Texture2D::create(std::move(im)); }

// A sprite of a picture, anchored at its bottom-left corner at `at` (design points).
inline Sprite* spriteAt(Image im, Vec2 at) {
    Sprite* s = Sprite::createWithTexture(textureOf(std::move(im)));
    // The default anchor would make the position mean another point of the sprite, so callers'
    // coordinates depend on this.
    s->setAnchorPoint({0, 0});
    s->setPosition(at);
    return s;
}

inline LayerColor* colorBox(Color4B c, Rect r) {
    LayerColor* l = LayerColor::create(c, r.size.width, r.size.height);
    l->setPosition(r.origin);
    return l;
}

inline Scene* solidScene(Color4B c, float w, float h) {
    Scene* s = Scene::create();
    s->addChild(colorBox(c, {0, 0, w, h}));
    return s;
}

// Two scenes with shapes for transitions (a moved or scaled picture shows), 96 x 128 design.
inline Scene* patternedOutScene() {
    Scene* s = solidScene({230, 120, 20, 255}, 96, 128);
    s->addChild(spriteAt(discImage(40, 40, {255, 255, 255}), {8, 70}));
    s->addChild(colorBox({90, 30, 10, 255}, {0, 20, 96, 10}));
    return s;
}
inline Scene* patternedInScene() {
    Scene* s = solidScene({20, 60, 220, 255}, 96, 128);
    s->addChild(colorBox({250, 220, 40, 255}, {50, 10, 36, 36}));
    s->addChild(spriteAt(checkerImage(20, 20, {255, 255, 255, 255}, {0, 0, 0, 255}), {10, 90}));
    return s;
}

// A frame-pixel colour (x right, y down from the top row).
inline Color4B at(const Surface& s, int x, int y) { return s.pixel(x, y); }

inline int maxDifference(const Surface& a, const Surface& b) {
    // 256 is more than two bytes can differ by, so frames of unequal size fail whatever the
    // tolerance.
    if (a.width() != b.width() || a.height() != b.height()) return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 4; ++x)
            worst = std::max(worst, std::abs(int(a.row(y)[x]) - int(b.row(y)[x])));
    return worst;
}

inline bool near(Color4B a, Color4B b, int tolerance = 1) {
    // The channels widen to int before subtracting, so a negative difference does not wrap. The
    // default tolerance of 1 absorbs rounding.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

// A director with a small design drawn 1:1, a private asset and writable directory.
class CompositorTest : public ::testing::Test {
public:
    static constexpr int kWidth = 96, kHeight = 128;

protected:
    void SetUp() override {
        Director::instance().reset();
        useDesign(kWidth, kHeight, kWidth, kHeight);
        std::filesystem::create_directories(dir_ / "assets");
        std::filesystem::create_directories(dir_ / "data");
        files().setBuiltinRoot("");
        files().setSearchPaths({(dir_ / "assets").string()});
        files().setWritablePath((dir_ / "data").string());
        textureCache().removeAllTextures();
        // A fixed seed gives each test the same random sequence, whichever tests ran before it.
        random().reseed(1);
        installCompositor();
    }

    void TearDown() override {
        // The director lets go of its nodes first; then the pool is drained and the texture cache
        // emptied, so that nothing carries over into the next test.
        Director::instance().reset();
        setRenderTextureDrawHook(nullptr);
        AutoreleasePool::instance().drain();
        textureCache().removeAllTextures();
        files().setSearchPaths({});
    }

    // Frame of w x h pixels for a design of dw x dh points.
    void useDesign(float dw, float dh, int w, int h) {
        Director& d = Director::instance();
        d.setFrameSize({float(w), float(h)});
        d.setDesignResolution({dw, dh});
        // Kept for compose and worldToFrame. Setting the director's frame size directly would
        // leave these two out of step.
        frameW_ = w, frameH_ = h;
    }

    Surface compose(Scene* scene) {
        Surface frame(frameW_, frameH_);
        compositor().compose(frame, worldToFrame(), scene);
        return frame;
    }
    Transform2d worldToFrame() const {
        return designToFrame(Director::instance().winSize(), frameW_, frameH_);
    }

    void writeFile(const std::string& name, const std::string& bytes) {
        // Binary mode keeps the bytes untranslated. The temporary stream closes at the end of the
        // statement, so the file can be read on return.
        std::ofstream(dir_ / "assets" / name, std::ios::binary) << bytes;
    }
    void writePicture(const std::string& name, const Image& im) {
        auto bytes = encodePng(im, PngChannels::Rgba);
        // A failed ASSERT returns from this helper only; the calling test runs on without the
        // file.
        ASSERT_TRUE(bytes.has_value());
        writeFile(name, std::string(bytes->begin(), bytes->end()));
    }

    // Must be declared before dir_, which is initialised from it.
    test::TempDir tmp_;
    const std::filesystem::path dir_ = tmp_.path();
    int frameW_ = kWidth, frameH_ = kHeight;
};

}  // namespace moor::test
