// A node showing an object with a hole in the shape of a mask sprite: the object is drawn
// into a texture once, and the mask then clears the alpha wherever it is opaque.
#pragma once

#include "base/ref.h"
#include "core/node.h"
#include "core/render_texture.h"
#include "core/sprite.h"

class MaskNode : public moor::Node {
public:
    // Null when either argument is null (callers then go without the mask).
    static MaskNode* createMaskForObject(moor::Node* object, moor::Sprite* mask);
    ~MaskNode() override;

    // False, and nothing kept, on a null argument.
    bool initWithObject(moor::Node* object, moor::Sprite* mask);
    void mask();
    // Draws the pass now, clearing the texture to (r, g, b, a) first; the running scene's
    // vertical scale is set to 1 for the pass and given back after it.
    void maskWithClear(float r, float g, float b, float a);

    moor::Sprite* maskSprite() const { return mask_sprite.get(); }
    moor::Node* objectNode() const { return object_node.get(); }
    moor::RenderTexture* maskedTexture() const { return masked_texture.get(); }

private:
    moor::RefPtr<moor::Sprite> mask_sprite;
    moor::RefPtr<moor::Node> object_node;
    moor::RefPtr<moor::RenderTexture> masked_texture;
};
