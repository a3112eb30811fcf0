/*
 * Cuts a mask-shaped hole in a picture with two draws into one window-sized texture: the object
 * with its colours, then the mask sprite writing alpha alone. Creation only prepares the texture;
 * it holds no picture until mask() or maskWithClear() runs. Later changes to the object or the
 * mask show only after another such call.
 */
#include "MaskNode.h"

#include "base/log.h"
#include "core/director.h"

using namespace moor;

MaskNode* MaskNode::createMaskForObject(Node* object, Sprite* mask) {
    MaskNode* node = createAutoreleased<MaskNode>();
    if (!node || !node->initWithObject(object, mask)) return nullptr;
    return node;
}

MaskNode::~MaskNode() = default;

bool MaskNode::initWithObject(Node* object, Sprite* mask) {
    if (object == nullptr) {
        logLine("Invalid sprite for object");
        return false;
    }
    if (mask == nullptr) {
        logLine("Invalid sprite for mask");
        return false;
    }
    object_node = object;
    mask_sprite = mask;
    // Keeps the texture's value times one minus the mask's alpha: 1 leaves 0, 0.25 leaves 0.75.
    // This changes the caller's sprite itself.
    mask->setBlendFunc({BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha});
    const Size win = Director::instance().winSize();
    masked_texture = RenderTexture::create(win.width, win.height);
    masked_texture->sprite()->setBlendFunc({BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha});
    masked_texture->setPosition(win.width / 2, win.height / 2);
    addChild(masked_texture.get());
    return true;
}

void MaskNode::mask() { maskWithClear(0, 0, 0, 0); }

void MaskNode::maskWithClear(float r, float g, float b, float a) {
    if (!masked_texture) return;
    Scene* scene = Director::instance().runningScene();
    const float scaleY = scene ? scene->scaleY() : 1;
    if (scene) scene->setScaleY(1);
    masked_texture->beginWithClear(r, g, b, a);
    masked_texture->visit(object_node.get());
    // With colours writable, the mask's blend would blacken them as well.
    masked_texture->setColorMask(ColorMask::alphaOnly());
    masked_texture->visit(mask_sprite.get());
    masked_texture->setColorMask(ColorMask::all());
    masked_texture->end();
    if (scene) scene->setScaleY(scaleY);
}
