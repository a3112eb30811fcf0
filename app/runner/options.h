// The program's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace brindlemoor::runner {

struct RunnerOptions {
    bool headless = false;
    std::string scriptPath;  // "-" = stdin
    std::string tracePath;   // "-" = stdout
    std::string shotsDir = "shots";
    std::string contactSheet;
    std::string dataDir;  // resolved default filled in by parseCommandLine
    std::string assetsDir;
    int windowWidth = 768, windowHeight = 1024;
    bool windowGiven = false;
    uint64_t seed = 1;
    bool seedGiven = false;
    int fps = 60;
    std::optional<uint64_t> frames;
    bool draw = false;
    bool stretch = false;  // window: fill it, not keeping the frame's shape
    std::string recordPath;
    std::string frameTimesPath;  // one CSV line of wall time per frame
    double monkeySeconds = 0;    // > 0: random input for this long after the script (headless)
    bool help = false, version = false;
};

// Parses argv; on a bad command line writes the reason to `err` and returns nullopt.
std::optional<RunnerOptions> parseCommandLine(const std::vector<std::string>& args,
                                              std::ostream& err);
std::string usageText();
std::string defaultDataDir();
// `path` made absolute against the working directory (unchanged if that fails).
std::string absolutePath(const std::string& path);

}  // namespace brindlemoor::runner
