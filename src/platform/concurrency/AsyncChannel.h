#pragma once

#include "platform/concurrency/CancellationError.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace platform {

// A closable stream of values from any number of producers to any number of consumers, in the
// order they were sent. Values sent before close() are still delivered.
template <class T>
class AsyncChannel {
public:
    // Returns false, dropping the value, once the channel is closed.
    bool send(T value) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return false;
            values_.push_back(std::move(value));
        }
        changed_.notify_one();
        return true;
    }

    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
    }

    bool isClosed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

    // Blocks until a value is there. nullopt once the channel is closed and drained. Throws
    // CancellationError when `stop` is requested, even with values waiting: a cancelled consumer
    // takes nothing more.
    std::optional<T> next(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, stop, [this] { return !values_.empty() || closed_; });
        if (stop.stop_requested()) throw CancellationError();
        if (values_.empty()) return std::nullopt;
        T value = std::move(values_.front());
        values_.pop_front();
        return value;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<T> values_;
    bool closed_ = false;
};

} // namespace platform
