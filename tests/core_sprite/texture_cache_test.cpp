// Texture and sprite-frame caches: keys, purges, bad pictures and prefetching.
#include <gtest/gtest.h>

#include "core/animation.h"
#include "core/picture_loader.h"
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

// Prefetching with the workers on: the cache stays the one owner of what is asked for.
class PrefetchTest : public SpriteTest {
protected:
    void SetUp() override {
        SpriteTest::SetUp();
        pictureLoader().setWorkers(2);
        for (const char* name : {"a.png", "b.png", "c.png"}) writePicture(name, 6, 5);
    }
    void TearDown() override {
        pictureLoader().waitIdle();
        SpriteTest::TearDown();
        pictureLoader().setWorkers(PictureLoader::defaultWorkers());
    }
};

TEST_F(PrefetchTest, PicturesLandInTheCacheOnlyWhenAskedForAndPurgesFreeAsWithout) {
    writePicture("held.png", 2, 2);
    RefPtr<Sprite> holder(Sprite::create("held.png"));
    RefPtr<TexturePrefetch> ahead(
        TexturePrefetch::create({"a.png", "b.png", "c.png", "a.png", "held.png", "absent.png"}));
    EXPECT_EQ(ahead->pending(), 3u);  // once each; nothing for the cached or missing ones
    pictureLoader().waitIdle();
    EXPECT_EQ(textureCache().count(), 1u);
    EXPECT_EQ(textureCache().bytes(), 2u * 2 * 4);
    EXPECT_EQ(logsMentioning("absent.png"), 0u);  // logged only when the game asks for it

    RefPtr<Sprite> a(Sprite::create("a.png"));
    EXPECT_EQ(ahead->pending(), 2u);
    EXPECT_EQ(textureCache().count(), 2u);
    EXPECT_EQ(a->texture()->image().pixels, loadPngFile(assets() + "/a.png")->pixels);
    Texture2D* b = textureCache().addImage("b.png");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ahead->pending(), 1u);

    // A purge frees exactly what it frees without prefetching: b (the cache's alone) goes,
    // the sprites' pictures stay; c, never asked for, is no cache entry to free.
    textureCache().removeUnusedTextures();
    EXPECT_EQ(textureCache().count(), 2u);
    EXPECT_EQ(textureCache().textureForName("b.png"), nullptr);
    EXPECT_EQ(textureCache().bytes(), 2u * 2 * 4 + 6u * 5 * 4);
    textureCache().removeAllTextures();
    EXPECT_EQ(textureCache().count(), 0u);
    EXPECT_EQ(textureCache().bytes(), 0u);
    // After the purge, a picture comes from its file (or the prefetch) again, a new texture.
    Texture2D* again = textureCache().addImage("a.png");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, a->texture());
    EXPECT_EQ(textureCache().addImage("c.png")->image().pixels.size(), 6u * 5 * 4);
    EXPECT_EQ(ahead->pending(), 0u);

    // With the workers off a prefetch does nothing and pictures load as before.
    pictureLoader().setWorkers(0);
    RefPtr<TexturePrefetch> off(TexturePrefetch::create({"b.png"}));
    EXPECT_EQ(off->pending(), 0u);
    EXPECT_EQ(textureCache().addImage("b.png")->image().pixels.size(), 6u * 5 * 4);
}

// A scene's field holding its prefetch, as the game's scenes hold theirs.
class PrefetchingLayer : public Node {
public:
    bool init(const std::vector<std::string>& names) {
        ahead = TexturePrefetch::create(names);
        return true;
    }
    RefPtr<TexturePrefetch> ahead;
};

TEST_F(PrefetchTest, NothingPrefetchedOutlivesASceneLeftBeforeUsingIt) {
    Director& d = Director::instance();
    d.reset();
    Scene* first = Scene::create();
    auto* layer = createAutoreleased<PrefetchingLayer>(std::vector<std::string>{"a.png", "b.png"});
    first->addChild(layer);
    d.runWithScene(first);
    frames(1);
    RefPtr<TexturePrefetch> watched(layer->ahead.get());
    EXPECT_EQ(watched->pending(), 2u);
    EXPECT_GT(pictureLoader().liveJobs(), 0u);

    // A second prefetch of the same pictures leaves them to the first.
    RefPtr<TexturePrefetch> second(TexturePrefetch::create({"a.png", "c.png"}));
    EXPECT_EQ(second->pending(), 1u);
    second.reset();

    d.replaceScene(Scene::create());
    frames(2);
    EXPECT_EQ(watched->refCount(), 1u);  // only this test holds it now
    watched.reset();
    pictureLoader().waitIdle();
    EXPECT_EQ(pictureLoader().liveJobs(), 0u);
    EXPECT_EQ(textureCache().count(), 0u);
    EXPECT_EQ(textureCache().bytes(), 0u);
}

}  // namespace
}  // namespace moor
