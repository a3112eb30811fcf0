// What a node draws with: the scene drawer implements this over the CPU compositor.
#pragma once

#include <cstdint>
#include <span>

#include "base/math.h"
#include "render/render.h"

namespace moor {

class Texture2D;

// GL blend factor names, as particle files and the game write them; BlendFunc and
// ColorMask are the compositor's own (render/render.h).
namespace gl {
inline constexpr BlendFactor ZERO = BlendFactor::Zero, ONE = BlendFactor::One,
                             SRC_COLOR = BlendFactor::SrcColor,
                             ONE_MINUS_SRC_COLOR = BlendFactor::OneMinusSrcColor,
                             SRC_ALPHA = BlendFactor::SrcAlpha,
                             ONE_MINUS_SRC_ALPHA = BlendFactor::OneMinusSrcAlpha,
                             DST_ALPHA = BlendFactor::DstAlpha,
                             ONE_MINUS_DST_ALPHA = BlendFactor::OneMinusDstAlpha,
                             DST_COLOR = BlendFactor::DstColor,
                             ONE_MINUS_DST_COLOR = BlendFactor::OneMinusDstColor;
}

// `world` maps node-local points (y up, content-size units) to world points (y up).
struct DrawState {
    Affine world;
    Color3B color;          // tint, multiplies the picture
    uint8_t opacity = 255;  // displayed opacity
    BlendFunc blend;
};

class Renderer {
public:
    virtual ~Renderer() = default;
    // Draws `texRect` (texture pixels, top-left origin) of `texture` onto the node-local
    // rectangle `local` (y up), optionally mirrored.
    virtual void drawTexture(const Texture2D& texture, const Rect& texRect, const Rect& local,
                             bool flipX, bool flipY, const DrawState& state) = 0;
    // A convex polygon of the texture: local points (y up) with matching texture pixels.
    virtual void drawTexturedPolygon(const Texture2D& texture, std::span<const Vec2> local,
                                     std::span<const Vec2> texPixels, const DrawState& state) = 0;
    // A solid rectangle (colour layers, fades).
    virtual void fillRect(const Rect& local, Color4B color, const DrawState& state) = 0;
    // Write mask for what follows (render textures' alpha-only passes).
    virtual void setColorMask(ColorMask mask) = 0;
    virtual ColorMask colorMask() const = 0;
};

}  // namespace moor
