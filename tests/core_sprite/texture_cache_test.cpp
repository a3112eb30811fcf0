// Texture and sprite-frame caches: keys, purges, and bad pictures.
#include <gtest/gtest.h>

#include "core/animation.h"
#include "sprite_fixture.h"

namespace moor {
namespace {

using TextureCacheTest = SpriteTest;

TEST_F(TextureCacheTest, LoadsEachResolvedPathOnceAndSizesTheSprite) {
    writePicture("pic.png", 3, 2, {10, 20, 30, 255});
    Sprite* a = Sprite::create("pic.png");
    Sprite* b = Sprite::create(assets() + "/pic.png");  // same file by full path
    ASSERT_NE(a->texture(), nullptr);
    EXPECT_EQ(a->texture(), b->texture());
    EXPECT_EQ(textureCache().count(), 1u);

    EXPECT_EQ(a->contentSize(), Size(3, 2));
    EXPECT_EQ(a->anchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(a->textureRect(), Rect(0, 0, 3, 2));
    const Image& img = a->texture()->image();
    ASSERT_EQ(img.pixels.size(), 3u * 2 * 4);
    EXPECT_EQ(img.pixels[0], 10);
    EXPECT_EQ(img.pixels[3], 255);

    // The filter belongs to the texture, so every sprite of it follows.
    a->texture()->setFilter(TextureFilter::Nearest);
    EXPECT_EQ(b->texture()->filter(), TextureFilter::Nearest);
}

TEST_F(TextureCacheTest, FirstSearchRootWinsAndNewRootsAreHonoured) {
    const std::string second = (dir_ / "second").string();
    std::filesystem::create_directories(second);
    writePicture("pic.png", 4, 4);
    auto bytes = encodePng(solidImage(7, 7, {0, 0, 255, 255}), PngChannels::Rgba);
    std::ofstream(second + "/pic.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));

    EXPECT_EQ(Sprite::create("pic.png")->contentSize(), Size(4, 4));
    // New search paths are honoured even for a name resolved (and cached) before.
    files().setSearchPaths({second, assets()});
    EXPECT_EQ(Sprite::create("pic.png")->contentSize(), Size(7, 7));
    EXPECT_EQ(textureCache().count(), 2u);
}

TEST_F(TextureCacheTest, PurgesDropOnlyTheCachesOwnReferences) {
    writePicture("used.png", 2, 2);
    writePicture("unused.png", 5, 5);
    TextureCache& cacheBefore = textureCache();
    RefPtr<Sprite> sprite(Sprite::create("used.png"));
    textureCache().addImage("unused.png");
    RefPtr<SpriteFrame> heldFrame(SpriteFrame::create(textureCache().addImage("unused.png")));
    spriteFrameCache().addSpriteFrame(heldFrame.get(), "held");
    spriteFrameCache().addSpriteFrame(SpriteFrame::create(sprite->texture()), "loose");
    AutoreleasePool::instance().drain();
    ASSERT_EQ(textureCache().count(), 2u);

    // Both textures are in use (one by the sprite, one by a frame), so nothing goes.
    textureCache().removeUnusedTextures();
    EXPECT_EQ(textureCache().count(), 2u);

    spriteFrameCache().removeUnusedSpriteFrames();
    EXPECT_EQ(spriteFrameCache().count(), 1u);
    EXPECT_NE(spriteFrameCache().spriteFrameByName("held"), nullptr);
    heldFrame.reset();
    spriteFrameCache().removeUnusedSpriteFrames();
    spriteFrameCache().removeUnusedSpriteFrames();  // idempotent
    EXPECT_EQ(spriteFrameCache().count(), 0u);

    textureCache().removeUnusedTextures();
    textureCache().removeUnusedTextures();
    EXPECT_EQ(textureCache().count(), 1u);
    EXPECT_EQ(textureCache().textureForName("unused.png"), nullptr);

    // Remove-all keeps the sprite's texture alive; the next load is a new texture.
    RefPtr<Texture2D> old(sprite->texture());
    textureCache().removeAllTextures();
    textureCache().removeAllTextures();
    EXPECT_EQ(textureCache().count(), 0u);
    EXPECT_EQ(old->refCount(), 2u);  // the sprite and us
    EXPECT_EQ(old->image().pixels.size(), 2u * 2 * 4);
    Texture2D* fresh = textureCache().addImage("used.png");
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, old.get());
    EXPECT_EQ(sprite->texture(), old.get());
    EXPECT_EQ(&textureCache(), &cacheBefore);
}

TEST_F(TextureCacheTest, RunningAnimationSurvivesAPurge) {
    for (int i = 0; i < 3; ++i) writePicture("run_" + std::to_string(i) + ".png", i + 1, 1);
    RefPtr<Sprite> sprite(Sprite::create());
    RefPtr<Animate> animate(
        Animate::create(Animation::createWithFilePattern("run_%d.png", 0, 2, 0.1f)));
    animate->startWithTarget(sprite.get());
    animate->step(0);
    AutoreleasePool::instance().drain();

    textureCache().removeAllTextures();
    spriteFrameCache().removeSpriteFrames();
    textureCache().removeUnusedTextures();
    for (int i = 0; i < 3; ++i) animate->step(0.1f);
    ASSERT_NE(sprite->texture(), nullptr);
    EXPECT_EQ(sprite->contentSize(), Size(3, 1));
    EXPECT_EQ(sprite->texture()->image().pixels.size(), 3u * 4);
}

TEST_F(TextureCacheTest, BadPicturesGiveEmptySpritesAndOneLogLinePerName) {
    const std::string png = [] {
        auto b = encodePng(solidImage(4, 4, {1, 2, 3, 255}), PngChannels::Rgba);
        return std::string(b->begin(), b->end());
    }();
    struct Case {
        const char* name;
        std::string bytes;  // empty with `write` false: no file at all
        bool write;
    };
    const Case cases[] = {
        {"absent.png", "", false},
        {"empty.png", "", true},
        {"garbage.png", "this is not a picture", true},
        {"truncated.png", png.substr(0, png.size() / 2), true},
        {"../escape.png", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.write) writeBytes(c.name, c.bytes);
        for (int attempt = 0; attempt < 3; ++attempt) {
            Sprite* s = Sprite::create(c.name);
            ASSERT_NE(s, nullptr);
            s->setPosition(40, 50);
            s->setScale(2);
            EXPECT_EQ(s->texture(), nullptr);
            EXPECT_EQ(s->contentSize(), Size(0, 0));
            EXPECT_EQ(s->boundingBox(), Rect(40, 50, 0, 0));
            RecordingRenderer r;
            s->draw(r, s->nodeToWorldTransform());
            EXPECT_TRUE(r.calls.empty());
            s->setTexture(std::string(c.name));  // a second path into the cache
        }
        EXPECT_EQ(logsMentioning(std::string("\"") + c.name + "\""), 1u);
    }
    EXPECT_EQ(textureCache().count(), 0u);
}

}  // namespace
}  // namespace moor
