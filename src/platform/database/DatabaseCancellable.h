#pragma once

#include <functional>
#include <utility>

namespace platform {

// Keeps an observation alive: cancelling, or destroying the token, stops it. Once cancel()
// returns no callback of the observation runs any more (one running on another thread is
// waited for).
class DatabaseCancellable {
public:
    DatabaseCancellable() = default;
    explicit DatabaseCancellable(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    DatabaseCancellable(DatabaseCancellable&& other) noexcept
        : cancel_(std::exchange(other.cancel_, nullptr)) {}
    DatabaseCancellable& operator=(DatabaseCancellable&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    ~DatabaseCancellable() { cancel(); }

    void cancel() {
        if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
    }

private:
    std::function<void()> cancel_;
};

} // namespace platform
