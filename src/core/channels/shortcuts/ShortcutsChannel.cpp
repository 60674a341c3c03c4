/*
 * Sends a track as JSON to a Shortcuts workflow on two paths. write() serves the automatic
 * workflow from the channel's configuration, uses the clients fetched at construction and stores a
 * publication after the run. The menu action serves the manual workflow from the user defaults,
 * looks its clients up when it is performed and stores no publication. Both paths build their
 * input with workflowInput(), so a workflow gets the same format either way.
 */
#include "core/channels/shortcuts/ShortcutsChannel.h"

#include "core/channels/shortcuts/ShortcutsError.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

namespace orvell {

namespace {

constexpr int jsonIndent = 2;

// An absent setting and a blank one both count as no workflow. The setting is read on each call,
// so a change takes effect at the next one; a name that is not blank is returned untrimmed.
std::optional<std::string> manualWorkflow() {
    auto name = platform::dependency<platform::UserDefaultsKey>()
                    ->stringValue("shortcutsManualWorkflow")
                    .value_or("");
    if (plintha::isBlank(name)) return std::nullopt;
    return name;
}

} // namespace

std::string ShortcutsChannel::defaultDisplayName() {
    return platform::localized("channel.shortcuts.displayName", "Shortcuts",
                               "Name of a new Shortcuts channel: the name of the Shortcuts app in the "
                               "user's language");
}

// Looks only at the manual workflow; the "autoWorkflow" of a single channel plays no part.
bool ShortcutsChannel::isTypeConfigured() {
    return manualWorkflow().has_value();
}

ShortcutsChannel::ShortcutsChannel(ChannelInstanceID instanceID, std::string displayName,
                                   ChannelInstance::Configuration config)
    : OutputChannelOf(std::move(instanceID), std::move(displayName), std::move(config)),
      activeEnrichmentChannelTypes_(platform::dependency<ActiveEnrichmentChannelTypesClientKey>()),
      publicationPersistence_(platform::dependency<ChannelPublicationPersistenceKey>()),
      shortcutsRunner_(platform::dependency<ShortcutsRunnerClientKey>()) {}

std::vector<ChannelTrackAction> ShortcutsChannel::trackActions() const {
    const auto workflow = manualWorkflow();
    if (!workflow) return {};
    const auto always = [](const TrackWithContext&) { return true; };
    // The action keeps its own copy of the name, so it runs the workflow its label shows even if
    // the setting changes afterwards. It does not capture the channel, so it can outlive it.
    return {{
        .id = "sendToWorkflow",
        .label = ChannelTrackAction::fixedLabel(
            platform::localized("channel.trackAction.shortcuts.send", "Send track to '{}'",
                                "Menu action that runs the manual Shortcuts workflow with a track; the "
                                "argument is the workflow's name",
                                *workflow)),
        .isAvailable = always,
        .isEnabled = always,
        .perform = [workflow = *workflow](const TrackWithContext& listen,
                                          std::stop_token stop) { sendToWorkflow(listen, workflow, stop); },
    }};
}

void ShortcutsChannel::write(const TrackWithContext& listen, std::stop_token stop) const {
    // A missing entry is treated like an empty one: the write ends with a warning, without an
    // exception and without a stored publication.
    const auto found = config().find("autoWorkflow");
    const auto workflow = found == config().end() ? std::string() : found->second;
    if (plintha::isBlank(workflow)) {
        plintha::logWarning(logCategory, "No automatic workflow configured, skipping");
        return;
    }
    // The run comes before the store, so a run that throws, through failure or a stop, leaves no
    // publication behind.
    shortcutsRunner_.run(workflow, workflowInput(listen, activeEnrichmentChannelTypes_), stop);
    publicationPersistence_.store(listen.listen.id, instanceID(), std::nullopt, std::nullopt);
}

std::string ShortcutsChannel::encodeTrackJSON(const ExportableTrack& track) {
    const nlohmann::json json = track;
    // dump() throws type_error for a string that is not valid UTF-8; callers then see a
    // ShortcutsError with a localised reason instead of an exception of the JSON library.
    try {
        return json.dump(jsonIndent);
    } catch (const nlohmann::json::type_error&) {
        throw ShortcutsError(ShortcutsError::Case::executionFailed,
                             platform::localized("channel.shortcuts.execution.jsonEncodingFailed",
                                                 "Failed to encode JSON",
                                                 "Why a Shortcuts workflow could not run: its input "
                                                 "could not be made"));
    }
}

void ShortcutsChannel::sendToWorkflow(const TrackWithContext& listen, const std::string& workflowName,
                                      std::stop_token stop) {
    // Runs without a channel instance, so the clients come from the dependencies current at the
    // time of the call.
    const auto input = workflowInput(listen, platform::dependency<ActiveEnrichmentChannelTypesClientKey>());
    platform::dependency<ShortcutsRunnerClientKey>().run(workflowName, input, std::move(stop));
}

// For input that is already exportable: it is encoded as it stands, without fetching the active
// enrichment types.
void ShortcutsChannel::runWorkflow(const std::string& workflowName, const ExportableTrack& input,
                                   std::stop_token stop) {
    platform::dependency<ShortcutsRunnerClientKey>().run(workflowName, encodeTrackJSON(input),
                                                         std::move(stop));
}

std::string
ShortcutsChannel::workflowInput(const TrackWithContext& listen,
                                const ActiveEnrichmentChannelTypesClient& activeEnrichmentChannelTypes) {
    // The active types are fetched for each export, so the JSON follows the channels active at
    // that moment, not those at construction.
    return encodeTrackJSON(ExportableTrack::from(listen, activeEnrichmentChannelTypes.fetch()));
}

} // namespace orvell
