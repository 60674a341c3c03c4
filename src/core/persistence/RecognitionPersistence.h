#pragma once

#include "core/database/ChannelInstanceID.h"
#include "core/database/ListenEvent.h"
#include "core/database/Track.h"
#include "core/database/TrackWithContext.h"
#include "core/database/TrackWithEnrichments.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"
#include "platform/matching/MatchedMediaItem.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvell {

// What saving a recognition stored: the track (found by its Shazam identifier or new) and the
// listen just inserted.
struct RecognitionResult {
    Track track{};
    ListenEvent listen{};

    friend bool operator==(const RecognitionResult&, const RecognitionResult&) = default;
};

// Stores confirmed recognitions as tracks and listens, and reads tracks and listens with what is
// known about them. Every operation but markPublished is one read access or one write transaction
// on the history database and throws its errors unchanged; "now" and new identifiers come from
// the date and identifier dependencies. Callable from any thread.
struct RecognitionPersistence {
    // The track with the item's Shazam identifier is reused exactly as stored; otherwise a track
    // is made from the item, first heard at `recognizedAt`. Either way a new local-recognition
    // listen is added, heard at `recognizedAt` (however much later it is stored), and queued for
    // publishing to each of `routedInstanceIDs` in the same transaction.
    std::function<RecognitionResult(const platform::MatchedMediaItem& item,
                                    const std::vector<ChannelInstanceID>& routedInstanceIDs,
                                    platform::Date recognizedAt)>
        saveRecognition;
    std::function<std::optional<Track>(const platform::UUID& trackID)> fetchTrack;
    std::function<std::optional<Track>(const std::string& shazamID)> fetchTrackByShazamID;
    std::function<std::optional<TrackWithEnrichments>(const platform::UUID& trackID)>
        fetchTrackWithEnrichments;
    // Nothing when the listen or its track is not stored.
    std::function<std::optional<TrackWithContext>(const platform::UUID& listenID)> fetchListenWithContext;
    // Newest first, at most `limit`.
    std::function<std::vector<ListenEvent>(std::int64_t limit)> fetchRecentListens;
    // Newest first; a listen whose track is missing is left out.
    std::function<std::vector<TrackWithContext>(std::int64_t limit)> fetchRecentListensWithContext;
    // Deletes only the listen row; its track stays. An unknown identifier is no error.
    std::function<void(const platform::UUID& listenID)> deleteListen;
    std::function<std::optional<platform::Date>(const platform::UUID& trackID)> fetchLatestListenDate;
    // The identifier of the track's newest listen; nothing when the track has none.
    std::function<std::optional<platform::UUID>(const platform::UUID& trackID)> fetchLatestListen;
    // Whether a recognition of this track at `recognizedAt` repeats the newest listen of all: one of
    // this track heard at most `windowSeconds` before it. A different track heard since lets the
    // same song count as new.
    std::function<bool(const platform::UUID& trackID, double windowSeconds, platform::Date recognizedAt)>
        isDuplicate;
    std::function<std::int64_t()> fetchListenCount;
    // A listen's published state follows from its outbox entries and publications, so nothing is
    // stored; never fails.
    std::function<void(const platform::UUID& listenID)> markPublished;

    // Over `queue`, which must outlive the value.
    static RecognitionPersistence live(platform::DatabaseQueue& queue);
};

// Live: over the database of TrackDatabaseKey. Test: every operation reports
// "RecognitionPersistence.<operation>" and throws.
struct RecognitionPersistenceKey {
    using Value = RecognitionPersistence;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
