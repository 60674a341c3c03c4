/*
 * Turns a change of a channel's credentials or settings into one announcement. The calling thread
 * first refreshes the registry's cached answers; a block queued on the main queue then raises the
 * version, logs it, calls the live observers and posts the event. The version and the observer
 * list have no lock, so they may be touched only on the main queue.
 */
#include "core/channels/registry/ChannelConfigurationState.h"

#include "core/events/AppEvents.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/events/EventBus.h"
#include "plintha/diagnosing/Log.h"

#include <algorithm>
#include <string>
#include <utility>

namespace orvell {

ChannelConfigurationState::ChannelConfigurationState(ChannelRegistry registry)
    : registry_(std::move(registry)) {}

int ChannelConfigurationState::configurationVersion() const {
    return configurationVersion_;
}

platform::StoreObservation ChannelConfigurationState::observe(platform::StoreObservation::Callback changed) {
    auto callback = std::make_shared<platform::StoreObservation::Callback>(std::move(changed));
    // The list keeps a weak_ptr and the returned observation takes the owning pointer, so dropping
    // the observation lets the entry expire.
    observers_.push_back(callback);
    return platform::StoreObservation(std::move(callback));
}

void ChannelConfigurationState::notifyConfigurationChanged() {
    registry_.refreshConfiguredStates();
    // The block owns a reference, so the state lives until the announcement has run.
    // shared_from_this needs an object already held by a shared_ptr, as both key functions make
    // it.
    platform::MainQueue::shared().post([state = shared_from_this()] { state->announceChange(); });
}

void ChannelConfigurationState::announceChange() {
    ++configurationVersion_;
    plintha::log("ChannelConfigurationState",
                 "Auth: notifyConfigurationChanged — emitting .channelConfigurationChanged, version=" +
                     std::to_string(configurationVersion_));
    std::erase_if(observers_, [](const auto& observer) { return observer.expired(); });
    // A callback may observe anew or end observations, so it works on a copy of the list.
    const auto observers = observers_;
    for (const auto& observer : observers) {
        // Locked just before its call, since an earlier callback in the same round may have ended
        // this observation.
        if (const auto callback = observer.lock()) (*callback)();
    }
    platform::EventBus::shared().post(AppEvents::channelConfigurationChanged());
}

ChannelConfigurationStateKey::Value ChannelConfigurationStateKey::liveValue() {
    return std::make_shared<ChannelConfigurationState>(platform::dependency<ChannelRegistryKey>());
}

ChannelConfigurationStateKey::Value ChannelConfigurationStateKey::testValue() {
    return std::make_shared<ChannelConfigurationState>(platform::dependency<ChannelRegistryKey>());
}

} // namespace orvell
