/*
 * Keeps posted jobs in a mutex-guarded deque until drain() runs them on the calling thread; the
 * constructing thread counts as current.
 */
#include "platform/concurrency/ManualMainQueue.h"

namespace platform {

ManualMainQueue::ManualMainQueue() : owner_(std::this_thread::get_id()) {}

void ManualMainQueue::post(Job job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
}

bool ManualMainQueue::isCurrent() const {
    return std::this_thread::get_id() == owner_;
}

std::size_t ManualMainQueue::drain() {
    std::size_t ran = 0;
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) return ran;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Run outside the lock, since a job may call post(), which takes the same mutex.
        job();
        ++ran;
    }
}

std::size_t ManualMainQueue::pendingCount() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

} // namespace platform
