#include "core/channels/lastfm/LastFMClient.h"

#include "core/channels/lastfm/LastFMAPI.h"
#include "core/channels/scrobbling/ListenSubmission.h"
#include "core/database/ServiceOrigin.h"
#include "platform/http/HttpUrl.h"

#include <utility>

namespace orvell {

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

LastFMClient LastFMClient::forwardingTo(std::shared_ptr<LastFMAPI> api) {
    return {
        .getToken = forwarded(api, &LastFMAPI::getToken),
        .getSession = forwarded(api, &LastFMAPI::getSession),
        // Both also take the older item form, which the client does not offer.
        .scrobble = [api](const TrackWithContext& listen, const std::string& sessionKey,
                          std::stop_token stop) { api->scrobble(listen, sessionKey, std::move(stop)); },
        .updateNowPlaying =
            [api](const TrackWithContext& listen, const std::string& sessionKey, std::stop_token stop) {
                api->updateNowPlaying(listen, sessionKey, std::move(stop));
            },
        .getTrackInfo =
            [api](const std::string& artist, const std::string& track, std::optional<platform::UUID> trackID,
                  std::stop_token stop) {
                return api->getTrackInfo(artist, track, std::nullopt, trackID, std::move(stop));
            },
        .getTrackInfoWithSentiment =
            [api](const std::string& artist, const std::string& track, const std::string& username,
                  std::optional<platform::UUID> trackID, std::stop_token stop) {
                return api->getTrackInfo(artist, track, username, trackID, std::move(stop));
            },
        .loveTrack = forwarded(api, &LastFMAPI::loveTrack),
        .unloveTrack = forwarded(api, &LastFMAPI::unloveTrack),
        .validateSession = forwarded(api, &LastFMAPI::validateSession),
        .authURL = [api](const std::string& token) { return authorisationPage(api->apiKey(), token); },
    };
}

LastFMClient LastFMClientKey::liveValue() {
    static const auto client = LastFMClient::forwardingTo(
        std::make_shared<LastFMAPI>(ORVELL_LASTFM_API_KEY, ORVELL_LASTFM_SHARED_SECRET, lastFMAPIOrigin()));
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
