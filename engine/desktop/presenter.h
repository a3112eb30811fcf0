// Handing composed frames to SDL: premultiplied RGBA into a streaming texture shown in
// the frame's rectangle of the output, with calm bars around it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>

#include "render/image.h"

namespace moor::desktop {

// Byte order of the texture's pixels.
enum class TextureLayout { Rgba, Bgra };

// The premultiplied frame over black (what the screen shows), opaque, in `layout`.
void convertFrame(const Image& frame, uint8_t* dst, int pitchBytes, TextureLayout layout);

class FramePresenter {
public:
    explicit FramePresenter(SDL_Renderer* renderer);  // not owned
    ~FramePresenter();
    FramePresenter(const FramePresenter&) = delete;
    FramePresenter& operator=(const FramePresenter&) = delete;

    // Converts and uploads the frame, (re)making the texture when its size changes.
    bool upload(const Image& frame, std::string* error = nullptr);
    // Makes a texture for frames of this size and presents it black within the bars once,
    // so that the renderer's first-use costs (its context, its shaders, the window's first
    // show: 20-110 ms under a software renderer) fall in opening the window, not in the
    // game's first frame. Counts as no frame: hasFrame() stays false.
    void prepare(int width, int height);
    // Where in the output the frame goes; a width or height of 0: all of it.
    void setFrameRect(int x, int y, int width, int height);
    // Paints the bars and stretches the last uploaded frame over the frame's rectangle.
    bool draw();
    void present();
    // draw(), then the frame's pixels as an upright opaque RGBA image (for shots).
    std::optional<Image> readBack();

    // The colour of the bars around the frame.
    static constexpr uint8_t kBarRed = 34, kBarGreen = 40, kBarBlue = 52;

    TextureLayout layout() const { return layout_; }
    bool hasFrame() const { return texture_ != nullptr && uploaded_; }

private:
    // The frame texture at this size, made anew when the size changes.
    bool makeTexture(int width, int height, std::string* error);

    SDL_Renderer* renderer_;
    SDL_Texture* texture_ = nullptr;
    int width_ = 0, height_ = 0;
    bool uploaded_ = false;
    SDL_Rect frameRect_{0, 0, 0, 0};
    uint32_t format_ = SDL_PIXELFORMAT_RGBA32;
    TextureLayout layout_ = TextureLayout::Rgba;
};

}  // namespace moor::desktop
