// Making the whole pack: every manifest entry as one job, run by a pool of workers.
#pragma once

#include <string>
#include <vector>

#include "assetgen/manifest.h"

namespace moor::assetgen {

struct GenerateOptions {
    std::string outputDir;
    int jobs = 0;  // 0: one per core
    bool verbose = false;
};

struct GenerateReport {
    int written = 0;
    std::vector<std::string> errors;  // one line per failed file
};

// Writes every file of `manifest` into `options.outputDir` (created if needed). Each file
// is made in a scratch directory inside the output directory and renamed into place, so
// a reader never sees half a file and a failed run leaves the previous file.
GenerateReport generatePack(const Manifest& manifest, const GenerateOptions& options);

}  // namespace moor::assetgen
