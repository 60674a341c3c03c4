#pragma once

#include <functional>
#include <memory>

namespace platform {

// Keeps a change callback registered for as long as it lives. Ending it, even from inside the
// callback, stops further calls; it may outlive what it observes.
class StoreObservation {
public:
    using Callback = std::function<void()>;

    StoreObservation() = default;
    explicit StoreObservation(std::shared_ptr<Callback> callback) : callback_(std::move(callback)) {}

    void cancel() { callback_.reset(); }

private:
    std::shared_ptr<Callback> callback_;
};

} // namespace platform
