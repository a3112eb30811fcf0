// Textures and the texture cache.
#include "core/texture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/stat.h>

#include "base/log.h"
#include "base/regular_file.h"
#include "core/picture_loader.h"
#include "platform/files.h"

namespace moor {

Texture2D* Texture2D::create(Image image, bool bottomRowFirst) {
    return createAutoreleased<Texture2D>(std::move(image), bottomRowFirst);
}

bool Texture2D::init(Image image, bool bottomRowFirst) {
    // A malformed image (size and buffer disagree) would let drawers read past the end.
    const std::size_t need = image.empty() ? 0 : std::size_t(image.width) * image.height * 4;
    if (image.empty() || image.pixels.size() != need) image = Image{};
    image_ = std::move(image);
    bottomRowFirst_ = bottomRowFirst;
    return true;
}

bool Texture2D::load() { return lazy_ ? textureCache().loadLazy(*this) : !image_.empty(); }

void Texture2D::prefetch() {
    if (lazy_ && !job_) job_ = pictureLoader().start(path_);
}

namespace {

// Frees large pixel buffers away from the main thread: a scene's pictures dropped at once (a
// purge as a scene is left) cost tens of milliseconds of unmapping there. Small buffers are
// freed where they are, so that the main thread's heap keeps its own memory.
class PixelReleaser {
public:
    static constexpr std::size_t kMinBytes = std::size_t(256) << 10;
    static constexpr std::chrono::microseconds kPause{200};

    void release(std::vector<uint8_t>&& pixels) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
        const bool here = true;
#else
        const bool here = pixels.capacity() < kMinBytes || pictureLoader().workers() == 0;
#endif
        if (here) {
            std::vector<uint8_t>().swap(pixels);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(pixels));
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        }
        wake_.notify_one();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !queue_.empty(); });
            std::vector<std::vector<uint8_t>> batch;
            batch.swap(queue_);
            lock.unlock();
            // One buffer at a time with a pause between: each unmapping holds the address
            // space's lock, and back to back they would keep the main thread's own
            // allocations waiting for milliseconds.
            for (std::vector<uint8_t>& pixels : batch) {
                std::vector<uint8_t>().swap(pixels);
                std::this_thread::sleep_for(kPause);
            }
            batch.clear();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::vector<uint8_t>> queue_;
    std::thread thread_;
};

// Never destroyed: textures may be freed at exit, after the statics.
PixelReleaser& pixelReleaser() {
    static auto* releaser = new PixelReleaser();
    return *releaser;
}

}  // namespace

Texture2D::~Texture2D() { pixelReleaser().release(std::move(image_.pixels)); }

uint64_t Texture2D::nextSerial() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

void Texture2D::markChanged(const IntRect& touched) {
    ++revision_;
    const IntRect r = touched.intersect({0, 0, image_.width, image_.height});
    if (r.empty()) {
        // Nothing touched: tiles known before stay known.
        if (tilesRevision_ == revision_) tilesRevision_ = revision_ + 1;
        return;
    }
    if (tilesRevision_ == revision_) {
        tilesRevision_ = revision_ + 1;
        dirty_ = dirty_.unite(r);
    }
}

const ClearTiles& Texture2D::clearTiles() const {
    const ImageView view(image_);
    if (tilesRevision_ != revision_ + 1 || !tiles_.fits(image_.width, image_.height)) {
        tiles_ = moor::clearTiles(view);
    } else if (!dirty_.empty()) {
        rescanClearTiles(tiles_, view, dirty_);
    }
    dirty_ = {};
    tilesRevision_ = revision_ + 1;
    return tiles_;
}

bool Texture2D::rowsAlike() const {
    if (rowsRevision_ != revision_ + 1) {
        rowsAlike_ = false;
        if (!bottomRowFirst_ && image_.height > 1) {
            const std::size_t bytes = std::size_t(image_.width) * 4;
            int y = 1;
            while (y < image_.height && std::memcmp(image_.row(y), image_.row(0), bytes) == 0) ++y;
            rowsAlike_ = y == image_.height;
        }
        rowsRevision_ = revision_ + 1;
    }
    return rowsAlike_;
}

const ClearTiles* Texture2D::clearTilesIfCheap() const {
    const bool known = tilesRevision_ == revision_ + 1 && tiles_.fits(image_.width, image_.height);
    const int64_t area = int64_t(image_.width) * image_.height;
    const bool smallChange = int64_t(dirty_.width) * dirty_.height * 4 <= area;
    if ((known && smallChange) || tilesAskedAt_ == revision_ + 1) return &clearTiles();
    tilesAskedAt_ = revision_ + 1;
    return nullptr;
}

