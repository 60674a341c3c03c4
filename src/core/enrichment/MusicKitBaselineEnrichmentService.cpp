/*
 * Works through a queue of track identifiers on a background task: a track is read from storage,
 * looked up, stored or marked as tried, and handed to a callback. Work enters through start(),
 * which queues the backlog, or through enqueue() followed by startProcessingIfNeeded().
 * processQueue() then takes tracks one by one through processTrack() and lookUp() until the queue
 * is empty or a stop is requested. mutex_ guards the queue, the track in flight, the flags and the
 * task handle, and is released before lookups, storage and the callback run. The helpers at the
 * top decide which song counts and which values win; the functions at the end connect the queue to
 * the live dependencies.
 */
#include "core/enrichment/MusicKitBaselineEnrichmentService.h"

#include "core/channels/http/HttpRequestError.h"
#include "core/database/Fold.h"
#include "core/database/TrackDatabase.h"
#include "core/recognition/MusicKitAuthorizationChecker.h"
#include "platform/concurrency/LockIsolated.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/matching/CatalogStore.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/errortracking/ErrorHandlerKey.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace orvell {

namespace {

using platform::UUID;

// One value for the whole process, created at first use, which is what lets queueDepth() be
// static.
platform::LockIsolated<std::int64_t>& sharedQueueDepth() {
    static platform::LockIsolated<std::int64_t> depth{0};
    return depth;
}

std::string trackPrefix(const UUID& trackID) {
    return "[" + trackID.toString() + "] ";
}

// Without a container folder there is no path, and catalogLookups() then leaves the local lookup
// out.
std::optional<std::filesystem::path> localCatalogPath() {
    const auto folder = TrackDatabase::appGroupContainer();
    if (!folder) return std::nullopt;
    return *folder / platform::CatalogStore::fileName;
}

// The artwork address is not set here, so a cover can only come from the local catalogue's result.
MusicKitBaselineResult baselineResult(const CatalogSong& song) {
    std::vector<MusicKitBaselineResult::ArtistInfo> artists;
    for (const auto& artist : song.artists)
        artists.push_back({.id = artist.id, .name = artist.name});
    return {.catalogID = song.id,
            .albumTitle = song.albumTitle,
            .releaseDate =
                song.releaseDate
                    ? std::optional(MusicKitBaselinePersistence::releaseDateText(*song.releaseDate))
                    : std::nullopt,
            .duration = song.duration,
            .artists = std::move(artists)};
}

// The catalogue's first song that `accept` takes; a "not found" answer counts as no song for the
// caller.
template <class Request, class Accept>
std::optional<MusicKitBaselineResult> firstSong(Request&& request, Accept&& accept) {
    std::vector<CatalogSong> songs;
    try {
        songs = request();
    } catch (const HttpRequestError& error) {
        // Only a 404 becomes "not found", which sends lookUp() on to its next way. Other failures
        // pass unchanged up to processTrack(), which leaves the track untried.
        if (error.statusCode() == 404) throw MusicKitBaselineEnrichmentService::CatalogNotFoundError();
        throw;
    }
    // An empty list and a list without an acceptable song both end as no result, which lookUp()
    // treats like "not found".
    const auto found = std::ranges::find_if(songs, accept);
    if (found == songs.end()) return std::nullopt;
    return baselineResult(*found);
}

bool anySong(const CatalogSong&) {
    return true;
}

// A text search's best hit may be another song altogether (a cover, a namesake, a remix);
// storing its album would put wrong facts on the track.
bool isTheSong(const CatalogSong& song, const std::string& artist, const std::string& title) {
    // A song lacking title or artist is refused before either is read. For the track "Roads" by
    // "Portishead", a hit "ROADS" by "Pörtishead" passes and "Roads (Live)" does not.
    return song.title && song.artistName && fold(*song.title) == fold(title) &&
           fold(*song.artistName) == fold(artist);
}

// Songs a text search asks for, so that a hit of the right song below a wrong one is still found.
constexpr int searchLimit = 5;

// What is known comes first: the user's own tags, then what the track has stored (an import's
// year, an earlier lookup). The music catalogue only fills in what is missing, and names the
// artists.
MusicKitBaselineResult filledIn(std::optional<MusicKitBaselineResult> own, const Track& track,
                                const MusicKitBaselineResult& catalogue) {
    // For example, tags with the album "Tagged Album" but no date, on a track with neither, and a
    // catalogue answer of "Mezzanine" and 1998-04-20 give "Tagged Album" and 1998-04-20. Artwork
    // in `own` is kept, as nothing below touches it.
    auto result = own.value_or(MusicKitBaselineResult{});
    if (!result.albumTitle) result.albumTitle = track.albumTitle ? track.albumTitle : catalogue.albumTitle;
    if (!result.releaseDate)
        result.releaseDate = track.firstReleaseDate ? track.firstReleaseDate : catalogue.releaseDate;
    if (!result.duration) result.duration = catalogue.duration;
    result.artists = catalogue.artists;
    // Replaces the identifier `own` brought along, which belongs to the local catalogue and not to
    // the music catalogue.
    result.catalogID = catalogue.catalogID;
    return result;
}

} // namespace

