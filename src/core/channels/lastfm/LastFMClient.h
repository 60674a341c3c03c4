#pragma once

#include "core/channels/lastfm/LastFMSession.h"
#include "core/channels/lastfm/TrackInfo.h"
#include "core/database/TrackWithContext.h"
#include "platform/foundation/UUID.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace orvell {

class LastFMAPI;

// The Last.fm web service: the setting "lastFMAPIOrigin", else the public one. The service's root
// is this origin followed by "/2.0/".
std::string lastFMAPIOrigin();
// The Last.fm web site, for its authorisation page: the setting "lastFMWebsiteOrigin", else the
// public site.
std::string lastFMWebsiteOrigin();

// The Last.fm operations as the channel, the login and the enrichment queue use them. Operations
// other than authURL fail with LastFMError or HttpRequestError as LastFMAPI documents; the stop
// token cancels the request. `trackID` only labels the log lines.
struct LastFMClient {
    // A request token for the browser login.
    std::function<std::string(std::stop_token stop)> getToken;
    // The session of a request token the user has authorised.
    std::function<LastFMSession(const std::string& token, std::stop_token stop)> getSession;
    std::function<void(const TrackWithContext& listen, const std::string& sessionKey, std::stop_token stop)>
        scrobble;
    std::function<void(const TrackWithContext& listen, const std::string& sessionKey, std::stop_token stop)>
        updateNowPlaying;
    std::function<TrackInfo(const std::string& artist, const std::string& track,
                            std::optional<platform::UUID> trackID, std::stop_token stop)>
        getTrackInfo;
    // With the user's loved flag in TrackInfo::userLoved.
    std::function<TrackInfo(const std::string& artist, const std::string& track, const std::string& username,
                            std::optional<platform::UUID> trackID, std::stop_token stop)>
        getTrackInfoWithSentiment;
    std::function<void(const std::string& artist, const std::string& track, const std::string& sessionKey,
                       std::optional<platform::UUID> trackID, std::stop_token stop)>
        loveTrack;
    std::function<void(const std::string& artist, const std::string& track, const std::string& sessionKey,
                       std::optional<platform::UUID> trackID, std::stop_token stop)>
        unloveTrack;
    // False when Last.fm refuses the session key; any other failure is thrown, never read as an
    // invalid session.
    std::function<bool(const std::string& sessionKey, std::stop_token stop)> validateSession;
    // The page on which the user authorises `token` for this application; makes no request.
    std::function<std::string(const std::string& token)> authURL;

    // The client to sign the next call with.
    using CurrentAPI = std::function<std::shared_ptr<const LastFMAPI>()>;

    // Operations 1 to 9 forwarded to the API that `currentAPI` gives at each call; authURL on its
    // key and lastFMWebsiteOrigin().
    static LastFMClient forwardingTo(CurrentAPI currentAPI);
    static LastFMClient forwardingTo(std::shared_ptr<const LastFMAPI> api);
};

class LastFMAPIAccounts;
// The one API account store of the process, over the keychain dependency in force at its first
// use; a key given at build time wins over the user's own.
std::shared_ptr<const LastFMAPIAccounts> sharedLastFMAPIAccounts();

// Live: signs with sharedLastFMAPIAccounts()' account in force at each call, on lastFMAPIOrigin().
// Test: fixed sample answers without any request.
struct LastFMClientKey {
    using Value = LastFMClient;
    static Value liveValue();
    static Value testValue();

    static constexpr std::string_view sampleToken = "sample-lastfm-token";
    static constexpr std::string_view sampleSessionKey = "sample-lastfm-session-key";
    static constexpr std::string_view sampleUsername = "sample-lastfm-user";
    static constexpr std::string_view sampleAuthURL =
        "https://www.last.fm/api/auth/?api_key=sample-api-key&token=sample-lastfm-token";
    // What both track-information operations of the test value answer.
    static TrackInfo sampleTrackInfo();
};

} // namespace orvell
