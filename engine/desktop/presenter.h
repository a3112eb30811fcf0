// Handing composed frames to SDL: premultiplied RGBA into a streaming texture that
// covers the whole output.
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
    // Clears the output and stretches the last uploaded frame over all of it.
    bool draw();
    void present();
    // draw(), then the output's pixels as an upright opaque RGBA image (for shots).
    std::optional<Image> readBack();

    TextureLayout layout() const { return layout_; }
    bool hasFrame() const { return texture_ != nullptr; }

private:
    SDL_Renderer* renderer_;
    SDL_Texture* texture_ = nullptr;
    int width_ = 0, height_ = 0;
    uint32_t format_ = SDL_PIXELFORMAT_RGBA32;
    TextureLayout layout_ = TextureLayout::Rgba;
};

}  // namespace moor::desktop
