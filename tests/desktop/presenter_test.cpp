// Frames into a streaming texture: the conversion and a software renderer's round trip.
#include "desktop/presenter.h"

#include <gtest/gtest.h>

#include <array>

namespace moor::desktop {
namespace {

// A picture in which pixels differ, so a swapped, shifted or skipped one shows. Alpha runs from
// 255 down to 56: pixel 0 is (191, 0, 51, 255) and pixel 1 is (163, 1, 43, 218).
Image picture(int w, int h) {
    Image im;
    im.width = w;
    im.height = h;
    for (int i = 0; i < w * h; ++i) {
        // Premultiplied: colour never above alpha.
        const uint8_t a = uint8_t(255 - (i * 37) % 200);
        im.pixels.insert(im.pixels.end(),
                         {uint8_t(a * 3 / 4), uint8_t(i % (a + 1)), uint8_t(a / 5), a});
    }
    return im;
}

TEST(ConvertFrameTest, ShowsPremultipliedColourOverBlackInEitherByteOrder) {
    const Image im = picture(3, 2);
    for (TextureLayout layout : {TextureLayout::Rgba, TextureLayout::Bgra}) {
        const int pitch = 3 * 4 + 8;  // rows padded, as textures are
        // Rows are 20 bytes apart but hold 12 bytes of pixels. The fill value marks the other 8,
        // so a conversion that ignores the pitch or writes too far is noticed.
        std::vector<uint8_t> dst(std::size_t(pitch) * 2, 0xAB);
        convertFrame(im, dst.data(), pitch, layout);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                const uint8_t* s = &im.pixels[std::size_t(y * 3 + x) * 4];
                const uint8_t* d = &dst[std::size_t(y * pitch + x * 4)];
                const bool rgba = layout == TextureLayout::Rgba;
                EXPECT_EQ(d[rgba ? 0 : 2], s[0]);
                EXPECT_EQ(d[1], s[1]);
                EXPECT_EQ(d[rgba ? 2 : 0], s[2]);
                // Premultiplied colour over black is the colour itself, so the three colour bytes
                // are copied as they are and only alpha changes, to fully opaque.
                EXPECT_EQ(d[3], 255);
            }
            EXPECT_EQ(dst[std::size_t(y * pitch + 12)], 0xAB) << "padding untouched";
        }
    }
}

// Draws into a 40 x 30 surface in memory, so the tests need no display and can look at the
// output's pixels directly, besides what the presenter reads back.
class SoftwareRenderer : public testing::Test {
protected:
    void SetUp() override {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 40, 30, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_TRUE(surface_);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_TRUE(renderer_) << SDL_GetError();
    }
    void TearDown() override {
        // The renderer draws into the surface, so it goes first. Either may be null, since
        // TearDown also runs when an assertion in SetUp has failed.
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

TEST_F(SoftwareRenderer, WhatIsShownReadsBackAsTheFrame) {
    FramePresenter p(renderer_);
    EXPECT_FALSE(p.hasFrame());
    Image small = picture(20, 15);
    ASSERT_TRUE(p.upload(small));  // stretched over the 40 x 30 output
    const Image big = picture(40, 30);
    ASSERT_TRUE(p.upload(big));  // a new size makes a new texture
    auto shown = p.readBack();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->width, 40);
    ASSERT_EQ(shown->height, 30);
    std::vector<uint8_t> expected(big.pixels.size());
    // What is read back is opaque, so the frame goes through the same conversion before the two
    // are compared.
    convertFrame(big, expected.data(), 40 * 4, TextureLayout::Rgba);
    EXPECT_EQ(shown->pixels, expected);
    p.present();

    Image broken = picture(4, 4);
    // A 4 x 4 image needs 64 bytes. With 10 the upload must fail with a message and not read past
    // the end.
    broken.pixels.resize(10);
    std::string error;
    EXPECT_FALSE(p.upload(broken, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(p.upload(Image{}, &error));
}

// Opening the window presents black within the bars once; that is no frame of the game's,
// and the first frame uploaded afterwards is what reads back.
TEST_F(SoftwareRenderer, APreparedWindowShowsBlackAndHoldsNoFrameYet) {
    FramePresenter p(renderer_);
    p.setFrameRect(5, 0, 30, 30);
    p.prepare(30, 30);
    EXPECT_FALSE(p.hasFrame());
    const auto* px = static_cast<const uint32_t*>(surface_->pixels);
    // The pitch is in bytes while the pixels are read as 32-bit values, so a row is pitch / 4
    // elements.
    const int stride = surface_->pitch / 4;
    auto rgbAt = [&](int x, int y) {
        uint8_t r = 0, g = 0, b = 0;
        SDL_GetRGB(px[y * stride + x], surface_->format, &r, &g, &b);
        return std::array<uint8_t, 3>{r, g, b};
    };
    EXPECT_EQ(rgbAt(20, 15), (std::array<uint8_t, 3>{0, 0, 0}));
    // The frame covers x from 5 to 34, so x = 0 lies in the left bar and must have the bar colour,
    // while the frame's middle above is black.
    EXPECT_EQ(rgbAt(0, 15),
              (std::array<uint8_t, 3>{FramePresenter::kBarRed, FramePresenter::kBarGreen,
                                      FramePresenter::kBarBlue}));
    p.prepare(0, 30);  // nothing to prepare for
    const Image frame = picture(30, 30);
    ASSERT_TRUE(p.upload(frame));
    EXPECT_TRUE(p.hasFrame());
    // Only the 30 x 30 frame is read back, so the picture must have replaced the black put there
    // by prepare().
    auto shown = p.readBack();
    ASSERT_TRUE(shown);
    std::vector<uint8_t> expected(frame.pixels.size());
    convertFrame(frame, expected.data(), 30 * 4, TextureLayout::Rgba);
    EXPECT_EQ(shown->pixels, expected);
}

TEST_F(SoftwareRenderer, TheFrameSitsInItsRectangleBetweenCalmBars) {
    FramePresenter p(renderer_);
    p.setFrameRect(5, 0, 30, 30);  // the 40 x 30 output with bars of 5 each side
    const Image frame = picture(30, 30);
    ASSERT_TRUE(p.upload(frame));
    auto shown = p.readBack();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->width, 30);
    ASSERT_EQ(shown->height, 30);
    std::vector<uint8_t> expected(frame.pixels.size());
    convertFrame(frame, expected.data(), 30 * 4, TextureLayout::Rgba);
    EXPECT_EQ(shown->pixels, expected) << "a shot is the frame, without the bars";
    // The bars, read from the output itself.
    const auto* px = static_cast<const uint32_t*>(surface_->pixels);
    const int stride = surface_->pitch / 4;
    // The left bar is x 0 to 4 and the right one 35 to 39. The columns 4 and 35 touch the frame,
    // so a rectangle off by one pixel is caught there.
    for (int x : {0, 4, 35, 39}) {
        for (int y : {0, 29}) {
            uint8_t r = 0, g = 0, b = 0;
            SDL_GetRGB(px[y * stride + x], surface_->format, &r, &g, &b);
            EXPECT_EQ(r, FramePresenter::kBarRed) << x << "," << y;
            EXPECT_EQ(g, FramePresenter::kBarGreen) << x << "," << y;
            EXPECT_EQ(b, FramePresenter::kBarBlue) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace moor::desktop
