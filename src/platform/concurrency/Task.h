#pragma once

#include <functional>
#include <stop_token>
#include <thread>

namespace platform {

// A unit of background work on its own thread. Cancelling requests its stop token; every wait
// inside should be interruptible (Clock::sleepFor, AsyncChannel::next). The destructor cancels
// and joins, so a service that owns its tasks cannot outlive them.
//
// A CancellationError escaping the body is the normal end of a cancelled task and is swallowed;
// any other escaping exception is reported as an issue.
class Task {
public:
    using Body = std::function<void(std::stop_token)>;

    Task() = default;
    explicit Task(Body body);

    Task(Task&&) noexcept = default;
    // Cancels and joins the task this one held before.
    Task& operator=(Task&&) noexcept = default;

    void cancel();
    void join();

    // True until the task has been joined (or for a default-constructed Task, never).
    bool joinable() const { return thread_.joinable(); }

private:
    std::jthread thread_;
};

} // namespace platform
