/*
 * Holds the process-wide main queue in one function-local static, loaded and stored atomically;
 * setShared() must run before the first shared().
 */
#include "platform/concurrency/MainQueue.h"

#include <atomic>
#include <stdexcept>

namespace platform {

namespace {
std::shared_ptr<MainQueue>& sharedQueue() {
    static std::shared_ptr<MainQueue> queue;
    return queue;
}
} // namespace

MainQueue& MainQueue::shared() {
    auto queue = std::atomic_load(&sharedQueue());
    if (!queue) throw std::logic_error("MainQueue::shared() used before MainQueue::setShared()");
    // The reference carries no ownership; a shared_ptr must keep the queue alive.
    return *queue;
}

void MainQueue::setShared(std::shared_ptr<MainQueue> queue) {
    std::atomic_store(&sharedQueue(), std::move(queue));
}

} // namespace platform
