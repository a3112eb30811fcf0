// Decoding pictures on worker threads ahead of their use. Workers only read and decode: what
// they make is taken, and any failure logged, on the main thread at the point where the
// picture would have been decoded anyway, so results never depend on threads or timing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "render/image.h"

namespace moor {

// A picture file read and decoded, or why it could not be (worded as the texture cache
// logs it).
struct DecodedPicture {
    std::optional<Image> image;
    std::string error;
};

// Reads and decodes the resolved file `path`; safe on any thread.
DecodedPicture readPicture(const std::string& path);

// One picture on its way. Dropping the last handle before a worker has begun it cancels
// it; one begun is finished and then freed by the worker.
class PictureJob;

class PictureLoader {
public:
    PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // The number of workers used unless set: MOOR_LOAD_WORKERS when it holds a number,
    // else the cores this process may use beside the main thread, between 1 and
    // kMaxWorkers (0 in a build without threads).
    static int defaultWorkers();
    static constexpr int kMaxWorkers = 4;
    static constexpr int kWorkerNice = 10;

    // 0 switches the workers off: every picture is then decoded where it is used. Waits for
    // the running decodes; jobs not begun stay with their owners, who decode them on take.
    void setWorkers(int count);
    int workers() const { return count_; }

    // A job decoding `path` on a worker; null when the workers are off.
    std::shared_ptr<PictureJob> start(std::string path);
    // The job's result: waits for the worker that has begun it, or decodes it here when
    // none has. Once per job. While a worker is still on it, the jobs `alongside` that no
    // one has begun (the other pictures a build is about to ask for) are decoded here
    // rather than waiting idle.
    DecodedPicture take(const std::shared_ptr<PictureJob>& job,
                        std::span<const std::shared_ptr<PictureJob>> alongside = {});

    // For tests and soaks: jobs alive anywhere (queued, decoding or holding a result), and
    // a wait until no worker is busy and nothing is queued.
    std::size_t liveJobs() const;
    void waitIdle();

private:
    friend class PictureJob;
    void work();
    void stopWorkers();
    void countJob(int delta);
    // Marks the job begun; true when no one had begun it.
    bool claim(PictureJob& job);

    int count_ = 0;
    std::vector<std::thread> threads_;
    mutable std::mutex mutex_;  // guards everything below and every job's `claimed`
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::weak_ptr<PictureJob>> queue_;
    int busy_ = 0;
    bool stopping_ = false;
    mutable std::mutex countMutex_;
    std::size_t live_ = 0;
};

// The process-wide loader (never destroyed, so that a texture freed at exit may still drop
// its job).
PictureLoader& pictureLoader();

}  // namespace moor
