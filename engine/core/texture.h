// Textures (decoded pictures shared by sprites) and the process-wide texture cache.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/math.h"
#include "base/ref.h"
#include "render/image.h"
#include "render/render.h"

namespace moor {

// How the compositor samples a texture; one setting shared by every sprite using it.
enum class TextureFilter { Nearest, Linear };

class Texture2D : public Ref {
public:
    // Takes the pixels (premultiplied RGBA8). Never null; an empty image gives a 0x0 texture.
    static Texture2D* create(Image image, bool bottomRowFirst = false);
    Texture2D() = default;
    bool init(Image image, bool bottomRowFirst);

    // Rows as stored: top row first for pictures, bottom row first for render textures
    // (as GL keeps them). The compositor samples row 0 as the top of a texture rectangle
    // either way, so a plain sprite of a render texture shows it upside down.
    const Image& image() const { return image_; }
    Image& mutableImage() { return image_; }
    bool storedBottomRowFirst() const { return bottomRowFirst_; }
    bool hasPremultipliedAlpha() const { return premultiplied_; }
    void setPremultipliedAlpha(bool on) { premultiplied_ = on; }

    int pixelsWide() const { return image_.width; }
    int pixelsHigh() const { return image_.height; }
    // One pixel is one design point.
    Size contentSize() const { return {float(image_.width), float(image_.height)}; }

    TextureFilter filter() const { return filter_; }
    void setFilter(TextureFilter f) { filter_ = f; }

    // Bumped whenever the pixels change (render textures), so drawers may cache by it.
    uint64_t revision() const { return revision_; }
    void markChanged() { ++revision_; }
    // Every alpha byte 255, worked out once per revision: drawers copy such pictures
    // instead of blending them.
    bool isOpaque() const {
        if (opaqueRevision_ != revision_ + 1) {
            opaque_ = !image_.empty() && opaqueness(image_);
            opaqueRevision_ = revision_ + 1;
        }
        return opaque_;
    }

    // Every byte 0 (a render texture not drawn into yet), worked out once per revision:
    // draws that leave the destination alone under a clear source are skipped whole.
    bool isClear() const {
        if (clearRevision_ != revision_ + 1) {
            clear_ = !image_.empty() && clearness(image_);
            clearRevision_ = revision_ + 1;
        }
        return clear_;
    }

    // The resolved file it was loaded from ("" when made in memory).
    const std::string& path() const { return path_; }
    void setPath(std::string p) { path_ = std::move(p); }

private:
    Image image_;
    bool bottomRowFirst_ = false;
    bool premultiplied_ = true;
    TextureFilter filter_ = TextureFilter::Linear;
    uint64_t revision_ = 0;
    mutable uint64_t opaqueRevision_ = 0;  // revision_ + 1 when opaque_ is known
    mutable bool opaque_ = false;
    mutable uint64_t clearRevision_ = 0;  // revision_ + 1 when clear_ is known
    mutable bool clear_ = false;
    std::string path_;
};

// Textures keyed by resolved path. The cache holds one reference per entry; purging drops
// only those, so a texture a sprite or animation still holds stays valid, and a later
// load of the same file makes a new texture.
class TextureCache {
public:
    TextureCache() = default;
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture of picture `name` (an asset name or an absolute path), loaded on first
    // use. Null when the picture is missing or corrupt; each such name is logged once.
    Texture2D* addImage(const std::string& name);
    // Registers a texture made in memory under `key` (replacing any entry of that key).
    void addTexture(Texture2D* texture, const std::string& key);
    // The cached texture of `name` without loading; null when not cached.
    Texture2D* textureForName(const std::string& name) const;

    void removeAllTextures();
    // Drops the entries nothing but the cache holds.
    void removeUnusedTextures();
    void removeTexture(Texture2D* texture);
    void removeTextureForName(const std::string& name);

    std::size_t count() const { return textures_.size(); }
    // The pixel bytes of every cached texture (for soaks watching memory).
    std::size_t bytes() const;

private:
    // The key of `name`: its resolved path, or the name itself for in-memory entries.
    std::string keyFor(const std::string& name) const;
    void reportFailure(const std::string& name, const std::string& why);

    std::unordered_map<std::string, RefPtr<Texture2D>> textures_;
    // Asset names already resolved to a cached texture's path, so that rebuilding a long
    // animation skips the file-system lookups; forgotten when the search paths change.
    std::unordered_map<std::string, std::string> resolved_;
    std::vector<std::string> resolvedRoots_;
    std::unordered_set<std::string> reported_;
    // What each file loaded by full path looked like on disk, so that a file written again
    // since (a saved picture) is read again rather than served from the cache.
    std::unordered_map<std::string, std::string> fileStamps_;
};

// The process-wide cache (cleared in place, never replaced).
TextureCache& textureCache();

}  // namespace moor
