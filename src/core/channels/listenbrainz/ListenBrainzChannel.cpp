/*
 * Publishes listens to a ListenBrainz account and handles the feedback, deletion and track menu
 * that go with them. The token is fetched anew inside each operation and passed on to the client,
 * which does the network work, so no sign-in state is kept here. The operations are tied together
 * by stored identifiers: write() saves an MSID that deleteListen() later needs, while like() and
 * unlike() depend on the recording MBID found by enrichment. Errors of the client pass through to
 * the caller, except those of the MSID lookup, which comes after the listen has been accepted.
 */
#include "core/channels/listenbrainz/ListenBrainzChannel.h"

#include "core/channels/framework/ChannelFactory.h"
#include "core/channels/scrobbling/ScrobbleFields.h"
#include "core/channels/scrobbling/ScrobbleTrackActions.h"
#include "core/channels/scrobbling/ScrobblingChannel.h"
#include "core/database/ServiceOrigin.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/http/HttpUrl.h"
#include "platform/l10n/Localized.h"
#include "plintha/diagnosing/Log.h"

#include <cstdlib>
#include <utility>

namespace orvell {

namespace {

constexpr auto category = ListenBrainzChannel::logCategory;
// Read by write() alone: of the requests made here, just the listing of recent listens addresses
// the user by name.
const std::string usernameKey = "username";

} // namespace

std::string ListenBrainzChannel::defaultDisplayName() {
    return "ListenBrainz";
}

ListenBrainzChannel::ListenBrainzChannel(ChannelInstanceID instanceID, std::string displayName,
                                         ChannelInstance::Configuration config,
                                         std::optional<ChannelKeychain> keychain)
    : ScrobblingChannelOf(std::move(instanceID), std::move(displayName), std::move(config),
                          std::move(keychain)) {}

std::string ListenBrainzChannel::searchURL(const std::string& artist, const std::string& title) {
    // Both values are form-encoded, so a reserved character cannot split the query: the "&" of
    // "Simon & Garfunkel" becomes %26 and the quotes around the title become %22.
    return listenBrainzWebsiteOrigin() + "/search/?" +
           platform::HttpUrl::formEncode(
               {{"search_term", artist + " \"" + title + "\""}, {"search_type", "track"}});
}

std::vector<ChannelTrackAction> ListenBrainzChannel::trackActions() const {
    const TrackURL recordingURL = [](const TrackWithContext& listen) {
        return listen.listenBrainzRecordingURL();
    };
    // There is a URL for any listen: the recording page when it is known, otherwise the search.
    auto open = showTrackAction({}, [](const TrackWithContext& listen) {
        return listen.listenBrainzRecordingURL().value_or(searchURL(listen.track.artist, listen.track.title));
    });
    // Tests the same condition that picks the URL above, so the label and the page that opens
    // agree. Change the two together.
    open.label = [](const TrackWithContext& listen) {
        if (listen.listenBrainzRecordingURL()) {
            return platform::localized("channel.trackAction.listenBrainz.show", "Show track on ListenBrainz",
                                       "Opens the listened track's recording page on ListenBrainz");
        }
        return platform::localized("channel.trackAction.listenBrainz.find", "Find track on ListenBrainz",
                                   "Searches ListenBrainz for a track that has no known recording page");
    };
    // The search needs no recording, so this action stays available where the copy action, which
    // has only recordingURL, does not.
    open.isAvailable = [](const TrackWithContext&) { return true; };
    return {
        std::move(open),
        copyLinkAction(platform::localized("channel.trackAction.listenBrainz.copyLink",
                                           "Copy ListenBrainz track link",
                                           "Copies the address of a track's recording page on ListenBrainz"),
                       recordingURL),
        manualScrobbleAction(*this),
    };
}

void ListenBrainzChannel::write(const TrackWithContext& listen, std::stop_token stop) const {
    // Both items are checked before anything is sent. Finding the user name missing only at the
    // lookup would be too late, as the listen would already be on the server.
    const auto token = credential();
    const auto username = keychainItem(usernameKey);
    if (!token || !username) throw ListenBrainzError(ListenBrainzError::Case::notAuthenticated);

    // An error here leaves the method before recordPublication(), so a refused listen is not
    // stored as published.
    client().submitListen(listen, *token, stop);
    // Recorded before the lookup, which can take a while: a program ended meanwhile must not send
    // the accepted listen again at its next start.
    recordPublication(listen);
    const auto prefix = listenLogPrefix(listen);
    plintha::log(category, prefix + "Scrobbled");

    const auto listenedAt = unixSeconds(listen.listen.recognizedAt);
    std::optional<std::string> msid;
    // From here on the listen is accepted and recorded. An exception that got out would report a
    // successful submission as failed, so the lookup's errors end in a warning and an empty msid,
    // which also leads to the second warning below.
    try {
        msid = lookupMSID(*username, listenedAt, *token, stop);
    } catch (const std::exception& error) {
        plintha::logWarning(category, prefix + "MSID lookup failed (" + error.what() +
                                          "); storing publication without MSID");
    }
    if (msid) {
        recordExternalID(listen, *msid);
        plintha::log(category, prefix + "Stored MSID " + *msid);
    } else {
        plintha::logWarning(category,
                            prefix + "Could not retrieve MSID for listen - delete will not be available");
    }
}

std::optional<std::string> ListenBrainzChannel::lookupMSID(const std::string& username,
                                                           std::int64_t listenedAt, const std::string& token,
                                                           const std::stop_token& stop) const {
    constexpr std::int64_t window = 2;
    // The range includes both ends: for a listen at 1700000000 it runs from 1699999998 to
    // 1700000002, and at most 5 listens are requested.
    const auto recent =
        client().fetchRecentListens(username, listenedAt - window, listenedAt + window, 5, token, stop);
    for (const auto& candidate : recent) {
        // Checks the distance again on this side, so a listen returned from outside the range is
        // skipped. Time alone decides; title and artist are not compared.
        if (std::llabs(candidate.listenedAt - listenedAt) <= window) return candidate.recordingMSID;
    }
    return std::nullopt;
}

void ListenBrainzChannel::updateNowPlaying(const TrackWithContext& listen, std::stop_token stop) const {
    const auto token = credential();
    if (!token) return;
    client().submitNowPlaying(listen, *token, stop);
    plintha::log(category, listenLogPrefix(listen) + "Updated Now Playing");
}

void ListenBrainzChannel::like(const TrackWithContext& listen, std::stop_token stop) const {
    // The score is the service's own scale: 1 loves the recording, and the 0 sent by unlike()
    // withdraws the feedback.
    sendFeedback(listen, 1, "like", "Loved", stop);
}

void ListenBrainzChannel::unlike(const TrackWithContext& listen, std::stop_token stop) const {
    sendFeedback(listen, 0, "unlike", "Unloved", stop);
}

void ListenBrainzChannel::sendFeedback(const TrackWithContext& listen, std::int64_t score,
                                       std::string_view verb, std::string_view doneLine,
                                       const std::stop_token& stop) const {
    const auto prefix = listenLogPrefix(listen);
    const auto token = credential();
    // A missing token is logged as a warning, a missing MBID below as an ordinary line, since a
    // listen without a known recording is a normal case.
    if (!token) {
        plintha::logWarning(category, prefix + "Cannot " + std::string(verb) + " track - not authenticated");
        return;
    }
    const auto mbid = recordingMBID(listen);
    if (!mbid) {
        plintha::log(category, prefix + "Cannot " + std::string(verb) + " track - no MBID available");
        return;
    }
    client().submitFeedback(*mbid, score, *token, listen.listen.id, stop);
    plintha::log(category, prefix + std::string(doneLine));
}

void ListenBrainzChannel::deleteListen(const TrackWithContext& listen, std::stop_token stop) const {
    const auto prefix = listenLogPrefix(listen);
    plintha::log(category, prefix + "Delete requested");
    const auto token = credential();
    if (!token) {
        plintha::logWarning(category, prefix + "Cannot delete - no token configured");
        return;
    }
    // This instance's own publication: another ListenBrainz account's MSID means nothing here.
    const auto publication = listen.publication(instanceID());
    // A publication can exist without an MSID, namely when the lookup in write() found nothing or
    // failed. Both cases end here.
    if (!publication || !publication->externalID) {
        plintha::logWarning(category,
                            prefix + "Cannot delete - no MSID stored (track may predate MSID storage)");
        return;
    }
    const auto& msid = *publication->externalID;
    plintha::log(category, prefix + "Found MSID " + msid);
    // The time goes through unixSeconds() just as in write(), so it is cut to the same whole
    // second that was used to find the MSID.
    client().deleteListen(unixSeconds(listen.listen.recognizedAt), msid, *token, listen.listen.id, stop);
    plintha::log(category, prefix + "Deleted \"" + listen.track.title + "\"");
}

} // namespace orvell
