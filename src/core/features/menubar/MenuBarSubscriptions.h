#pragma once

#include "core/features/menubar/MenuBarFeature.h"
#include "platform/store/Effect.h"

namespace orvell {

// What StartObservingServices runs: on the main queue it sends the current recognition status,
// failing instances, installable version, recognise-now shortcut and display-name setting, in
// this order, and subscribes to their changes and to the channels' configuration; then it sends
// the registry's instance rows as they are and after every change. Each change sends one action.
// The subscriptions end when the effect is cancelled.
platform::Effect<MenuBarFeature::Action> observeMenuBarServices(const MenuBarFeature& feature);

// What StartRefreshTriggers runs: a refresh after each of the refresh events and on every tick of
// the 20-second timer, until cancelled.
platform::Effect<MenuBarFeature::Action> observeRefreshTriggers(platform::EventBus& events,
                                                                std::shared_ptr<platform::Clock> clock);

} // namespace orvell
