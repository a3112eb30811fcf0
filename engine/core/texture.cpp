// Textures and the texture cache.
#include "core/texture.h"

#include <utility>

#include <sys/stat.h>

#include "base/log.h"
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

namespace {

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
            if (auto t = textures_.find(it->second); t != textures_.end()) return t->second.get();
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
            return it->second.get();
        }
        // Sprites holding the old texture keep it; the cache moves on to the new file.
        textures_.erase(it);
    }

    ReadError readError = ReadError::None;
    auto bytes = files().readResolvedFile(path, kMaxReadBytes, &readError);
    if (!bytes) {
        const char* why = readError == ReadError::IsDirectory  ? "is a directory"
                          : readError == ReadError::TooLarge   ? "file too large"
                          : readError == ReadError::NotRegular ? "not a regular file"
                                                               : "cannot read the file";
        reportFailure(name, why);
        return nullptr;
    }
    std::string error;
    auto image = decodePng(*bytes, &error);
    if (!image) {
        reportFailure(name, error.empty() ? "not a PNG picture" : error);
        return nullptr;
    }
    auto texture = RefPtr<Texture2D>::adopt(new Texture2D());
    texture->init(std::move(*image), false);
    texture->setPath(path);
    Texture2D* raw = texture.get();
    textures_.emplace(path, std::move(texture));
    if (assetName) resolved_[name] = path;
    fileStamps_[path] = assetName ? fileStamp(path) : stamp;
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

TextureCache& textureCache() {
    static TextureCache cache;
    return cache;
}

}  // namespace moor
