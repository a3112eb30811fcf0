// Asset resolution against ordered roots, and the file operations the engine uses.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/log.h"
#include "platform/atomic_file.h"
#include "platform/trace.h"

namespace fs = std::filesystem;

namespace moor {
namespace {

// Maps names to paths, and reads, writes and removes files through them. Reads take an absolute
// name as it stands and look a relative one up in the search roots in order, with the builtin root
// last; writes and removals place a relative name under the writable directory. Relative names
// must first pass containedName. The roots and the writable directory are shared state under one
// mutex, held only to copy or change them, so disk access runs outside it. Writes and removals are
// traced whether or not they succeed, and failures are logged too.
bool isAbsolute(std::string_view name) { return !name.empty() && name.front() == '/'; }

// The name made relative-clean ("a/./b" -> "a/b"), or nullopt when it is empty or
// would climb above the directory it is taken relative to.
std::optional<std::string> containedName(std::string_view name) {
    if (name.empty()) return std::nullopt;
    // Works on the text alone and does not consult the disk, so symbolic links are not resolved.
    // "a/../b" becomes "b", while "a/../../b" becomes "../b".
    fs::path p = fs::path(std::string(name)).lexically_normal();
    if (p.empty() || p == ".") return std::nullopt;
    // After normalisation a relative path can hold ".." only at its front, so testing the first
    // component is enough. Whole components are compared, so a file named "..x" passes.
    auto first = p.begin();
    if (first != p.end() && *first == "..") return std::nullopt;
    return p.string();
}

std::string join(const std::string& root, const std::string& name) {
    if (root.empty()) return name;
    return root.back() == '/' ? root + name : root + "/" + name;
}

bool pathExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool pathIsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string FileUtils::writablePath() const {
    std::lock_guard lock(mutex_);
    return writable_;
}

bool FileUtils::setWritablePath(const std::string& dir) {
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    {
        std::lock_guard lock(mutex_);
        // Stored before the directory is created, so the new path stays in force even when this
        // call returns false.
        writable_ = path;
    }
    // An empty path switches relative writes off: writablePathFor then returns an empty string for
    // them.
    if (path.empty()) return true;
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec || !pathIsDirectory(path)) {
        logLine("files: cannot create the writable directory " + dir + ": " +
                (ec ? ec.message() : std::string("not a directory")));
        return false;
    }
    return true;
}

void FileUtils::setSearchPaths(std::vector<std::string> roots) {
    std::lock_guard lock(mutex_);
    roots_ = std::move(roots);
}

void FileUtils::addSearchPath(const std::string& root, bool front) {
    std::lock_guard lock(mutex_);
    if (front)
        roots_.insert(roots_.begin(), root);
    else
        roots_.push_back(root);
}

std::vector<std::string> FileUtils::searchPaths() const {
    std::lock_guard lock(mutex_);
    // A copy, so fullPathFor can walk the roots and touch the disk without the lock while another
    // thread changes them.
    std::vector<std::string> out = roots_;
    if (!builtin_.empty()) out.push_back(builtin_);
    return out;
}

void FileUtils::setBuiltinRoot(const std::string& root) {
    std::lock_guard lock(mutex_);
    builtin_ = root;
}

std::string FileUtils::builtinRoot() const {
    std::lock_guard lock(mutex_);
    return builtin_;
}

std::string FileUtils::fullPathFor(std::string_view name) const {
    if (isAbsolute(name)) {
        std::string path(name);
        return pathExists(path) ? path : std::string();
    }
    std::optional<std::string> clean = containedName(name);
    if (!clean) return {};
    // The first root that has the name wins: with roots "a" and "b" both holding "x.png", the
    // result is "a/x.png". A directory counts as a match too, so it can hide a file of that name
    // in a later root.
    for (const std::string& root : searchPaths()) {
        if (root.empty()) continue;
        std::string path = join(root, *clean);
        if (pathExists(path)) return path;
    }
    return {};
}

bool FileUtils::exists(std::string_view name) const { return !fullPathFor(name).empty(); }

bool FileUtils::isDirectory(std::string_view name) const {
    std::string path = fullPathFor(name);
    return !path.empty() && pathIsDirectory(path);
}

std::optional<std::vector<uint8_t>> FileUtils::readFile(std::string_view name, std::size_t maxBytes,
                                                        ReadError* error) const {
    auto fail = [&](ReadError e) -> std::optional<std::vector<uint8_t>> {
        if (error) *error = e;
        return std::nullopt;
    };
    if (error) *error = ReadError::None;
    std::string path = fullPathFor(name);
    if (path.empty()) return fail(ReadError::NotFound);
    return readResolvedFile(path, maxBytes, error);
}

std::optional<std::vector<uint8_t>> FileUtils::readResolvedFile(const std::string& path,
                                                                std::size_t maxBytes,
                                                                ReadError* error) const {
    auto fail = [&](ReadError e) -> std::optional<std::vector<uint8_t>> {
        if (error) *error = e;
        return std::nullopt;
    };
    if (error) *error = ReadError::None;
    // Non-blocking, so a FIFO in a file's place cannot hang the open; only regular files
    // are read (a device would be read up to the cap, a FIFO block the read).
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // The path may have vanished since it was looked up, so NotFound can arise here as well; other
    // causes, such as denied permission, become IoError.
    if (fd < 0) return fail(errno == ENOENT ? ReadError::NotFound : ReadError::IoError);
    struct stat st;
    // Asks about the open descriptor rather than the path, so the checks below apply to the very
    // file that is read, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return fail(ReadError::IoError);
    }
    if (S_ISDIR(st.st_mode) || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(S_ISDIR(st.st_mode) ? ReadError::IsDirectory : ReadError::NotRegular);
    }
    // Compared in 64 bits; the size is only a hint, the read below enforces the cap.
    if (uint64_t(st.st_size) > uint64_t(maxBytes)) {
        ::close(fd);
        return fail(ReadError::TooLarge);
    }

