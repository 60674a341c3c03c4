#pragma once

#include "platform/events/Event.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

namespace detail {
struct EventObserver;
struct EventRegistry;
} // namespace detail

// Where an observer's callback runs.
enum class Delivery {
    // Posted to MainQueue::shared(), in the order the events were posted.
    mainQueue,
    // At once, on the thread that posts, before post() returns.
    postingThread,
};

// Keeps an observation alive. Ending it (destroying, assigning over, or cancel()) means no
// delivery starts afterwards, also for events already posted and waiting on the main queue, and
// also when it ends from inside a callback while an event is being delivered. A callback already
// running on another thread may still finish.
class EventObservation {
public:
    EventObservation() = default;
    EventObservation(EventObservation&&) noexcept;
    EventObservation& operator=(EventObservation&&) noexcept;
    ~EventObservation();

    void cancel();

private:
    friend class EventBus;
    EventObservation(std::weak_ptr<detail::EventRegistry> registry,
                     std::shared_ptr<detail::EventObserver> observer);

    std::weak_ptr<detail::EventRegistry> registry_;
    std::shared_ptr<detail::EventObserver> observer_;
};

// The app-wide notification centre: named events go to every observer of that name, in the order
// the observers were added. Safe from any thread.
class EventBus {
public:
    using Callback = std::function<void(const Event&)>;

    EventBus();
    ~EventBus();

    EventBus(const EventBus&) = delete;
    EventBus& operator=(const EventBus&) = delete;

    void post(std::string name, std::any object = {}, UserInfo userInfo = {});

    [[nodiscard]] EventObservation observe(std::string name, Delivery delivery, Callback callback);

    static EventBus& shared();

private:
    std::shared_ptr<detail::EventRegistry> registry_;
};

} // namespace platform
