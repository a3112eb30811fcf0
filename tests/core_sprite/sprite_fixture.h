// Shared test set-up: a private asset and writable directory, pictures written on demand,
// captured log lines, a renderer that records draw calls, and a running scene.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/ref.h"
#include "core/director.h"
#include "core/node.h"
#include "core/renderer.h"
#include "core/sprite.h"
#include "core/texture.h"
#include "platform/files.h"
#include "render/image.h"
#include "support/temp_dir.h"

namespace moor {

// A picture of one colour (straight RGBA, stored premultiplied as the decoder would).
inline Image solidImage(int w, int h, Color4B c) {
    Image img;
    img.width = w;
    img.height = h;
    img.pixels.resize(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
        // Integer division rounds down: 200 at alpha 128 becomes 100. Full alpha leaves the colour
        // unchanged, and zero alpha makes it black.
        img.pixels[i + 0] = uint8_t(c.r * c.a / 255);
        img.pixels[i + 1] = uint8_t(c.g * c.a / 255);
        img.pixels[i + 2] = uint8_t(c.b * c.a / 255);
        img.pixels[i + 3] = c.a;
    }
    return img;
}

// One recorded call of either kind. A rectangle draw leaves the polygon lists empty, and a polygon
// draw leaves the rectangles and flips at their defaults, so tests can tell them apart.
struct DrawCall {
    const Texture2D* texture = nullptr;
    Rect texRect, local;
    bool flipX = false, flipY = false;
    std::vector<Vec2> polygon, polygonTex;
    DrawState state;
};

// Stands in for a real renderer and keeps texture draws in order, so tests can inspect geometry
// and state without any graphics output.
class RecordingRenderer : public Renderer {
public:
    void drawTexture(const Texture2D& texture, const Rect& texRect, const Rect& local, bool flipX,
                     bool flipY, const DrawState& state) override {
        // Only the address of the texture is kept, so it must still be alive when a test looks
        // through the record.
        calls.push_back({&texture, texRect, local, flipX, flipY, {}, {}, state});
    }
    void drawTexturedPolygon(const Texture2D& texture, std::span<const Vec2> local,
                             std::span<const Vec2> texPixels, const DrawState& state) override {
        DrawCall c;
        c.texture = &texture;
        // The spans only view the caller's memory, so the points are copied to outlast the call.
        c.polygon.assign(local.begin(), local.end());
        c.polygonTex.assign(texPixels.begin(), texPixels.end());
        c.state = state;
        calls.push_back(c);
    }
    // Plain fills are not recorded and therefore do not add to the number of calls.
    void fillRect(const Rect&, Color4B, const DrawState&) override {}
    void setColorMask(ColorMask m) override { mask = m; }
    ColorMask colorMask() const override { return mask; }

    std::vector<DrawCall> calls;
    ColorMask mask;
};

// Base for the sprite tests. The file paths, caches, director and log sink are shared by the whole
// process, so SetUp points them at this test's directory and TearDown releases them again.
class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(assets());
        files().setSearchPaths({assets()});
        files().setBuiltinRoot("");
        ASSERT_TRUE(files().setWritablePath(writable()));
        // The sink captures this fixture, so the previous one is kept and must be put back before
        // the fixture is destroyed.
        previousSink_ = setLogSink([this](std::string_view line) { logs_.emplace_back(line); });
        // Emptied at the start too, so that a picture cached under the same name elsewhere cannot
        // answer for this test's file.
        textureCache().removeAllTextures();
        spriteFrameCache().removeSpriteFrames();
    }

    void TearDown() override {
        // The scene goes first, then the objects waiting in the pool, and the caches after them.
        // The sink is restored later, so lines logged during this clean-up still end up in logs_.
        Director::instance().reset();
        AutoreleasePool::instance().drain();
        textureCache().removeAllTextures();
        spriteFrameCache().removeSpriteFrames();
        setLogSink(std::move(previousSink_));
        files().setSearchPaths({});
    }

    std::string assets() const { return (dir_ / "assets").string(); }
    std::string writable() const { return (dir_ / "data").string(); }

    // Writes a PNG picture into the asset directory.
    void writePicture(const std::string& name, int w, int h, Color4B c = {255, 0, 0, 255}) {
        auto bytes = encodePng(solidImage(w, h, c), PngChannels::Rgba);
        ASSERT_TRUE(bytes.has_value());
        writeBytes(name, std::string(bytes->begin(), bytes->end()));
    }
    void writeBytes(const std::string& name, const std::string& bytes) {
        const auto path = std::filesystem::path(assets()) / name;
        // Allows names with subdirectories, and creates the asset directory itself if needed.
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps PNG bytes from being altered as line ends. The unnamed stream closes
        // at the end of the statement, so the file is complete on return.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Log lines mentioning `text`.
    std::size_t logsMentioning(const std::string& text) const {
        // Counts lines, not occurrences: a line naming the text twice adds one.
        std::size_t n = 0;
        for (const std::string& l : logs_)
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }

    // A running scene stepped through the director's real frame.
    Scene* runScene() {
        Director& d = Director::instance();
        d.reset();
        Scene* scene = Scene::create();
        d.runWithScene(scene);
        // One frame has already run when the scene is returned, so the frames a test counts come
        // after it.
        d.stepFrame();
        return scene;
    }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) Director::instance().stepFrame();
    }

    // Must stay above dir_, which is initialised from it; members are built in the order they are
    // declared.
    test::TempDir tmp_;
    const std::filesystem::path dir_ = tmp_.path();
    std::vector<std::string> logs_;
    LogSink previousSink_;
};

}  // namespace moor