namespace {

// The prefetches alive now, searched for a picture before it is decoded. Never destroyed:
// a scene holding a prefetch may be destroyed after this file's statics at exit.
std::vector<TexturePrefetch*>& livePrefetches() {
    static auto* live = new std::vector<TexturePrefetch*>();
    return *live;
}

// Enough of a PNG file for its header and, in a paletted picture, the palette stb reads
// before it will tell the size.
constexpr std::size_t kHeaderProbeBytes = 4096;

std::optional<PngSize> probePngSize(const std::string& path) {
    std::FILE* f = openRegularFile(path, nullptr);
    if (!f) return std::nullopt;
    uint8_t probe[kHeaderProbeBytes];
    const std::size_t n = std::fread(probe, 1, sizeof probe, f);
    std::fclose(f);
    return readPngSize(std::span<const uint8_t>(probe, n));
}

// Identity and version of a file: an atomic rewrite makes a new inode, an in-place one a
// new size or modification time. Empty when the file cannot be examined.
std::string fileStamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
           std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace

std::string TextureCache::keyFor(const std::string& name) const {
    std::string path = files().fullPathFor(name);
    return path.empty() ? name : path;
}

void TextureCache::reportFailure(const std::string& name, const std::string& why) {
    if (reported_.insert(name).second) logLine("texture: cannot load \"" + name + "\": " + why);
}

Texture2D* TextureCache::addImage(const std::string& name) {
    if (name.empty()) {
        reportFailure(name, "empty name");
        return nullptr;
    }
    const bool assetName = name.front() != '/';
    if (assetName) {
        std::vector<std::string> roots = files().searchPaths();
        if (roots != resolvedRoots_) {
            resolved_.clear();
            resolvedRoots_ = std::move(roots);
        }
        if (auto it = resolved_.find(name); it != resolved_.end()) {
            if (auto t = textures_.find(it->second); t != textures_.end()) {
                Texture2D* texture = t->second.get();
                return texture->isLoaded() || texture->load() ? texture : nullptr;
            }
            resolved_.erase(it);
        }
    }
    const std::string path = files().fullPathFor(name);
    if (path.empty()) {
        // An in-memory entry may stand under a plain name.
        if (auto it = textures_.find(name); it != textures_.end()) return it->second.get();
        reportFailure(name, "no such file");
        return nullptr;
    }
    // Asset files do not change while the game runs; a full path may name one just saved.
    const std::string stamp = assetName ? std::string{} : fileStamp(path);
    if (auto it = textures_.find(path); it != textures_.end()) {
        auto seen = fileStamps_.find(path);
        const bool rewritten = !assetName && seen != fileStamps_.end() && seen->second != stamp;
        if (!rewritten) {
            if (assetName) resolved_[name] = path;
            Texture2D* texture = it->second.get();
            return texture->isLoaded() || texture->load() ? texture : nullptr;
        }
        // Sprites holding the old texture keep it; the cache moves on to the new file.
        textures_.erase(it);
    }

    // A file just written is never taken from a prefetch made before it.
    DecodedPicture picture = assetName ? takeOrDecode(path) : readPicture(path);
    if (!picture.image) {
        reportFailure(name, picture.error);
        return nullptr;
    }
    auto texture = RefPtr<Texture2D>::adopt(new Texture2D());
    texture->init(std::move(*picture.image), false);
    texture->setPath(path);
    Texture2D* raw = texture.get();
    textures_.emplace(path, std::move(texture));
    if (assetName) resolved_[name] = path;
    fileStamps_[path] = assetName ? fileStamp(path) : stamp;
    return raw;
}

Texture2D* TextureCache::addImageLazily(const std::string& name) {
    if (name.empty() || name.front() == '/') return addImage(name);
    std::vector<std::string> roots = files().searchPaths();
    if (roots != resolvedRoots_) {
        resolved_.clear();
        resolvedRoots_ = std::move(roots);
    }
    if (auto it = resolved_.find(name); it != resolved_.end()) {
        if (auto t = textures_.find(it->second); t != textures_.end()) return t->second.get();
        resolved_.erase(it);
    }
    const std::string path = files().fullPathFor(name);
    if (path.empty()) return addImage(name);
    if (auto it = textures_.find(path); it != textures_.end()) {
        resolved_[name] = path;
        return it->second.get();
    }
    // Whatever the header does not settle is left to addImage, which loads or refuses the
    // picture now, as for any picture.
    const std::optional<PngSize> size = probePngSize(path);
    if (!size) return addImage(name);
    auto texture = RefPtr<Texture2D>::adopt(new Texture2D());
    texture->setPath(path);
    texture->lazy_ = true;
    texture->declared_ = true;
    texture->declaredW_ = size->width;
    texture->declaredH_ = size->height;
    texture->lazyName_ = name;
    Texture2D* raw = texture.get();
    textures_.emplace(path, std::move(texture));
    resolved_[name] = path;
    fileStamps_[path] = fileStamp(path);
    return raw;
}

DecodedPicture TextureCache::takeOrDecode(const std::string& path) {
    for (TexturePrefetch* prefetch : livePrefetches()) {
        if (auto it = prefetch->jobs_.find(path); it != prefetch->jobs_.end()) {
            std::shared_ptr<PictureJob> job = std::move(it->second);
            prefetch->jobs_.erase(it);
            // The scene being built asks for the rest of its pictures next.
            std::vector<std::shared_ptr<PictureJob>> rest;
            rest.reserve(prefetch->jobs_.size());
            for (const auto& [name, other] : prefetch->jobs_) rest.push_back(other);
            return pictureLoader().take(job, rest);
        }
    }
    return readPicture(path);
}

bool TextureCache::loadLazy(Texture2D& texture) {
    DecodedPicture picture =
        texture.job_ ? pictureLoader().take(texture.job_) : takeOrDecode(texture.path_);
    texture.job_.reset();
    texture.lazy_ = false;
    if (picture.image && picture.image->width == texture.declaredW_ &&
        picture.image->height == texture.declaredH_) {
        texture.init(std::move(*picture.image), false);
        texture.declared_ = false;
        texture.markChanged();
        return true;
    }
    // Its frames keep their size and show nothing; the cache forgets it, so that the name
    // is refused from now on as any bad picture is.
    reportFailure(texture.lazyName_, picture.image
                                         ? "the picture changed size since it was first read"
                                         : picture.error);
    if (auto it = textures_.find(texture.path_); it != textures_.end() && it->second == &texture)
        textures_.erase(it);
    return false;
}

Texture2D* TextureCache::addWrittenImage(const std::string& path, Image image) {
    if (path.empty() || path.front() != '/' || image.empty()) return nullptr;
    auto texture = RefPtr<Texture2D>::adopt(new Texture2D());
    texture->init(std::move(image), false);
    texture->setPath(path);
    Texture2D* raw = texture.get();
    textures_[path] = std::move(texture);
    fileStamps_[path] = fileStamp(path);
    return raw;
}

void TextureCache::addTexture(Texture2D* texture, const std::string& key) {
    if (!texture) return;
    textures_[key] = RefPtr<Texture2D>(texture);
}

Texture2D* TextureCache::textureForName(const std::string& name) const {
    if (auto it = textures_.find(keyFor(name)); it != textures_.end()) return it->second.get();
    if (auto it = textures_.find(name); it != textures_.end()) return it->second.get();
    return nullptr;
}

std::size_t TextureCache::bytes() const {
    std::size_t total = 0;
    for (const auto& entry : textures_) total += entry.second->image().pixels.size();
    return total;
}

void TextureCache::removeAllTextures() {
    textures_.clear();
    resolved_.clear();
    fileStamps_.clear();
}

void TextureCache::removeUnusedTextures() {
    std::erase_if(textures_, [](const auto& entry) { return entry.second->refCount() == 1; });
    std::erase_if(resolved_,
                  [this](const auto& entry) { return !textures_.contains(entry.second); });
}

void TextureCache::removeTexture(Texture2D* texture) {
    std::erase_if(textures_, [texture](const auto& entry) { return entry.second == texture; });
}

void TextureCache::removeTextureForName(const std::string& name) {
    if (textures_.erase(keyFor(name)) == 0) textures_.erase(name);
}

TexturePrefetch* TexturePrefetch::create(const std::vector<std::string>& names) {
    return createAutoreleased<TexturePrefetch>(names);
}

bool TexturePrefetch::init(const std::vector<std::string>& names) {
    if (pictureLoader().workers() == 0) return true;
    TextureCache& cache = textureCache();
    for (const std::string& name : names) {
        if (name.empty() || name.front() == '/') continue;
        std::string path = files().fullPathFor(name);
        if (path.empty() || jobs_.contains(path)) continue;
        // One decode per picture: another scene's prefetch may hold it already.
        if (std::any_of(livePrefetches().begin(), livePrefetches().end(),
                        [&](const TexturePrefetch* p) { return p->jobs_.contains(path); }))
            continue;
        if (auto it = cache.textures_.find(path); it != cache.textures_.end()) {
            it->second->prefetch();  // a lazy picture decodes into its own texture
            continue;
        }
        if (auto job = pictureLoader().start(path)) jobs_.emplace(std::move(path), std::move(job));
    }
    livePrefetches().push_back(this);
    registered_ = true;
    return true;
}

bool TexturePrefetch::holds(const std::string& name) const {
    const std::string path = files().fullPathFor(name);
    return !path.empty() && jobs_.contains(path);
}

TexturePrefetch::~TexturePrefetch() {
    if (registered_) std::erase(livePrefetches(), this);
}

TextureCache& textureCache() {
    static TextureCache cache;
    return cache;
}

}  // namespace moor
