#pragma once

#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/MainQueue.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace orvell {

// Runs `operation` on the main queue from a background task and returns its value (or rethrows
// its exception). A stop request before the job starts skips the operation and ends the wait with
// platform::CancellationError, so a task cancelled on the main queue can neither change state
// there afterwards nor hang on a queue that is waiting for it. A job that has started is waited
// for even when the stop comes meanwhile (the operation itself may be what stops the task), so
// the operation may refer to the caller's locals.
template <class Operation>
std::invoke_result_t<Operation&> runOnMainQueue(std::stop_token stop, Operation operation) {
    using Result = std::invoke_result_t<Operation&>;
    using Stored = std::conditional_t<std::is_void_v<Result>, bool, Result>;
    enum class Phase { queued, running, finished, abandoned };
    struct Hop {
        std::mutex mutex;
        std::condition_variable_any changed;
        Phase phase = Phase::queued;
        std::optional<Stored> value;
        std::exception_ptr error;
    };
    auto hop = std::make_shared<Hop>();
    platform::MainQueue::shared().post([hop, stop, operation = std::move(operation)]() mutable {
        {
            std::lock_guard lock(hop->mutex);
            if (hop->phase == Phase::abandoned || stop.stop_requested()) {
                hop->phase = Phase::abandoned;
                return;
            }
            hop->phase = Phase::running;
        }
        std::optional<Stored> value;
        std::exception_ptr error;
        try {
            if constexpr (std::is_void_v<Result>) {
                operation();
                value = true;
            } else {
                value.emplace(operation());
            }
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(hop->mutex);
            hop->value = std::move(value);
            hop->error = error;
            hop->phase = Phase::finished;
        }
        hop->changed.notify_all();
    });
    std::unique_lock lock(hop->mutex);
    hop->changed.wait(lock, stop,
                      [&] { return hop->phase == Phase::finished || hop->phase == Phase::abandoned; });
    if (hop->phase == Phase::queued || hop->phase == Phase::abandoned) {
        hop->phase = Phase::abandoned;
        throw platform::CancellationError();
    }
    hop->changed.wait(lock, [&] { return hop->phase == Phase::finished; });
    if (hop->error) std::rethrow_exception(hop->error);
    if constexpr (!std::is_void_v<Result>) return std::move(*hop->value);
}

} // namespace orvell
