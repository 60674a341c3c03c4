/*
 * Turns two events into jobs on one queue, and each job into a stored widget record. The event
 * handlers, delivered on the main queue, only pull out the track ID and post. writeRecord then
 * runs on the queue's thread, reads the track from persistence, compares its listen time with the
 * stored record, and writes and announces the new one. The two paths differ only in whether
 * artwork is downloaded.
 */
#include "core/services/WidgetUpdateService.h"

#include "core/events/AppEvents.h"
#include "core/widget/NowPlayingProvider.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/diagnosing/Log.h"

#include <any>
#include <exception>
#include <utility>

namespace orvell {

WidgetUpdateService::WidgetUpdateService(std::shared_ptr<platform::UserDefaults> suite,
                                         std::shared_ptr<platform::HttpClient> http,
                                         ReloadTimelines reloadTimelines,
                                         std::optional<std::filesystem::path> artworkFolder)
    : persistence_(platform::dependency<RecognitionPersistenceKey>()), suite_(std::move(suite)),
      artwork_(std::move(http), std::move(artworkFolder)), reloadTimelines_(std::move(reloadTimelines)) {
    observation_ = platform::EventBus::shared().observe(
        AppEvents::trackEnriched(), platform::Delivery::mainQueue, [this](const platform::Event& event) {
            // The pointer form of any_cast gives null for an object of another type, so such an
            // event is ignored.
            const auto* trackID = std::any_cast<platform::UUID>(&event.object);
            if (trackID == nullptr) return;
            runs_.post(
                [this, trackID = *trackID](std::stop_token stop) { handleTrackEnriched(trackID, stop); });
        });
    // The widget shows a new track at once; the artwork follows with the enrichment, which may
    // take as long as its time-outs when the network is gone.
    recognitionObservation_ = platform::EventBus::shared().observe(
        AppEvents::trackRecognized(), platform::Delivery::mainQueue, [this](const platform::Event& event) {
            // Here the track ID travels in userInfo, not as the event's object.
            const auto found = event.userInfo.find("trackID");
            if (found == event.userInfo.end()) return;
            const auto* trackID = std::any_cast<platform::UUID>(&found->second);
            if (trackID == nullptr) return;
            runs_.post(
                [this, trackID = *trackID](std::stop_token stop) { writeRecord(trackID, false, stop); });
        });
}

// runs_ is declared after the members its jobs use, so it is destroyed before them and joins its
// thread while they still exist.
WidgetUpdateService::~WidgetUpdateService() {
    observation_.cancel();
    recognitionObservation_.cancel();
}

void WidgetUpdateService::waitUntilIdle() {
    // The empty job gets its turn only after those posted before it.
    runs_.sync([](std::stop_token) {});
}

void WidgetUpdateService::writeRecord(const platform::UUID& trackID, bool withArtwork, std::stop_token stop) {
    std::optional<TrackWithEnrichments> found;
    std::optional<platform::Date> latestListen;
    try {
        found = persistence_.fetchTrackWithEnrichments(trackID);
        if (!found) return;
        latestListen = persistence_.fetchLatestListenDate(trackID);
    } catch (const std::exception& error) {
        plintha::logWarning(category,
                            "[" + trackID.toString() + "] Failed to update widget data: " + error.what());
        return;
    }
    const auto& track = found->track;
    const auto recognizedAt = latestListen.value_or(track.firstHeardAt);
    // Only a strictly earlier listen is turned away: with 12:00 stored, 11:58 stops here, while
    // 12:00 again goes on, which lets the enrichment add artwork to the record written at
    // recognition.
    if (const auto stored = NowPlayingProvider::loadData(*suite_);
        stored && recognizedAt < stored->recognizedAt)
        return;

    NowPlayingWidgetData record{.title = track.title,
                                .artist = track.artist,
                                .releaseYear = track.releaseYear(),
                                .albumTitle = albumTitle(track, found->enrichments),
                                .recognizedAt = recognizedAt,
                                .trackID = track.id};
    if (withArtwork && track.artworkURL) {
        // A cover that is unavailable leaves artworkData empty, and the record is still written.
        try {
            record.artworkData = artwork_.download(*track.artworkURL, stop);
        } catch (const ArtworkUnavailableError&) {
        }
    }
    suite_->set(NowPlayingWidgetData::storageKey, platform::DefaultsData(record.encoded()));
    reloadTimelines_(std::string(NowPlayingWidgetData::widgetKind));
}

} // namespace orvell
