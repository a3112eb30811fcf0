// Render textures: persistent RGBA8 canvases that nodes are drawn into, shown by a sprite.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/node.h"
#include "core/renderer.h"
#include "core/sprite.h"
#include "core/texture.h"
#include "platform/files.h"
#include "render/image.h"

namespace moor {

// Draws `node` into `target` at once: the node's visible subtree with its own transform
// (node-to-parent; its parents' transforms are not applied), blend, colour and opacity.
// The world rectangle (0, 0)-(w, h) maps one to one onto the w x h target, which is stored
// bottom row first: row r holds world y in [r, r + 1). Only the channels in `mask` are
// written. It answers the texels it may have changed (rows as stored). The compositor
// installs the hook; until then nothing is drawn.
using RenderTextureDrawHook = std::function<IntRect(Node& node, Image& target, ColorMask mask)>;
// Returns the previous hook.
RenderTextureDrawHook setRenderTextureDrawHook(RenderTextureDrawHook hook);
bool hasRenderTextureDrawHook();

class RenderTexture : public Node {
public:
    // Sizes are truncated to integers (negative or not finite: 0; capped at kMaxImageSide).
    // Never null; the texture starts fully transparent.
    static RenderTexture* create(float width, float height);
    RenderTexture() = default;
    using Node::init;
    bool init(int width, int height);
    const char* typeName() const override { return "RenderTexture"; }

    // The truncated size asked for (a side of 0 leaves the texture without pixels).
    int pixelsWide() const { return width_; }
    int pixelsHigh() const { return height_; }
    // Stored bottom row first; outlives this node while a sprite holds it.
    Texture2D* texture() const { return texture_.get(); }
    // The child that shows the texture (flipped, so it appears upright); its blend can be set.
    Sprite* sprite() const { return sprite_.get(); }

    // A drawing pass: begin, visit nodes, end. The colour mask starts as all channels at
    // every begin and applies to exactly the draws and clears made before end.
    void begin();
    // Colour components in [0, 1], written as they are (as a GL clear does).
    void beginWithClear(float r, float g, float b, float a);
    void end();
    bool isDrawing() const { return drawing_; }
    // Draws `node` now; hidden nodes draw nothing. Only between begin and end.
    void visit(Node* node);
    // Clears the whole texture (inside a pass, only the channels of the colour mask).
    void clear(float r, float g, float b, float a);
    void setColorMask(ColorMask mask);
    ColorMask colorMask() const { return mask_; }

    // The pixels upright (top row first), premultiplied.
    Image newImage() const;
    // The same rows without a copy; valid until the texture is next drawn into or freed.
    ImageRows rows() const;
    // Writes a PNG into the writable directory through a temporary file and a rename.
    // Every failure returns false, is logged, and is described in `error` when given.
    bool saveToFile(const std::string& name, PngChannels channels, std::string* error = nullptr,
                    PngCompression compression = PngCompression::Small,
                    FileSync sync = FileSync::Durable);
    // Saves as saveToFile does, then reads the file back and checks it holds what was
    // written. The texture answered holds exactly what decoding the file gives (made from
    // these pixels, not decoded again) and stands in the texture cache under the file's
    // absolute path, as addImage of that path would have put it. Null when the save or the
    // read-back fails, logged and described in `error` as saveToFile's failures are.
    Texture2D* saveAndReadBack(const std::string& name, PngChannels channels,
                               std::string* error = nullptr,
                               PngCompression compression = PngCompression::Small,
                               FileSync sync = FileSync::Durable);

private:
    // The bytes written, or nullopt after a failure (logged, `error` set).
    std::optional<std::vector<uint8_t>> save(const std::string& name, PngChannels channels,
                                             std::string* error, PngCompression compression,
                                             FileSync sync);

    RefPtr<Texture2D> texture_;
    RefPtr<Sprite> sprite_;  // our child, kept even if someone removes it
    int width_ = 0, height_ = 0;
    ColorMask mask_;
    bool drawing_ = false;
};

}  // namespace moor
