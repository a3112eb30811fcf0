// Render textures: sizes, passes and masks through the drawing hook, read-back and saving.
#include <gtest/gtest.h>

#include <cmath>

#include "core/render_texture.h"
#include "sprite_fixture.h"

namespace moor {
namespace {

// Checks render textures as drawing targets. A pass opens with begin or beginWithClear, visit
// hands nodes to the installed drawing hook together with the current colour mask, and end closes
// the pass. Results are read from the texture's own image, from newImage or from saved PNG files.
// The texture stores its bottom row first while the other two start at the top, so the texel the
// hook paints is in row 0 of one and in the last row of the others. pixelAt reads the row it is
// given and leaves that difference to the caller, who must also stay inside the image.
std::array<uint8_t, 4> pixelAt(const Image& img, int x, int y) {
    const uint8_t* p = img.row(y) + std::size_t(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Holds the log of draws that the hook fills. Tests that need drawing call installHook themselves;
// the rest run without one.
class RenderTextureTest : public SpriteTest {
protected:
    void TearDown() override {
        // The hook captures this fixture and outlasts a single test unless cleared, so it goes
        // first, before the base class takes the scene and caches down.
        setRenderTextureDrawHook(nullptr);
        SpriteTest::TearDown();
    }

    // One call of the hook. The node is only observed, and the size is that of the target image.
    struct Visit {
        Node* node;
        ColorMask mask;
        int w, h;
    };
    // A stand-in compositor: records each draw and paints the bottom-left texel
    // (row 0 of the bottom-first storage) in the channels the mask allows.
    void installHook() {
        setRenderTextureDrawHook([this](Node& node, Image& target, ColorMask mask) {
            visits_.push_back({&node, mask, target.width, target.height});
            uint8_t* p = target.row(0);
            // In the byte order of a pixel, so the index c picks both the flag and the channel.
            const bool write[4] = {mask.r, mask.g, mask.b, mask.a};
            for (int c = 0; c < 4; ++c)
                if (write[c]) p[c] = 200;
            // Covers just the one texel painted above.
            return IntRect{0, 0, 1, 1};
        });
    }
    // In drawing order, across all passes of the test.
    std::vector<Visit> visits_;
};

TEST_F(RenderTextureTest, SizesAreTruncatedAndNewTexturesTransparent) {
    struct Case {
        float w, h;
        int pw, ph;
    };
    // Fractions are cut off, so 320.9 becomes 320 and 0.5 becomes 0. Negative, NaN and infinite
    // sides become 0 without affecting the other side.
    const Case cases[] = {
        {320.9f, 480.2f, 320, 480},
        {768, 1024, 768, 1024},
        {0.5f, 10, 0, 10},
        {-3, 5, 0, 5},
        {NAN, 4, 0, 4},
        {3, INFINITY, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        RenderTexture* rt = RenderTexture::create(c.w, c.h);
        ASSERT_NE(rt, nullptr);
        EXPECT_EQ(rt->pixelsWide(), c.pw);
        EXPECT_EQ(rt->pixelsHigh(), c.ph);
        EXPECT_EQ(rt->contentSize(), Size(float(c.pw), float(c.ph)));
        // Even a texture with a zero side exists as an object, so callers need not test for null.
        ASSERT_NE(rt->texture(), nullptr);
        EXPECT_TRUE(rt->texture()->storedBottomRowFirst());
        for (uint8_t b : rt->texture()->image().pixels) ASSERT_EQ(b, 0);
        // Drawing into an empty texture is harmless.
        rt->beginWithClear(1, 1, 1, 1);
        rt->visit(Sprite::create());
        rt->end();
    }
}

TEST_F(RenderTextureTest, TheMaskAppliesToExactlyTheDrawsOfItsPass) {
    installHook();
    RenderTexture* rt = RenderTexture::create(4, 2);
    Sprite* stamp = Sprite::create();
    Sprite* hidden = Sprite::create();
    hidden->setVisible(false);

    rt->begin();
    rt->visit(stamp);
    const ColorMask alphaOnly{false, false, false, true};
    // Set in the middle of a pass: the draw already made keeps the full mask, later ones get this
    // one.
    rt->setColorMask(alphaOnly);
    rt->visit(stamp);
    // An invisible node must not reach the hook, so four visits leave three records.
    rt->visit(hidden);
    rt->end();
    rt->begin();
    rt->visit(stamp);
    rt->end();

    ASSERT_EQ(visits_.size(), 3u);
    EXPECT_EQ(visits_[0].mask, ColorMask{});
    EXPECT_EQ(visits_[1].mask, alphaOnly);
    EXPECT_EQ(visits_[2].mask, ColorMask{});  // a new pass starts with every channel
    EXPECT_EQ(visits_[0].node, stamp);
    EXPECT_EQ(visits_[0].w, 4);
    EXPECT_EQ(visits_[0].h, 2);
}

TEST_F(RenderTextureTest, ClearsWriteTheColourAsGivenWithinTheMask) {
    RenderTexture* rt = RenderTexture::create(3, 3);
    rt->beginWithClear(0, 0, 0, 1);
    // Read before end, so the clear has already taken effect when beginWithClear returns.
    EXPECT_EQ(pixelAt(rt->texture()->image(), 2, 2), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    rt->setColorMask({false, false, false, true});
    // Under the alpha-only mask just the 0 for alpha is written. Black stays black, and the pixel
    // goes from (0, 0, 0, 255) to (0, 0, 0, 0).
    rt->clear(1, 0.5f, 1, 0);
    rt->end();
    EXPECT_EQ(pixelAt(rt->texture()->image(), 1, 1), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    // Values outside 0 to 1 are clamped, -2 to 0 and 7 to 255, and 0.5 * 255 = 127.5 rounds up to
    // 128. The alpha-only mask of the previous pass no longer applies.
    rt->beginWithClear(1, 0.5f, -2, 7);
    rt->end();
    EXPECT_EQ(pixelAt(rt->texture()->image(), 0, 0), (std::array<uint8_t, 4>{255, 128, 0, 255}));
}

TEST_F(RenderTextureTest, WithoutAHookVisitDrawsNothing) {
    RenderTexture* rt = RenderTexture::create(2, 2);
    // An unchanged revision shows that an empty pass does not mark the texture as modified.
    const uint64_t revision = rt->texture()->revision();
    rt->begin();
    rt->visit(Sprite::create());
    rt->end();
    EXPECT_EQ(rt->texture()->revision(), revision);
    for (uint8_t b : rt->texture()->image().pixels) EXPECT_EQ(b, 0);
}

TEST_F(RenderTextureTest, ReadBackIsUprightAndTheTextureOutlivesTheNode) {
    installHook();
    RefPtr<Sprite> keeper;
    {
        RenderTexture* rt = RenderTexture::create(2, 3);
        rt->begin();
        rt->visit(Sprite::create());  // paints the bottom-left texel
        rt->end();
        const Image up = rt->newImage();
        ASSERT_EQ(up.height, 3);
        // The bottom-left texel is in row 2 of the upright copy, which is three rows high.
        EXPECT_EQ(pixelAt(up, 0, 2), (std::array<uint8_t, 4>{200, 200, 200, 200}));
        EXPECT_EQ(pixelAt(up, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));

        // The inner sprite shows the texture upright; its blend can be set.
        EXPECT_EQ(rt->sprite()->texture(), rt->texture());
        // The flip makes up for the bottom-first storage.
        EXPECT_TRUE(rt->sprite()->isFlippedY());
        EXPECT_EQ(rt->sprite()->parent(), rt);
        rt->sprite()->setBlendFunc({gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA});
        EXPECT_EQ(rt->sprite()->blendFunc(), BlendFunc({gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA}));

        // Takes a share in the texture, which must keep it alive once the node is gone.
        keeper = Sprite::createWithTexture(rt->texture());
        EXPECT_FALSE(keeper->isFlippedY());  // a plain sprite of it shows it upside down
    }
    AutoreleasePool::instance().drain();  // the render texture is gone
    ASSERT_NE(keeper->texture(), nullptr);
    EXPECT_EQ(keeper->contentSize(), Size(2, 3));
    // Row 0 here, not row 2, because this is the raw storage and not an upright copy.
    EXPECT_EQ(pixelAt(keeper->texture()->image(), 0, 0),
              (std::array<uint8_t, 4>{200, 200, 200, 200}));
}

TEST_F(RenderTextureTest, SavesIntoTheWritableDirectory) {
    installHook();
    RenderTexture* rt = RenderTexture::create(3, 2);
    rt->beginWithClear(0, 0, 1, 0.5f);
    rt->visit(Sprite::create());
    rt->end();

    // The name contains a control byte, which must arrive unchanged in the name on disk.
    const std::string name = std::string("finel") + char(0x10) + "_photo.png";
    // Starts filled, so the check below proves that a successful save empties it.
    std::string error = "stale";
    ASSERT_TRUE(rt->saveToFile(name, PngChannels::Rgba, &error));
    EXPECT_TRUE(error.empty());
    auto back = loadPngFile(writable() + "/" + name);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->width, 3);
    EXPECT_EQ(back->height, 2);
    // Row 1 is the bottom row of the file. The stored 200 at alpha 200 is written as straight 255
    // and comes back as 200 when loaded, with a tolerance of 1 for rounding.
    for (uint8_t v : pixelAt(*back, 0, 1)) EXPECT_NEAR(v, 200, 1);  // through un-premultiplying
    EXPECT_EQ(pixelAt(*back, 2, 0)[3], 128);

    ASSERT_TRUE(rt->saveToFile("Image_Save.png", PngChannels::Rgb));
    auto rgb = loadPngFile(writable() + "/Image_Save.png");
    ASSERT_TRUE(rgb.has_value());
    // The file has no alpha channel, so the half-transparent pixel loads as opaque.
    EXPECT_EQ(pixelAt(*rgb, 2, 0)[3], 255);
    // Only the two saved files may be present; a temporary file left by saving would fail here.
    for (const auto& entry : std::filesystem::directory_iterator(writable()))
        EXPECT_TRUE(entry.path().filename() == name || entry.path().filename() == "Image_Save.png")
            << "left behind: " << entry.path();
}

TEST_F(RenderTextureTest, ASavedPictureReadBackHoldsWhatItsFileDecodesTo) {
    installHook();
    RenderTexture* rt = RenderTexture::create(3, 2);
    rt->beginWithClear(0, 0.4f, 1, 0.5f);
    rt->visit(Sprite::create());
    rt->end();
    // The working directory belongs to the whole process, and one case moves it.
    const std::filesystem::path kept = std::filesystem::current_path();
    struct Case {
        const char* what;
        PngChannels channels;
        FileSync sync;
        bool relativeDirectory;  // the cache would take a relative path for an asset name
    };
    const Case cases[] = {
        {"rgba, synced", PngChannels::Rgba, FileSync::Durable, false},
        {"rgb, not synced", PngChannels::Rgb, FileSync::Cached, false},
        {"rgba under a relative writable directory", PngChannels::Rgba, FileSync::Cached, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.relativeDirectory) {
            std::filesystem::current_path(dir_);
            // From dir_, the relative name data leads to the same directory as writable(), so the
            // checks can use the absolute path in every case.
            ASSERT_TRUE(files().setWritablePath("data"));
        }
        std::string error = "stale";
        Texture2D* texture = rt->saveAndReadBack("finel_photo.png", c.channels, &error,
                                                 PngCompression::Fast, c.sync);
        // Put back before the checks that follow, so that an ASSERT among them cannot return with
        // the directory still moved.
        std::filesystem::current_path(kept);
        ASSERT_TRUE(files().setWritablePath(writable()));
        ASSERT_NE(texture, nullptr) << error;
        EXPECT_TRUE(error.empty());
        const std::string path = writable() + "/finel_photo.png";
        auto file = loadPngFile(path);
        ASSERT_TRUE(file);
        // Compared with the decoded file and not with the render texture: un-premultiplying and
        // dropping alpha can change pixels on the way to disk.
        EXPECT_EQ(texture->image().pixels, file->pixels);
        EXPECT_EQ(texture->pixelsWide(), 3);
        // In the cache as loading the file would have put it.
        EXPECT_EQ(textureCache().addImage(path), texture);
    }
    for (const auto& entry : std::filesystem::directory_iterator(writable()))
        EXPECT_EQ(entry.path().filename(), "finel_photo.png") << "left behind: " << entry.path();

    // A failed save reads nothing back.
    const std::string blocker = (dir_ / "not_a_dir").string();
    // A regular file where a directory is needed makes the path below it impossible to create.
    std::ofstream(blocker) << "x";
    files().setWritablePath(blocker + "/sub");
    std::string error;
    const std::size_t logsBefore = logs_.size();
    // The name was saved earlier in another directory, so null also shows that no older picture is
    // returned instead.
    EXPECT_EQ(rt->saveAndReadBack("finel_photo.png", PngChannels::Rgba, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_GT(logs_.size(), logsBefore);
}

TEST_F(RenderTextureTest, EverySaveFailureIsReturnedAndLogged) {
    const std::string blocker = (dir_ / "not_a_dir").string();
    std::ofstream(blocker) << "x";
    struct Case {
        const char* what;
        float size;
        std::string writableDir;  // "" keeps the test's writable directory
        std::string name;
    };
    const Case cases[] = {
        {"unwritable directory", 4, blocker + "/sub", "out.png"},
        {"name leaving the writable directory", 4, "", "../out.png"},
        {"empty texture", 0, "", "out.png"},
        {"a directory in the way", 4, "", "taken"},
    };
    // An existing directory under the target name cannot be replaced by a file.
    std::filesystem::create_directories(writable() + "/taken");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for each case, because the first one points it at the unusable path.
        files().setWritablePath(c.writableDir.empty() ? writable() : c.writableDir);
        RenderTexture* rt = RenderTexture::create(c.size, c.size);
        const std::size_t logsBefore = logs_.size();
        std::string error;
        EXPECT_FALSE(rt->saveToFile(c.name, PngChannels::Rgba, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_GT(logs_.size(), logsBefore);
    }
    // This is where ../out.png would have landed, one level above the writable directory.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.png"));
}

}  // namespace
}  // namespace moor
