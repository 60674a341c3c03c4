#pragma once

#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

namespace platform {

// A value that is only touched under its own mutex.
template <class T>
class LockIsolated {
public:
    LockIsolated() = default;
    explicit LockIsolated(T value) : value_(std::move(value)) {}

    // Runs `body` with the value under the lock; the result is returned by value so no reference
    // to the guarded state escapes. `body` must not reach this LockIsolated again.
    template <class Body>
    std::invoke_result_t<Body, T&> withValue(Body&& body) {
        std::lock_guard lock(mutex_);
        return std::invoke(std::forward<Body>(body), value_);
    }

    T value() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    void setValue(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

} // namespace platform
