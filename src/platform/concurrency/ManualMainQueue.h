#pragma once

#include "platform/concurrency/MainQueue.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

// A main queue for tests: jobs wait until the test drains them on its own thread.
class ManualMainQueue final : public MainQueue {
public:
    ManualMainQueue();

    void post(Job job) override;
    bool isCurrent() const override;

    // Runs jobs until none is left, including jobs that running ones post. Returns how many ran.
    std::size_t drain();
    std::size_t pendingCount() const;

private:
    mutable std::mutex mutex_;
    std::deque<Job> jobs_;
    std::thread::id owner_;
};

} // namespace platform
