// Temporary file + fsync + rename, the one way this engine replaces a file.
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace moor::detail {
namespace {

std::string describe(const char* what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

bool writeAll(int fd, std::span<const uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

void syncDirectory(const std::string& dir) {
    // Makes the rename itself durable; a failure here loses nothing already written.
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool writeAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string* error,
                     bool durable) {
    static std::atomic<unsigned> counter{0};
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (path.empty() || path.back() == '/') return fail("not a file path: " + path);

    // Open with O_EXCL under a fresh name, so a stale or foreign file is never reused;
    // mode 0666 lets the process umask decide, as for any other file it creates.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return fail(describe("cannot create", temp, errno));
    }
    if (fd < 0) return fail("no free temporary name beside " + path);

    if (!writeAll(fd, bytes) || (durable && ::fsync(fd) != 0)) {
        int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(describe("cannot write", temp, err));
    }
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return fail(describe("cannot close", temp, err));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return fail(describe("cannot rename onto", path, err));
    }
    if (durable) syncDirectory(std::filesystem::path(path).parent_path().string());
    return true;
}

}  // namespace moor::detail