    std::vector<uint8_t> bytes;
    // The size check above has already passed, so this never requests more than maxBytes.
    bytes.reserve(std::size_t(st.st_size));
    uint8_t chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return fail(ReadError::IoError);
        }
        if (n == 0) break;
        // Tested before the append, so the buffer never holds more than the cap. With a cap of
        // 100000, a chunk of 65536 fits, but 40000 more would make 105536 and the read fails.
        // Landing exactly on the cap is accepted.
        if (bytes.size() + std::size_t(n) > maxBytes) {  // the file grew while being read
            ::close(fd);
            return fail(ReadError::TooLarge);
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    // An empty file gives an empty vector, which is distinct from the nullopt of a failure.
    return bytes;
}

std::string FileUtils::writablePathFor(std::string_view name) const {
    // An absolute name is used as given; only relative names are tied to the writable directory.
    if (isAbsolute(name)) return std::string(name);
    std::string dir = writablePath();
    std::optional<std::string> clean = containedName(name);
    // The empty result means refusal, and both callers below test for it before touching the disk.
    if (dir.empty() || !clean) return {};
    return join(dir, *clean);
}

bool FileUtils::writeFileAtomically(std::string_view name, std::span<const uint8_t> bytes,
                                    FileSync sync) {
    std::string path = writablePathFor(name);
    bool ok = false;
    std::string why;
    if (path.empty())
        why = "not inside the writable directory: " + std::string(name);
    else
        ok = detail::writeAtomically(path, bytes, &why, sync == FileSync::Durable);
    if (!ok) logLine("files: write failed: " + why);
    // Traces the resolved path, or the name as given when it was refused and has no path.
    trace("file", {{"op", "write"}, {"path", path.empty() ? std::string(name) : path}, {"ok", ok}});
    return ok;
}

// Removing a file that does not exist counts as a failure: unlink reports an error, which is
// logged, and the result is false.
bool FileUtils::removeFile(std::string_view name) {
    std::string path = writablePathFor(name);
    bool ok = false;
    std::string why;
    if (path.empty()) {
        why = "not inside the writable directory: " + std::string(name);
    } else if (::unlink(path.c_str()) == 0) {
        ok = true;
    } else {
        why = path + ": " + std::strerror(errno);
    }
    if (!ok) logLine("files: remove failed: " + why);
    trace("file",
          {{"op", "remove"}, {"path", path.empty() ? std::string(name) : path}, {"ok", ok}});
    return ok;
}

FileUtils& files() {
    // Built on the first call, and the language guarantees a single construction even when threads
    // race to it.
    static FileUtils instance;
    return instance;
}

}  // namespace moor
