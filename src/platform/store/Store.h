#pragma once

#include "platform/concurrency/MainQueue.h"
#include "platform/issuereporting/IssueReporting.h"
#include "platform/store/Description.h"
#include "platform/store/EffectRunner.h"
#include "platform/store/Reducer.h"
#include "platform/store/StoreObservation.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

// Holds a feature's state on the main queue. Views read state(), send actions and re-render when
// an observation tells them the state changed. Destroying the store cancels its effects and
// waits for them to end.
template <Reducer Feature>
class Store {
public:
    using State = typename Feature::State;
    using Action = typename Feature::Action;

    explicit Store(State initialState, Feature feature = Feature{})
        : feature_(std::move(feature)), state_(std::move(initialState)) {}

    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const State& state() const { return state_; }

    // Reduces at once, starts the effects and, when the state changed, tells the observers.
    // Call on the main queue; effects deliver their actions there too.
    void send(const Action& action) {
        if (!MainQueue::shared().isCurrent()) {
            reportIssue("Store::send was called off the main queue; ignored " + description(action));
            return;
        }
        const State previous = state_;
        effects_.start(feature_.reduce(state_, action), deliver_);
        if (!(state_ == previous)) notifyObservers();
    }

    // `onChange` runs on the main queue after each action that changed the state, for as long as
    // the returned observation lives.
    [[nodiscard]] StoreObservation observe(StoreObservation::Callback onChange) {
        auto callback = std::make_shared<StoreObservation::Callback>(std::move(onChange));
        observers_.push_back(callback);
        return StoreObservation(std::move(callback));
    }

private:
    void notifyObservers() {
        std::erase_if(observers_, [](const auto& observer) { return observer.expired(); });
        // A callback may observe anew or end observations, so it works on a copy of the list.
        const auto observers = observers_;
        for (const auto& observer : observers) {
            if (const auto callback = observer.lock()) (*callback)();
        }
    }

    Feature feature_;
    State state_;
    std::vector<std::weak_ptr<StoreObservation::Callback>> observers_;
    std::function<void(Action)> deliver_ = [this](Action action) { send(action); };
    // Last, so effects have ended before the feature they may use goes away.
    EffectRunner effects_;
};

} // namespace platform
