#pragma once

#include "core/database/ChannelType.h"
#include "core/database/ServiceEnrichment.h"
#include "core/database/Track.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/foundation/UUID.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvell {

// An enrichment entry with the track it is for.
using EnrichmentWithTrack = std::pair<ServiceEnrichment, Track>;

// The per-service enrichment queue: one entry per track and enriching channel type, which is at
// once a job of the enrichment queue and the stored result of that job. Every operation is one
// read access or one write transaction on the history database and throws its errors unchanged;
// "now" comes from the date dependency, read anew for every time written. The marks change
// nothing, and fail not, when the entry does not exist. Callable from any thread.
struct ServiceEnrichmentPersistence {
    std::function<std::vector<ServiceEnrichment>(const platform::UUID& trackID)> fetchForTrack;
    std::function<std::optional<ServiceEnrichment>(const platform::UUID& trackID, ChannelType channel)> fetch;
    // Fails when the entry exists already or no track has the identifier.
    std::function<ServiceEnrichment(const platform::UUID& trackID, ChannelType channel)> createPending;
    // All entries or none; in the order of `channels`.
    std::function<std::vector<ServiceEnrichment>(const platform::UUID& trackID,
                                                 const std::vector<ChannelType>& channels)>
        createPendingBatch;
    std::function<void(const platform::UUID& trackID, ChannelType channel)> markInProgress;
    // Stores what the service found (`url` is the track's page there), an absent value as NULL
    // over whatever was there; attempts stay.
    std::function<void(const platform::UUID& trackID, ChannelType channel,
                       const std::optional<std::string>& url, const std::optional<std::string>& externalID,
                       std::optional<int> releaseYear, const std::optional<std::string>& albumTitle,
                       const std::optional<std::string>& artworkURL)>
        markCompleted;
    // Counts an attempt: back to pending below `attemptLimit`, failed at it. Results stay.
    std::function<void(const platform::UUID& trackID, ChannelType channel, int attemptLimit)> markFailed;
    // Pending entries whose track exists, oldest first. Entries that failed before come like new
    // ones; spacing out retries is the caller's business.
    std::function<std::vector<EnrichmentWithTrack>()> fetchPending;
    std::function<std::vector<EnrichmentWithTrack>(ChannelType channel)> fetchPendingForChannel;
    // True when no entry of the track is pending or in progress.
    std::function<bool(const platform::UUID& trackID)> allComplete;
    // Queues again what an earlier run left in progress; the number of entries changed.
    std::function<std::int64_t()> resetOrphanedInProgress;
    std::function<std::optional<EnrichmentWithTrack>(const platform::UUID& trackID, ChannelType channel)>
        fetchEntry;
    // Pending with no attempts counted; results and last attempt time stay.
    std::function<void(const platform::UUID& trackID, ChannelType channel)> resetToPending;
    // Deletes the entries created more than `days` calendar days ago, whatever their state; the
    // number deleted.
    std::function<std::int64_t(int days)> deleteOlderThan;
    std::function<bool(const platform::UUID& trackID)> trackExists;
    // Sets the track's duration unless it has one (0 counts as one); whether it was changed.
    std::function<bool(const platform::UUID& trackID, double seconds)> updateTrackDurationIfMissing;

    // Over `queue`, which must outlive the value.
    static ServiceEnrichmentPersistence live(platform::DatabaseQueue& queue);
};

// Live: over the database of TrackDatabaseKey. Test: every operation reports
// "ServiceEnrichmentPersistence.<operation>"; allComplete, trackExists and
// updateTrackDurationIfMissing then answer false, resetOrphanedInProgress and deleteOlderThan 0,
// and the others throw.
struct ServiceEnrichmentPersistenceKey {
    using Value = ServiceEnrichmentPersistence;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
