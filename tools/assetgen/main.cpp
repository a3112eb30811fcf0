// moor_assetgen: draws, speaks and synthesises the game's asset pack from its manifest.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assetgen/generate.h"
#include "assetgen/manifest.h"

namespace {

// Turns the command line into a GenerateOptions and a checked manifest, then lists the pack's
// names or has generatePack write the files. Parsing comes first, then loading, then narrowing by
// --only, so listing and generating both see the narrowed manifest. The exit status is 2 when the
// arguments or the manifest are refused, 1 when some file failed, and 0 otherwise.
void usage() {
    std::fprintf(stderr,
                 "usage: moor_assetgen --manifest FILE --out DIR [--jobs N] [--only NAME]... "
                 "[--verbose]\n"
                 "       moor_assetgen --manifest FILE --list\n");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace moor::assetgen;
    std::string manifestPath;
    GenerateOptions options;
    std::vector<std::string> only;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Returns the argument after the current option and moves i onto it, so the loop does not
        // read the value as an option. With no argument left it ends the process.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "moor_assetgen: %s needs a value\n", a.c_str());
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--manifest") {
            manifestPath = value();
        } else if (a == "--out") {
            options.outputDir = value();
        } else if (a == "--jobs") {
            std::string v = value();
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            // *end is non-zero when text follows the number, as in "4x"; an empty value parses as
            // 0 and falls to n < 1.
            if (!end || *end || n < 1 || n > 64) {
                std::fprintf(stderr, "moor_assetgen: --jobs wants 1..64, got \"%s\"\n", v.c_str());
                return 2;
            }
            options.jobs = int(n);
        } else if (a == "--only") {
            only.push_back(value());
        } else if (a == "--list") {
            list = true;
        } else if (a == "--verbose") {
            options.verbose = true;
        } else if (a == "--help") {
            usage();
            return 0;
        } else {
            std::fprintf(stderr, "moor_assetgen: unknown option %s\n", a.c_str());
            usage();
            return 2;
        }
    }
    // Listing writes no files, so --out is required only without --list.
    if (manifestPath.empty() || (!list && options.outputDir.empty())) {
        usage();
        return 2;
    }
    std::string error;
    auto manifest = loadManifest(manifestPath, &error);
    if (!manifest) {
        std::fprintf(stderr, "moor_assetgen: %s: %s\n", manifestPath.c_str(), error.c_str());
        return 2;
    }
    // The names are checked here because subsetManifest silently drops those it does not find.
    if (!only.empty()) {
        for (const std::string& name : only)
            if (!manifest->hasFile(name)) {
                std::fprintf(stderr, "moor_assetgen: \"%s\" is not in the manifest\n",
                             name.c_str());
                return 2;
            }
        *manifest = subsetManifest(*manifest, only);
    }
    if (list) {
        for (const std::string& name : manifest->fileNames()) std::printf("%s\n", name.c_str());
        return 0;
    }
    // A steady clock keeps the elapsed time right even if the system time is changed during the
    // run.
    auto start = std::chrono::steady_clock::now();
    GenerateReport report = generatePack(*manifest, options);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const std::string& e : report.errors)
        std::fprintf(stderr, "moor_assetgen: %s\n", e.c_str());
    std::printf("moor_assetgen: %d files in %s (%.1f s)%s\n", report.written,
                options.outputDir.c_str(), seconds, report.errors.empty() ? "" : ", with errors");
    return report.errors.empty() ? 0 : 1;
}
