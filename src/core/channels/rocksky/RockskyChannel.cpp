/*
 * Turns listens into Rocksky submissions and song reactions, and builds the track menu actions for
 * the service. Each operation reads the token first, then calls the client with it. A scrobble
 * runs in a fixed order: submit, record the publication, then ask for the track page if needed.
 * Likes and unlikes share one path that resolves the listen to a Rocksky song URI before reacting.
 * The menu actions depend on what earlier scrobbles left on the listen: its publication and its
 * page enrichment.
 */
#include "core/channels/rocksky/RockskyChannel.h"

#include "core/channels/framework/ChannelFactory.h"
#include "core/channels/listenbrainz/ListenBrainzPayloads.h"
#include "core/channels/scrobbling/ScrobbleTrackActions.h"
#include "core/channels/scrobbling/ScrobblingChannel.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"
#include "plintha/diagnosing/Log.h"

#include <utility>

namespace orvell {

namespace {

constexpr auto category = RockskyChannel::logCategory;

// Gives nothing both when the listen has no Rocksky enrichment and when it has one without a URL,
// such as a pending lookup. The menu actions use it as their source of the URL.
std::optional<std::string> rockskyPage(const TrackWithContext& listen) {
    const auto* found = enrichment(listen, ChannelType::rocksky);
    return found ? found->url : std::nullopt;
}

bool wasPublishedToRocksky(const TrackWithContext& listen) {
    return listen.publicationForType(ChannelType::rocksky).has_value();
}

bool hasRockskyPage(const TrackWithContext& listen) {
    return rockskyPage(listen).has_value();
}

} // namespace

std::string RockskyChannel::defaultDisplayName() {
    return "Rocksky";
}

RockskyChannel::RockskyChannel(ChannelInstanceID instanceID, std::string displayName,
                               ChannelInstance::Configuration config, std::optional<ChannelKeychain> keychain)
    : ScrobblingChannelOf(std::move(instanceID), std::move(displayName), std::move(config),
                          std::move(keychain)),
      enrichmentTrigger_(platform::dependency<EnrichmentTriggerKey>()) {}

std::vector<ChannelTrackAction> RockskyChannel::trackActions() const {
    auto open =
        showTrackAction(platform::localized("channel.trackAction.rocksky.show", "Show track on Rocksky",
                                            "Opens the listened track's page on Rocksky"),
                        rockskyPage);
    auto copyLink =
        copyLinkAction(platform::localized("channel.trackAction.rocksky.copyLink", "Copy Rocksky track link",
                                           "Copies the address of a track's page on Rocksky"),
                       rockskyPage);
    // The two conditions are separate: an unpublished listen makes the page actions unavailable,
    // while a published one without a page URL leaves them available but disabled.
    for (auto* action : {&open, &copyLink}) {
        action->isAvailable = wasPublishedToRocksky;
        action->isEnabled = hasRockskyPage;
    }
    return {
        std::move(open),
        std::move(copyLink),
        manualScrobbleAction(*this),
    };
}

void RockskyChannel::write(const TrackWithContext& listen, std::stop_token stop) const {
    const auto token = credential();
    if (!token) throw RockskyError(RockskyError::Case::notAuthenticated);

    // A refused submission throws here, so nothing is recorded and no page is requested for it.
    client().submitListen(listen, *token, stop);
    const auto prefix = listenLogPrefix(listen);
    plintha::log(category, prefix + "Scrobbled to Rocksky");
    // If storing the publication fails, the error leaves this method after the scrobble has
    // already gone out, and the page request below is skipped.
    recordPublication(listen);

    // The track lookup reads the user's scrobbles, so it needs the account.
    const bool accountKnown = keychainItem("did") || keychainItem("username");
    const auto* page = enrichment(listen, ChannelType::rocksky);
    // Only a missing or failed enrichment triggers a request. Pending, in progress and completed
    // ones are left alone, even a completed one without a URL, because the status decides and not
    // the URL.
    if (accountKnown && (page == nullptr || page->status == ServiceEnrichmentStatus::failed)) {
        plintha::log(category, prefix + "Triggering post-scrobble enrichment for Rocksky");
        enrichmentTrigger_.enrichImmediately(listen.track.id, ChannelType::rocksky);
    }
}

void RockskyChannel::updateNowPlaying(const TrackWithContext& listen, std::stop_token stop) const {
    const auto token = credential();
    if (!token) return;
    client().submitNowPlaying(listen, *token, stop);
    plintha::log(category, listenLogPrefix(listen) + "Updated Now Playing on Rocksky");
}

void RockskyChannel::like(const TrackWithContext& listen, std::stop_token stop) const {
    react(listen, true, stop);
}

void RockskyChannel::unlike(const TrackWithContext& listen, std::stop_token stop) const {
    react(listen, false, stop);
}

// Shared by like and unlike. A missing token or song match ends in a logged warning, but errors
// thrown by the client pass through to the caller.
void RockskyChannel::react(const TrackWithContext& listen, bool liked, const std::stop_token& stop) const {
    const auto prefix = listenLogPrefix(listen);
    const std::string verb = liked ? "Like" : "Unlike";
    const auto token = credential();
    if (!token) {
        plintha::logWarning(category, prefix + verb + " skipped \u2014 token miss");
        return;
    }
    // The reaction endpoints take a song URI, which the listen does not carry, so each reaction
    // costs a lookup first. The ISRC and recording MBID are optional hints beside title and
    // artist.
    const auto songURI = client().matchSong(listen.track.title, listen.track.artist, listen.track.isrc,
                                            recordingMBID(listen), *token, stop);
    if (!songURI) {
        plintha::logWarning(category, prefix + verb + " skipped \u2014 no Rocksky song match");
        return;
    }
    if (liked) {
        client().likeSong(*songURI, *token, stop);
        plintha::log(category, prefix + "Loved on Rocksky");
    } else {
        client().dislikeSong(*songURI, *token, stop);
        plintha::log(category, prefix + "Unloved on Rocksky");
    }
}

} // namespace orvell
