// Frame conversion and the streaming texture.
#include "desktop/presenter.h"

#include <algorithm>
#include <cstring>

namespace moor::desktop {

namespace {

#if SDL_BYTEORDER == SDL_LIL_ENDIAN
// Whole pixels as words, rows that cannot overlap: the compiler makes vector shuffles.
template <bool kSwapRedBlue>
void convertRow(const uint8_t* __restrict s, uint8_t* __restrict d, int n) {
    for (int x = 0; x < n; ++x) {
        uint32_t p;
        // memcpy reads the pixel as a word without asking for an aligned row.
        std::memcpy(&p, s + 4 * x, 4);
        // Red is the low byte here. 0x80112233 keeps green 0x22 and swaps 0x33 with 0x11, giving
        // 0x00332211; the alpha step then makes it 0xff332211.
        if constexpr (kSwapRedBlue)
            p = (p & 0x0000ff00u) | ((p & 0xffu) << 16) | ((p >> 16) & 0xffu);
        p |= 0xff000000u;
        std::memcpy(d + 4 * x, &p, 4);
    }
}
#else
template <bool kSwapRedBlue>
void convertRow(const uint8_t* s, uint8_t* d, int n) {
    // Unswapped, red goes to byte 0 and blue to byte 2; swapped, the two trade places.
    const int r = kSwapRedBlue ? 2 : 0, b = 2 - r;
    for (int x = 0; x < n; ++x) {
        d[4 * x + r] = s[4 * x];
        d[4 * x + 1] = s[4 * x + 1];
        d[4 * x + b] = s[4 * x + 2];
        d[4 * x + 3] = 255;
    }
}
#endif

}  // namespace

// Source rows are packed, but a texture row may be longer than width * 4 bytes, so the target
// steps by its own pitch. Sizes are not checked here; upload() does that first.
void convertFrame(const Image& frame, uint8_t* dst, int pitchBytes, TextureLayout layout) {
    // Premultiplied colour over black is the colour itself; only alpha becomes opaque.
    for (int y = 0; y < frame.height; ++y) {
        const uint8_t* s = frame.pixels.data() + std::size_t(y) * std::size_t(frame.width) * 4;
        uint8_t* d = dst + std::size_t(y) * std::size_t(pitchBytes);
        if (layout == TextureLayout::Rgba)
            convertRow<false>(s, d, frame.width);
        else
            convertRow<true>(s, d, frame.width);
    }
}

FramePresenter::FramePresenter(SDL_Renderer* renderer) : renderer_(renderer) {
    // The renderer's own first format needs no conversion inside SDL.
    SDL_RendererInfo info{};
    // If the query fails or lists neither format, format_ keeps its initial value. layout_ is
    // derived from format_ afterwards, so the bytes written always fit the texture.
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        for (uint32_t i = 0; i < info.num_texture_formats; ++i) {
            const uint32_t f = info.texture_formats[i];
            if (f == SDL_PIXELFORMAT_RGBA32 || f == SDL_PIXELFORMAT_BGRA32) {
                format_ = f;
                break;
            }
        }
    }
    layout_ = format_ == SDL_PIXELFORMAT_BGRA32 ? TextureLayout::Bgra : TextureLayout::Rgba;
}

// Must run while the renderer still exists, since SDL frees a renderer's textures along with it.
FramePresenter::~FramePresenter() {
    if (texture_) SDL_DestroyTexture(texture_);
}

bool FramePresenter::makeTexture(int width, int height, std::string* error) {
    // Frames of an unchanged size reuse the texture; only a new size pays for creating one.
    if (texture_ && width_ == width && height_ == height) return true;
    if (texture_) SDL_DestroyTexture(texture_);
    // A new texture has no defined content, so the flag drops until upload() has filled it.
    uploaded_ = false;
    texture_ = SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!texture_) {
        if (error) *error = SDL_GetError();
        width_ = height_ = 0;
        return false;
    }
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    width_ = width;
    height_ = height;
    return true;
}

bool FramePresenter::upload(const Image& frame, std::string* error) {
    // convertFrame() reads width * height * 4 bytes unchecked, so the buffer must match exactly:
    // 320 by 200 needs 256000.
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() != std::size_t(frame.width) * std::size_t(frame.height) * 4) {
        if (error) *error = "bad frame";
        return false;
    }
    if (!makeTexture(frame.width, frame.height, error)) return false;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    convertFrame(frame, static_cast<uint8_t*>(pixels), pitch, layout_);
    SDL_UnlockTexture(texture_);
    uploaded_ = true;
    return true;
}

// Creates the texture ahead of time and shows one black frame, so a first upload() of the same
// size finds it ready. Failures are not reported; upload() tries again and can give the error.
void FramePresenter::prepare(int width, int height) {
    if (width <= 0 || height <= 0 || !makeTexture(width, height, nullptr)) return;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
        // Locked memory does not hold the old pixels, so each one is written. Opaque black has the
        // same bytes in both layouts.
        for (int y = 0; y < height; ++y) {
            auto* row = static_cast<uint8_t*>(pixels) + std::ptrdiff_t(y) * pitch;
            for (int x = 0; x < width; ++x) {
                row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = 0;
                row[x * 4 + 3] = 255;
            }
        }
        SDL_UnlockTexture(texture_);
    }
    draw();
    present();
}

void FramePresenter::setFrameRect(int x, int y, int width, int height) {
    // Negative sizes become 0, which draw() takes as "fill the whole output".
    frameRect_ = {x, y, std::max(0, width), std::max(0, height)};
}

bool FramePresenter::draw() {
    // The clear colours whatever the frame rectangle leaves uncovered. Without a texture the bars
    // alone count as success.
    SDL_SetRenderDrawColor(renderer_, kBarRed, kBarGreen, kBarBlue, 255);
    SDL_RenderClear(renderer_);
    if (!texture_) return true;
    const bool whole = frameRect_.w <= 0 || frameRect_.h <= 0;
    return SDL_RenderCopy(renderer_, texture_, nullptr, whole ? nullptr : &frameRect_) == 0;
}

void FramePresenter::present() { SDL_RenderPresent(renderer_); }

std::optional<Image> FramePresenter::readBack() {
    // Draws again without presenting, because the back buffer's content is undefined after
    // SDL_RenderPresent.
    if (!draw()) return std::nullopt;
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return std::nullopt;
    SDL_Rect area{0, 0, w, h};
    // Keeps only the part of the frame that lies on the output: a 400 by 300 rectangle at x -10 on
    // 800 by 600 gives 390 by 300 at x 0. With no overlap there is no image.
    if (frameRect_.w > 0 && frameRect_.h > 0 &&
        SDL_IntersectRect(&frameRect_, &area, &area) == SDL_FALSE)
        return std::nullopt;
    Image out;
    out.width = area.w;
    out.height = area.h;
    out.pixels.resize(std::size_t(area.w) * std::size_t(area.h) * 4);
    // Asking for RGBA32 with a pitch of width * 4 gives packed rows whatever the texture's format,
    // the same shape upload() accepts.
    if (SDL_RenderReadPixels(renderer_, &area, SDL_PIXELFORMAT_RGBA32, out.pixels.data(),
                             area.w * 4) != 0)
        return std::nullopt;
    return out;
}

}  // namespace moor::desktop
