#pragma once

#include "platform/concurrency/AsyncChannel.h"
#include "platform/concurrency/Task.h"

#include <functional>
#include <stop_token>

namespace orvell {

// The one thread on which a service runs its jobs, one at a time in the order they were posted.
// Ending the queue requests the running job's stop token, drops the jobs not yet started and
// waits for the running one. A job handles its own errors.
class ServiceQueue {
public:
    using Job = std::function<void(std::stop_token stop)>;

    ServiceQueue();
    ~ServiceQueue();

    ServiceQueue(const ServiceQueue&) = delete;
    ServiceQueue& operator=(const ServiceQueue&) = delete;

    // Safe from any thread.
    void post(Job job);
    // Posts `job` and returns once it has run, rethrowing what it threw. Never from a job of this
    // queue.
    void sync(Job job);

private:
    platform::AsyncChannel<Job> jobs_;
    platform::Task worker_;
};

} // namespace orvell
