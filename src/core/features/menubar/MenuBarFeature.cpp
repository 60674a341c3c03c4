#include "core/features/menubar/MenuBarFeature.h"

#include "core/events/AppEvents.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/dependencies/DependencyValues.h"

#include <exception>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace orvell {

using Effect = platform::Effect<MenuBarFeature::Action>;
using Send = platform::Send<MenuBarFeature::Action>;

std::array<std::string, 6> MenuBarFeature::refreshEvents() {
    return {AppEvents::trackRecognized(),          AppEvents::trackPublished(),
            AppEvents::channelPublicationStored(), AppEvents::trackEnriched(),
            AppEvents::trackSentimentChanged(),    AppEvents::trackDeleted()};
}

namespace {

// A client call that ends in one reload once it has returned.
Effect runThenComplete(std::function<void()> call) {
    return Effect::run([call = std::move(call)](Send send, std::stop_token) {
        call();
        send(MenuBarFeature::ActionCompleted{});
    });
}

Effect runCall(std::function<void()> call) {
    return Effect::run([call = std::move(call)](Send, std::stop_token) { call(); });
}

// Both triggers in one effect: the events are observed before the first tick is awaited, so once
// the timer sleeps no event can slip past.
Effect observeRefreshTriggers(platform::EventBus& events, std::shared_ptr<platform::Clock> clock) {
    const auto start = clock->now();
    return Effect::run([&events, clock = std::move(clock), start](Send send, std::stop_token stop) {
        std::vector<platform::EventObservation> observations;
        for (const auto& name : MenuBarFeature::refreshEvents()) {
            observations.push_back(
                events.observe(name, platform::Delivery::postingThread,
                               [send](const platform::Event&) { send(MenuBarFeature::Refresh{}); }));
        }
        for (auto deadline = start + MenuBarFeature::refreshInterval;;
             deadline += MenuBarFeature::refreshInterval) {
            clock->sleepUntil(deadline, stop);
            send(MenuBarFeature::Refresh{});
        }
    });
}

} // namespace

Effect MenuBarFeature::reduce(State& state, const Action& action) {
    return std::visit(
        [&](const auto& step) -> Effect {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, LoadRecentTracks>) {
                return Effect::run([persistence = recognitionPersistence](Send send, std::stop_token) {
                    std::vector<TrackWithContext> tracks;
                    try {
                        tracks = persistence.fetchRecentListensWithContext(recentTracksLimit);
                    } catch (const std::exception&) {
                        // The list keeps what it shows; the next reload tries again.
                        return;
                    }
                    send(RecentTracksLoaded{std::move(tracks)});
                });
            } else if constexpr (std::is_same_v<Step, Refresh>) {
                return Effect::send(LoadRecentTracks{});
            } else if constexpr (std::is_same_v<Step, LikeTrack>) {
                return runThenComplete(
                    [client = trackActionClient, track = step.track] { client.likeTrack(track); });
            } else if constexpr (std::is_same_v<Step, UnlikeTrack>) {
                return runThenComplete(
                    [client = trackActionClient, track = step.track] { client.unlikeTrack(track); });
            } else if constexpr (std::is_same_v<Step, ForgetTrack>) {
                return runThenComplete(
                    [client = trackActionClient, track = step.track] { client.forgetTrack(track); });
            } else if constexpr (std::is_same_v<Step, RecentTracksLoaded>) {
                state.recentTracks = step.tracks;
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, ActionCompleted>) {
                return Effect::send(Refresh{});
            } else if constexpr (std::is_same_v<Step, StartRefreshTriggers>) {
                return observeRefreshTriggers(*events, clock).cancellable(CancelID::refreshTriggers, true);
            } else if constexpr (std::is_same_v<Step, StopRefreshTriggers>) {
                return Effect::cancel(CancelID::refreshTriggers);
            } else if constexpr (std::is_same_v<Step, StartListening>) {
                return runCall(musicRecognition.start);
            } else if constexpr (std::is_same_v<Step, StopListening>) {
                return runCall(musicRecognition.stop);
            } else if constexpr (std::is_same_v<Step, RecognizeNow>) {
                return runCall(musicRecognition.recognizeNow);
            } else if constexpr (std::is_same_v<Step, ShowBrokenChannel>) {
                return runCall([opener = channelsWindowOpener, instanceID = step.instanceID] {
                    platform::dependency<platform::SharedValuesKey>()->set(selectedChannelKey,
                                                                           instanceID.rawValue);
                    opener.show();
                });
            } else if constexpr (std::is_same_v<Step, ShowHistory>) {
                return runCall(historyWindowOpener.show);
            } else if constexpr (std::is_same_v<Step, ShowChannels>) {
                return runCall(channelsWindowOpener.show);
            } else if constexpr (std::is_same_v<Step, ShowSettings>) {
                return runCall(channelsWindowOpener.showSettings);
            } else if constexpr (std::is_same_v<Step, CheckForUpdates>) {
                return runCall(tollvane.checkForUpdates);
            } else {
                static_assert(std::is_same_v<Step, FindTrack>);
                return runCall([client = enrichment, trackID = step.trackID, channelType = step.channelType] {
                    client.enrichImmediately(trackID, channelType);
                });
            }
        },
        action);
}

namespace {

std::string titles(const std::vector<TrackWithContext>& tracks) {
    std::string text = "[";
    for (std::size_t index = 0; index < tracks.size(); ++index)
        text += (index == 0 ? "\"" : ", \"") + tracks[index].track.title + "\"";
    return text + "]";
}

std::string listenText(const TrackWithContext& track) {
    return "\"" + track.track.title + "\" " + track.listen.id.toString();
}

} // namespace

std::string describe(const MenuBarFeature::State& state) {
    return "recentTracks=" + titles(state.recentTracks);
}

std::string describe(const MenuBarFeature::LikeTrack& action) {
    return "LikeTrack(" + listenText(action.track) + ")";
}

std::string describe(const MenuBarFeature::UnlikeTrack& action) {
    return "UnlikeTrack(" + listenText(action.track) + ")";
}

std::string describe(const MenuBarFeature::ForgetTrack& action) {
    return "ForgetTrack(" + listenText(action.track) + ")";
}

std::string describe(const MenuBarFeature::RecentTracksLoaded& action) {
    return "RecentTracksLoaded(" + titles(action.tracks) + ")";
}

} // namespace orvell
