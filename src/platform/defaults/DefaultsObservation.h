#pragma once

#include <functional>
#include <utility>

namespace platform {

// Keeps an observation of a defaults key alive; destroying or cancelling it stops delivery,
// including of changes already queued on the main queue.
class DefaultsObservation {
public:
    DefaultsObservation() = default;
    explicit DefaultsObservation(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~DefaultsObservation() { cancel(); }

    DefaultsObservation(DefaultsObservation&& other) noexcept
        : cancel_(std::exchange(other.cancel_, nullptr)) {}
    DefaultsObservation& operator=(DefaultsObservation&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    DefaultsObservation(const DefaultsObservation&) = delete;
    DefaultsObservation& operator=(const DefaultsObservation&) = delete;

    void cancel() {
        if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
    }

private:
    std::function<void()> cancel_;
};

} // namespace platform
