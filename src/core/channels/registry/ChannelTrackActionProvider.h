#pragma once

#include "core/channels/framework/ChannelEnrichmentState.h"
#include "core/channels/framework/ChannelTrackAction.h"
#include "core/database/ChannelInstanceID.h"
#include "core/database/ChannelType.h"
#include "core/database/ServiceEnrichment.h"
#include "core/database/TrackWithContext.h"

#include <optional>
#include <string>
#include <vector>

namespace orvell {

// Collects the actions that the enabled and configured channel instances offer for one track,
// one group per instance in the registry's order, for the menu's per-track submenu and the
// History window. The actions of a type whose description says so rest on what its enrichment
// found, so they are held back until that enrichment has ended, and one never started is started
// here.
class ChannelTrackActionProvider {
public:
    ChannelTrackActionProvider() = delete;

    struct ChannelActions {
        ChannelInstanceID instanceID{};
        ChannelType channelID{};
        // As shown to the user.
        std::string channelName{};
        std::vector<ChannelTrackAction> actions{};
        ChannelEnrichmentState enrichmentState = ChannelEnrichmentState::notStarted;
        // The track's enrichment entry of the instance's type, as the track holds it.
        std::optional<ServiceEnrichment> enrichment{};
    };

    // completed for the types whose actions wait for no enrichment (ChannelTypeCatalogKey);
    // otherwise the state of the track's entry of the type, notStarted without one.
    static ChannelEnrichmentState enrichmentState(const TrackWithContext& track, ChannelType channelType);

    // Reads the channelRegistry dependency. An enrichment not started yet is queued as a pending
    // entry (serviceEnrichmentPersistence) off the main queue, without waiting, and its group is
    // reported pending; a refused creation (the entry exists by now) is of no concern. Main queue.
    static std::vector<ChannelActions> channelActions(const TrackWithContext& track);
};

} // namespace orvell
