/*
 * Turns changes in the services around the menu into actions of MenuBarFeature, through two
 * long-running effects. The first reads and subscribes to the services inside one start block,
 * then stays in a loop over the registry's instance rows. The second sends Refresh for events and
 * for a timer. In both, the observations are locals of the running effect, so the subscriptions
 * last only while its function has not returned.
 */
#include "core/features/menubar/MenuBarSubscriptions.h"

#include "platform/store/MainQueueObservations.h"

#include <stop_token>
#include <utility>

namespace orvell {

namespace {

using Effect = platform::Effect<MenuBarFeature::Action>;
using Send = platform::Send<MenuBarFeature::Action>;
using Keeper = platform::MainQueueObservations::Keeper;

// A missing value and a value of another type both give an empty string: a stored number 7 becomes
// "", just as an absent setting does.
std::string textOf(const std::optional<platform::DefaultsValue>& value) {
    const auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
    return text ? *text : std::string();
}

} // namespace

Effect observeMenuBarServices(const MenuBarFeature& feature) {
    // The clients are copied into the effect, so it does not refer to the feature after this
    // function has returned.
    return Effect::run([recognition = feature.musicRecognition, health = feature.channelHealth,
                        tollvane = feature.tollvane, shortcuts = feature.globalShortcuts,
                        settings = feature.settings, configuration = feature.configurationState,
                        registry = feature.channelRegistry](Send send, std::stop_token stop) {
        platform::MainQueueObservations observations;
        const bool started = observations.start(stop, [=](Keeper& keep) {
            // The notification carries no value, so the status is read afresh on each call. The
            // same function serves for the first value and for later changes, as it does for the
            // next three services.
            const auto recognitionChanged = [recognition, send] {
                send(MenuBarFeature::RecognitionChanged{recognition.status()});
            };
            recognitionChanged();
            keep(recognition.observe(recognitionChanged));

            const auto healthChanged = [health, send] {
                send(MenuBarFeature::BrokenInstancesChanged{health.brokenInstances()});
            };
            healthChanged();
            keep(health.observe(healthChanged));

            const auto updateStatusChanged = [tollvane, send] {
                send(MenuBarFeature::UpdateStatusChanged{tollvane.updateStatus()});
            };
            updateStatusChanged();
            keep(tollvane.observe(updateStatusChanged));

            const auto shortcutChanged = [shortcuts, send] {
                send(MenuBarFeature::RecognizeNowShortcutChanged{
                    shortcuts.shortcut(MenuBarFeature::recognizeNowShortcutName)});
            };
            shortcutChanged();
            keep(shortcuts.observe(shortcutChanged));

            send(MenuBarFeature::LBCompatibleDisplayNameChanged{
                textOf(settings->value(MenuBarFeature::lbCompatibleDisplayNameKey))});
            // Unlike the services above, this observer is handed the new value, so the first value
            // has to be read and sent separately.
            keep(settings->observe(MenuBarFeature::lbCompatibleDisplayNameKey,
                                   [send](const std::optional<platform::DefaultsValue>& value) {
                                       send(MenuBarFeature::LBCompatibleDisplayNameChanged{textOf(value)});
                                   }));

            // There is no current value to send here, only the news that the configuration
            // changed.
            keep(configuration->observe([send] { send(MenuBarFeature::ChannelConfigurationChanged{}); }));
        });
        if (!started) return;
        auto instances = registry.observeInstances();
        // The loop tests the optional, not the list, so an empty list of rows is sent like any
        // other.
        while (auto rows = instances.next(stop))
            send(MenuBarFeature::ChannelInstancesChanged{std::move(*rows)});
        // Should the stream of rows end by itself, returning would destroy the observations and
        // end the other subscriptions; waiting keeps them.
        platform::MainQueueObservations::waitForStop(stop);
    });
}

// Both triggers in one effect: the events are observed before the first tick is awaited, so once
// the timer sleeps no event can slip past.
Effect observeRefreshTriggers(platform::EventBus& events, std::shared_ptr<platform::Clock> clock) {
    // Read when the effect is built, not when it runs, and before the clock is moved into the
    // lambda.
    const auto start = clock->now();
    return Effect::run([&events, clock = std::move(clock), start](Send send, std::stop_token stop) {
        std::vector<platform::EventObservation> observations;
        for (const auto& name : MenuBarFeature::refreshEvents()) {
            observations.push_back(
                events.observe(name, platform::Delivery::postingThread,
                               [send](const platform::Event&) { send(MenuBarFeature::Refresh{}); }));
        }
        // Each deadline is counted from the previous one, not from the time of waking, so delays
        // do not add up: the ticks stay at start plus 20, 40 and 60 seconds.
        for (auto deadline = start + MenuBarFeature::refreshInterval;;
             deadline += MenuBarFeature::refreshInterval) {
            clock->sleepUntil(deadline, stop);
            send(MenuBarFeature::Refresh{});
        }
    });
}

} // namespace orvell