MusicKitBaselineEnrichmentService::CatalogNotFoundError::CatalogNotFoundError()
    : std::runtime_error("The catalogue has no such song") {}

MusicKitBaselineEnrichmentService::MusicKitBaselineEnrichmentService(Configuration configuration)
    : configuration_(std::move(configuration)) {}

MusicKitBaselineEnrichmentService::~MusicKitBaselineEnrichmentService() = default;

void MusicKitBaselineEnrichmentService::start() {
    {
        // Check and set happen under one lock, so of two simultaneous calls only one loads the
        // backlog. The lock ends before storage is read, and enqueue() takes it again for itself.
        std::lock_guard lock(mutex_);
        if (isRunning_) return;
        isRunning_ = true;
    }
    plintha::log(category, "Starting MusicKitBaselineEnrichmentService");
    try {
        const auto trackIDs = configuration_.persistence.fetchUnenrichedTrackIDs();
        if (!trackIDs.empty()) {
            plintha::log(category,
                         "Loaded " + std::to_string(trackIDs.size()) + " unenriched tracks for backlog");
        }
        // Normal priority puts the backlog behind whatever waits already, in the order storage
        // gave; a track that is waiting or in flight is skipped by enqueue().
        for (const auto& trackID : trackIDs)
            enqueue(trackID, Priority::normal);
    } catch (const std::exception& error) {
        // The service counts as running all the same, so newly recognised tracks are still
        // processed. Another start() returns early until stop() has been called.
        plintha::logWarning(category, std::string("Failed to load unenriched backlog: ") + error.what());
        if (configuration_.errorHandler) {
            configuration_.errorHandler->handle(error, {{"operation", "fetchUnenrichedTrackIDs"}});
        }
    }
    // Needed even when the backlog is empty or failed to load, because tracks may have been queued
    // before start().
    startProcessingIfNeeded();
}

void MusicKitBaselineEnrichmentService::stop() {
    platform::Task processing;
    {
        std::lock_guard lock(mutex_);
        plintha::log(category, "Stopping MusicKitBaselineEnrichmentService");
        // Taken out under the lock but joined after it: processQueue() locks mutex_ itself, so
        // joining while holding it would deadlock.
        processing = std::move(processingTask_);
        // Cleared here and not left to the task, so a new task can be started at once. The
        // generation number keeps the old task from clearing the flag of its successor.
        isProcessing_ = false;
        isRunning_ = false;
        writeQueueDepth();
    }
    processing.cancel();
    processing.join();
}

