#pragma once

#include "platform/concurrency/AsyncChannel.h"
#include "platform/concurrency/Task.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

namespace orvell {

// A stream of values that ends but never fails, read by one consumer at a time. Its source is
// released when the stream ends, when its consumer finishes it and when it is destroyed.
template <class T>
class AsyncStream {
public:
    // Gives the next value, waiting for it; nullopt at the end. Throws only CancellationError.
    using Next = std::function<std::optional<T>(std::stop_token)>;

    AsyncStream(Next next, std::function<void()> onTermination)
        : next_(std::move(next)), onTermination_(std::move(onTermination)) {}

    // A stream that has already ended.
    static AsyncStream finished() { return AsyncStream(nullptr, nullptr); }

    AsyncStream(AsyncStream&& other) noexcept
        : next_(std::exchange(other.next_, nullptr)),
          onTermination_(std::exchange(other.onTermination_, nullptr)) {}
    AsyncStream& operator=(AsyncStream&& other) noexcept {
        if (this != &other) {
            terminate();
            next_ = std::exchange(other.next_, nullptr);
            onTermination_ = std::exchange(other.onTermination_, nullptr);
        }
        return *this;
    }
    AsyncStream(const AsyncStream&) = delete;
    AsyncStream& operator=(const AsyncStream&) = delete;
    ~AsyncStream() { terminate(); }

    // The next value, waiting for it; nullopt once the stream has ended. A stop request ends the
    // stream and throws CancellationError.
    std::optional<T> next(std::stop_token stop) {
        if (!next_) return std::nullopt;
        std::optional<T> value;
        try {
            value = next_(stop);
        } catch (...) {
            terminate();
            throw;
        }
        if (!value) terminate();
        return value;
    }

    // Ends the stream for its consumer.
    void finish() { terminate(); }

private:
    void terminate() noexcept {
        next_ = nullptr;
        if (auto onTermination = std::exchange(onTermination_, nullptr)) onTermination();
    }

    Next next_;
    std::function<void()> onTermination_;
};

// Forwards the values of `source` (anything with `std::optional<T> next(std::stop_token)` that
// may throw) into an unbounded buffer on a task of its own, started at once, so that no reading
// happens on the consumer's thread and a slow consumer loses nothing. A failing source ends the
// stream quietly. Ending the stream cancels the task and waits for it.
template <class T, class Source>
AsyncStream<T> forwardingStream(std::shared_ptr<Source> source) {
    auto buffer = std::make_shared<platform::AsyncChannel<T>>();
    auto task = std::make_shared<platform::Task>([source, buffer](std::stop_token stop) {
        try {
            while (auto value = source->next(stop))
                buffer->send(std::move(*value));
        } catch (...) {
            // Cancelled, or the source failed: either way the stream just ends.
        }
        buffer->close();
    });
    return AsyncStream<T>([buffer](std::stop_token stop) { return buffer->next(std::move(stop)); },
                          [task] { task->cancel(); });
}

} // namespace orvell
