#pragma once

#include "platform/concurrency/Clock.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/Task.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace plintha {

namespace detail {

inline platform::Clock::Duration seconds(double value) {
    return std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(value));
}

template <class T, class Operation>
void fulfil(std::promise<T>& promise, Operation& operation) {
    try {
        if constexpr (std::is_void_v<T>) {
            operation();
            promise.set_value();
        } else {
            promise.set_value(operation());
        }
    } catch (...) {
        promise.set_exception(std::current_exception());
    }
}

} // namespace detail

// An operation that runs on a thread of its own once its delay has passed. Like every task it is
// owned: destroying the handle cancels it and waits for it, so keep the handle for as long as the
// operation should stay due.
template <class T>
class DelayedTask {
public:
    DelayedTask(platform::Task task, std::future<T> result)
        : task_(std::move(task)), result_(std::move(result)) {}

    // Cancelled during the delay, the operation never runs.
    void cancel() { task_.cancel(); }

    // Waits for the end: the operation's value or exception, or platform::CancellationError when
    // the task was cancelled before the operation started. Call at most once.
    T value() { return result_.get(); }

private:
    platform::Task task_;
    std::future<T> result_;
};

// Starts a task that sleeps `seconds` on the clock dependency, then runs `operation`. A delay of 0
// or less runs it at once.
template <class Operation>
DelayedTask<std::invoke_result_t<Operation&>> delayed(double seconds, Operation operation) {
    using T = std::invoke_result_t<Operation&>;
    struct State {
        Operation operation;
        std::promise<T> promise;
    };
    auto state = std::make_shared<State>(State{std::move(operation), {}});
    auto result = state->promise.get_future();
    auto clock = platform::dependency<platform::ClockKey>();
    platform::Task task([state, clock, seconds](std::stop_token stop) {
        if (seconds > 0) {
            try {
                clock->sleepFor(detail::seconds(seconds), stop);
            } catch (...) {
                state->promise.set_exception(std::current_exception());
                return;
            }
        }
        detail::fulfil(state->promise, state->operation);
    });
    return DelayedTask<T>(std::move(task), std::move(result));
}

// Sleeps `seconds` on the clock dependency; returns early, without error, once `stop` is
// requested, and at once for 0 or less.
void wait(double seconds, std::stop_token stop);

// Runs `operation` on the main queue and returns its value (or rethrows its exception): inline
// when called there, otherwise posted while the caller blocks. Never call it from a thread the
// main queue is itself waiting for. Throws std::future_error when the main queue drops the job
// unrun.
template <class Operation>
std::invoke_result_t<Operation&> executeOnMainThread(Operation&& operation) {
    using T = std::invoke_result_t<Operation&>;
    auto& queue = platform::MainQueue::shared();
    if (queue.isCurrent()) return operation();

    // The job owns the promise, so a job dropped unrun breaks it rather than leaving us waiting.
    auto promise = std::make_shared<std::promise<T>>();
    auto result = promise->get_future();
    queue.post([promise, &operation] { detail::fulfil(*promise, operation); });
    return result.get();
}

} // namespace plintha
