#pragma once

#include "core/channels/framework/OutputChannel.h"
#include "core/channels/shortcuts/ShortcutsRunnerClient.h"
#include "core/database/ChannelInstance.h"
#include "core/persistence/ActiveEnrichmentChannelTypesClient.h"
#include "core/persistence/ChannelPublicationPersistence.h"
#include "core/persistence/ExportableTrack.h"

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// Hands listens to the user's Shortcuts workflows as JSON: each listen routed to the instance
// goes to the instance's automatic workflow ("autoWorkflow" of its configuration), and the menus
// offer to send any listen to the application-wide manual workflow (setting
// "shortcutsManualWorkflow"). Both names are read when used; a name that is not blank is passed on
// exactly as stored.
class ShortcutsChannel final : public OutputChannelOf<ShortcutsChannel> {
public:
    static constexpr ChannelType type = ChannelType::shortcuts;
    static constexpr std::string_view logCategory = "ShortcutsChannel";

    static std::string defaultDisplayName();
    // Whether a manual workflow is chosen; the automatic one plays no part.
    static bool isTypeConfigured();

    // Takes the activeEnrichmentChannelTypes, channelPublicationPersistence and
    // shortcutsRunnerClient dependencies in force.
    ShortcutsChannel(ChannelInstanceID instanceID, std::string displayName,
                     ChannelInstance::Configuration config);

    bool isConfigured() const override { return isTypeConfigured(); }
    // "sendToWorkflow" while a manual workflow is chosen, else none.
    std::vector<ChannelTrackAction> trackActions() const override;

    // Runs the automatic workflow with the listen and records the publication; without an
    // automatic workflow it only logs. Throws the runner's ShortcutsError and the errors of the
    // enrichment types and the publication store.
    void write(const TrackWithContext& listen, std::stop_token stop) const override;

    // The workflow input: the record as pretty-printed JSON with sorted keys and plain "/".
    // Throws ShortcutsError executionFailed when a text of the record is not UTF-8.
    static std::string encodeTrackJSON(const ExportableTrack& track);

    // Runs `workflowName` with the listen, over the dependencies in force at the call.
    static void sendToWorkflow(const TrackWithContext& listen, const std::string& workflowName,
                               std::stop_token stop = {});

    // Runs `workflowName` with the record as its input through the runner client in force.
    static void runWorkflow(const std::string& workflowName, const ExportableTrack& input,
                            std::stop_token stop = {});

    // The workflow input of the listen with the enrichments of the active enrichment types.
    static std::string workflowInput(const TrackWithContext& listen,
                                     const ActiveEnrichmentChannelTypesClient& activeEnrichmentChannelTypes);

private:
    ActiveEnrichmentChannelTypesClient activeEnrichmentChannelTypes_;
    ChannelPublicationPersistence publicationPersistence_;
    ShortcutsRunnerClient shortcutsRunner_;
};

} // namespace orvell
