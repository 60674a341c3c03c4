/*
 * Turns a menu choice into an effect that runs a channel's closure on a track. open and both
 * perform overloads first look the choice up in the state with find and return an empty effect
 * when it is gone; the run then works on copies, not on the state. A failed perform goes to
 * reportFailure, and a successful action sends its new label back as TrackActionLabelLoaded.
 * loadLabels and labelledActions both walk the buttons through forEachButton, so they agree on
 * which actions carry a label.
 */
#include "core/features/menubar/TrackActionEffects.h"

#include "core/features/menubar/TrackMenuItemModel.h"
#include "platform/l10n/Localized.h"
#include "plintha/strings/StringExtensions.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace orvell {

namespace {

using Feature = MenuBarFeature;
using Effect = platform::Effect<Feature::Action>;
using Send = platform::Send<Feature::Action>;

// An action chosen twice runs twice side by side, and each run sends the label it leaves. Reading a
// label and sending it happen together, so the label to arrive last is the one read last, which has
// seen every run that finished before it.
std::mutex labelAfterRunMutex;

// A chosen action with what it runs on.
struct Chosen {
    TrackWithContext track;
    ChannelTrackAction action;
    std::string channelName;
};

// The pointer leads into the state's own list and is valid only as long as that list is unchanged,
// so whatever runs later must copy the track.
const TrackWithContext* listedTrack(const Feature::State& state, const platform::UUID& listenID) {
    const auto found = std::ranges::find_if(
        state.recentTracks, [&](const TrackWithContext& track) { return track.listen.id == listenID; });
    return found == state.recentTracks.end() ? nullptr : &*found;
}

// Narrows down by listen, then instance, then action, and gives nothing at the first step that
// fails: with a group that offers just "scrobble", an id with the action "post" gets as far as the
// group and ends there.
std::optional<Chosen> find(const Feature::State& state, const TrackActionID& id) {
    const auto* track = listedTrack(state, id.listenID);
    const auto actions = state.channelActions.find(id.listenID);
    // Actions without their track are of no use, as the closures take the track, so an entry left
    // for a listen outside the list counts as gone.
    if (track == nullptr || actions == state.channelActions.end()) return std::nullopt;
    const auto& groups = actions->second.groups;
    const auto group =
        std::ranges::find(groups, id.instanceID, &ChannelTrackActionProvider::ChannelActions::instanceID);
    if (group == groups.end()) return std::nullopt;
    const auto action = std::ranges::find(group->actions, id.actionID, &ChannelTrackAction::id);
    if (action == group->actions.end()) return std::nullopt;
    return Chosen{*track, *action, group->channelName};
}

// metadataKey is "action" or "subAction" and tells the two kinds of identifier apart in the error
// report. The notice has the label in lower case, as it stands inside a sentence.
void reportFailure(const TrackActionEffects& effects, const std::exception& error,
                   const TrackWithContext& track, const std::string& label, const std::string& metadataKey,
                   const std::string& id, const std::string& channelName) {
    effects.notifications.postNotification(
        platform::localized("menuBar.trackAction.error.notification.title", "Action Failed",
                            "Title of the notification shown when a channel's action on a track failed."),
        platform::localized(
            "menuBar.trackAction.error.notification.body %@ %@ %@", "Couldn't {} on {}: {}",
            "Body of the notification shown when a channel's action on a track failed. The "
            "placeholders are the action's name in lower case, the channel's name and the error.",
            plintha::lowercased(label), channelName, std::string(error.what())),
        std::nullopt, {});
    effects.errorHandler->handle(
        error, {{"trackID", track.listen.id.toString()}, {metadataKey, id}, {"channel", channelName}});
}

// Calls `visit` with the listen, the identifier and the closures of every action button of the
// listed listens.
template <class Visit>
void forEachButton(const Feature::State& state, const Visit& visit) {
    // Goes by channelActions, so an entry whose listen is not in the list is skipped. The visitor
    // gets references into the state and must copy what it keeps.
    for (const auto& [listenID, actions] : state.channelActions) {
        const auto* track = listedTrack(state, listenID);
        if (track == nullptr) continue;
        for (const auto& group : actions.groups) {
            for (const auto& action : buttonActions(group))
                visit(*track, TrackActionID{listenID, group.instanceID, action.id}, action);
        }
    }
}

} // namespace