void MusicKitBaselineEnrichmentService::enqueue(const UUID& trackID, Priority priority) {
    std::lock_guard lock(mutex_);
    if (inFlightTrackID_ == trackID) return;
    if (std::ranges::any_of(queue_, [&](const Entry& entry) { return entry.trackID == trackID; })) return;
    // Several high-priority tracks end up newest first: queuing 3 and then 4 this way gives 4, 3.
    if (priority == Priority::high) {
        queue_.push_front({trackID, priority});
    } else {
        queue_.push_back({trackID, priority});
    }
    writeQueueDepth();
}

void MusicKitBaselineEnrichmentService::startProcessingIfNeeded() {
    // Declared before the lock so that the task it takes over is joined after the lock is released.
    platform::Task finished;
    std::lock_guard lock(mutex_);
    // A task that still has this flag set looks at the queue once more under the lock before it
    // ends, so a track queued just before this call is not left behind.
    if (isProcessing_) return;
    // A task left here has ended its work and only returns, so joining it cannot wait long.
    finished = std::move(processingTask_);
    isProcessing_ = true;
    const auto generation = ++processingGeneration_;
    // The task uses `this` without owning it, so it has to be joined before the members go away.
    // Flag, generation and handle change under one lock, so stop() sees them together.
    processingTask_ = platform::Task(
        [this, generation](std::stop_token stop) { processQueue(generation, std::move(stop)); });
}

std::int64_t MusicKitBaselineEnrichmentService::queueDepth() {
    return sharedQueueDepth().value();
}

void MusicKitBaselineEnrichmentService::writeQueueDepth() {
    // The caller must hold mutex_. The shared value is overwritten, not added to, so with several
    // instances it shows the last writer's queue.
    sharedQueueDepth().setValue(static_cast<std::int64_t>(queue_.size()));
}

void MusicKitBaselineEnrichmentService::processQueue(std::uint64_t generation, std::stop_token stop) {
    // Ends the task's turn; checked together with the queue under one lock, so a track queued
    // meanwhile either is seen here or finds the task gone and starts a new one.
    const auto finishIfIdle = [&] {
        std::lock_guard lock(mutex_);
        if (!queue_.empty() && !stop.stop_requested()) return false;
        // After a stop and a restart, an old task of generation 1 finds generation 2 here and
        // leaves the flag to the new task.
        if (processingGeneration_ == generation) isProcessing_ = false;
        return true;
    };
    // Waits before the first look at the queue too, so a task started with an empty queue stays
    // here until authorisation or a stop.
    waitForAuthorization(stop);
    while (!finishIfIdle()) {
        waitForAuthorization(stop);
        UUID trackID;
        {
            std::lock_guard lock(mutex_);
            // The wait above may have been ended by a stop. Going on to finishIfIdle() then ends
            // the loop with the queue untouched.
            if (stop.stop_requested() || queue_.empty()) continue;
            trackID = queue_.front().trackID;
            queue_.pop_front();
            writeQueueDepth();
            // Set under the same lock as the removal, so enqueue() finds the track either waiting
            // or in flight and cannot queue it twice in between.
            inFlightTrackID_ = trackID;
        }
        processTrack(trackID, stop);
        bool moreWaiting = false;
        {
            std::lock_guard lock(mutex_);
            // A successor started after stop() may have put its own track here, which must not be
            // cleared.
            if (inFlightTrackID_ == trackID) inFlightTrackID_.reset();
            moreWaiting = !queue_.empty();
        }
        // No pause follows the last track, so three tracks waiting together take two pauses.
        if (moreWaiting && !stop.stop_requested()) sleepPause(stop);
    }
}

