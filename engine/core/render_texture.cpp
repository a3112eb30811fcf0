// Render textures: drawing passes, clears, read-back and saving.
#include "core/render_texture.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "base/log.h"
#include "platform/files.h"

namespace moor {
namespace {

// Keeps a canvas of RGBA pixels in a texture, lets nodes be drawn into it, and copies or saves the
// result. Drawing itself is done by one process-wide hook held here, which visit calls between
// begin and end with the current colour mask. Pixels are stored bottom row first, so the child
// sprite is flipped, and newImage and rows turn the order round for readers. Saving encodes those
// upright rows as PNG and writes them atomically; saveAndReadBack also compares the file with the
// bytes written before putting a texture in the cache.
RenderTextureDrawHook& drawHook() {
    static RenderTextureDrawHook hook;
    return hook;
}

int truncatedSide(float v) {
    if (!std::isfinite(v) || v <= 0) return 0;
    // Tested before the conversion, since turning a float too large for int into one is undefined.
    // Otherwise the fraction is dropped: 31.9 gives 31.
    if (v >= float(kMaxImageSide)) return kMaxImageSide;
    return int(v);
}

uint8_t clearByte(float c) {
    if (!(c > 0)) return 0;  // also NaN
    if (c >= 1) return 255;
    // Rounds to nearest, so 0.5 becomes 127.5 and then 128.
    return uint8_t(std::lround(c * 255.0f));
}

}  // namespace

RenderTextureDrawHook setRenderTextureDrawHook(RenderTextureDrawHook hook) {
    // A moved-from std::function is left in an unspecified state, so the assignment must follow at
    // once.
    RenderTextureDrawHook old = std::move(drawHook());
    drawHook() = std::move(hook);
    return old;
}

bool hasRenderTextureDrawHook() { return bool(drawHook()); }

RenderTexture* RenderTexture::create(float width, float height) {
    const int w = truncatedSide(width), h = truncatedSide(height);
    // The second test tells a size that was cut from one exactly at the limit. An infinite size
    // has become 0 and is not reported here.
    if ((w == kMaxImageSide && width > float(kMaxImageSide)) ||
        (h == kMaxImageSide && height > float(kMaxImageSide)))
        logLine("render texture: size capped at " + std::to_string(kMaxImageSide));
    return createAutoreleased<RenderTexture>(w, h);
}

bool RenderTexture::init(int width, int height) {
    assert(width >= 0 && height >= 0 && width <= kMaxImageSide && height <= kMaxImageSide);
    width_ = width;
    height_ = height;
    Image image;
    // With a side of 0 the image stays without pixels, and drawing, clearing and saving each check
    // for that.
    if (width > 0 && height > 0) {
        image.width = width;
        image.height = height;
        // Widening the first factor makes the whole product std::size_t, so it is not computed in
        // int. Zero bytes are transparent black.
        image.pixels.assign(std::size_t(width) * height * 4, 0);
    }
    texture_ = RefPtr<Texture2D>::adopt(new Texture2D());
    texture_->init(std::move(image), true);

    setAnchorPoint({0.5f, 0.5f});
    setContentSize({float(width), float(height)});
    sprite_ = Sprite::createWithTexture(texture_.get());
    // Stored bottom row first, so the sprite mirrors it back upright.
    sprite_->setFlippedY(true);
    sprite_->setPosition(float(width) * 0.5f, float(height) * 0.5f);
    addChild(sprite_.get());
    return true;
}

void RenderTexture::begin() {
    assert(!drawing_ && "render texture: begin inside a pass");
    drawing_ = true;
    mask_ = ColorMask{};
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
    // Goes first because it opens the pass with a full mask, so the clear reaches all four
    // channels.
    begin();
    clear(r, g, b, a);
}

void RenderTexture::end() {
    assert(drawing_ && "render texture: end without begin");
    drawing_ = false;
    // Restoring the full mask here lets a clear made outside a pass write every channel.
    mask_ = ColorMask{};
}

void RenderTexture::visit(Node* node) {
    assert(drawing_ && "render texture: visit outside a pass");
    // Tests the pass again because asserts vanish in builds with NDEBUG.
    if (!drawing_ || !node || !node->isVisible()) return;
    const RenderTextureDrawHook& hook = drawHook();
    if (!hook || texture_->image().empty()) return;
    // Keep the node and the texture alive even if drawing runs game code that drops them.
    RefPtr<Node> keepNode(node);
    RefPtr<Texture2D> keepTexture(texture_);
    // The hook draws first; the rectangle it answers then tells the texture which texels may have
    // changed.
    texture_->markChanged(hook(*node, texture_->mutableImage(), mask_));
}

void RenderTexture::clear(float r, float g, float b, float a) {
    Image& image = texture_->mutableImage();
    if (image.empty()) return;
    const uint8_t value[4] = {clearByte(r), clearByte(g), clearByte(b), clearByte(a)};
    const bool write[4] = {mask_.r, mask_.g, mask_.b, mask_.a};
    uint8_t* p = image.pixels.data();
    const std::size_t n = image.pixels.size();
    if (write[0] && write[1] && write[2] && write[3]) {
        // One row by pixels, the others copied from it.
        const std::size_t rowBytes = std::size_t(image.width) * 4;
        for (std::size_t i = 0; i < rowBytes; i += 4) std::memcpy(p + i, value, 4);
        // For a 3 x 2 canvas a row is 12 bytes of 24, so there is a single copy, at offset 12.
        for (std::size_t at = rowBytes; at < n; at += rowBytes) std::memcpy(p + at, p, rowBytes);
    } else {
        // Channels outside the mask keep their bytes; an alpha-only mask leaves the colours as
        // they were.
        for (std::size_t i = 0; i < n; i += 4)
            for (int c = 0; c < 4; ++c)
                if (write[c]) p[i + c] = value[c];
    }
    texture_->markChanged();
}

void RenderTexture::setColorMask(ColorMask mask) {
    assert(drawing_ && "render texture: colour mask outside a pass");
    if (drawing_) mask_ = mask;
}

Image RenderTexture::newImage() const {
    const Image& stored = texture_->image();
    Image out;
    if (stored.empty()) return out;
    out.width = stored.width;
    out.height = stored.height;
    out.pixels.resize(stored.pixels.size());
    const std::size_t rowBytes = std::size_t(stored.width) * 4;
    for (int y = 0; y < stored.height; ++y)
        std::memcpy(out.row(y), stored.row(stored.height - 1 - y), rowBytes);
    return out;
}

ImageRows RenderTexture::rows() const {
    const Image& stored = texture_->image();
    if (stored.empty()) return {};
    // Starts at the last stored row and steps backwards, so a reader going forward sees the
    // picture upright. At width 4 the step is -16 bytes.
    return {stored.row(stored.height - 1), -std::ptrdiff_t(stored.width) * 4, stored.width,
            stored.height};
}

std::optional<std::vector<uint8_t>> RenderTexture::save(const std::string& name,
                                                        PngChannels channels, std::string* error,
                                                        PngCompression compression, FileSync sync) {
    auto fail = [&](const std::string& why) -> std::optional<std::vector<uint8_t>> {
        logLine("render texture: cannot save \"" + name + "\": " + why);
        if (error) *error = why;
        return std::nullopt;
    };
    // The cheap checks come before encoding, and nothing has been written when one of them fails.
    if (texture_->image().empty()) return fail("the texture is empty");
    const std::string path = files().writablePathFor(name);
    if (path.empty()) return fail("not inside the writable directory");
    auto bytes = encodePng(rows(), channels, compression);
    if (!bytes) return fail("cannot encode the picture");
    // Temporary file and rename; the file layer logs and traces the write itself.
    if (!files().writeFileAtomically(name, *bytes, sync)) {
        // Fills in the message without calling fail, which would log the failure a second time.
        if (error) *error = "cannot write " + path;
        return std::nullopt;
    }
    // A message left from an earlier call must not outlive a success.
    if (error) error->clear();
    return bytes;
}

bool RenderTexture::saveToFile(const std::string& name, PngChannels channels, std::string* error,
                               PngCompression compression, FileSync sync) {
    return save(name, channels, error, compression, sync).has_value();
}

Texture2D* RenderTexture::saveAndReadBack(const std::string& name, PngChannels channels,
                                          std::string* error, PngCompression compression,
                                          FileSync sync) {
    auto written = save(name, channels, error, compression, sync);
    // save has already logged the reason and set the message.
    if (!written) return nullptr;
    // By absolute path: under a relative writable directory the cache would take the
    // path for an asset name.
    const std::string path =
        std::filesystem::absolute(files().writablePathFor(name)).lexically_normal().string();
    auto fail = [&](const std::string& why) -> Texture2D* {
        logLine("render texture: cannot read back \"" + name + "\": " + why);
        if (error) *error = why;
        return nullptr;
    };
    auto back = files().readResolvedFile(path, written->size() + 1);
    if (!back) return fail("cannot read " + path);
    // Compares length and every byte before the cache is touched, so a differing file gets no
    // cache entry. A failure from here on leaves the saved file on disk.
    if (*back != *written) return fail(path + " does not hold what was written");
    // PNG keeps every byte, so the file decodes to exactly this.
    Texture2D* texture = textureCache().addWrittenImage(path, decodedAsPng(rows(), channels));
    if (!texture) return fail("no texture for " + path);
    return texture;
}

}  // namespace moor