Effect TrackActionEffects::open(const Feature::State& state, const Feature::OpenTrack& choice) const {
    auto chosen = find(state, choice.action);
    if (!chosen) return Effect::none();
    // A stop request and a real failure end alike here, so the token is passed on but not checked
    // afterwards.
    return Effect::run([chosen = std::move(*chosen)](Send, std::stop_token stop) {
        try {
            chosen.action.perform(chosen.track, stop);
        } catch (const std::exception&) {
            // Opening is a convenience; the user sees that nothing opened.
        }
    });
}

Effect TrackActionEffects::perform(const Feature::State& state,
                                   const Feature::PerformTrackAction& choice) const {
    auto chosen = find(state, choice.action);
    if (!chosen) return Effect::none();
    // Copies the whole struct, so the run does not depend on this object still being there.
    return Effect::run(
        [effects = *this, chosen = std::move(*chosen), id = choice.action](Send send, std::stop_token stop) {
            try {
                chosen.action.perform(chosen.track, stop);
            } catch (const std::exception& error) {
                // An exception after a stop request is taken as a consequence of the stop, so the
                // user hears nothing of it.
                if (stop.stop_requested()) return;
                reportFailure(effects, error, chosen.track, chosen.action.label(chosen.track), "action",
                              chosen.action.id, chosen.channelName);
                return;
            }
            // Locked only after perform has returned, so slow actions still overlap. Without the
            // lock, one run could read "Scrobble (1)", a second could read and send "Scrobble
            // (2)", and the first would then overwrite it with the older text.
            const std::lock_guard lock(labelAfterRunMutex);
            send(Feature::TrackActionLabelLoaded{id, chosen.action.label(chosen.track)});
        });
}

Effect TrackActionEffects::perform(const Feature::State& state,
                                   const Feature::PerformTrackSubAction& choice) const {
    const auto chosen = find(state, choice.action);
    if (!chosen) return Effect::none();
    const auto& subActions = chosen->action.subActions;
    const auto subAction = std::ranges::find(subActions, choice.subActionID, &ChannelTrackSubAction::id);
    if (subAction == subActions.end()) return Effect::none();
    // subActions refers into the local chosen, which is gone when the effect runs, so the
    // sub-action is copied. Its label is fixed text, so no new label is sent after success.
    return Effect::run([effects = *this, track = chosen->track, subAction = *subAction,
                        channelName = chosen->channelName](Send, std::stop_token stop) {
        try {
            subAction.perform(track, stop);
        } catch (const std::exception& error) {
            if (stop.stop_requested()) return;
            reportFailure(effects, error, track, subAction.label, "subAction", subAction.id, channelName);
        }
    });
}

Effect TrackActionEffects::loadLabels(const Feature::State& state) {
    std::vector<Effect> loads;
    forEachButton(
        state, [&](const TrackWithContext& track, const TrackActionID& id, const ChannelTrackAction& action) {
            // The label closure is only copied here and is called inside the effect, because it
            // may block.
            loads.push_back(Effect::run([track, id, label = action.label](Send send, std::stop_token) {
                send(Feature::TrackActionLabelLoaded{id, label(track)});
            }));
        });
    // Without buttons there is nothing to load, but loads begun for an earlier state may still be
    // going and would send labels for it, so they are cancelled instead of returning an empty
    // effect.
    if (loads.empty()) return Effect::cancel(Feature::CancelID::actionLabels);
    return Effect::merge(std::move(loads)).cancellable(Feature::CancelID::actionLabels, true);
}

// Collects the identifiers without calling a label closure, so it does not block on a service.
std::set<TrackActionID> TrackActionEffects::labelledActions(const Feature::State& state) {
    std::set<TrackActionID> ids;
    forEachButton(state, [&](const TrackWithContext&, const TrackActionID& id, const ChannelTrackAction&) {
        ids.insert(id);
    });
    return ids;
}

} // namespace orvell
