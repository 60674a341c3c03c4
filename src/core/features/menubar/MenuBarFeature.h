#pragma once

#include "core/database/ChannelInstanceID.h"
#include "core/database/ChannelType.h"
#include "core/database/TrackWithContext.h"
#include "core/features/menubar/ChannelsWindowOpenerClient.h"
#include "core/features/menubar/EnrichmentServiceClient.h"
#include "core/features/menubar/HistoryWindowOpenerClient.h"
#include "core/features/menubar/MusicRecognitionServiceClient.h"
#include "core/features/menubar/TollvaneControllerClient.h"
#include "core/persistence/RecognitionPersistence.h"
#include "core/persistence/TrackActionClient.h"
#include "platform/concurrency/Clock.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/events/EventBus.h"
#include "platform/foundation/UUID.h"
#include "platform/store/Effect.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace orvell {

// The menu-bar menu: the recent listens it lists, what its items and the per-track submenus ask
// of the recognition service, the window openers and the global track actions, and keeping the
// list current. One store of it lives as long as the process; views read only recentTracks.
struct MenuBarFeature {
    struct State {
        // Newest first, as loaded.
        std::vector<TrackWithContext> recentTracks{};

        friend bool operator==(const State&, const State&) = default;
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
    // Sent once the menu exists: from then on every app-wide event that can change a listen, and
    // every tick of the 20-second timer, leads to a refresh. Sent again, it restarts the timer.
    struct StartRefreshTriggers {
        friend bool operator==(const StartRefreshTriggers&, const StartRefreshTriggers&) = default;
    };
    struct StopRefreshTriggers {
        friend bool operator==(const StopRefreshTriggers&, const StopRefreshTriggers&) = default;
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

    using Action =
        std::variant<LoadRecentTracks, Refresh, LikeTrack, UnlikeTrack, ForgetTrack, RecentTracksLoaded,
                     ActionCompleted, StartRefreshTriggers, StopRefreshTriggers, StartListening,
                     StopListening, RecognizeNow, ShowBrokenChannel, ShowHistory, ShowChannels, ShowSettings,
                     CheckForUpdates, FindTrack>;

    enum class CancelID { refreshTriggers };

    static constexpr std::int64_t recentTracksLimit = 10;
    static constexpr std::chrono::seconds refreshInterval{20};
    // The in-memory shared value that the Channels window selects its instance by: the
    // identifier's raw text.
    static constexpr const char* selectedChannelKey = "selectedChannel";

    // The app-wide events after which the listed listens may look different.
    static std::array<std::string, 6> refreshEvents();

    RecognitionPersistence recognitionPersistence = platform::dependency<RecognitionPersistenceKey>();
    TrackActionClient trackActionClient = platform::dependency<TrackActionClientKey>();
    MusicRecognitionServiceClient musicRecognition = platform::dependency<MusicRecognitionServiceClientKey>();
    ChannelsWindowOpenerClient channelsWindowOpener = platform::dependency<ChannelsWindowOpenerClientKey>();
    HistoryWindowOpenerClient historyWindowOpener = platform::dependency<HistoryWindowOpenerClientKey>();
    TollvaneControllerClient tollvane = platform::dependency<TollvaneControllerClientKey>();
    EnrichmentServiceClient enrichment = platform::dependency<EnrichmentServiceClientKey>();
    std::shared_ptr<platform::Clock> clock = platform::dependency<platform::ClockKey>();
    platform::EventBus* events = &platform::EventBus::shared();

    platform::Effect<Action> reduce(State& state, const Action& action);
};

std::string describe(const MenuBarFeature::State& state);
std::string describe(const MenuBarFeature::LikeTrack& action);
std::string describe(const MenuBarFeature::UnlikeTrack& action);
std::string describe(const MenuBarFeature::ForgetTrack& action);
std::string describe(const MenuBarFeature::RecentTracksLoaded& action);

} // namespace orvell
