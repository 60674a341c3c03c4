#pragma once

#include "core/enrichment/ITunesCatalogClient.h"
#include "core/enrichment/MusicKitBaselinePersistence.h"
#include "core/enrichment/MusicKitBaselineResult.h"
#include "core/recognition/MusicKitBaselineEnrichmentClient.h"
#include "platform/concurrency/Clock.h"
#include "platform/concurrency/Task.h"
#include "platform/foundation/UUID.h"
#include "plintha/errortracking/ErrorHandler.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

namespace orvell {

// The catalogue baseline queue. Looks every track up in the music catalogue once, stores what it
// found (album, release date, duration, artists) or marks the track as tried, and then hands it
// to the per-service enrichment queue. Tracks wait in memory, the newly recognised ones at the
// front; the launch backlog is every track not yet tried. One track at a time, with a pause
// between tracks.
//
// Its state is guarded by one mutex that is never held while it calls out. It owns its
// processing task; stop() and the destructor cancel and join it. Every operation may be called
// from any thread and never throws.
class MusicKitBaselineEnrichmentService {
public:
    static constexpr std::string_view category = "MusicKitBaselineEnrichmentService";
    // The pause between two tracks, and between two looks at a missing authorisation.
    static constexpr std::chrono::seconds pause{1};

    enum class Priority {
        high,
        normal,
    };

    // Thrown by a lookup when the catalogue answers "not found": the next way of looking the
    // track up is tried.
    class CatalogNotFoundError : public std::runtime_error {
    public:
        CatalogNotFoundError();
    };

    // Each returns the catalogue's first match or nothing, throws CatalogNotFoundError or the
    // request's error, and gives up when `stop` is requested.
    using Lookup =
        std::function<std::optional<MusicKitBaselineResult>(const std::string& key, std::stop_token stop)>;
    using TextSearch = std::function<std::optional<MusicKitBaselineResult>(
        const std::string& artist, const std::string& title, std::stop_token stop)>;

    struct Lookups {
        Lookup lookupByAppleMusicID;
        Lookup lookupByISRC;
        TextSearch searchByText;
        // The user's own catalogue by a track's Shazam identifier: what the files' tags said. Asked
        // first; the music catalogue is asked only for what it leaves out. Optional.
        std::function<std::optional<MusicKitBaselineResult>(const std::string& shazamID)>
            lookupInLocalCatalog{};
    };

    struct Configuration {
        Lookups lookups;
        // Whether the catalogue may be used now.
        std::function<bool()> isAuthorized;
        MusicKitBaselinePersistence persistence;
        // Called once for every track taken from the queue, whatever became of it.
        std::function<void(const platform::UUID& trackID)> enrichmentCallback;
        std::shared_ptr<platform::Clock> clock;
        std::shared_ptr<plintha::ErrorHandler> errorHandler;
    };

    explicit MusicKitBaselineEnrichmentService(Configuration configuration);
    ~MusicKitBaselineEnrichmentService();

    MusicKitBaselineEnrichmentService(const MusicKitBaselineEnrichmentService&) = delete;
    MusicKitBaselineEnrichmentService& operator=(const MusicKitBaselineEnrichmentService&) = delete;

    // Unless it runs: queues every track never tried (normal priority) and starts processing.
    void start();
    // Cancels processing and waits for it to end; the waiting tracks stay queued. A request under
    // way is cancelled, so its track stays untried.
    void stop();

    // Queues a track unless it is being processed or waits already (then it keeps its place).
    // High priority goes to the front, normal to the back. Does not start processing.
    void enqueue(const platform::UUID& trackID, Priority priority);
    // Starts the processing task unless one is under way and not cancelled.
    void startProcessingIfNeeded();

    // The number of tracks waiting in the queue last written by any instance; for the
    // diagnostics report.
    static std::int64_t queueDepth();

    // The lookups over the music catalogue: by identifier with the song's artists, a text search
    // for the top song (without artists). The catalogue offers no lookup by ISRC, so that one
    // always answers "not found" and the text search follows.
    // The text search takes only a song whose title and artist are the track's, letter case and
    // accents aside. With `localCatalog`, the recognition catalogue file is asked first.
    static Lookups catalogLookups(ITunesCatalogClient catalog,
                                  std::optional<std::filesystem::path> localCatalog = std::nullopt);
    // The item of the recognition catalogue at `catalog` with the identifier, as a baseline.
    static std::optional<MusicKitBaselineResult> localCatalogResult(const std::filesystem::path& catalog,
                                                                    const std::string& shazamID);

    // The application's queue, over the catalogue, storage, authorisation, clock and error handler
    // of the dependency values, handing each track to `enrichmentCallback`.
    static std::shared_ptr<MusicKitBaselineEnrichmentService>
    live(std::function<void(const platform::UUID& trackID)> enrichmentCallback);
    // The recognition service's way to `queue`; once it has gone, requests are dropped.
    static MusicKitBaselineEnrichmentClient client(std::weak_ptr<MusicKitBaselineEnrichmentService> queue);

private:
    struct Entry {
        platform::UUID trackID;
        Priority priority;
    };

    void processQueue(std::uint64_t generation, std::stop_token stop);
    void processTrack(const platform::UUID& trackID, std::stop_token stop);
    // The catalogue's result filled in with what is known already; `own` alone when the catalogue
    // has nothing. Throws the catalogue's failures.
    std::optional<MusicKitBaselineResult>
    lookUp(const Track& track, const std::optional<MusicKitBaselineResult>& own, std::stop_token stop) const;
    // After a failed lookup: what the user's own files say is stored all the same.
    void keepOwnValues(const platform::UUID& trackID, const std::optional<MusicKitBaselineResult>& own);
    void waitForAuthorization(std::stop_token stop);
    void sleepPause(std::stop_token stop);
    void writeQueueDepth();

    const Configuration configuration_;

    std::mutex mutex_;
    std::deque<Entry> queue_;
    bool isRunning_ = false;
    std::optional<platform::UUID> inFlightTrackID_;
    // Whether the task in processingTask_ is working the queue and has not been cancelled.
    bool isProcessing_ = false;
    // Counts the processing tasks, so that a task that ends late leaves its successor's state alone.
    std::uint64_t processingGeneration_ = 0;
    // Last, so that it is cancelled and joined before anything it uses goes away.
    platform::Task processingTask_;
};

} // namespace orvell
