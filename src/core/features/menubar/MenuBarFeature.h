#pragma once

#include "core/channels/registry/ChannelConfigurationState.h"
#include "core/channels/registry/ChannelRegistry.h"
#include "core/channels/registry/ChannelTrackActionProvider.h"
#include "core/clients/NotificationServiceClient.h"
#include "core/database/ChannelInstance.h"
#include "core/database/ChannelInstanceID.h"
#include "core/database/ChannelType.h"
#include "core/database/TrackWithContext.h"
#include "core/features/menubar/ChannelHealthServiceClient.h"
#include "core/features/menubar/ChannelsWindowOpenerClient.h"
#include "core/features/menubar/EnrichmentServiceClient.h"
#include "core/features/menubar/GlobalShortcutClient.h"
#include "core/features/menubar/HistoryWindowOpenerClient.h"
#include "core/features/menubar/MusicRecognitionServiceClient.h"
#include "core/features/menubar/TollvaneControllerClient.h"
#include "core/features/menubar/TrackActionID.h"
#include "core/features/menubar/TrackChannelActions.h"
#include "core/persistence/RecognitionPersistence.h"
#include "core/persistence/TrackActionClient.h"
#include "platform/concurrency/Clock.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/events/EventBus.h"
#include "platform/foundation/UUID.h"
#include "platform/store/Effect.h"
#include "plintha/errortracking/ErrorHandlerKey.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace orvell {

// The menu-bar menu and its icon: everything they show, kept current by subscriptions to the
// services while the menu exists, and everything their items do. One store of it lives as long
// as the process; the tray renders only its state and sends it actions.
struct MenuBarFeature {
    struct State {
        // Newest first, as loaded.
        std::vector<TrackWithContext> recentTracks{};
        // The channels' action groups of each listed listen that has any, by the listen's
        // identifier; built again whenever the list or the channels change.
        std::map<platform::UUID, TrackChannelActions> channelActions{};
        // The labels computed for the action buttons of the listed listens; a button without one
        // shows "…".
        std::map<TrackActionID, std::string> actionLabels{};
        // Counts the changes of the channels' configuration that were heard, so that each one
        // renders the menu again: what an action offers may depend on it.
        int channelConfigurationVersion = 0;
        MusicRecognitionStatus recognition{};
        // The enabled instances that fail to publish.
        std::set<ChannelInstanceID> brokenInstances{};
        // The registry's instance rows, for the names of instances.
        std::vector<ChannelInstance> channelInstances{};
        MenuBarUpdateStatus updateStatus{};
        // The combination recorded for the global shortcut that recognises at once.
        std::optional<std::string> recognizeNowShortcut{};
        // The setting "lbCompatible1DisplayName".
        std::string lbCompatibleDisplayName{};

        friend bool operator==(const State&, const State&) = default;
    };

