/*
 * Delivers named events to the observers registered for that name. The registry maps each name to
 * its observers in the order they were added; post() copies that list under the lock and then
 * calls or queues each observer without it. An EventObservation shares ownership of its observer
 * but holds the registry weakly, so it can outlive the bus. Ending it clears a flag that each
 * delivery checks just before calling back.
 */
#include "platform/events/EventBus.h"

#include "platform/concurrency/MainQueue.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {

namespace detail {
struct EventObserver {
    std::string name;
    Delivery delivery;
    EventBus::Callback callback;
    // Atomic because an observation may end on one thread while another is delivering.
    std::atomic<bool> active = true;

    void deliver(const Event& event) const {
        if (active) callback(event);
    }
};

struct EventRegistry {
    std::mutex mutex;
    std::unordered_map<std::string, std::vector<std::shared_ptr<EventObserver>>> observers;

    void remove(const std::shared_ptr<EventObserver>& observer) {
        std::lock_guard lock(mutex);
        const auto found = observers.find(observer->name);
        if (found == observers.end()) return;
        // The caller still holds the observer, so its callback is not destroyed while the mutex is
        // locked.
        std::erase(found->second, observer);
        // Dropping the empty list keeps names nobody observes from piling up in the map.
        if (found->second.empty()) observers.erase(found);
    }
};
} // namespace detail

EventObservation::EventObservation(std::weak_ptr<detail::EventRegistry> registry,
                                   std::shared_ptr<detail::EventObserver> observer)
    : registry_(std::move(registry)), observer_(std::move(observer)) {}

EventObservation::EventObservation(EventObservation&&) noexcept = default;

EventObservation& EventObservation::operator=(EventObservation&& other) noexcept {
    // Without this check, assigning an observation to itself would cancel it.
    if (this != &other) {
        cancel();
        registry_ = std::move(other.registry_);
        observer_ = std::move(other.observer_);
    }
    return *this;
}

EventObservation::~EventObservation() {
    cancel();
}

void EventObservation::cancel() {
    if (!observer_) return;
    // Cleared first: deliveries already on their way check it before calling.
    observer_->active = false;
    if (const auto registry = registry_.lock()) registry->remove(observer_);
    observer_.reset();
    registry_.reset();
}

EventBus::EventBus() : registry_(std::make_shared<detail::EventRegistry>()) {}

EventBus::~EventBus() = default;

void EventBus::post(std::string name, std::any object, UserInfo userInfo) {
    std::vector<std::shared_ptr<detail::EventObserver>> observers;
    {
        std::lock_guard lock(registry_->mutex);
        if (const auto found = registry_->observers.find(name); found != registry_->observers.end()) {
            // The copied pointers keep observers alive through the delivery, even when one ends
            // its own observation. Observers added meanwhile are not in the copy and start with
            // the next event.
            observers = found->second;
        }
    }
    if (observers.empty()) return;

    // Callbacks run without the lock held, so they may post, observe and end observations.
    const auto event =
        std::make_shared<const Event>(Event{std::move(name), std::move(object), std::move(userInfo)});
    for (const auto& observer : observers) {
        if (observer->delivery == Delivery::postingThread) {
            observer->deliver(*event);
        } else {
            // The queued task owns both observer and event, so it can run after post() has
            // returned and the bus is gone.
            MainQueue::shared().post([observer, event] { observer->deliver(*event); });
        }
    }
}

EventObservation EventBus::observe(std::string name, Delivery delivery, Callback callback) {
    auto observer = std::make_shared<detail::EventObserver>();
    observer->name = std::move(name);
    observer->delivery = delivery;
    observer->callback = std::move(callback);
    {
        std::lock_guard lock(registry_->mutex);
        registry_->observers[observer->name].push_back(observer);
    }
    return EventObservation(registry_, std::move(observer));
}

EventBus& EventBus::shared() {
    static EventBus bus;
    return bus;
}

} // namespace platform
