#pragma once

#include "core/database/ChannelInstanceID.h"
#include "core/database/ChannelOutbox.h"
#include "core/database/ListenEvent.h"
#include "core/database/Track.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/foundation/UUID.h"

#include <functional>
#include <string>
#include <vector>

namespace orvell {

// A due outbox entry with the listen it publishes and that listen's track.
struct OutboxWithListenAndTrack {
    ChannelOutbox channelOutbox{};
    ListenEvent listen{};
    Track track{};

    friend bool operator==(const OutboxWithListenAndTrack&, const OutboxWithListenAndTrack&) = default;
};

// The durable queue that carries every listen to its channel instances. An entry is pending until
// the publishing worker takes it (in flight) and records the outcome: completed, failed and
// pending again, failed for good, or put back untouched. Every operation is one read access
// or one write transaction and throws the database's errors unchanged; an entry identifier that
// matches no row is no error. "Now" and new identifiers come from the date and identifier
// dependencies. Callable from any thread; the caller serialises the handling of one entry.
struct OutboxPersistence {
    // One new pending entry per instance, in list order, even where the listen already has one.
    std::function<void(const platform::UUID& listenID, const std::vector<ChannelInstanceID>& instanceIDs)>
        enqueueForInstances;
    // The instance's pending entries whose listen was recognised at least `publishDelaySeconds`
    // ago, oldest recognition first, without limit. A negative delay makes every pending entry due;
    // a delay that is not a number throws std::invalid_argument.
    std::function<std::vector<OutboxWithListenAndTrack>(const ChannelInstanceID& instanceID,
                                                        double publishDelaySeconds)>
        fetchPendingForInstance;
    // Claims a pending entry: in flight, attempted now. False, and nothing changed, when the entry
    // is no longer pending (another process took it) or is gone.
    std::function<bool(const platform::UUID& entryID)> markInFlight;
    // Keeps the attempts, time and message of earlier failures.
    std::function<void(const platform::UUID& entryID)> markCompleted;
    // Counts the attempt, keeps the message and makes the entry pending again, however many
    // attempts it has had.
    std::function<void(const platform::UUID& entryID, const std::string& errorMessage)> markForRetry;
    // Counts the attempt and stops the entry: failed for good.
    std::function<void(const platform::UUID& entryID, const std::string& errorMessage)> markPermanentlyFailed;
    // Pending again without counting an attempt, e.g. after a rate limit.
    std::function<void(const platform::UUID& entryID)> releasePending;
    // Puts every in-flight entry back to pending (left over from an earlier run); returns how many.
    std::function<int()> resetOrphanedInFlight;
    std::function<void(const platform::UUID& listenID)> deleteForListen;
    std::function<void(const ChannelInstanceID& instanceID)> deleteForInstance;
    // Whether no entry of the listen is pending or in flight; true for a listen without entries.
    std::function<bool(const platform::UUID& listenID)> allEntriesTerminal;

    // Over `queue`, which must outlive the value.
    static OutboxPersistence live(platform::DatabaseQueue& queue);
};

// Live: over the database of TrackDatabaseKey. Test: every operation reports
// "OutboxPersistence.<operation>"; allEntriesTerminal then answers false, the others throw.
struct OutboxPersistenceKey {
    using Value = OutboxPersistence;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
