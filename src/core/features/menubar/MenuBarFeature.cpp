/*
 * Reduces the menu's actions: each one changes the state, returns an effect that calls a client or
 * sends further actions, or does both. An effect hands its result back as another action instead
 * of writing the state, as LoadRecentTracks does with RecentTracksLoaded. A new list, new instance
 * rows and a changed configuration go through the same rebuild of the channel buttons and their
 * labels. Appeared starts the refresh triggers and service subscriptions, and Disappeared cancels
 * both by the identifiers they were started under. The describe functions turn the state and some
 * of the actions into text.
 */
#include "core/features/menubar/MenuBarFeature.h"

#include "core/events/AppEvents.h"
#include "core/features/menubar/MenuBarSubscriptions.h"
#include "core/features/menubar/TrackActionEffects.h"

#include <exception>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace orvell {

using Effect = platform::Effect<MenuBarFeature::Action>;
using Send = platform::Send<MenuBarFeature::Action>;

// The size is part of the return type. A seventh name needs the 6 raised here and in the header;
// taking a name out without lowering it would leave an empty string as the last event name.
std::array<std::string, 6> MenuBarFeature::refreshEvents() {
    return {AppEvents::trackRecognized(),          AppEvents::trackPublished(),
            AppEvents::channelPublicationStored(), AppEvents::trackEnriched(),
            AppEvents::trackSentimentChanged(),    AppEvents::trackDeleted()};
}

namespace {

// A client call that ends in one reload once it has returned.
Effect runThenComplete(std::function<void()> call) {
    // The effect owns the call, since it can run after this function has returned. ActionCompleted
    // follows the call, so that the reload it leads to reads the listens after the change and not
    // before.
    return Effect::run([call = std::move(call)](Send send, std::stop_token) {
        call();
        send(MenuBarFeature::ActionCompleted{});
    });
}

// Sends nothing back. Whatever the call changes reaches the menu, if at all, through the service
// subscriptions or the refresh events.
Effect runCall(std::function<void()> call) {
    return Effect::run([call = std::move(call)](Send, std::stop_token) { call(); });
}

// Builds the listed listens' action groups afresh, keeps the labels of the buttons that are still
// offered and computes every button's label again.
Effect rebuildChannelActions(MenuBarFeature::State& state, const MenuBarFeature& feature) {
    // Starting from an empty map drops the groups of listens that have left the list.
    std::map<platform::UUID, TrackChannelActions> rebuilt;
    for (const auto& track : state.recentTracks) {
        auto groups = feature.channelActions(track);
        // A listen without groups gets no entry, so finding an entry means that there is at least
        // one group to show.
        if (!groups.empty()) rebuilt[track.listen.id] = TrackChannelActions{std::move(groups)};
    }
    // The new groups must be in the state before the next steps, because labelledActions and
    // loadLabels are given the state and not the map built here.
    state.channelActions = std::move(rebuilt);
    const auto offered = TrackActionEffects::labelledActions(state);
    // With labels for buttons A and B, and B and C now offered, A is erased, B keeps its text
    // while a new one is computed, and C has none until its label arrives. Clearing them all would
    // make B fall back to the placeholder on each reload.
    std::erase_if(state.actionLabels, [&](const auto& entry) { return !offered.contains(entry.first); });
    return TrackActionEffects::loadLabels(state);
}

} // namespace

