// Picture items: which picture shows, replacing the normal picture, cascading, files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/menu.h"
#include "core/sprite.h"
#include "core/texture.h"
#include "render/image.h"
#include "stage.h"

namespace moor {
namespace {

// Checks that an image menu item shows the picture that fits its enabled and selected state, takes
// its size from the normal picture, and passes its menu's opacity and colour down to its pictures.
// The pictures are plain sprites built in memory, except in the last test, which writes PNG files
// to a temporary directory and loads them by path. Touches go through the stage's director frames;
// the other checks call the item or menu directly.
Image blank(int w, int h) {
    Image img;
    img.width = w;
    img.height = h;
    // Four bytes a pixel, all 255, give opaque white. The cast comes first so the product is
    // worked out in size_t, not int.
    img.pixels.assign(std::size_t(w) * h * 4, 255);
    return img;
}

Sprite* picture(int w, int h) { return Sprite::createWithTexture(Texture2D::create(blank(w, h))); }

class MenuItemImageTest : public testing_stage::Stage {};

TEST_F(MenuItemImageTest, ShowsThePictureOfItsState) {
    struct Case {
        const char* name;
        bool withDisabled, enabled, selected;
        bool normal, sel, dis;  // visible pictures
    };
    const Case cases[] = {
        {"idle", true, true, false, true, false, false},
        {"selected", true, true, true, false, true, false},
        {"disabled", true, false, false, false, false, true},
        {"disabled while selected", true, false, true, false, false, true},
        {"disabled, no disabled picture", false, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite* n = picture(40, 30);
        Sprite* s = picture(40, 30);
        Sprite* d = c.withDisabled ? picture(40, 30) : nullptr;
        auto* item = MenuItemImage::createWithSprites(n, s, d, {});
        ASSERT_NE(item, nullptr);
        if (c.selected) item->selected();
        // Selection comes first, so the "disabled while selected" case shows that being disabled
        // outranks being selected.
        item->setEnabled(c.enabled);
        EXPECT_EQ(n->isVisible(), c.normal);
        EXPECT_EQ(s->isVisible(), c.sel);
        // In the case without a disabled picture d is null, and its row expects the normal picture
        // to stay up instead.
        if (d) {
            EXPECT_EQ(d->isVisible(), c.dis);
        }
        item->setEnabled(true);
        item->unselected();
        EXPECT_TRUE(n->isVisible());
        EXPECT_FALSE(s->isVisible());
    }
}

TEST_F(MenuItemImageTest, NewNormalPictureReleasesTheOldAndResizesTheHitArea) {
    int fired = 0;
    // This reference keeps the old picture alive once the item lets go, so its parent and count
    // can still be read.
    RefPtr<Sprite> oldNormal(picture(40, 30));
    Sprite* selected = picture(40, 30);
    auto* item = MenuItemImage::createWithSprites(oldNormal.get(), selected, nullptr,
                                                  [&](Ref*) { ++fired; });
    EXPECT_EQ(item->contentSize(), (Size{40, 30}));
    EXPECT_EQ(oldNormal->parent(), item);
    scene->addChild(Menu::create(item));
    AutoreleasePool::instance().drain();
    // Read after the drain because taps run frames, and a frame empties the pool: a release still
    // pending there would upset the later comparison.
    const unsigned heldByItem = oldNormal->refCount();

    // Outside the 40 x 30 picture, inside the 120 x 60 one (both centred on the window).
    const Vec2 p{384 + 50, 512 + 20};
    // The offset from the centre is (50, 20): the first picture reaches only 20 and 15, the later
    // one 60 and 30.
    tap(p);
    EXPECT_EQ(fired, 0);

    Sprite* bigger = picture(120, 60);
    item->setNormalImage(bigger);
    EXPECT_EQ(oldNormal->parent(), nullptr);
    EXPECT_EQ(oldNormal->refCount(), heldByItem - 1);
    EXPECT_EQ(item->normalImage(), bigger);
    EXPECT_EQ(item->selectedImage(), selected);
    EXPECT_EQ(selected->parent(), item);
    EXPECT_EQ(item->contentSize(), (Size{120, 60}));
    tap(p);
    EXPECT_EQ(fired, 1);

    item->setNormalImage(bigger);  // the same picture again changes nothing
    EXPECT_EQ(bigger->parent(), item);
}

TEST_F(MenuItemImageTest, MenuOpacityAndColourReachThePictures) {
    Sprite* n = picture(10, 10);
    auto* item = MenuItemImage::createWithSprites(n, picture(10, 10), nullptr, {});
    Menu* menu = Menu::create(item);
    scene->addChild(menu);
    menu->setOpacity(100);
    menu->setColor({200, 100, 50});
    EXPECT_EQ(item->displayedOpacity(), 100);
    EXPECT_EQ(n->displayedOpacity(), 100);
    EXPECT_EQ(n->displayedColor(), (Color3B{200, 100, 50}));
    // The menu's 100 still limits the picture: 100 * 255 / 255 stays 100.
    item->setOpacity(255);
    EXPECT_EQ(n->displayedOpacity(), 100);
}

TEST_F(MenuItemImageTest, CreatesFromPictureFiles) {
    namespace fs = std::filesystem;
    // Unique per process: several builds may run this test at once.
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("core_menu_pictures_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string normal = (dir / "normal.png").string();
    const std::string pressed = (dir / "pressed.png").string();
    ASSERT_TRUE(savePngFile(blank(64, 32), normal, PngChannels::Rgba));
    ASSERT_TRUE(savePngFile(blank(16, 16), pressed, PngChannels::Rgba));

    auto* item = MenuItemImage::create(normal, pressed, [](Ref*) {});
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->contentSize(), (Size{64, 32}));
    ASSERT_NE(item->selectedImage(), nullptr);
    EXPECT_EQ(item->disabledImage(), nullptr);

    // A missing picture still gives a valid, empty item.
    auto* missing = MenuItemImage::create((dir / "absent.png").string(), pressed,
                                          (dir / "absent-too.png").string(), [](Ref*) {});
    ASSERT_NE(missing, nullptr);
    // The size follows the normal picture, so the 16 x 16 pressed picture, which does exist, lends
    // none.
    EXPECT_EQ(missing->contentSize(), (Size{0, 0}));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace moor
