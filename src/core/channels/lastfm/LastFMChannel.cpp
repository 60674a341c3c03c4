/*
 * Publishes listens to Last.fm through an injected client, reading the session key at the start of
 * each operation. A write runs in a fixed order: key, scrobble, stored publication, then a lookup
 * of the track's page if one is needed; an exception at any step ends the rest. Now playing, like
 * and unlike make one client call and log it afterwards. The track actions work from the
 * enrichment the listen already carries.
 */
#include "core/channels/lastfm/LastFMChannel.h"

#include "core/channels/framework/ChannelFactory.h"
#include "core/channels/http/ServiceLog.h"
#include "core/channels/scrobbling/ScrobbleTrackActions.h"
#include "core/channels/scrobbling/ScrobblingChannel.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"
#include "plintha/diagnosing/Log.h"

#include <utility>

namespace orvell {

namespace {

constexpr auto category = LastFMChannel::logCategory;

// The status plays no part here: a failed enrichment that still has a url gives a page. A missing
// enrichment and one without a url both give nullopt.
std::optional<std::string> lastFMPage(const TrackWithContext& listen) {
    const auto* found = enrichment(listen, ChannelType::lastfm);
    return found ? found->url : std::nullopt;
}

// Here the status decides, not the url. A completed enrichment without a url gives false, so a
// lookup that found no page is not repeated by each scrobble.
bool needsLastFMPage(const TrackWithContext& listen) {
    const auto* found = enrichment(listen, ChannelType::lastfm);
    return found == nullptr || found->status == ServiceEnrichmentStatus::failed;
}

} // namespace

std::string LastFMChannel::defaultDisplayName() {
    return "Last.fm";
}

LastFMChannel::LastFMChannel(ChannelInstanceID instanceID, std::string displayName,
                             ChannelInstance::Configuration config, std::optional<ChannelKeychain> keychain)
    : ScrobblingChannelOf(std::move(instanceID), std::move(displayName), std::move(config),
                          std::move(keychain)),
      enrichmentTrigger_(platform::dependency<EnrichmentTriggerKey>()) {}

std::vector<ChannelTrackAction> LastFMChannel::trackActions() const {
    return {
        showTrackAction(platform::localized("channel.trackAction.lastFM.show", "Show track on Last.fm",
                                            "Opens the listened track's page on Last.fm"),
                        lastFMPage),
        copyLinkAction(platform::localized("channel.trackAction.lastFM.copyLink", "Copy Last.fm track link",
                                           "Copies the address of a track's page on Last.fm"),
                       lastFMPage),
        manualScrobbleAction(*this),
    };
}

void LastFMChannel::write(const TrackWithContext& listen, std::stop_token stop) const {
    const auto prefix = listenLogPrefix(listen);
    const auto key = credential();
    // Checks only that a key is there. One that Last.fm refuses shows up later, as an error from
    // the client.
    if (!key) {
        logFailure(category, prefix + "Auth: write aborted \u2014 sessionKey miss on instance " +
                                 instanceID().rawValue + ", throwing notAuthenticated");
        // Returning quietly would look like a successful publication to the caller, so this
        // operation throws where the others only warn.
        throw LastFMError(LastFMError::Case::notAuthenticated);
    }

    // The scrobble goes first, so a listen the client fails to send is never recorded as
    // published. If recording throws, the scrobble is already out and the lookup is skipped.
    client().scrobble(listen, *key, stop);
    plintha::log(category, prefix + "Scrobbled");
    recordPublication(listen);

    if (needsLastFMPage(listen)) {
        plintha::log(category, prefix + "Triggering post-scrobble enrichment for Last.fm");
        enrichmentTrigger_.enrichImmediatelyAndWait(listen.track.id, ChannelType::lastfm, stop);
    }
}

void LastFMChannel::updateNowPlaying(const TrackWithContext& listen, std::stop_token stop) const {
    const auto key = credential();
    if (!key) {
        warnSkipped(listen, "updateNowPlaying");
        return;
    }
    client().updateNowPlaying(listen, *key, stop);
    plintha::log(category, listenLogPrefix(listen) + "Updated Now Playing");
}

void LastFMChannel::like(const TrackWithContext& listen, std::stop_token stop) const {
    setLoved(listen, true, stop);
}

void LastFMChannel::unlike(const TrackWithContext& listen, std::stop_token stop) const {
    setLoved(listen, false, stop);
}

// The id passed along is the listen's, not the track's id that write uses for the lookup. Logging
// follows the call, so a client error leaves no success line.
void LastFMChannel::setLoved(const TrackWithContext& listen, bool loved, const std::stop_token& stop) const {
    const auto key = credential();
    if (!key) {
        warnSkipped(listen, loved ? "like" : "unlike");
        return;
    }
    // The track as recognised, not as enriched: that is the track the user saw and liked.
    const auto& track = listen.track;
    if (loved) {
        client().loveTrack(track.artist, track.title, *key, listen.listen.id, stop);
        plintha::log(category, listenLogPrefix(listen) + "Loved");
    } else {
        client().unloveTrack(track.artist, track.title, *key, listen.listen.id, stop);
        plintha::log(category, listenLogPrefix(listen) + "Unloved");
    }
}

void LastFMChannel::warnSkipped(const TrackWithContext& listen, std::string_view operation) const {
    plintha::logWarning(category, listenLogPrefix(listen) + "Auth: " + std::string(operation) +
                                      " skipped \u2014 sessionKey miss on instance " + instanceID().rawValue);
}

} // namespace orvell
