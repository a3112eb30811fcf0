// Files and assets: the writable directory, ordered asset roots, bounded reads and
// atomic writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace moor {

// Reads larger than this are refused unless the caller asks for more.
inline constexpr std::size_t kMaxReadBytes = std::size_t(64) << 20;

// NotRegular: a FIFO, device or socket in a file's place, refused without reading.
enum class ReadError { None, NotFound, IsDirectory, TooLarge, IoError, NotRegular };

// How a replacing write reaches the disk. Durable syncs the file and the rename before
// answering, so a power cut leaves the old file or the new one. Cached leaves that to the
// system, for a scratch file that is read back at once and never kept; a sync can take
// tens of milliseconds on a tablet's flash, inside the frame that saves.
enum class FileSync { Durable, Cached };

// Two kinds of names: a relative name is an asset name, resolved against the roots
// (exactly as written: spaces and case matter); an absolute path is used as it is,
// bypassing the roots. Writes and removals take names relative to the writable
// directory instead. Safe to use from any thread.
class FileUtils {
public:
    // The writable directory, always ending in '/' (empty until set), so that
    // writablePath() + "name.png" is a path. Setting creates it if missing; false
    // (and a log line) when it cannot be created, but the path is kept either way.
    std::string writablePath() const;
    bool setWritablePath(const std::string& dir);

    // Asset roots in search order; the built-in root is always searched last, also
    // after setSearchPaths has replaced the others.
    void setSearchPaths(std::vector<std::string> roots);
    void addSearchPath(const std::string& root, bool front = false);
    std::vector<std::string> searchPaths() const;  // effective order, built-in root last
    void setBuiltinRoot(const std::string& root);  // empty: no built-in root
    std::string builtinRoot() const;

    // The path of the first root holding `name`, or "" when none does. A relative
    // name never resolves outside its root ("../x" and "a/../../x" find nothing); an
    // absolute path is returned when it exists.
    std::string fullPathFor(std::string_view name) const;
    bool exists(std::string_view name) const;
    bool isDirectory(std::string_view name) const;

    // The whole file, or nullopt (with `error` set) when it is missing, a directory,
    // larger than `maxBytes` or unreadable. Does not log: callers know what the file is for.
    std::optional<std::vector<uint8_t>> readFile(std::string_view name,
                                                 std::size_t maxBytes = kMaxReadBytes,
                                                 ReadError* error = nullptr) const;
    // The same for a path fullPathFor has already resolved: read as it is, never
    // resolved against the roots again (a relative root would be applied twice).
    std::optional<std::vector<uint8_t>> readResolvedFile(const std::string& path,
                                                         std::size_t maxBytes = kMaxReadBytes,
                                                         ReadError* error = nullptr) const;

    // The full path a write or removal of `name` goes to: absolute paths as they are,
    // relative names inside the writable directory ("" when they would leave it or no
    // writable directory is set).
    std::string writablePathFor(std::string_view name) const;
    // Temporary file, fsync (Durable), rename; traced as "file" {op: "write", path, ok}, and
    // a failure is logged.
    bool writeFileAtomically(std::string_view name, std::span<const uint8_t> bytes,
                             FileSync sync = FileSync::Durable);
    // Traced as "file" {op: "remove", path, ok}; false when nothing was removed.
    bool removeFile(std::string_view name);

private:
    mutable std::mutex mutex_;
    std::string writable_;
    std::vector<std::string> roots_;
    std::string builtin_;
};

// The process-wide instance.
FileUtils& files();

}  // namespace moor
