#pragma once

#include "core/channels/registry/StandardChannels.h"
#include "core/clients/OpenURLClient.h"
#include "core/database/TrackWithEnrichments.h"
#include "core/persistence/ActiveEnrichmentChannelTypesClient.h"
#include "core/persistence/ExportableTrack.h"
#include "core/persistence/RecognitionPersistence.h"
#include "core/services/ArtworkDownloader.h"
#include "core/services/ServiceQueue.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dependencies/UUIDGenerator.h"
#include "platform/events/EventBus.h"
#include "platform/foundation/UUID.h"
#include "platform/http/HttpClient.h"
#include "platform/notifications/NotificationCenter.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// The application's one poster of desktop notifications. While "showTrackNotifications" is on, a
// recognised track gets a silent notification at once (title; artist and release year); once the
// track's enrichment has finished, the same notification is replaced with the enriched text and
// the artwork. Only the most recently recognised track is updated. A click opens the track on the service
// that "notificationClickAction" names or runs the workflow of "notificationClickWorkflow". Besides, anyone
// may post a plain notification. Posting, artwork downloads and clicks are handled one at a time on the
// service's own thread. Its failures go to the standard output only, as lines beginning "NotificationService:
// ".
class NotificationService {
public:
    // Runs the user's Shortcuts workflow with the track as its input; returns when it has
    // finished. A workflow that does not exist throws an error that classifies itself as a
    // permanent failure (ClassifiedError); any other failure throws its own error.
    using RunWorkflow = std::function<void(const std::string& workflowName, const ExportableTrack& input)>;

    // Through the Shortcuts tool, with the same input as every other workflow run.
    static RunWorkflow shortcutsWorkflows();

    // Takes the recognition persistence, the active enrichment types, the channel types, the URL
    // opener and the
    // identifier generator from the dependencies as they are now, starts following the
    // recognised-track and enriched-track events and takes the center's clicks. Covers from the
    // user's own music are read from `artworkFolder` (see ArtworkDownloader).
    NotificationService(std::shared_ptr<platform::NotificationCenter> center,
                        std::shared_ptr<platform::HttpClient> http, RunWorkflow runWorkflow,
                        std::optional<std::filesystem::path> artworkFolder = std::nullopt);
    ~NotificationService();

    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    // A notification with the default sound, at once; without an identifier it gets a new one.
    // Returns at once; safe from any thread.
    void postNotification(const std::string& title, const std::string& body,
                          std::optional<std::string> identifier = std::nullopt,
                          std::map<std::string, std::string> userInfo = {});

    // Returns once everything handed to the service so far has been handled.
    void waitUntilIdle();

private:
    void handleTrackRecognized(const platform::Event& event);
    void handleTrackEnriched(const platform::Event& event);
    std::optional<TrackWithEnrichments> fetchTrack(const platform::UUID& trackID) const;
    static platform::NotificationRequest trackRequest(const Track& track);
    void add(const platform::NotificationRequest& request);
    void handleNotificationClick(const std::string& identifier, const std::optional<std::string>& urlString);
    void openTrackURL(const std::optional<std::string>& url, const std::string& serviceName);
    void runClickWorkflow(const TrackWithEnrichments& found);
    void open(const std::string& url);

    const std::shared_ptr<platform::NotificationCenter> center_;
    const ArtworkDownloader artwork_;
    const RunWorkflow runWorkflow_;
    const RecognitionPersistence persistence_;
    const ActiveEnrichmentChannelTypesClient activeEnrichmentChannelTypes_;
    const ChannelTypeCatalog channelTypes_;
    const OpenURLClient openURL_;
    const platform::UUIDGenerator uuid_;
    const std::shared_ptr<platform::UserDefaults> settings_;
    // The recognised track whose notification is still due. Main queue.
    std::optional<platform::UUID> freshTrackID_;
    // The track notification shown last, which a later one with the same identifier replaces. Jobs
    // only.
    std::optional<platform::NotificationRequest> shownTrackRequest_;
    ServiceQueue jobs_;
    std::vector<platform::EventObservation> observations_;
};

} // namespace orvell