    // Sent once the menu exists: loads the list, starts its refresh triggers and the
    // subscriptions to the services.
    struct Appeared {
        friend bool operator==(const Appeared&, const Appeared&) = default;
    };
    // Ends the refresh triggers and the subscriptions.
    struct Disappeared {
        friend bool operator==(const Disappeared&, const Disappeared&) = default;
    };
    struct LoadRecentTracks {
        friend bool operator==(const LoadRecentTracks&, const LoadRecentTracks&) = default;
    };
    struct Refresh {
        friend bool operator==(const Refresh&, const Refresh&) = default;
    };
    struct LikeTrack {
        TrackWithContext track{};
        friend bool operator==(const LikeTrack&, const LikeTrack&) = default;
    };
    struct UnlikeTrack {
        TrackWithContext track{};
        friend bool operator==(const UnlikeTrack&, const UnlikeTrack&) = default;
    };
    struct ForgetTrack {
        TrackWithContext track{};
        friend bool operator==(const ForgetTrack&, const ForgetTrack&) = default;
    };
    struct RecentTracksLoaded {
        std::vector<TrackWithContext> tracks{};
        friend bool operator==(const RecentTracksLoaded&, const RecentTracksLoaded&) = default;
    };
    struct ActionCompleted {
        friend bool operator==(const ActionCompleted&, const ActionCompleted&) = default;
    };
    // From then on every app-wide event that can change a listen, and every tick of the 20-second
    // timer, leads to a refresh. Sent again, it restarts the timer.
    struct StartRefreshTriggers {
        friend bool operator==(const StartRefreshTriggers&, const StartRefreshTriggers&) = default;
    };
    struct StopRefreshTriggers {
        friend bool operator==(const StopRefreshTriggers&, const StopRefreshTriggers&) = default;
    };
    // Subscribes to the recognition, channel-health and update services, the global shortcuts,
    // the channel registry, the channels' configuration and the settings: their current values
    // arrive at once, then every change. Sent again, it subscribes anew.
    struct StartObservingServices {
        friend bool operator==(const StartObservingServices&, const StartObservingServices&) = default;
    };
    struct StopObservingServices {
        friend bool operator==(const StopObservingServices&, const StopObservingServices&) = default;
    };
    struct RecognitionChanged {
        MusicRecognitionStatus status{};
        friend bool operator==(const RecognitionChanged&, const RecognitionChanged&) = default;
    };
    struct BrokenInstancesChanged {
        std::set<ChannelInstanceID> instances{};
        friend bool operator==(const BrokenInstancesChanged&, const BrokenInstancesChanged&) = default;
    };
    struct UpdateStatusChanged {
        MenuBarUpdateStatus status{};
        friend bool operator==(const UpdateStatusChanged&, const UpdateStatusChanged&) = default;
    };
    struct RecognizeNowShortcutChanged {
        std::optional<std::string> shortcut{};
        friend bool operator==(const RecognizeNowShortcutChanged&,
                               const RecognizeNowShortcutChanged&) = default;
    };
    struct LBCompatibleDisplayNameChanged {
        std::string name{};
        friend bool operator==(const LBCompatibleDisplayNameChanged&,
                               const LBCompatibleDisplayNameChanged&) = default;
    };
    struct ChannelInstancesChanged {
        std::vector<ChannelInstance> instances{};
        friend bool operator==(const ChannelInstancesChanged&, const ChannelInstancesChanged&) = default;
    };
    struct ChannelConfigurationChanged {
        friend bool operator==(const ChannelConfigurationChanged&,
                               const ChannelConfigurationChanged&) = default;
    };
    struct StartListening {
        friend bool operator==(const StartListening&, const StartListening&) = default;
    };
    struct StopListening {
        friend bool operator==(const StopListening&, const StopListening&) = default;
    };
    struct RecognizeNow {
        friend bool operator==(const RecognizeNow&, const RecognizeNow&) = default;
    };
    // Selects the instance in the Channels window, then opens that window.
    struct ShowBrokenChannel {
        ChannelInstanceID instanceID{};
        friend bool operator==(const ShowBrokenChannel&, const ShowBrokenChannel&) = default;
    };
    struct ShowHistory {
        friend bool operator==(const ShowHistory&, const ShowHistory&) = default;
    };
    struct ShowChannels {
        friend bool operator==(const ShowChannels&, const ShowChannels&) = default;
    };
    struct ShowSettings {
        friend bool operator==(const ShowSettings&, const ShowSettings&) = default;
    };
    struct ShowWelcome {
        friend bool operator==(const ShowWelcome&, const ShowWelcome&) = default;
    };
    struct ShowReleaseNotes {
        friend bool operator==(const ShowReleaseNotes&, const ShowReleaseNotes&) = default;
    };
    struct CheckForUpdates {
        friend bool operator==(const CheckForUpdates&, const CheckForUpdates&) = default;
    };
    // Looks the track up on the service again after a failed lookup. The outcome shows when the
    // track-enriched event reloads the list.
    struct FindTrack {
        platform::UUID trackID{};
        ChannelType channelType{};
        friend bool operator==(const FindTrack&, const FindTrack&) = default;
    };
    // Runs a channel's action that shows the track on its service; a failure goes unmentioned.
    struct OpenTrack {
        TrackActionID action{};
        friend bool operator==(const OpenTrack&, const OpenTrack&) = default;
    };
    // Runs a channel's action, then computes its label again. A failure is told to the user and
    // reported to error tracking.
    struct PerformTrackAction {
        TrackActionID action{};
        friend bool operator==(const PerformTrackAction&, const PerformTrackAction&) = default;
    };
    // Runs one entry of a channel action's submenu. A failure is told to the user and reported to
    // error tracking under the entry's own label.
    struct PerformTrackSubAction {
        TrackActionID action{};
        std::string subActionID{};
        friend bool operator==(const PerformTrackSubAction&, const PerformTrackSubAction&) = default;
    };
    struct TrackActionLabelLoaded {
        TrackActionID action{};
        std::string label{};
        friend bool operator==(const TrackActionLabelLoaded&, const TrackActionLabelLoaded&) = default;
    };

