/*
 * Runs each job under one mutex, either at once or through the main queue, so that cancellation
 * and callbacks cannot overlap across threads.
 */
#include "platform/database/ObservationScheduler.h"

#include "platform/concurrency/MainQueue.h"
#include "platform/issuereporting/IssueReporting.h"

#include <exception>
#include <string>

namespace platform::detail {

void ObservationScheduler::schedule(std::function<void()> job) {
    if (cancelled_) return;
    if (delivery_ == ObservationDelivery::immediate) {
        runUnlessCancelled(job);
        return;
    }
    // Holding self keeps the scheduler alive until the job has run. shared_from_this() requires
    // that a shared_ptr already owns it.
    MainQueue::shared().post(
        [self = shared_from_this(), job = std::move(job)] { self->runUnlessCancelled(job); });
}

void ObservationScheduler::cancel() {
    std::lock_guard lock(callbackMutex_);
    cancelled_ = true;
}

void ObservationScheduler::runUnlessCancelled(const std::function<void()>& job) {
    std::lock_guard lock(callbackMutex_);
    // Checked again under the lock, since cancel() may have come between posting and running.
    if (cancelled_) return;
    // A throwing callback must not reach the writer that committed, nor the main queue.
    try {
        job();
    } catch (const std::exception& error) {
        reportIssue(std::string("A database observation callback threw: ") + error.what());
    } catch (...) {
        reportIssue("A database observation callback threw an unknown exception");
    }
}

} // namespace platform::detail
