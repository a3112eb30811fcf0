// Sprites: nodes showing a rectangle of a texture; sprite frames and their cache.
#pragma once

#include <string>
#include <unordered_map>

#include "base/math.h"
#include "base/ref.h"
#include "core/node.h"
#include "core/renderer.h"
#include "core/texture.h"

namespace moor {

// A rectangle (texture pixels, top-left origin) of a texture.
class SpriteFrame : public Ref {
public:
    // Never null; a null texture gives an empty frame.
    static SpriteFrame* create(Texture2D* texture, const Rect& rect);
    // The whole texture.
    static SpriteFrame* create(Texture2D* texture);
    SpriteFrame() = default;
    bool init(Texture2D* texture, const Rect& rect);

    Texture2D* texture() const { return texture_.get(); }
    const Rect& rect() const { return rect_; }

private:
    RefPtr<Texture2D> texture_;
    Rect rect_;
};

// Frames keyed by name; purging drops only the cache's own references.
class SpriteFrameCache {
public:
    SpriteFrameCache() = default;
    SpriteFrameCache(const SpriteFrameCache&) = delete;
    SpriteFrameCache& operator=(const SpriteFrameCache&) = delete;

    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // Null when no frame has that name.
    SpriteFrame* spriteFrameByName(const std::string& name) const;

    void removeSpriteFrames();
    void removeUnusedSpriteFrames();
    void removeSpriteFrameByName(const std::string& name);
    std::size_t count() const { return frames_.size(); }

private:
    std::unordered_map<std::string, RefPtr<SpriteFrame>> frames_;
};

SpriteFrameCache& spriteFrameCache();

class Sprite : public Node {
public:
    // Every create returns a valid sprite: a missing picture gives an empty 0x0 one.
    static Sprite* create();
    static Sprite* create(const std::string& file);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithSpriteFrameName(const std::string& name);

    Sprite();
    const char* typeName() const override { return "Sprite"; }

    // Each of these sets texture, rectangle and content size, and keeps position, anchor,
    // scale, rotation, flip, colour, opacity, visibility and actions.
    void setTexture(const std::string& file);  // through the texture cache
    void setTexture(Texture2D* texture);       // the whole texture
    void setSpriteFrame(SpriteFrame* frame);
    void setSpriteFrame(const std::string& frameName);
    // A rectangle (texture pixels) of the current texture.
    void setTextureRect(const Rect& rect);

    Texture2D* texture() const { return texture_.get(); }
    const Rect& textureRect() const { return rect_; }
    // True when showing exactly that frame's texture and rectangle.
    bool isFrameDisplayed(const SpriteFrame* frame) const;

    // Mirrors the picture only (size, anchor and box are unchanged).
    void setFlippedX(bool on) { flipX_ = on; }
    void setFlippedY(bool on) { flipY_ = on; }
    bool isFlippedX() const { return flipX_; }
    bool isFlippedY() const { return flipY_; }

    // Until set explicitly, follows the texture: (ONE, ONE_MINUS_SRC_ALPHA) for premultiplied
    // pictures, (SRC_ALPHA, ONE_MINUS_SRC_ALPHA) otherwise.
    void setBlendFunc(BlendFunc blend) {
        blend_ = blend;
        blendSet_ = true;
    }
    BlendFunc blendFunc() const { return blend_; }

    void draw(Renderer& renderer, const Affine& worldTransform) override;

private:
    void show(Texture2D* texture, const Rect& rect);

    RefPtr<Texture2D> texture_;
    Rect rect_;
    bool flipX_ = false, flipY_ = false;
    BlendFunc blend_;
    bool blendSet_ = false;
};

}  // namespace moor
