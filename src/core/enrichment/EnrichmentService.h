#pragma once

#include "core/channels/ChannelRegistry.h"
#include "core/channels/lastfm/LastFMClient.h"
#include "core/channels/listenbrainz/ListenBrainzClient.h"
#include "core/channels/listenbrainz/ListenBrainzKeychainClient.h"
#include "core/channels/rocksky/RockskyClient.h"
#include "core/database/ChannelType.h"
#include "core/database/ServiceEnrichment.h"
#include "core/database/Track.h"
#include "core/enrichment/DeezerTrackResult.h"
#include "core/enrichment/EnrichmentResult.h"
#include "core/persistence/ServiceEnrichmentPersistence.h"
#include "platform/concurrency/Clock.h"
#include "platform/concurrency/Task.h"
#include "platform/foundation/UUID.h"
#include "plintha/errortracking/ErrorHandler.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace orvell {

// The per-service enrichment queue. Keeps one entry per track and enriching channel type in the
// history database, works the pending entries off in a polling loop (one lookup at a time per
// channel type, a few types at once), retries failures, and announces a track whose entries are
// all done with AppEvents::trackEnriched() and the track's identifier.
//
// Its state is guarded by one mutex that is never held while it calls out. It owns its polling
// task; stop() and the destructor cancel and join it. Every operation may be called from any
// thread, blocks until done and never throws: failures are logged and, where they matter,
// reported to the error handler.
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

    // Looks a track up on Deezer by its ISRC; nullopt when Deezer has no usable track. Throws
    // the lookup's error, or CancellationError when `stop` is requested.
    using DeezerLookup = std::function<std::optional<DeezerTrackResult>(
        const std::string& isrc, const std::optional<platform::UUID>& trackID, std::stop_token stop)>;

    // Reads its clients (persistence, registry, Last.fm, ListenBrainz, Rocksky, clock, error
    // handler) from the dependency values now.
    EnrichmentService(DeezerLookup deezerLookup, int maxParallelChannels,
                      std::chrono::milliseconds queryTimeout);
    ~EnrichmentService();

    EnrichmentService(const EnrichmentService&) = delete;
    EnrichmentService& operator=(const EnrichmentService&) = delete;

    // Unless it runs: puts entries left in progress by an earlier run back to pending, deletes
    // entries older than cleanupAgeDays and starts the polling loop.
    void start();
    // Cancels the polling loop and waits for it; an attempt cut short counts as failed.
    void stop();

    // Creates a pending entry for each enrichable type that has an enabled and configured
    // instance and no entry for the track yet, then announces the track if nothing is open.
    void enqueueForEnabledServices(const platform::UUID& trackID);
    // Makes sure the track's entry for `channelID` exists and is pending (a failed one starts
    // afresh, a completed one is left alone) and processes it at once; returns when the attempt
    // has been recorded, or early once `stop` is requested.
    void enrichImmediately(const platform::UUID& trackID, ChannelType channelID, std::stop_token stop = {});

    // The process-wide queue, created on first use over a Deezer client with 3 channel types
    // at a time and a 20-second lookup time-out. Creating it installs it behind the channels'
    // EnrichmentTrigger.
    static std::shared_ptr<EnrichmentService> shared();

private:
    void processQueue(std::stop_token stop);
    void processEntry(const ServiceEnrichment& entry, const Track& track, std::stop_token stop);
    void checkAndNotifyCompletion(const platform::UUID& trackID);
    EnrichmentResult queryService(ChannelType channel, const Track& track, std::stop_token stop);
    EnrichmentResult queryWithTimeout(ChannelType channel, const Track& track, std::stop_token stop);
    void report(const std::exception& error, const plintha::ErrorMetadata& metadata) const;

    ServiceEnrichmentPersistence persistence_;
    ChannelRegistry registry_;
    LastFMClient lastFMClient_;
    ListenBrainzClient listenBrainzClient_;
    ListenBrainzKeychainClient listenBrainzKeychainClient_;
    RockskyClient rockskyClient_;
    DeezerLookup deezerLookup_;
    std::shared_ptr<platform::Clock> clock_;
    std::shared_ptr<plintha::ErrorHandler> errorHandler_;
    std::chrono::milliseconds queryTimeout_;
    int maxParallelChannels_;

    std::mutex mutex_;
    bool isRunning_ = false;
    // Last, so that it is cancelled and joined before anything it uses goes away.
    platform::Task pollingTask_;
};

} // namespace orvell