void MusicKitBaselineEnrichmentService::processTrack(const UUID& trackID, std::stop_token stop) {
    const auto prefix = trackPrefix(trackID);
    std::optional<Track> track;
    try {
        track = configuration_.persistence.fetchTrack(trackID);
    } catch (const std::exception&) {
        // An unreadable track is skipped without a mark; it comes back with the next backlog.
    }
    if (track) {
        const auto& lookups = configuration_.lookups;
        // Declared outside the inner try so that the catch block can still store what the tags
        // said when the catalogue fails.
        std::optional<MusicKitBaselineResult> own;
        try {
            if (lookups.lookupInLocalCatalog && track->shazamID)
                own = lookups.lookupInLocalCatalog(*track->shazamID);
            if (const auto result = lookUp(*track, own, stop)) {
                // A failure to store also lands in the catch block below, so the track is reported
                // as failed even though its song was found.
                configuration_.persistence.updateMusicKitBaseline(trackID, *result);
                plintha::log(category, prefix + "MusicKit baseline enriched: " + result->catalogID);
            } else {
                // The mark takes the track out of the backlog, so it is not looked up again at the
                // next start.
                configuration_.persistence.markBaselineEnriched(trackID);
                plintha::log(category, prefix + "No MusicKit match found, marked as tried");
            }
        } catch (const std::exception& error) {
            plintha::logWarning(category, prefix + "MusicKit baseline enrichment failed: " + error.what());
            keepOwnValues(trackID, own);
        }
    }
    // Outside both the try and the check for a track, so the callback also runs for a missing
    // track and after a failed lookup.
    configuration_.enrichmentCallback(trackID);
}

std::optional<MusicKitBaselineResult> MusicKitBaselineEnrichmentService::lookUp(
    const Track& track, const std::optional<MusicKitBaselineResult>& own, std::stop_token stop) const {
    // Turns nothing but "not found" into an empty result. A lost connection must pass through, or
    // the track would be marked as tried without having been looked up.
    const auto unlessNotFound = [](auto&& lookup) -> std::optional<MusicKitBaselineResult> {
        try {
            return lookup();
        } catch (const CatalogNotFoundError&) {
            return std::nullopt;
        }
    };
    // With album and date known from the tags no request is made, and a missing duration or artist
    // list then stays missing.
    if (own && own->albumTitle && own->releaseDate) return own;
    const auto& lookups = configuration_.lookups;
    std::optional<MusicKitBaselineResult> result;
    if (track.appleMusicID) {
        result = unlessNotFound([&] { return lookups.lookupByAppleMusicID(*track.appleMusicID, stop); });
    }
    if (!result && track.isrc) {
        result = unlessNotFound([&] { return lookups.lookupByISRC(*track.isrc, stop); });
    }
    if (!result) {
        // Reached when both identifiers are absent or brought nothing. A failure in an earlier way
        // has already left this method.
        result = unlessNotFound([&] { return lookups.searchByText(track.artist, track.title, stop); });
    }
    if (result) return filledIn(own, track, *result);
    // May hold a part of the values, which is then stored, or nothing, which makes processTrack()
    // mark the track as tried.
    return own;
}

void MusicKitBaselineEnrichmentService::keepOwnValues(const UUID& trackID,
                                                      const std::optional<MusicKitBaselineResult>& own) {
    if (!own) return;
    // This runs inside processTrack()'s catch block, so an exception leaving here would skip the
    // callback and escape from the processing task.
    try {
        configuration_.persistence.storeOwnValues(trackID, *own);
    } catch (const std::exception& error) {
        plintha::logWarning(category,
                            trackPrefix(trackID) + "Storing the tags' values failed: " + error.what());
    }
}

void MusicKitBaselineEnrichmentService::waitForAuthorization(std::stop_token stop) {
    // Authorisation is polled, so one granted meanwhile is noticed when the current pause ends.
    while (!configuration_.isAuthorized() && !stop.stop_requested())
        sleepPause(stop);
}

void MusicKitBaselineEnrichmentService::sleepPause(std::stop_token stop) {
    try {
        configuration_.clock->sleepFor(pause, std::move(stop));
    } catch (const std::exception&) {
        // A cancelled pause ends early; the loop sees the stop at its next check.
    }
}

