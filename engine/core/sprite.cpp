// Sprites, sprite frames and the sprite-frame cache.
#include "core/sprite.h"

#include <algorithm>
#include <unordered_set>

#include "base/log.h"

namespace moor {
namespace {

// A null texture gives an empty rectangle, so callers can pass on a failed load without checking
// it first.
Rect wholeTexture(const Texture2D* texture) {
    return texture ? Rect({0, 0}, texture->contentSize()) : Rect{};
}

// Drawers sample inside the rectangle, so it never reaches past the pixels.
Rect clampToTexture(const Rect& rect, const Texture2D* texture) {
    // Overhang is cut off, not shifted back: on a 100x50 texture, x from 80 to 130 becomes 80 to
    // 100, so the width drops from 50 to 20.
    const Rect all = wholeTexture(texture);
    const float x0 = std::clamp(rect.minX(), 0.f, all.maxX());
    const float y0 = std::clamp(rect.minY(), 0.f, all.maxY());
    // The lower bound is x0, not 0, so the width can't go negative: a rectangle from 120 to 150 on
    // that texture gives x0 = x1 = 100 and a width of 0, which draw() skips.
    const float x1 = std::clamp(rect.maxX(), x0, all.maxX());
    const float y1 = std::clamp(rect.maxY(), y0, all.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

BlendFunc defaultBlendFor(const Texture2D* texture) {
    if (!texture || texture->hasPremultipliedAlpha()) return {gl::ONE, gl::ONE_MINUS_SRC_ALPHA};
    return {gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA};
}

// One log line per missing frame name, however often it is asked for.
void reportMissingFrame(const std::string& name) {
    // Names stay in the set for the life of the process, so a name that is added and later goes
    // missing again isn't logged a second time.
    static std::unordered_set<std::string> reported;
    if (reported.insert(name).second) logLine("sprite: no sprite frame named \"" + name + "\"");
}

}  // namespace

// --- SpriteFrame -----------------------------------------------------------

SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rect) {
    return createAutoreleased<SpriteFrame>(texture, rect);
}

SpriteFrame* SpriteFrame::create(Texture2D* texture) {
    return create(texture, wholeTexture(texture));
}

// The rectangle is kept as given; it is cut to the texture only when a sprite shows it.
bool SpriteFrame::init(Texture2D* texture, const Rect& rect) {
    texture_ = texture;
    rect_ = texture ? rect : Rect{};
    return true;
}

// --- SpriteFrameCache ------------------------------------------------------

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame) return;
    // A name already present is rebound to the new frame. Sprites showing the old one don't
    // change, as they copy its texture and rectangle and hold no frame.
    frames_[name] = RefPtr<SpriteFrame>(frame);
}

// The pointer is borrowed from the cache; a caller that keeps it past a removal needs its own
// reference.
SpriteFrame* SpriteFrameCache::spriteFrameByName(const std::string& name) const {
    auto it = frames_.find(name);
    return it == frames_.end() ? nullptr : it->second.get();
}

void SpriteFrameCache::removeSpriteFrames() { frames_.clear(); }

void SpriteFrameCache::removeUnusedSpriteFrames() {
    // A count of 1 is the cache's own reference. Frames retain their textures, so purge frames
    // before calling TextureCache::removeUnusedTextures(), or those textures still count as used.
    std::erase_if(frames_, [](const auto& entry) { return entry.second->refCount() == 1; });
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) { frames_.erase(name); }

SpriteFrameCache& spriteFrameCache() {
    static SpriteFrameCache cache;
    return cache;
}

// --- Sprite ------------------------------------------------------------------

Sprite::Sprite() {
    setAnchorPoint({0.5f, 0.5f});
    blend_ = defaultBlendFor(nullptr);
}

Sprite* Sprite::create() {
    auto* sprite = new Sprite();
    sprite->autorelease();
    return sprite;
}

Sprite* Sprite::create(const std::string& file) {
    Sprite* sprite = create();
    sprite->setTexture(file);
    return sprite;
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    Sprite* sprite = create();
    sprite->setTexture(texture);
    return sprite;
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect) {
    Sprite* sprite = create();
    sprite->show(texture, rect);
    return sprite;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    Sprite* sprite = create();
    sprite->setSpriteFrame(frame);
    return sprite;
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    Sprite* sprite = create();
    sprite->setSpriteFrame(name);
    return sprite;
}

// All setters that change the picture end here, which keeps texture, rectangle, default blend and
// content size in step.
void Sprite::show(Texture2D* texture, const Rect& rect) {
    // A lazily loaded picture is decoded when first shown, on the main thread, so that what
    // is drawn and logged never depends on when a worker finished.
    if (texture && !texture->isLoaded()) texture->load();
    // Retain the new texture before dropping the old: they may be the same object.
    texture_ = texture;
    rect_ = texture ? clampToTexture(rect, texture) : Rect{};
    if (!blendSet_) blend_ = defaultBlendFor(texture);
    // The size comes from the clamped rectangle, so the node's box matches what is drawn.
    setContentSize(rect_.size);
}

// A file that can't be loaded yields null, which empties the sprite instead of leaving the old
// picture.
void Sprite::setTexture(const std::string& file) { setTexture(textureCache().addImage(file)); }

void Sprite::setTexture(Texture2D* texture) { show(texture, wholeTexture(texture)); }

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) {
        show(nullptr, {});
        return;
    }
    show(frame->texture(), frame->rect());
}

void Sprite::setSpriteFrame(const std::string& frameName) {
    SpriteFrame* frame = spriteFrameCache().spriteFrameByName(frameName);
    if (!frame) reportMissingFrame(frameName);
    setSpriteFrame(frame);
}

// The rectangle is measured from the texture's origin, not from the part now shown, so a later
// call can widen it again.
void Sprite::setTextureRect(const Rect& rect) { show(texture_.get(), rect); }

// Compares by value: another frame object with the same texture and rectangle matches too, and a
// frame without a texture matches an empty sprite.
bool Sprite::isFrameDisplayed(const SpriteFrame* frame) const {
    return frame && frame->texture() == texture_.get() && frame->rect() == rect_;
}

void Sprite::draw(Renderer& renderer, const Affine& worldTransform) {
    // A picture whose decode failed keeps its size and shows nothing.
    if (!texture_ || texture_->image().empty() || rect_.size.width <= 0 || rect_.size.height <= 0)
        return;
    DrawState state;
    state.world = worldTransform;
    state.color = displayedColor();
    state.opacity = displayedOpacity();
    state.blend = blend_;
    // The target starts at the local origin at one unit per texture pixel; scale and position come
    // from the world transform alone.
    renderer.drawTexture(*texture_, rect_, Rect({0, 0}, rect_.size), flipX_, flipY_, state);
}

}  // namespace moor
