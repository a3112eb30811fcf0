// The main-thread queue and the process-wide platform.
#include "platform/platform.h"

#include <utility>

#include "platform/headless.h"

namespace moor {

void MainThreadQueue::post(std::function<void()> work) {
    if (!work) return;
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
}

void MainThreadQueue::drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(work_);
    }
    // Run without the lock: work may post more, which waits for the next drain.
    for (std::size_t i = 0; i < batch.size(); ++i) {
        try {
            batch[i]();
        } catch (...) {
            // Keep the rest of the batch, ahead of anything posted meanwhile.
            std::lock_guard lock(mutex_);
            work_.insert(work_.begin(), std::make_move_iterator(batch.begin() + i + 1),
                         std::make_move_iterator(batch.end()));
            throw;
        }
    }
}

std::size_t MainThreadQueue::pending() const {
    std::lock_guard lock(mutex_);
    return work_.size();
}

namespace {
std::unique_ptr<Platform>& installed() {
    static std::unique_ptr<Platform> p;
    return p;
}
}  // namespace

Platform& platform() {
    std::unique_ptr<Platform>& p = installed();
    if (!p) p = std::make_unique<HeadlessPlatform>();
    return *p;
}

void setPlatform(std::unique_ptr<Platform> p) { installed() = std::move(p); }

}  // namespace moor
