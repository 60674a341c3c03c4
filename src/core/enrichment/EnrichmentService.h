#pragma once

#include "core/channels/registry/ChannelRegistry.h"
#include "core/channels/scrobbling/EnrichmentTrigger.h"
#include "core/database/ChannelType.h"
#include "core/database/ServiceEnrichment.h"
#include "core/database/Track.h"
#include "core/enrichment/EnrichmentLookups.h"
#include "core/enrichment/EnrichmentResult.h"
#include "core/persistence/ServiceEnrichmentPersistence.h"
#include "platform/concurrency/Clock.h"
#include "platform/concurrency/OwnedTasks.h"
#include "platform/concurrency/Task.h"
#include "platform/foundation/UUID.h"
#include "plintha/errortracking/ErrorHandler.h"

#include <array>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <vector>

namespace orvell {

// The per-service enrichment queue. Keeps one entry per track and enriching channel type in the
// history database, works the pending entries off in a polling loop (one lookup at a time per
// channel type, a few types at once), retries failures, and announces a track whose entries are
// all done with AppEvents::trackEnriched() and the track's identifier, on the main queue.
//
// Its state is guarded by one mutex that is never held while it calls out. It owns its tasks;
// stop() and the destructor cancel and join the polling loop. Every operation may be called from
// any thread, blocks until done unless it says otherwise and never throws: failures are logged
// and, where they matter, reported to the error handler.
class EnrichmentService {
public:
    static constexpr std::string_view category = "EnrichmentService";
    static constexpr std::chrono::seconds pollingInterval{5};
    static constexpr int maxRetryAttempts = 3;
    // The wait before an attempt, by the number of failed attempts so far; the first attempt
    // does not wait.
    static constexpr std::array<std::chrono::seconds, 3> retryDelays{
        std::chrono::seconds(1), std::chrono::seconds(5), std::chrono::seconds(30)};
    static constexpr int cleanupAgeDays = 14;
    static constexpr std::array enrichableChannels{ChannelType::lastfm, ChannelType::deezer,
                                                   ChannelType::listenbrainz, ChannelType::spotify};

    using DeezerLookup = EnrichmentLookups::DeezerLookup;

    // Reads its clients (persistence, registry, service clients, clock, error handler) from the
    // dependency values now. The polling pause and the retry delays run on the clock dependency;
    // each lookup is abandoned after `queryTimeout` measured on `timeoutClock` (the system's
    // steady clock when null), so a clock that a test holds still cannot stop it.
    EnrichmentService(DeezerLookup deezerLookup, int maxParallelChannels,
                      std::chrono::milliseconds queryTimeout,
                      std::shared_ptr<platform::Clock> timeoutClock = nullptr);
    ~EnrichmentService();

    EnrichmentService(const EnrichmentService&) = delete;
    EnrichmentService& operator=(const EnrichmentService&) = delete;

    // Unless it runs: puts entries left in progress by an earlier run back to pending, deletes
    // entries older than cleanupAgeDays and starts the polling loop.
    void start();
    // Cancels the polling loop and waits for it; a lookup cut short counts as a failed attempt.
    void stop();

    // Creates a pending entry for each enrichable type that has an enabled and configured
    // instance and no entry for the track yet, then announces the track if nothing is open.
    void enqueueForEnabledServices(const platform::UUID& trackID);
    // Makes sure the track's entry for `channelID` exists and is pending (a failed one starts
    // afresh with no attempts, a completed one is left alone) and processes it at once; returns
    // when the attempt has been recorded, or early once `stop` is requested.
    void enrichImmediately(const platform::UUID& trackID, ChannelType channelID, std::stop_token stop = {});
    // enrichImmediately on a task of the service's own; returns at once. The destructor cancels
    // and joins such tasks.
    void startImmediateEnrichment(const platform::UUID& trackID, ChannelType channelID);

    // The application's queue: over a DeezerAPI, with 3 channel types at a time and a 20-second
    // lookup time-out.
    static std::shared_ptr<EnrichmentService> live();
    // The channels' way to `service`; once it has gone, requests are dropped.
    static EnrichmentTrigger trigger(std::weak_ptr<EnrichmentService> service);

private:
    using Group = std::vector<EnrichmentWithTrack>;

    void resetOrphanedEntries();
    void cleanUpOldEntries();
    void processQueue(std::stop_token stop);
    void processGroups(const std::vector<Group>& groups, std::stop_token stop);
    void processEntry(const ServiceEnrichment& entry, const Track& track, std::stop_token stop);
    void recordFailure(const ServiceEnrichment& entry, const std::exception_ptr& failure);
    void backfillDuration(const ServiceEnrichment& entry, double seconds);
    void checkAndNotifyCompletion(const platform::UUID& trackID);
    EnrichmentResult queryWithTimeout(ChannelType channel, const Track& track, std::stop_token stop);
    void report(const std::exception& error, const plintha::ErrorMetadata& metadata) const;

    ServiceEnrichmentPersistence persistence_;
    ChannelRegistry registry_;
    EnrichmentLookups lookups_;
    std::shared_ptr<platform::Clock> clock_;
    std::shared_ptr<platform::Clock> timeoutClock_;
    std::shared_ptr<plintha::ErrorHandler> errorHandler_;
    std::chrono::milliseconds queryTimeout_;
    int maxParallelChannels_;

    std::mutex mutex_;
    bool isRunning_ = false;
    // Last, so that they are cancelled and joined before anything they use goes away.
    platform::OwnedTasks immediateTasks_;
    platform::Task pollingTask_;
};

} // namespace orvell