    using Action =
        std::variant<Appeared, Disappeared, LoadRecentTracks, Refresh, LikeTrack, UnlikeTrack, ForgetTrack,
                     RecentTracksLoaded, ActionCompleted, StartRefreshTriggers, StopRefreshTriggers,
                     StartObservingServices, StopObservingServices, RecognitionChanged,
                     BrokenInstancesChanged, UpdateStatusChanged, RecognizeNowShortcutChanged,
                     LBCompatibleDisplayNameChanged, ChannelInstancesChanged, ChannelConfigurationChanged,
                     StartListening, StopListening, RecognizeNow, ShowBrokenChannel, ShowHistory,
                     ShowChannels, ShowSettings, ShowWelcome, ShowReleaseNotes, CheckForUpdates, FindTrack,
                     OpenTrack, PerformTrackAction, PerformTrackSubAction, TrackActionLabelLoaded>;

    enum class CancelID { refreshTriggers, services, actionLabels };

    static constexpr std::int64_t recentTracksLimit = 10;
    static constexpr std::chrono::seconds refreshInterval{20};
    // The in-memory shared value that the Channels window selects its instance by: the
    // identifier's raw text.
    static constexpr const char* selectedChannelKey = "selectedChannel";
    // The global shortcut whose combination the one-shot recognition item shows.
    static constexpr const char* recognizeNowShortcutName = "recognizeNow";
    static constexpr const char* lbCompatibleDisplayNameKey = "lbCompatible1DisplayName";

    // The app-wide events after which the listed listens may look different.
    static std::array<std::string, 6> refreshEvents();

    RecognitionPersistence recognitionPersistence = platform::dependency<RecognitionPersistenceKey>();
    TrackActionClient trackActionClient = platform::dependency<TrackActionClientKey>();
    MusicRecognitionServiceClient musicRecognition = platform::dependency<MusicRecognitionServiceClientKey>();
    ChannelHealthServiceClient channelHealth = platform::dependency<ChannelHealthServiceClientKey>();
    TollvaneControllerClient tollvane = platform::dependency<TollvaneControllerClientKey>();
    GlobalShortcutClient globalShortcuts = platform::dependency<GlobalShortcutClientKey>();
    ChannelsWindowOpenerClient channelsWindowOpener = platform::dependency<ChannelsWindowOpenerClientKey>();
    HistoryWindowOpenerClient historyWindowOpener = platform::dependency<HistoryWindowOpenerClientKey>();
    EnrichmentServiceClient enrichment = platform::dependency<EnrichmentServiceClientKey>();
    NotificationServiceClient notifications = platform::dependency<NotificationServiceClientKey>();
    ChannelRegistry channelRegistry = platform::dependency<ChannelRegistryKey>();
    std::shared_ptr<ChannelConfigurationState> configurationState =
        platform::dependency<ChannelConfigurationStateKey>();
    std::shared_ptr<platform::UserDefaults> settings = platform::dependency<platform::UserDefaultsKey>();
    std::shared_ptr<platform::SharedValues> sharedValues = platform::dependency<platform::SharedValuesKey>();
    std::shared_ptr<plintha::ErrorHandler> errorHandler = platform::dependency<plintha::ErrorHandlerKey>();
    std::shared_ptr<platform::Clock> clock = platform::dependency<platform::ClockKey>();
    platform::EventBus* events = &platform::EventBus::shared();
    // The action groups of the enabled and configured instances for one listen. Main queue.
    std::function<std::vector<ChannelTrackActionProvider::ChannelActions>(const TrackWithContext& track)>
        channelActions = &ChannelTrackActionProvider::channelActions;

    platform::Effect<Action> reduce(State& state, const Action& action);
};

std::string describe(const MenuBarFeature::State& state);
std::string describe(const MenuBarFeature::LikeTrack& action);
std::string describe(const MenuBarFeature::UnlikeTrack& action);
std::string describe(const MenuBarFeature::ForgetTrack& action);
std::string describe(const MenuBarFeature::RecentTracksLoaded& action);
std::string describe(const MenuBarFeature::PerformTrackAction& action);
std::string describe(const MenuBarFeature::TrackActionLabelLoaded& action);

} // namespace orvell
