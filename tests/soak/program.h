// Runs the real program from a test: its status, its output, or a live child to kill.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

// Child processes are started with posix_spawn and collected with waitpid. runProgram joins the
// two for a run to its end; a test that must signal a live child calls startProgram and then one
// of the waits. A pid is good for one wait, since that reaps the child, and a failed start travels
// through either wait as -1.
extern char** environ;

namespace moor::test {

struct ProgramResult {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string err;
};

inline std::string slurpFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts `program` with `args` in `cwd`, stderr to `errPath`, stdout discarded.
inline pid_t startProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& cwd, const std::filesystem::path& errPath) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, which must be complete before this loop and
    // outlive the spawn.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Actions run in the order added, so a relative errPath is opened inside cwd.
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

inline int waitProgram(pid_t pid) {
    int st = 0;
    // waitpid would take -1 as "any child", so a failed start must stop here.
    if (pid <= 0 || waitpid(pid, &st, 0) != pid) return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// The status, or -2 after killing a program still running after `seconds`.
inline int waitProgramFor(pid_t pid, double seconds) {
    // Each turn sleeps 10 ms: 30 seconds make 3000 polls.
    for (int i = 0; i < int(seconds * 100); ++i) {
        int st = 0;
        const pid_t got = waitpid(pid, &st, WNOHANG);
        if (got == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        if (got < 0) return -1;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    // Reaps the killed child, which would otherwise stay a zombie.
    waitProgram(pid);
    return -2;
}

inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::filesystem::path& cwd) {
    const std::filesystem::path err = cwd / "stderr.txt";
    ProgramResult r;
    r.status = waitProgram(startProgram(program, args, cwd, err));
    r.err = slurpFile(err);
    return r;
}

// A missing file gives no events; a malformed line throws.
inline std::vector<nlohmann::json> readTrace(const std::filesystem::path& p) {
    std::vector<nlohmann::json> events;
    std::istringstream in(slurpFile(p));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) events.push_back(nlohmann::json::parse(line));
    return events;
}

}  // namespace moor::test
