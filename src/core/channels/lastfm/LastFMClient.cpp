/*
 * Builds LastFMClient values, which are tables of closures, and the web addresses they need. The
 * forwarding kind asks a supplier for a LastFMAPI at each call and passes arguments, results and
 * exceptions straight through, while authURL only composes a page address from that API's key. The
 * live value takes the process's account store as its supplier, and both are function statics
 * created on first use. The test value holds fixed answers and reaches neither network nor
 * settings.
 */
#include "core/channels/lastfm/LastFMClient.h"

#include "core/channels/lastfm/LastFMAPI.h"
#include "core/channels/lastfm/LastFMAPIAccount.h"
#include "core/database/ServiceOrigin.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/http/HttpUrl.h"
#include "platform/keychain/KeychainKey.h"

#include <utility>

namespace orvell {

// The setting is looked up at each call, so a change shows at the next one; a blank setting falls
// back to the public address.
std::string lastFMAPIOrigin() {
    return serviceOrigin("lastFMAPIOrigin", "https://ws.audioscrobbler.com");
}

std::string lastFMWebsiteOrigin() {
    return serviceOrigin("lastFMWebsiteOrigin", "https://www.last.fm");
}

namespace {

// Key and token are encoded so that neither can change the page's address; Last.fm's own are
// letters and digits, which stay as they are.
std::string authorisationPage(const std::string& apiKey, const std::string& token) {
    return trimmingTrailingSlashes(lastFMWebsiteOrigin()) +
           "/api/auth/?api_key=" + platform::HttpUrl::percentEncode(apiKey) +
           "&token=" + platform::HttpUrl::percentEncode(token);
}

} // namespace

// Each closure keeps its own copy of currentAPI and calls it anew, so a client made once follows
// later changes of account. The returned shared_ptr lives until the forwarding expression ends,
// which keeps the API alive during a request even if the supplier has moved on to another.
// currentAPI must not give null, as its result is dereferenced at once.
LastFMClient LastFMClient::forwardingTo(CurrentAPI currentAPI) {
    // Designated initialisers must follow the member order of LastFMClient. A member left out
    // would be an empty std::function, which throws std::bad_function_call when called.
    return {
        .getToken = [currentAPI](std::stop_token stop) { return currentAPI()->getToken(std::move(stop)); },
        .getSession =
            [currentAPI](const std::string& token, std::stop_token stop) {
                return currentAPI()->getSession(token, std::move(stop));
            },
        // Both also take the older item form, which the client does not offer.
        .scrobble =
            [currentAPI](const TrackWithContext& listen, const std::string& sessionKey,
                         std::stop_token stop) {
                currentAPI()->scrobble(listen, sessionKey, std::move(stop));
            },
        .updateNowPlaying =
            [currentAPI](const TrackWithContext& listen, const std::string& sessionKey,
                         std::stop_token stop) {
                currentAPI()->updateNowPlaying(listen, sessionKey, std::move(stop));
            },
        .getTrackInfo =
            [currentAPI](const std::string& artist, const std::string& track,
                         std::optional<platform::UUID> trackID, std::stop_token stop) {
                // Without a user name the request carries no "username" parameter; the sentiment
                // variant below passes one through the same method.
                return currentAPI()->getTrackInfo(artist, track, std::nullopt, trackID, std::move(stop));
            },
        .getTrackInfoWithSentiment =
            [currentAPI](const std::string& artist, const std::string& track, const std::string& username,
                         std::optional<platform::UUID> trackID, std::stop_token stop) {
                return currentAPI()->getTrackInfo(artist, track, username, trackID, std::move(stop));
            },
        .loveTrack =
            [currentAPI](const std::string& artist, const std::string& track, const std::string& sessionKey,
                         std::optional<platform::UUID> trackID, std::stop_token stop) {
                currentAPI()->loveTrack(artist, track, sessionKey, trackID, std::move(stop));
            },
        .unloveTrack =
            [currentAPI](const std::string& artist, const std::string& track, const std::string& sessionKey,
                         std::optional<platform::UUID> trackID, std::stop_token stop) {
                currentAPI()->unloveTrack(artist, track, sessionKey, trackID, std::move(stop));
            },
        .validateSession =
            [currentAPI](const std::string& sessionKey, std::stop_token stop) {
                return currentAPI()->validateSession(sessionKey, std::move(stop));
            },
        .authURL = [currentAPI](
                       const std::string& token) { return authorisationPage(currentAPI()->apiKey(), token); },
    };
}

// The closure shares ownership of `api`, so the caller may drop its own pointer; each call gets
// the same object.
LastFMClient LastFMClient::forwardingTo(std::shared_ptr<const LastFMAPI> api) {
    return forwardingTo([api = std::move(api)] { return api; });
}

// The static is initialised once, even when several threads arrive together, so a keychain
// dependency replaced later does not reach it. lastFMAPIOrigin is handed over as a function, not
// as the address it gives now.
std::shared_ptr<const LastFMAPIAccounts> sharedLastFMAPIAccounts() {
    static const auto accounts = std::make_shared<const LastFMAPIAccounts>(
        LastFMAPIKeyPair{ORVELL_LASTFM_API_KEY, ORVELL_LASTFM_SHARED_SECRET},
        platform::dependency<platform::KeychainKey>(), lastFMAPIOrigin);
    return accounts;
}

// The client is kept but the API is not: currentAPI() runs at each operation, so callers holding a
// copy need not fetch a new client after an account change.
LastFMClient LastFMClientKey::liveValue() {
    static const auto client =
        LastFMClient::forwardingTo([accounts = sharedLastFMAPIAccounts()] { return accounts->currentAPI(); });
    return client;
}

TrackInfo LastFMClientKey::sampleTrackInfo() {
    return {
        .mbid = "b1a9c0e9-d987-4042-ae91-78d6a3267d69",
        .url = "https://www.last.fm/music/Sample+Artist/_/Sample+Track",
        .userLoved = false,
        .albumTitle = "Sample Album",
        .artworkURL = "https://lastfm.freetls.fastly.net/i/u/300x300/sample.png",
        .durationMs = 215000,
    };
}

// All arguments are ignored, so any token or session key is accepted. The string_view constants
// need the explicit std::string, as there is no implicit conversion.
LastFMClient LastFMClientKey::testValue() {
    return {
        .getToken = [](std::stop_token) { return std::string(sampleToken); },
        .getSession =
            [](const std::string&, std::stop_token) {
                return LastFMSession{.key = std::string(sampleSessionKey),
                                     .username = std::string(sampleUsername)};
            },
        .scrobble = [](const TrackWithContext&, const std::string&, std::stop_token) {},
        .updateNowPlaying = [](const TrackWithContext&, const std::string&, std::stop_token) {},
        .getTrackInfo = [](const std::string&, const std::string&, std::optional<platform::UUID>,
                           std::stop_token) { return sampleTrackInfo(); },
        .getTrackInfoWithSentiment = [](const std::string&, const std::string&, const std::string&,
                                        std::optional<platform::UUID>,
                                        std::stop_token) { return sampleTrackInfo(); },
        .loveTrack = [](const std::string&, const std::string&, const std::string&,
                        std::optional<platform::UUID>, std::stop_token) {},
        .unloveTrack = [](const std::string&, const std::string&, const std::string&,
                          std::optional<platform::UUID>, std::stop_token) {},
        .validateSession = [](const std::string&, std::stop_token) { return true; },
        .authURL = [](const std::string&) { return std::string(sampleAuthURL); },
    };
}

} // namespace orvell
