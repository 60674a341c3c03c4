#pragma once

#include "platform/concurrency/AsyncChannel.h"
#include "platform/concurrency/MainQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace plintha {

// Registers `changed` to be called after each change of some observable state (a store, a
// defaults key, ...) and returns what keeps that registration alive.
using ChangeRegistration = std::function<std::shared_ptr<void>(std::function<void()> changed)>;

// The successive results of a function over observable state: the current result first, then one
// new result per main-queue turn in which the state changed, read on the main queue. Several
// changes before the main queue gets to run give one result reflecting them all. Tracking ends
// with the stream.
template <class T>
class ObservationTrackingStream {
public:
    ObservationTrackingStream(std::function<T()> read, const ChangeRegistration& observe)
        : state_(std::make_shared<State>(std::move(read))) {
        registration_ = observe([weakState = std::weak_ptr<State>(state_)] {
            const auto state = weakState.lock();
            if (!state || state->pending.exchange(true)) return;
            platform::MainQueue::shared().post([weakState] {
                if (const auto state = weakState.lock()) {
                    state->pending = false;
                    state->channel.send(state->read());
                }
            });
        });
        state_->channel.send(state_->read());
    }

    // Blocks until there is a result. Throws platform::CancellationError once `stop` is requested.
    T next(std::stop_token stop) { return *state_->channel.next(std::move(stop)); }

private:
    struct State {
        explicit State(std::function<T()> read) : read(std::move(read)) {}

        std::function<T()> read;
        std::atomic<bool> pending = false;
        platform::AsyncChannel<T> channel;
    };

    std::shared_ptr<State> state_;
    // Declared after the state so that it ends first: no change is reported into a state that is gone.
    std::shared_ptr<void> registration_;
};

template <class Read>
ObservationTrackingStream<std::invoke_result_t<Read&>>
observationTrackingStream(Read read, const ChangeRegistration& observe) {
    return ObservationTrackingStream<std::invoke_result_t<Read&>>(std::move(read), observe);
}

} // namespace plintha
