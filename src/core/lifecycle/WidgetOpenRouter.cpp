/*
 * Acts on an "/open" URL that names a track: it opens the track's page in the channel chosen in
 * the settings, or else shows the track's newest listen in Orvell. The route only queues the ID;
 * handleOpen() later validates it, reads the setting and picks the target, with page() supplying
 * the URL and revealNewestListen() as the fallback. Failed lookups are caught and logged here.
 */
#include "core/lifecycle/WidgetOpenRouter.h"

#include "core/channels/http/ServiceLog.h"
#include "core/channels/registry/StandardChannels.h"
#include "core/lifecycle/LogText.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/foundation/UUID.h"

namespace orvell {

WidgetOpenRouter::TrackOpenParameters
WidgetOpenRouter::TrackOpenParameters::decode(const urlschemerouter::QueryItemDecoder& decoder) {
    return {decoder.decode<std::string>("trackID")};
}

WidgetOpenRouter::WidgetOpenRouter()
    : router("orvell"), persistence_(platform::dependency<RecognitionPersistenceKey>()),
      openURLClient_(platform::dependency<OpenURLClientKey>()),
      windows_(platform::dependency<AppWindowsClientKey>()),
      listenReveal_(platform::dependency<ListenRevealClientKey>()),
      settings_(platform::dependency<platform::UserDefaultsKey>()) {
    // The lookup runs after the route has returned, so an "x-success" callback goes out first.
    router.route<TrackOpenParameters>("/open", [this](const TrackOpenParameters& parameters) {
        // The block uses the captured this only after the weak pointer shows that the router still
        // exists. That check holds only if the router is destroyed on the main queue as well.
        platform::MainQueue::shared().post(
            [this, alive = std::weak_ptr(isAlive_), trackID = parameters.trackID] {
                if (!alive.expired()) handleOpen(trackID);
            });
    });
}

void WidgetOpenRouter::handleOpen(const std::string& trackID) {
    const auto identifier = platform::UUID::parse(trackID);
    if (!identifier) {
        // The text comes from whoever opened the URL.
        logFailure(category, "Invalid track ID format: " + escapedForLog(trackID));
        return;
    }
    // Read on each open, so a changed setting applies to the next one. An unset value and a text
    // that matches no channel type both leave the type empty and lead to the newest listen.
    const auto clickAction = settings_->stringValue(clickActionKey);
    const auto type = clickAction ? fromRawValue<ChannelType>(*clickAction) : std::nullopt;
    if (!type) {
        revealNewestListen(*identifier);
        return;
    }

    // From here on a failed fetch or an unknown track ends the request with a log entry and opens
    // nothing, unlike revealNewestListen(), which still brings up a window.
    std::optional<TrackWithEnrichments> track;
    try {
        track = persistence_.fetchTrackWithEnrichments(*identifier);
    } catch (const std::exception& error) {
        logFailure(category, std::string("Failed to fetch track: ") + error.what());
        return;
    }
    if (!track) {
        logFailure(category, "Track not found for ID: " + trackID);
        return;
    }
    // No URL means that the channel has no track pages or none for this track, so the listen is
    // shown instead.
    if (const auto url = page(*type, *track))
        openURLClient_.open(*url);
    else
        revealNewestListen(*identifier);
}

void WidgetOpenRouter::revealNewestListen(const platform::UUID& trackID) {
    std::optional<platform::UUID> listenID;
    try {
        // If this throws, listenID stays empty, so a failed fetch and a track without listens both
        // end at the History window below.
        listenID = persistence_.fetchLatestListen(trackID);
        if (!listenID) logFailure(category, "Track not found for ID: " + trackID.toString());
    } catch (const std::exception& error) {
        logFailure(category, std::string("Failed to fetch track: ") + error.what());
    }
    // The user asked for Orvell: the History window comes up even without the listen to show.
    if (listenID)
        listenReveal_.reveal(*listenID);
    else
        windows_.open(AppScene::history);
}

std::optional<std::string> WidgetOpenRouter::page(ChannelType type, const TrackWithEnrichments& track) {
    const auto channelTypes = platform::dependency<ChannelTypeCatalogKey>();
    const auto& description = channelTypes.description(type);
    // A channel type may come without a trackPage function, so this test must precede the call.
    // The function may also return no URL itself, and handleOpen() treats both cases alike.
    if (!description.trackPage) return std::nullopt;
    return description.trackPage(track);
}

} // namespace orvell
