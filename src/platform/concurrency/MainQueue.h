#pragma once

#include <functional>
#include <memory>

namespace platform {

// The serial queue that user-interface state, reducers and observable services live on.
// Live, jobs run on the Qt event loop; in tests, on a ManualMainQueue the test drains.
class MainQueue {
public:
    using Job = std::function<void()>;

    virtual ~MainQueue() = default;

    // Enqueues a job; jobs run one at a time, in the order they were posted. Safe from any thread.
    virtual void post(Job job) = 0;

    // True on the thread that runs the queue's jobs.
    virtual bool isCurrent() const = 0;

    // The process-wide main queue. Set once at start-up by the program or the test main.
    static MainQueue& shared();
    static void setShared(std::shared_ptr<MainQueue> queue);
};

} // namespace platform
