// Loading a picture by full path reads the file as it is now, not as it was cached.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/log.h"
#include "core/director.h"
#include "core/sprite.h"
#include "core/texture.h"
#include "platform/files.h"
#include "render/image.h"
#include "support/temp_dir.h"

namespace moor {
namespace {

class FullPathLoads : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "assets");
        files().setSearchPaths({(dir_ / "assets").string()});
        files().setBuiltinRoot("");
        ASSERT_TRUE(files().setWritablePath((dir_ / "data").string()));
        textureCache().removeAllTextures();
        Director::instance().reset();
    }
    void TearDown() override {
        Director::instance().reset();
        textureCache().removeAllTextures();
        files().setSearchPaths({});
    }
    // Writes a w x h picture the way the game saves one: atomically, into the writable
    // directory. Returns its full path.
    static std::string save(const std::string& name, int w, int h) {
        Image img;
        img.width = w;
        img.height = h;
        img.pixels.assign(std::size_t(w) * h * 4, 255);
        auto bytes = encodePng(img, PngChannels::Rgba);
        EXPECT_TRUE(bytes.has_value());
        EXPECT_TRUE(files().writeFileAtomically(name, *bytes));
        return files().writablePathFor(name);
    }
    test::TempDir tmp_;
    const std::filesystem::path dir_ = tmp_.path();
};

TEST_F(FullPathLoads, AFileJustWrittenIsReadAgain) {
    const std::string path = save("drawing.png", 2, 2);
    RefPtr<Sprite> before(Sprite::create(path));
    ASSERT_EQ(before->contentSize(), Size(2, 2));

    save("drawing.png", 5, 3);  // the same name saved again
    RefPtr<Sprite> after(Sprite::create(path));
    EXPECT_EQ(after->contentSize(), Size(5, 3));
    EXPECT_NE(after->texture(), before->texture());
    // The earlier sprite keeps the picture it had.
    ASSERT_NE(before->texture(), nullptr);
    EXPECT_EQ(before->texture()->image().width, 2);

    // An unchanged file is still shared.
    RefPtr<Sprite> again(Sprite::create(path));
    EXPECT_EQ(again->texture(), after->texture());
}

}  // namespace
}  // namespace moor
