/*
 * Works in two passes: the registry's enabled instances are first narrowed to the configured ones,
 * then each gets a group whose enrichment state decides between queueing a pending entry, only
 * reporting progress and listing actions. Dependencies are read anew on each call and nothing is
 * remembered between calls. The passed track is the sole source of enrichment data, so until the
 * caller reloads it, a repeated call queues the same creation again.
 */
#include "core/channels/registry/ChannelTrackActionProvider.h"

#include "core/channels/registry/ChannelRegistry.h"
#include "core/channels/registry/PendingEntryWriter.h"
#include "core/channels/registry/StandardChannels.h"
#include "core/persistence/ServiceEnrichmentPersistence.h"
#include "platform/dependencies/DependencyValues.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

namespace orvell {

namespace {

// A value outside the listed statuses falls through to notStarted, which channelActions answers by
// queueing a creation.
ChannelEnrichmentState stateOf(ServiceEnrichmentStatus status) {
    switch (status) {
    case ServiceEnrichmentStatus::pending:
        return ChannelEnrichmentState::pending;
    case ServiceEnrichmentStatus::inProgress:
        return ChannelEnrichmentState::inProgress;
    case ServiceEnrichmentStatus::completed:
        return ChannelEnrichmentState::completed;
    case ServiceEnrichmentStatus::failed:
        return ChannelEnrichmentState::failed;
    }
    return ChannelEnrichmentState::notStarted;
}

// createPending is taken from the dependencies here, while the caller's values are in force, and
// not inside the task, which may run after they have been replaced. The id is captured by copy
// because the reference may be gone by then.
void startEnrichment(const platform::UUID& trackID, ChannelType type) {
    platform::dependency<PendingEntryWriterKey>()->enqueue(
        [createPending = platform::dependency<ServiceEnrichmentPersistenceKey>().createPending, trackID,
         type] {
            try {
                createPending(trackID, type);
            } catch (const std::exception&) {
                // Mostly the entry that an earlier call created; the track's next reload shows it.
            }
        });
}

std::string nameOf(const OutputChannel& channel, const ChannelInstanceList& rows) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&channel](const ChannelInstance& row) {
        return row.instanceID == channel.instanceID();
    });
    return row == rows.end() ? channel.displayName() : row->localizedDisplayName();
}

} // namespace

ChannelEnrichmentState ChannelTrackActionProvider::enrichmentState(const TrackWithContext& track,
                                                                   ChannelType channelType) {
    const auto channelTypes = platform::dependency<ChannelTypeCatalogKey>();
    // Asked before the track's entries, so a type that does not wait is completed even while its
    // entry is pending.
    if (!channelTypes.description(channelType).trackActionsAwaitEnrichment)
        return ChannelEnrichmentState::completed;
    const auto found = track.enrichments.find(channelType);
    if (found == track.enrichments.end()) return ChannelEnrichmentState::notStarted;
    return stateOf(found->second.status);
}

std::vector<ChannelTrackActionProvider::ChannelActions>
ChannelTrackActionProvider::channelActions(const TrackWithContext& track) {
    const auto registry = platform::dependency<ChannelRegistryKey>();
    std::vector<OutputChannelPtr> channels;
    for (auto& channel : registry.enabledInstances()) {
        if (registry.isInstanceConfigured(channel->instanceID())) channels.push_back(std::move(channel));
    }
    if (channels.empty()) return {};

    const auto rows = registry.allChannelInstances();
    std::vector<ChannelActions> groups;
    for (const auto& channel : channels) {
        const auto type = channel->channelType();
        ChannelActions group{.instanceID = channel->instanceID(),
                             .channelID = type,
                             .channelName = nameOf(*channel, rows),
                             .enrichmentState = enrichmentState(track, type)};
        // Filled whatever the state, so a completed group may carry an entry that is still
        // pending.
        if (const auto found = track.enrichments.find(type); found != track.enrichments.end()) {
            group.enrichment = found->second;
        }
        switch (group.enrichmentState) {
        case ChannelEnrichmentState::notStarted:
            startEnrichment(track.track.id, type);
            // The track still lacks the entry, so the state is set by hand while the group's
            // enrichment stays empty.
            group.enrichmentState = ChannelEnrichmentState::pending;
            break;
        case ChannelEnrichmentState::pending:
        case ChannelEnrichmentState::inProgress:
            break;
        case ChannelEnrichmentState::completed:
        // A failed enrichment releases the actions too; isAvailable then decides for each one.
        case ChannelEnrichmentState::failed:
            for (auto& action : channel->trackActions()) {
                if (action.isAvailable(track)) group.actions.push_back(std::move(action));
            }
            break;
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

} // namespace orvell
