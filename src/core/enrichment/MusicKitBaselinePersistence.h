#pragma once

#include "core/database/Track.h"
#include "core/enrichment/MusicKitBaselineResult.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/foundation/UUID.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvell {

// The storage side of the catalogue baseline step. A track's "baseline_enriched_at" is NULL until
// the step ran for it, found something or not. Each read is one read access and each write one
// write transaction on the history database; database errors are thrown unchanged and nothing
// is logged. Callable from any thread.
struct MusicKitBaselinePersistence {
    // The tracks that never went through the step, first heard most recently first.
    std::function<std::vector<platform::UUID>()> fetchUnenrichedTrackIDs;
    std::function<std::optional<Track>(const platform::UUID& trackID)> fetchTrack;
    // Stores album title, release date and artwork where the result has them, a duration only where the track
    // has none, and replaces the track's artist links when the result names artists; marks the
    // track. All or nothing.
    std::function<void(const platform::UUID& trackID, const MusicKitBaselineResult& result)>
        updateMusicKitBaseline;
    // Marks the track as tried without touching anything else.
    std::function<void(const platform::UUID& trackID)> markBaselineEnriched;
    // Stores what the user's own files say as updateMusicKitBaseline does, but leaves the track
    // untried, so that the music catalogue is asked again for what they lack.
    std::function<void(const platform::UUID& trackID, const MusicKitBaselineResult& result)> storeOwnValues;

    // Over `queue`, which must outlive the value. "Now" comes from the date dependency.
    static MusicKitBaselinePersistence live(platform::DatabaseQueue& queue);

    // The calendar day of `date` in UTC as "yyyy-MM-dd".
    static std::string releaseDateText(platform::Date date);
};

// Live: over the database of TrackDatabaseKey. Test: every operation reports
// "MusicKitBaselinePersistence.<operation>" and throws.
struct MusicKitBaselinePersistenceKey {
    using Value = MusicKitBaselinePersistence;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