// std::visit picks the alternative that the variant holds, and the branch for its type is chosen
// at compile time. A branch with nothing left to do after its state change returns Effect::none().
// The branches that load or call clients put copies into their effects, since an effect can
// outlive the references to state and action.
Effect MenuBarFeature::reduce(State& state, const Action& action) {
    const TrackActionEffects trackActions{notifications, errorHandler};
    return std::visit(
        [&](const auto& step) -> Effect {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, Appeared>) {
                // Sends the same actions that can also be sent singly, so starting up and
                // restarting one part share their code.
                return Effect::merge(Effect::send(LoadRecentTracks{}), Effect::send(StartRefreshTriggers{}),
                                     Effect::send(StartObservingServices{}));
            } else if constexpr (std::is_same_v<Step, Disappeared>) {
                // Both identifiers must match those given to cancellable below, or the triggers
                // and subscriptions would run on.
                return Effect::merge(Effect::cancel(CancelID::refreshTriggers),
                                     Effect::cancel(CancelID::services));
            } else if constexpr (std::is_same_v<Step, LoadRecentTracks>) {
                return Effect::run([persistence = recognitionPersistence](Send send, std::stop_token) {
                    std::vector<TrackWithContext> tracks;
                    try {
                        tracks = persistence.fetchRecentListensWithContext(recentTracksLimit);
                    } catch (const std::exception&) {
                        // The list keeps what it shows; the next reload tries again.
                        return;
                    }
                    // An empty result is sent as well and empties the list; only a failed fetch
                    // leaves the old one standing.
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
                // The list is replaced first, because the rebuild walks state.recentTracks.
                state.recentTracks = step.tracks;
                return rebuildChannelActions(state, *this);
            } else if constexpr (std::is_same_v<Step, ActionCompleted>) {
                // Leads through Refresh and LoadRecentTracks to RecentTracksLoaded, the same path
                // that a Refresh from elsewhere takes.
                return Effect::send(Refresh{});
            } else if constexpr (std::is_same_v<Step, StartRefreshTriggers>) {
                // The true cancels triggers that are still running under this identifier, so a
                // second start does not leave two timers going.
                return observeRefreshTriggers(*events, clock).cancellable(CancelID::refreshTriggers, true);
            } else if constexpr (std::is_same_v<Step, StopRefreshTriggers>) {
                return Effect::cancel(CancelID::refreshTriggers);
            } else if constexpr (std::is_same_v<Step, StartObservingServices>) {
                // The subscriptions have an identifier of their own, so stopping the refresh
                // triggers leaves them running.
                return observeMenuBarServices(*this).cancellable(CancelID::services, true);
            } else if constexpr (std::is_same_v<Step, StopObservingServices>) {
                return Effect::cancel(CancelID::services);
            } else if constexpr (std::is_same_v<Step, RecognitionChanged>) {
                state.recognition = step.status;
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, BrokenInstancesChanged>) {
                state.brokenInstances = step.instances;
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, UpdateStatusChanged>) {
                state.updateStatus = step.status;
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, RecognizeNowShortcutChanged>) {
                state.recognizeNowShortcut = step.shortcut;
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, LBCompatibleDisplayNameChanged>) {
                state.lbCompatibleDisplayName = step.name;
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, ChannelInstancesChanged>) {
                state.channelInstances = step.instances;
                // Which groups a listen gets depends on the channels' instances, so new rows
                // rebuild the groups although the list is the same.
                return rebuildChannelActions(state, *this);
            } else if constexpr (std::is_same_v<Step, ChannelConfigurationChanged>) {
                // The count is part of the state's comparison, so the new state differs from the
                // old one even if the rebuilt groups and labels compare equal.
                ++state.channelConfigurationVersion;
                return rebuildChannelActions(state, *this);
            } else if constexpr (std::is_same_v<Step, StartListening>) {
                return runCall(musicRecognition.start);
            } else if constexpr (std::is_same_v<Step, StopListening>) {
                return runCall(musicRecognition.stop);
            } else if constexpr (std::is_same_v<Step, RecognizeNow>) {
                return runCall(musicRecognition.recognizeNow);
            } else if constexpr (std::is_same_v<Step, ShowBrokenChannel>) {
                return runCall(
                    [opener = channelsWindowOpener, values = sharedValues, instanceID = step.instanceID] {
                        // The selection is stored before the window is asked for, so that it is
                        // already in place when the window opens.
                        values->set(selectedChannelKey, instanceID.rawValue);
                        opener.show();
                    });
            } else if constexpr (std::is_same_v<Step, ShowHistory>) {
                return runCall(historyWindowOpener.show);
            } else if constexpr (std::is_same_v<Step, ShowChannels>) {
                return runCall(channelsWindowOpener.show);
            } else if constexpr (std::is_same_v<Step, ShowSettings>) {
                return runCall(channelsWindowOpener.showSettings);
            } else if constexpr (std::is_same_v<Step, ShowWelcome>) {
                return runCall(channelsWindowOpener.showWelcome);
            } else if constexpr (std::is_same_v<Step, CheckForUpdates>) {
                return runCall(tollvane.checkForUpdates);
            } else if constexpr (std::is_same_v<Step, ShowReleaseNotes>) {
                return runCall(tollvane.showReleaseNotes);
            } else if constexpr (std::is_same_v<Step, FindTrack>) {
                // enrichImmediately blocks until the lookup has recorded its outcome, so it
                // belongs in an effect and not in the reducer itself. The two values are copied
                // out of the action for the same effect.
                return runCall([client = enrichment, trackID = step.trackID, channelType = step.channelType] {
                    client.enrichImmediately(trackID, channelType);
                });
            } else if constexpr (std::is_same_v<Step, OpenTrack>) {
                return trackActions.open(state, step);
            } else if constexpr (std::is_same_v<Step, PerformTrackAction>) {
                // This branch and the next call overloads of perform, told apart by the type of
                // step.
                return trackActions.perform(state, step);
            } else if constexpr (std::is_same_v<Step, PerformTrackSubAction>) {
                return trackActions.perform(state, step);
            } else {
                // Stops the build when an action is added to the variant without a branch above,
                // instead of treating it as a loaded label.
                static_assert(std::is_same_v<Step, TrackActionLabelLoaded>);
                // A label that arrives after its button went away is dropped.
                if (TrackActionEffects::labelledActions(state).contains(step.action))
                    state.actionLabels[step.action] = step.label;
                return Effect::none();
            }
        },
        action);
}

namespace {

// Titles "A" and "B" give ["A", "B"]: index 0 adds only the opening quote, later ones a comma and
// a space before it. No tracks give []. Quotes within a title are not escaped.
std::string titles(const std::vector<TrackWithContext>& tracks) {
    std::string text = "[";
    for (std::size_t index = 0; index < tracks.size(); ++index)
        text += (index == 0 ? "\"" : ", \"") + tracks[index].track.title + "\"";
    return text + "]";
}

// The listen's identifier tells apart two listens of tracks with the same title.
std::string listenText(const TrackWithContext& track) {
    return "\"" + track.track.title + "\" " + track.listen.id.toString();
}

// Quotes mark a present value, so an empty text reads "" and a missing one reads none.
std::string optionalText(const std::optional<std::string>& text) {
    return text ? "\"" + *text + "\"" : "none";
}

} // namespace

// The maps and the set are walked in key order, so equal contents give the same text whatever
// order they were filled in. Tracks appear by title only and channel instances as a count, so two
// unequal states can still read the same.
std::string describe(const MenuBarFeature::State& state) {
    std::string text = "recentTracks=" + titles(state.recentTracks);
    text += " channelActions={";
    for (const auto& [listenID, actions] : state.channelActions) {
        text += " " + listenID.toString() + ":[";
        for (const auto& group : actions.groups) {
            text += " " + group.instanceID.rawValue + "(";
            for (const auto& action : group.actions)
                text += " " + action.id;
            text += " )";
        }
        text += " ]";
    }
    text += " } actionLabels={";
    for (const auto& [id, label] : state.actionLabels)
        text += " " + describe(id) + "=\"" + label + "\"";
    text += " } channelConfigurationVersion=" + std::to_string(state.channelConfigurationVersion);
    // The flags are written as numbers: 1 for true and 0 for false.
    text += " recognition={listening=" + std::to_string(state.recognition.isListening) +
            " degraded=" + std::to_string(state.recognition.isRecognitionDegraded) +
            " recognizing=" + std::to_string(state.recognition.isRecognizing) +
            " oneShot=" + std::to_string(state.recognition.isOneShotRunning) + " status=\"" +
            state.recognition.statusText + "\"}";
    text += " brokenInstances={";
    for (const auto& instance : state.brokenInstances)
        text += " " + instance.rawValue;
    text += " } channelInstances=" + std::to_string(state.channelInstances.size());
    // The kind is written as its enumerator's number, so reordering the enumerators changes this
    // text. With an empty version nothing follows the colon.
    text += " updateStatus=" + std::to_string(static_cast<int>(state.updateStatus.kind)) + ":" +
            state.updateStatus.version;
    text += " recognizeNowShortcut=" + optionalText(state.recognizeNowShortcut);
    return text + " lbCompatibleDisplayName=\"" + state.lbCompatibleDisplayName + "\"";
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

// Gives titles without listen identifiers, which keeps the text of a whole list short.
std::string describe(const MenuBarFeature::RecentTracksLoaded& action) {
    return "RecentTracksLoaded(" + titles(action.tracks) + ")";
}

std::string describe(const MenuBarFeature::PerformTrackAction& action) {
    return "PerformTrackAction(" + describe(action.action) + ")";
}

// Names the button as well as the label, since labels for several buttons can arrive one after
// another.
std::string describe(const MenuBarFeature::TrackActionLabelLoaded& action) {
    return "TrackActionLabelLoaded(" + describe(action.action) + ", \"" + action.label + "\")";
}

} // namespace orvell
