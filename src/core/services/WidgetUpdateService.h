#pragma once

#include "core/persistence/RecognitionPersistence.h"
#include "core/services/ArtworkDownloader.h"
#include "core/services/ServiceQueue.h"
#include "core/widget/NowPlayingWidgetData.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/events/EventBus.h"
#include "platform/foundation/UUID.h"
#include "platform/http/HttpClient.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvell {

// Keeps the Now Playing widget's record: when a track is recognised it writes the record of that
// track from the history database at once, without waiting for artwork, and when the track's
// enrichment has finished it rebuilds the record with its artwork; each time it stores it in the
// shared suite and tells the widget to reload. A record of a later listen is never replaced by an earlier
// one. Runs are handled one after another on the service's own thread, so a slow artwork download cannot let
// an older track's record land after a newer one's. Nothing else writes the record.
class WidgetUpdateService {
public:
    static constexpr std::string_view category = "WidgetUpdateService";

    // Tells the widget program that the record of `kind` changed.
    using ReloadTimelines = std::function<void(const std::string& kind)>;

    // Takes the recognition persistence from the dependencies as they are now and starts
    // following the recognised-track and enriched-track events. Covers from the user's own music are read
    // from `artworkFolder` (see ArtworkDownloader).
    WidgetUpdateService(std::shared_ptr<platform::UserDefaults> suite,
                        std::shared_ptr<platform::HttpClient> http, ReloadTimelines reloadTimelines,
                        std::optional<std::filesystem::path> artworkFolder = std::nullopt);
    ~WidgetUpdateService();

    WidgetUpdateService(const WidgetUpdateService&) = delete;
    WidgetUpdateService& operator=(const WidgetUpdateService&) = delete;

    // One run for the track, on the calling thread; never throws. Called by the service itself.
    void handleTrackEnriched(const platform::UUID& trackID, std::stop_token stop) {
        writeRecord(trackID, true, std::move(stop));
    }

    // Returns once every run started so far has finished.
    void waitUntilIdle();

private:
    void writeRecord(const platform::UUID& trackID, bool withArtwork, std::stop_token stop);

    const RecognitionPersistence persistence_;
    const std::shared_ptr<platform::UserDefaults> suite_;
    const ArtworkDownloader artwork_;
    const ReloadTimelines reloadTimelines_;
    ServiceQueue runs_;
    platform::EventObservation observation_;
    platform::EventObservation recognitionObservation_;
};

} // namespace orvell
