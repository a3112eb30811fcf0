// The picture loader's workers and jobs.
#include "core/picture_loader.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <utility>

#include "platform/files.h"

#ifdef __linux__
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace moor {

class PictureJob {
public:
    explicit PictureJob(std::string p) : path(std::move(p)) { pictureLoader().countJob(1); }
    ~PictureJob() { pictureLoader().countJob(-1); }
    PictureJob(const PictureJob&) = delete;
    PictureJob& operator=(const PictureJob&) = delete;

    const std::string path;
    bool claimed = false;  // by a worker or by the owner; guarded by the loader's mutex
    std::promise<DecodedPicture> done;
    std::future<DecodedPicture> result = done.get_future();
};

DecodedPicture readPicture(const std::string& path) {
    DecodedPicture out;
    ReadError readError = ReadError::None;
    auto bytes = files().readResolvedFile(path, kMaxReadBytes, &readError);
    if (!bytes) {
        out.error = readError == ReadError::IsDirectory  ? "is a directory"
                    : readError == ReadError::TooLarge   ? "file too large"
                    : readError == ReadError::NotRegular ? "not a regular file"
                                                         : "cannot read the file";
        return out;
    }
    std::string error;
    out.image = decodePng(*bytes, &error);
    if (!out.image) out.error = error.empty() ? "not a PNG picture" : error;
    return out;
}

PictureLoader::PictureLoader() : count_(defaultWorkers()) {}

int PictureLoader::defaultWorkers() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 0;
#else
    if (const char* env = std::getenv("MOOR_LOAD_WORKERS"); env && *env) {
        char* end = nullptr;
        const long n = std::strtol(env, &end, 10);
        if (end && *end == '\0' && n >= 0) return int(std::min<long>(n, kMaxWorkers));
    }
    int cores = int(std::thread::hardware_concurrency());
#ifdef __linux__
    // The cores this process may run on, which a container or taskset may limit.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
#endif
    return std::clamp(cores - 1, 1, kMaxWorkers);
#endif
}

void PictureLoader::setWorkers(int count) {
    count = std::clamp(count, 0, kMaxWorkers);
    stopWorkers();
    std::deque<std::weak_ptr<PictureJob>> dropped;
    {
        std::lock_guard lock(mutex_);
        count_ = count;
        // With the workers off nothing would ever take these; their owners decode them.
        if (count == 0) dropped.swap(queue_);
    }
}

void PictureLoader::stopWorkers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    std::lock_guard lock(mutex_);
    stopping_ = false;
}

std::shared_ptr<PictureJob> PictureLoader::start(std::string path) {
    if (count_ == 0) return nullptr;
    auto job = std::make_shared<PictureJob>(std::move(path));
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(job);
    }
    // Started on first use, so that a launch that never prefetches starts no thread. At exit
    // they are stopped before the statics they read through (the file layer) are destroyed.
    if (threads_.empty()) {
        static const bool stopsAtExit = std::atexit([] { pictureLoader().stopWorkers(); }) == 0;
        (void)stopsAtExit;
    }
    while (int(threads_.size()) < count_) threads_.emplace_back([this] { work(); });
    wake_.notify_one();
    return job;
}

bool PictureLoader::claim(PictureJob& job) {
    std::lock_guard lock(mutex_);
    const bool mine = !job.claimed;
    job.claimed = true;
    return mine;
}

DecodedPicture PictureLoader::take(const std::shared_ptr<PictureJob>& job,
                                   std::span<const std::shared_ptr<PictureJob>> alongside) {
    if (claim(*job)) return readPicture(job->path);
    for (const std::shared_ptr<PictureJob>& other : alongside) {
        if (job->result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) break;
        if (other && other != job && claim(*other)) other->done.set_value(readPicture(other->path));
    }
    return job->result.get();
}

void PictureLoader::work() {
#ifdef __linux__
    // Below the main thread, so that on a core shared with it a frame is never late for a
    // decode ahead of time (Linux gives each thread its own nice value).
    setpriority(PRIO_PROCESS, id_t(gettid()), kWorkerNice);
#endif
    for (;;) {
        std::weak_ptr<PictureJob> next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            next = std::move(queue_.front());
            queue_.pop_front();
            ++busy_;
        }
        // Locked and released outside the mutex: the last handle's release destroys the job,
        // which counts itself under its own lock.
        if (std::shared_ptr<PictureJob> job = next.lock()) {
            if (claim(*job)) job->done.set_value(readPicture(job->path));
        }
        {
            std::lock_guard lock(mutex_);
            --busy_;
        }
        idle_.notify_all();
    }
}

void PictureLoader::countJob(int delta) {
    std::lock_guard lock(countMutex_);
    live_ = std::size_t(std::ptrdiff_t(live_) + delta);
}

std::size_t PictureLoader::liveJobs() const {
    std::lock_guard lock(countMutex_);
    return live_;
}

void PictureLoader::waitIdle() {
    std::unique_lock lock(mutex_);
    // With no worker running, the queue only holds what its owners will decode themselves.
    idle_.wait(lock, [this] { return busy_ == 0 && (queue_.empty() || threads_.empty()); });
}

PictureLoader& pictureLoader() {
    static PictureLoader* loader = new PictureLoader();
    return *loader;
}

}  // namespace moor
