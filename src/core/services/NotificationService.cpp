/*
 * Turns recognition and enrichment events into desktop notifications, and clicks on them into
 * opened pages or workflow runs. Events arrive on the main queue, where freshTrackID_ decides
 * which track is still due, and the slow work is posted to jobs_. The recognition job shows the
 * text at once and keeps the request in shownTrackRequest_; the enrichment job compares with that
 * before it replaces the notification. The first field belongs to the main queue and the second to
 * the jobs, so neither has a lock. URLs go back to the main queue to be opened.
 */
#include "core/services/NotificationService.h"

#include "core/channels/framework/PublishFailure.h"
#include "core/channels/shortcuts/ShortcutsChannel.h"
#include "core/events/AppEvents.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"
#include "plintha/strings/StringExtensions.h"
#include "plintha/urls/URLExtensions.h"

#include <any>
#include <exception>
#include <iostream>
#include <utility>

namespace orvell {

namespace {

// Flushed so that the line appears at once even when the output is a pipe or a file, which would
// otherwise be buffered.
void writeConsoleLine(const std::string& line) {
    std::cout << "NotificationService: " + line + "\n" << std::flush;
}

// A track by "Artist" released on 1998-04-20 gives "Artist · 1998"; without a year the artist
// stands alone, with no separator left behind.
std::string trackBody(const Track& track) {
    const auto year = track.releaseYear();
    return year ? track.artist + " · " + std::to_string(*year) : track.artist;
}

} // namespace

NotificationService::RunWorkflow NotificationService::shortcutsWorkflows() {
    return [](const std::string& workflowName, const ExportableTrack& input) {
        ShortcutsChannel::runWorkflow(workflowName, input);
    };
}

// The handlers capture this, so they are installed in the body, once the fields they use exist.
// center must not be null, as it is used right away. The settings are read at each event or click,
// so a change takes effect without a new service.
NotificationService::NotificationService(std::shared_ptr<platform::NotificationCenter> center,
                                         std::shared_ptr<platform::HttpClient> http, RunWorkflow runWorkflow,
                                         std::optional<std::filesystem::path> artworkFolder)
    : center_(std::move(center)), artwork_(std::move(http), std::move(artworkFolder)),
      runWorkflow_(std::move(runWorkflow)), persistence_(platform::dependency<RecognitionPersistenceKey>()),
      activeEnrichmentChannelTypes_(platform::dependency<ActiveEnrichmentChannelTypesClientKey>()),
      channelTypes_(platform::dependency<ChannelTypeCatalogKey>()),
      openURL_(platform::dependency<OpenURLClientKey>()),
      uuid_(platform::dependency<platform::UUIDGeneratorKey>()),
      settings_(platform::dependency<platform::UserDefaultsKey>()) {
    center_->setClickHandler([this](const platform::NotificationClick& click) {
        // The link and the identifier are copied into the job, because the click is a reference
        // that need not outlive this call. A missing "url" entry becomes nullopt, as it does for
        // the track notifications made here.
        const auto url = click.userInfo.find("url");
        auto urlString = url == click.userInfo.end() ? std::nullopt : std::optional(url->second);
        jobs_.post([this, identifier = click.identifier, urlString = std::move(urlString)](std::stop_token) {
            handleNotificationClick(identifier, urlString);
        });
    });
    observations_.push_back(platform::EventBus::shared().observe(
        AppEvents::trackEnriched(), platform::Delivery::mainQueue,
        [this](const platform::Event& event) { handleTrackEnriched(event); }));
    observations_.push_back(platform::EventBus::shared().observe(
        AppEvents::trackRecognized(), platform::Delivery::mainQueue,
        [this](const platform::Event& event) { handleTrackRecognized(event); }));
}

// Cuts off the sources of new work first, the event observers and then the click handler, since
// both hold this. The fields then go in reverse order of declaration, so jobs_ is destroyed before
// the settings, the persistence and the center that its jobs use.
NotificationService::~NotificationService() {
    observations_.clear();
    center_->setClickHandler(nullptr);
}

// Queues an empty job and waits for it; the jobs queued earlier are done by then. Work on the main
// queue is not covered: an event not yet delivered has no job to wait for, and a URL posted by
// open() may still be pending.
void NotificationService::waitUntilIdle() {
    jobs_.sync([](std::stop_token) {});
}

void NotificationService::handleTrackRecognized(const platform::Event& event) {
    const auto trackID = event.userInfo.find("trackID");
    if (trackID == event.userInfo.end()) return;
    // The pointer form of any_cast gives null for another type instead of throwing, so an
    // identifier sent as a string is ignored.
    const auto* id = std::any_cast<platform::UUID>(&trackID->second);
    if (id == nullptr) return;
    // Set before the setting is read, so that a new recognition displaces the earlier track even
    // while notifications are off. Otherwise a late enrichment could still update the older one.
    freshTrackID_ = *id;
    if (!settings_->boolValue("showTrackNotifications").value_or(true)) return;
    // Shown at once without artwork; enrichment and the artwork download can take as long as their
    // time-outs, and then replace it.
    jobs_.post([this, trackID = *id](std::stop_token) {
        const auto found = fetchTrack(trackID);
        if (!found) return;
        shownTrackRequest_ = trackRequest(found->track);
        add(*shownTrackRequest_);
    });
}

void NotificationService::handleTrackEnriched(const platform::Event& event) {
    const auto* trackID = std::any_cast<platform::UUID>(&event.object);
    // An empty freshTrackID_ is unequal to every identifier, so this also drops a repeated
    // enrichment of a track already dealt with.
    if (trackID == nullptr || freshTrackID_ != *trackID) return;
    // Cleared before the setting is read: a track enriched while notifications are off is used up,
    // and switching them on later does not bring it back.
    freshTrackID_.reset();
    if (!settings_->boolValue("showTrackNotifications").value_or(true)) return;
    jobs_.post([this, trackID = *trackID](std::stop_token stop) {
        const auto found = fetchTrack(trackID);
        if (!found) return;
        auto request = trackRequest(found->track);
        if (found->track.artworkURL) {
            // A failed download leaves the image empty and the job goes on, so a changed text
            // still gets through.
            try {
                request.image = artwork_.download(*found->track.artworkURL, std::move(stop));
            } catch (const ArtworkUnavailableError& error) {
                writeConsoleLine(std::string("Failed to create attachment: ") + error.what());
            }
        }
        // The same notification again would only make the desktop show it a second time.
        if (request == shownTrackRequest_) return;
        // Kept before the flag below is set, because the comparison above is made with a request
        // that does not carry it yet.
        shownTrackRequest_ = request;
        // The details complete the notification on screen; one that has left it stays gone.
        request.onlyUpdatesShown = true;
        add(request);
    });
}

// A failed read comes back as nullopt, just like a track that is not there, so the callers show
// nothing in either case; the failed read also leaves a line on the console.
std::optional<TrackWithEnrichments> NotificationService::fetchTrack(const platform::UUID& trackID) const {
    try {
        return persistence_.fetchTrackWithEnrichments(trackID);
    } catch (const std::exception& error) {
        writeConsoleLine(std::string("Failed to fetch track for notification: ") + error.what());
        return std::nullopt;
    }
}

// The track's identifier doubles as the notification's. That lets the later request replace the
// first, and lets a click be traced back to the track through UUID::parse.
platform::NotificationRequest NotificationService::trackRequest(const Track& track) {
    return {.identifier = track.id.toString(),
            .title = track.title,
            .body = trackBody(track),
            .playsSound = false};
}

// The identifier is settled on the caller's thread, before the job is queued. A generated one is a
// UUID like a track's, so a click on such a notification without a URL can lead to a track lookup,
// which finds nothing and ends there.
void NotificationService::postNotification(const std::string& title, const std::string& body,
                                           std::optional<std::string> identifier,
                                           std::map<std::string, std::string> userInfo) {
    platform::NotificationRequest request{.identifier =
                                              identifier ? *identifier : uuid_.generate().toString(),
                                          .title = title,
                                          .body = body,
                                          .playsSound = true,
                                          .userInfo = std::move(userInfo)};
    jobs_.post([this, request = std::move(request)](std::stop_token) { add(request); });
}

// A refusal is caught here and written out, so the job that called this carries on.
void NotificationService::add(const platform::NotificationRequest& request) {
    try {
        center_->add(request);
    } catch (const std::exception& error) {
        writeConsoleLine(std::string("Failed to post notification: ") + error.what());
    }
}

// A valid URL wins over the track. Otherwise the identifier must name a stored track and the
// setting a known channel type; where one of these is lacking, or the read fails, the click ends
// without a message.
void NotificationService::handleNotificationClick(const std::string& identifier,
                                                  const std::optional<std::string>& urlString) {
    if (urlString && plintha::isValidURL(*urlString)) {
        open(*urlString);
        return;
    }
    const auto trackID = platform::UUID::parse(identifier);
    if (!trackID) return;
    const auto action = settings_->stringValue("notificationClickAction");
    const auto type = action ? fromRawValue<ChannelType>(*action) : std::nullopt;
    if (!type) return;

    std::optional<TrackWithEnrichments> found;
    try {
        found = persistence_.fetchTrackWithEnrichments(*trackID);
    } catch (const std::exception&) {
        return;
    }
    if (!found) return;

    const auto& description = channelTypes_.description(*type);
    // A type with neither a workflow nor a track page leaves the click without effect. A type with
    // a page function may still have no URL for this particular track, and openTrackURL() tells
    // the user so.
    if (description.runsClickWorkflow) {
        runClickWorkflow(*found);
    } else if (description.trackPage) {
        openTrackURL(description.trackPage(*found), localizedLabel(*type));
    }
}

// Clicks are already handled in a job, so this calls add() directly. The message gets a new
// identifier and so does not replace the track's own notification.
void NotificationService::openTrackURL(const std::optional<std::string>& url,
                                       const std::string& serviceName) {
    if (!url) {
        add({.identifier = uuid_.generate().toString(),
             .title =
                 platform::localized("notification.openTrack.unavailable.title", "Cannot Open Track",
                                     "Title of the notification shown when a clicked track notification "
                                     "cannot open the track because the chosen service has no link for it."),
             .body = platform::localized(
                 "notification.openTrack.unavailable.body %@", "Track URL for {} not available",
                 "Body of the notification shown when the chosen service has no link for "
                 "the clicked track. The argument is the service's name.",
                 serviceName)});
        return;
    }
    open(*url);
}

void NotificationService::runClickWorkflow(const TrackWithEnrichments& found) {
    const auto workflow = settings_->stringValue("notificationClickWorkflow").value_or("");
    // An unset name counts as blank. The name is checked but not trimmed, so " Log Song" is passed
    // on with its leading space.
    if (plintha::isBlank(workflow)) {
        add({.identifier = uuid_.generate().toString(),
             .title = platform::localized(
                 "notification.shortcuts.unconfigured.title", "Shortcuts Workflow Not Configured",
                 "Title of the notification shown when a click on a track notification "
                 "should run a Shortcuts workflow but none is chosen."),
             .body = platform::localized(
                 "notification.shortcuts.unconfigured.body", "Select a workflow in Settings > General",
                 "Body of the notification shown when no Shortcuts workflow is chosen for "
                 "notification clicks.")});
        return;
    }
    // The input is built inside the try as well, so a failure there is also shown to the user. The
    // workflow runs within this job, and later notifications wait until it has finished.
    try {
        const auto input = ExportableTrack::from(found, activeEnrichmentChannelTypes_.fetch());
        runWorkflow_(workflow, input);
    } catch (const std::exception& error) {
        // The one failure that retrying cannot mend is a workflow that does not exist.
        if (publishFailureOf(error).kind == PublishFailureKind::permanent) {
            add({.identifier = uuid_.generate().toString(),
                 .title = platform::localized(
                     "notification.shortcuts.workflowNotFound.title", "Shortcuts Workflow Not Found",
                     "Title of the notification shown when the Shortcuts workflow chosen "
                     "for notification clicks does not exist."),
                 .body =
                     platform::localized("notification.shortcuts.workflowNotFound.body %@",
                                         "The workflow \"{}\" could not be found",
                                         "Body of the notification shown when the chosen Shortcuts workflow "
                                         "does not exist. The argument is the workflow's name.",
                                         workflow)});
            return;
        }
        add({.identifier = uuid_.generate().toString(),
             .title = platform::localized(
                 "notification.shortcuts.workflowFailed.title", "Shortcuts Workflow Failed",
                 "Title of the notification shown when the Shortcuts workflow run by a "
                 "notification click failed. Its body is the error."),
             .body = error.what()});
    }
}

// The lambda holds copies of the opener and the URL but not this, so it can still run on the main
// queue after the service is gone.
void NotificationService::open(const std::string& url) {
    platform::MainQueue::shared().post([openURL = openURL_, url] { openURL.open(url); });
}

} // namespace orvell
