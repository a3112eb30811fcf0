// Running the external sound tools: an argument vector, no shell (file names hold spaces).
#pragma once

#include <string>
#include <vector>

namespace moor::assetgen {

struct ProcessResult {
    int exitCode = -1;   // -1 when the program could not be started or was killed
    std::string output;  // what it wrote on stdout and stderr (capped)
};

// Runs argv[0] (looked up in PATH) with the arguments as given, stdin from /dev/null.
ProcessResult runProcess(const std::vector<std::string>& argv);

// True when `program` can be found in PATH.
bool programExists(const std::string& program);

}  // namespace moor::assetgen
