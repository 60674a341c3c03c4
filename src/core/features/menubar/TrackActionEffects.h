#pragma once

#include "core/features/menubar/MenuBarFeature.h"
#include "platform/store/Effect.h"

#include <memory>

namespace orvell {

// The effects of the channels' per-track actions that the menu offers. They run off the main
// queue, where the actions' closures may block on a service. Every choice runs on its own, also
// while an earlier run of the same action still goes on, and is not cancelled with the menu. A
// failure is told to the user as a notification and reported to error tracking. An action that
// the state no longer holds, because the list or the channels changed meanwhile, does nothing.
struct TrackActionEffects {
    NotificationServiceClient notifications;
    std::shared_ptr<plintha::ErrorHandler> errorHandler;

    platform::Effect<MenuBarFeature::Action> open(const MenuBarFeature::State& state,
                                                  const MenuBarFeature::OpenTrack& choice) const;
    platform::Effect<MenuBarFeature::Action> perform(const MenuBarFeature::State& state,
                                                     const MenuBarFeature::PerformTrackAction& choice) const;
    platform::Effect<MenuBarFeature::Action>
    perform(const MenuBarFeature::State& state, const MenuBarFeature::PerformTrackSubAction& choice) const;

    // Computes the label of every action button of the listed listens, each on its own.
    static platform::Effect<MenuBarFeature::Action> loadLabels(const MenuBarFeature::State& state);
    // The identifiers of the actions shown as buttons with a computed label.
    static std::set<TrackActionID> labelledActions(const MenuBarFeature::State& state);
};

} // namespace orvell
