// The job pool that makes the pack.
#include "assetgen/generate.h"

#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "assetgen/audio.h"
#include "assetgen/draw.h"
#include "assetgen/plist.h"
#include "assetgen/spawn.h"

namespace moor::assetgen {

namespace fs = std::filesystem;

namespace {

// Turns a manifest into files in the output directory. generatePack lists one Job per sound,
// picture and particle, and a pool of threads takes them in order from a shared counter. A job
// builds its file in a scratch directory of its own and then renames it into place; what it
// returns is the error text, or nothing on success. Failures are collected in the report and do
// not stop the other jobs.
struct Job {
    std::string name;
    std::function<std::optional<std::string>(const std::string& scratch)> make;  // -> error
};

// The scratch directory lies inside the output directory, so the rename normally stays on one file
// system. It replaces an existing file in one step, and a reader does not see a half-written one.
std::optional<std::string> moveIntoPlace(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return "cannot move " + from + " to " + to + ": " + std::strerror(errno);
    return std::nullopt;
}

std::optional<std::string> writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    // Tested after the close, because buffered bytes may fail only when they are flushed. A failed
    // open shows up here too.
    if (!out) return "cannot write " + path;
    return std::nullopt;
}

// The cores this process may run on (taskset and containers give fewer than the machine's).
int usableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    // hardware_concurrency may return 0 when the number is not known, hence the minimum of 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

GenerateReport generatePack(const Manifest& manifest, const GenerateOptions& options) {
    GenerateReport report;
    std::error_code ec;
    fs::create_directories(options.outputDir, ec);
    if (ec) {
        report.errors.push_back("cannot create " + options.outputDir + ": " + ec.message());
        return report;
    }
    std::string scratchTemplate = options.outputDir + "/.assetgen-XXXXXX";
    // mkdtemp writes the real name over the X characters, so it needs a writable buffer with a
    // closing zero.
    std::vector<char> buf(scratchTemplate.begin(), scratchTemplate.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        report.errors.push_back("cannot make a scratch directory in " + options.outputDir + ": " +
                                std::strerror(errno));
        return report;
    }
    const std::string scratchRoot = buf.data();

    // A manifest without sounds can be made on a machine without the sound tools.
    bool needSounds = !manifest.sounds.empty();
    if (needSounds) {
        std::vector<std::string> missing;
        for (const char* tool : {"espeak-ng", "sox", "ffmpeg"})
            if (!programExists(tool)) missing.push_back(tool);
        if (!missing.empty()) {
            std::string list;
            for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
            report.errors.push_back("missing sound tools: " + list +
                                    " (scripts/deps.sh installs them)");
            fs::remove_all(scratchRoot, ec);
            return report;
        }
    }

    // Long jobs first (music, then speech and effects), so that the pool ends together.
    std::vector<Job> jobs;
    // Pass 0 takes only music, pass 1 everything else.
    for (int pass = 0; pass < 2; ++pass)
        for (const Sound& s : manifest.sounds) {
            if ((s.kind == SoundKind::Music) != (pass == 0)) continue;
            jobs.push_back({s.name, [&manifest, &options, s](const std::string& scratch) {
                                std::string out = scratch + "/out";
                                if (auto e = makeSound(s, manifest, scratch, out)) return e;
                                return moveIntoPlace(out, options.outputDir + "/" + s.name);
                            }});
        }
    // The jobs below keep references into this vector, so it must not change or go away until the
    // threads have been joined.
    std::vector<PictureJob> pictures = manifest.expandPictures();
    for (const PictureJob& p : pictures)
        jobs.push_back({p.name, [&manifest, &options, &p](const std::string& scratch) {
                            std::string out = scratch + "/out.png";
                            if (auto e = renderPicture(p, manifest, out)) return e;
                            return moveIntoPlace(out, options.outputDir + "/" + p.name);
                        }});
    for (const Particle& p : manifest.particles)
        jobs.push_back({p.name, [&options, &p](const std::string& scratch) {
                            std::string out = scratch + "/out.plist";
                            if (auto e = writeFile(out, particlePlist(p))) return e;
                            return moveIntoPlace(out, options.outputDir + "/" + p.name);
                        }});

    int workers = options.jobs > 0 ? options.jobs : usableCores();
    // Zero or a negative setting means one worker per usable core; either way the number ends up
    // between 1 and 32.
    workers = std::clamp(workers, 1, 32);
    std::atomic<size_t> next{0};
    std::atomic<int> written{0};
    std::mutex errorsMutex;
    auto work = [&](int worker) {
        for (;;) {
            // The atomic step gives each index to one worker only. Indexes past the end just tell
            // a worker to stop.
            size_t i = next.fetch_add(1);
            if (i >= jobs.size()) return;
            std::string scratch =
                scratchRoot + "/" + std::to_string(worker) + "-" + std::to_string(i);
            std::error_code mkErr;
            fs::create_directory(scratch, mkErr);
            std::optional<std::string> error;
            if (mkErr) {
                error = jobs[i].name + ": cannot make " + scratch + ": " + mkErr.message();
            } else {
                // An exception that leaves a thread's function ends the whole program, so it is
                // turned into an error for this job.
                try {
                    error = jobs[i].make(scratch);
                } catch (const std::exception& e) {
                    error = jobs[i].name + ": " + e.what();
                }
            }
            std::error_code rmErr;
            // Runs after success and failure alike, so that scratch files do not pile up during a
            // long run.
            fs::remove_all(scratch, rmErr);
            if (error) {
                std::lock_guard<std::mutex> lock(errorsMutex);
                report.errors.push_back(*error);
            } else {
                ++written;
                if (options.verbose) {
                    std::lock_guard<std::mutex> lock(errorsMutex);
                    std::printf("  %s\n", jobs[i].name.c_str());
                }
            }
        }
    };
    std::vector<std::thread> pool;
    // The calling thread is worker 0, so four workers need only three new threads.
    for (int w = 1; w < workers; ++w) pool.emplace_back(work, w);
    work(0);
    // The report and the job list may be used without the lock only after all threads have ended.
    for (std::thread& t : pool) t.join();
    fs::remove_all(scratchRoot, ec);
    report.written = written.load();
    // Workers finish in varying order; sorting keeps the list of errors the same from run to run.
    std::sort(report.errors.begin(), report.errors.end());
    return report;
}

}  // namespace moor::assetgen
