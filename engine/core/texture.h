// Textures (decoded pictures shared by sprites) and the process-wide texture cache.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/math.h"
#include "base/ref.h"
#include "render/image.h"
#include "render/render.h"

namespace moor {

struct DecodedPicture;
class PictureJob;
class TexturePrefetch;

// How the compositor samples a texture; one setting shared by every sprite using it.
enum class TextureFilter { Nearest, Linear };

class Texture2D : public Ref {
public:
    // Takes the pixels (premultiplied RGBA8). Never null; an empty image gives a 0x0 texture.
    static Texture2D* create(Image image, bool bottomRowFirst = false);
    Texture2D() = default;
    // Large pixel buffers are handed to a thread of their own to be given back to the
    // system (unless the picture workers are off).
    ~Texture2D() override;
    bool init(Image image, bool bottomRowFirst);

    // Rows as stored: top row first for pictures, bottom row first for render textures
    // (as GL keeps them). The compositor samples row 0 as the top of a texture rectangle
    // either way, so a plain sprite of a render texture shows it upside down.
    const Image& image() const { return image_; }
    Image& mutableImage() { return image_; }
    bool storedBottomRowFirst() const { return bottomRowFirst_; }
    bool hasPremultipliedAlpha() const { return premultiplied_; }
    void setPremultipliedAlpha(bool on) { premultiplied_ = on; }

    // A lazily loaded picture has the size its file's header declares, before it is
    // decoded and after a failed decode.
    int pixelsWide() const { return declared_ ? declaredW_ : image_.width; }
    int pixelsHigh() const { return declared_ ? declaredH_ : image_.height; }
    // One pixel is one design point.
    Size contentSize() const { return {float(pixelsWide()), float(pixelsHigh())}; }

    TextureFilter filter() const { return filter_; }
    void setFilter(TextureFilter f) { filter_ = f; }

    // Bumped whenever the pixels change (render textures), so drawers may cache by it.
    uint64_t revision() const { return revision_; }
    void markChanged() { markChanged({0, 0, image_.width, image_.height}); }
    // A change confined to `touched` (texels, rows as stored).
    void markChanged(const IntRect& touched);
    // No other texture of this process has this number, so that with revision() it names
    // the pixels even after this texture is gone and its address reused.
    uint64_t serial() const { return serial_; }

    // The clear-tile map of the pixels as they are now, kept per revision: after changes
    // confined to a rectangle, only the tiles it touches are scanned again.
    const ClearTiles& clearTiles() const;
    // The same when it comes cheap: kept up to date, brought up to date by scanning a small
    // part again, or the pixels have not changed since the last asking. Null otherwise, so
    // that pictures drawn anew each frame are not scanned whole each frame.
    const ClearTiles* clearTilesIfCheap() const;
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

    // Every row the same as the first (a flat shade, a sideways gradient), worked out once
    // per revision for pictures (render textures are not scanned): drawers then read the
    // first row over and over, which stays in the cache, and every pixel comes out the same.
    bool rowsAlike() const;

    // The resolved file it was loaded from ("" when made in memory).
    const std::string& path() const { return path_; }
    void setPath(std::string p) { path_ = std::move(p); }

    // A picture loaded lazily (TextureCache::addImageLazily) has no pixels until it is
    // first shown: a sprite showing it calls load().
    bool isLoaded() const { return !lazy_; }
    // Decodes a lazy picture now, taking what a worker decoded for it. A failed decode
    // leaves it without pixels (it draws nothing) and is logged once. True with pixels.
    bool load();
    // Starts decoding a lazy picture on a worker (nothing when loaded, begun already or
    // the workers are off).
    void prefetch();

private:
    friend class TextureCache;

    Image image_;
    bool bottomRowFirst_ = false;
    bool premultiplied_ = true;
    TextureFilter filter_ = TextureFilter::Linear;
    uint64_t revision_ = 0;
    uint64_t serial_ = nextSerial();
    static uint64_t nextSerial();
    mutable ClearTiles tiles_;
    mutable uint64_t tilesRevision_ = 0;  // revision_ + 1 when tiles_ is known but for dirty_
    mutable IntRect dirty_;               // changed since tiles_ was last brought up to date
    mutable uint64_t tilesAskedAt_ = 0;   // revision_ + 1 when a full scan was last put off
    mutable uint64_t opaqueRevision_ = 0;  // revision_ + 1 when opaque_ is known
    mutable bool opaque_ = false;
    mutable uint64_t clearRevision_ = 0;  // revision_ + 1 when clear_ is known
    mutable bool clear_ = false;
    mutable uint64_t rowsRevision_ = 0;  // revision_ + 1 when rowsAlike_ is known
    mutable bool rowsAlike_ = false;
    std::string path_;
    // Lazy loading: the cache name to log a failure under, the header's size, the job.
    bool lazy_ = false;
    bool declared_ = false;
    int declaredW_ = 0, declaredH_ = 0;
    std::string lazyName_;
    std::shared_ptr<PictureJob> job_;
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
    // The texture of the file at absolute `path`, just written from `image` (its pixels as
    // decoding the file gives them): it stands in the cache as addImage(path) would have put
    // it, until the file is written again. Null for a relative path or an empty image.
    Texture2D* addWrittenImage(const std::string& path, Image image);
    // The texture of picture asset `name` with the size its file's header declares and its
    // pixels decoded when first shown (Texture2D::load). A file that cannot be opened or
    // whose header is bad is refused (null, logged) as addImage refuses it; full paths
    // load at once.
    Texture2D* addImageLazily(const std::string& name);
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
    friend class Texture2D;
    friend class TexturePrefetch;
    // The pixels of `path`: taken from a prefetch when one holds it, else decoded here.
    DecodedPicture takeOrDecode(const std::string& path);
    bool loadLazy(Texture2D& texture);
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

// Pictures a scene will need, decoded on worker threads ahead of their use. A picture
// lands in the texture cache only when it is asked for (addImage); what is never asked
// for is freed with the prefetch, which its scene holds, so nothing outlives the scene.
// With the workers off it does nothing.
class TexturePrefetch : public Ref {
public:
    // Pictures already cached, missing or named by full path are not prefetched.
    static TexturePrefetch* create(const std::vector<std::string>& names);
    TexturePrefetch() = default;
    ~TexturePrefetch() override;
    bool init(const std::vector<std::string>& names);

    // Pictures prefetched and not yet taken by the cache.
    std::size_t pending() const { return jobs_.size(); }
    // Whether picture asset `name` is among them.
    bool holds(const std::string& name) const;

private:
    friend class TextureCache;
    std::unordered_map<std::string, std::shared_ptr<PictureJob>> jobs_;  // by resolved path
    bool registered_ = false;
};

// The process-wide cache (cleared in place, never replaced).
TextureCache& textureCache();

}  // namespace moor