MusicKitBaselineEnrichmentService::Lookups
MusicKitBaselineEnrichmentService::catalogLookups(ITunesCatalogClient catalog,
                                                  std::optional<std::filesystem::path> localCatalog) {
    // The functions hold their own copies of the client and the path, since they are called long
    // after this call has returned.
    return {
        .lookupByAppleMusicID =
            [catalog](const std::string& id, std::stop_token stop) {
                return firstSong([&] { return catalog.songsWithID(id, std::move(stop)); }, anySong);
            },
        .lookupByISRC = [](const std::string&, std::stop_token) -> std::optional<MusicKitBaselineResult> {
            throw CatalogNotFoundError();
        },
        .searchByText =
            [catalog](const std::string& artist, const std::string& title, std::stop_token stop) {
                // The filter sees up to searchLimit hits in the catalogue's order. With "Roads
                // (Live)" first and "ROADS" second, the second is taken for a track "Roads".
                return firstSong(
                    [&] { return catalog.searchSongs(artist + " " + title, searchLimit, std::move(stop)); },
                    [&](const CatalogSong& song) { return isTheSong(song, artist, title); });
            },
        .lookupInLocalCatalog = localCatalog
                                    ? std::function([path = *localCatalog](const std::string& shazamID) {
                                          return localCatalogResult(path, shazamID);
                                      })
                                    : nullptr,
    };
}

std::optional<MusicKitBaselineResult>
MusicKitBaselineEnrichmentService::localCatalogResult(const std::filesystem::path& catalog,
                                                      const std::string& shazamID) {
    const auto item = platform::CatalogStore::item(catalog, shazamID);
    if (!item) return std::nullopt;
    // The date is passed on as the text the file holds, which may be a bare year such as "2016".
    // The artist list stays empty for filledIn() to supply.
    return MusicKitBaselineResult{.catalogID = item->identifier,
                                  .albumTitle = item->details.albumTitle,
                                  .releaseDate = item->details.releaseDate,
                                  .duration = item->details.duration,
                                  .artists = {},
                                  .artworkURL = item->details.artworkURL};
}

std::shared_ptr<MusicKitBaselineEnrichmentService>
MusicKitBaselineEnrichmentService::live(std::function<void(const UUID& trackID)> enrichmentCallback) {
    // Kept by the function below, which asks for the status anew at each call, so a later change
    // of authorisation takes effect.
    const auto authorization = platform::dependency<MusicKitAuthorizationCheckerKey>();
    return std::make_shared<MusicKitBaselineEnrichmentService>(Configuration{
        .lookups = catalogLookups(platform::dependency<ITunesCatalogClientKey>(), localCatalogPath()),
        .isAuthorized =
            [authorization] { return authorization.currentStatus() == MusicAuthorizationStatus::authorized; },
        .persistence = platform::dependency<MusicKitBaselinePersistenceKey>(),
        .enrichmentCallback = std::move(enrichmentCallback),
        .clock = platform::dependency<platform::ClockKey>(),
        .errorHandler = platform::dependency<plintha::ErrorHandlerKey>(),
    });
}

MusicKitBaselineEnrichmentClient
MusicKitBaselineEnrichmentService::client(std::weak_ptr<MusicKitBaselineEnrichmentService> queue) {
    return {
        .enqueue =
            [queue](const UUID& trackID, MusicKitBaselineEnrichmentPriority priority) {
                // Locking holds the service alive for the length of the call, while the weak
                // pointer keeps the client from prolonging its life beyond that.
                if (const auto running = queue.lock()) {
                    running->enqueue(trackID, priority == MusicKitBaselineEnrichmentPriority::high
                                                  ? Priority::high
                                                  : Priority::normal);
                }
            },
        .startProcessingIfNeeded =
            [queue] {
                if (const auto running = queue.lock()) running->startProcessingIfNeeded();
            },
    };
}

} // namespace orvell
