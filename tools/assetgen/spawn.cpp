// posix_spawn with a captured output pipe.
#include "assetgen/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Runs a program and collects what it prints, and checks beforehand whether a program can be
// found. A run goes through a fixed order: make the pipe, spawn the child with its output on it,
// close the parent's write end, read to the end, then wait for the exit status. Failures before
// the child runs are returned as text in the output, with the exit code left at -1.
extern char** environ;

namespace moor::assetgen {

namespace {
constexpr size_t kMaxCapturedOutput = 16 * 1024;
}

ProcessResult runProcess(const std::vector<std::string>& argv) {
    ProcessResult result;
    if (argv.empty()) {
        result.output = "empty command";
        return result;
    }
    std::vector<char*> args;
    // These pointers borrow from argv's strings, which outlive the spawn call; the list must end
    // with a null pointer.
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // Close-on-exec, so that a child started by another worker thread at the same time
    // does not inherit our write end and hold the pipe open.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        result.output = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The duplicates on 1 and 2 do not carry close-on-exec, so they survive into the new program
    // while the original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, the read loop below would never see end of file.
    close(fds[1]);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        close(fds[0]);
        result.output = argv[0] + ": " + std::strerror(rc);
        return result;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Past the cap, reading goes on and the data is dropped, because a full pipe would block
        // the child.
        if (result.output.size() < kMaxCapturedOutput) result.output.append(buf, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal has no exit status, so the code stays -1.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    // posix_spawnp reports a missing program as exit 127 from the child.
    if (result.exitCode == 127 && result.output.empty())
        result.output = argv[0] + ": not found or not runnable";
    return result;
}

bool programExists(const std::string& program) {
    // A name with a slash is a path already and skips the PATH search.
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The <= lets an empty last entry be seen: in "/bin:" the second pass starts at 5, equal to
    // the size, and the empty entry means the current directory.
    while (start <= paths.size()) {
        size_t end = paths.find(':', start);
        if (end == std::string::npos) end = paths.size();
        std::string dir = paths.substr(start, end - start);
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + program;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace moor::assetgen
