#pragma once

#include "core/channels/http/HttpRequestError.h"
#include "core/channels/http/HttpSession.h"
#include "core/channels/http/JitteredRetryPolicy.h"
#include "core/channels/lastfm/LastFMError.h"
#include "core/channels/lastfm/LastFMSession.h"
#include "core/channels/lastfm/ScrobbleItem.h"
#include "core/channels/lastfm/TrackInfo.h"
#include "core/database/TrackWithContext.h"
#include "platform/foundation/UUID.h"
#include "platform/http/HttpResponse.h"

#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace orvell {

// The client of the Last.fm web service, API version 2.0: every call is signed with the
// application's shared secret, which is never sent and never logged, and answered in JSON.
// Scrobbles and now-playing updates are retried as background submissions, love and unlove as
// user actions; logins and lookups are not retried. Holds no state between calls; thread-safe.
//
// Failures: scrobble, now playing, love and unlove throw LastFMError; validateSession throws
// LastFMError except for a refused session key, which reads as false; getToken, getSession and
// getTrackInfo throw the HttpRequestError as it is. Without an API key every call throws
// apiError(10) before anything is sent.
class LastFMAPI {
public:
    using Parameters = std::map<std::string, std::string>;

    static constexpr std::string_view logCategory = "LastFMAPI";
    // Last.fm's own code of an invalid API key.
    static constexpr std::int64_t invalidAPIKeyCode = 10;

    // Calls go to `apiOrigin` (trailing "/" dropped) followed by "/2.0/". Reads the clock
    // dependency for the waits between retries.
    LastFMAPI(std::string apiKey, std::string apiSecret, std::string apiOrigin);

    LastFMAPI(const LastFMAPI&) = delete;
    LastFMAPI& operator=(const LastFMAPI&) = delete;

    const std::string& apiKey() const { return apiKey_; }
    const std::string& rootURL() const { return rootURL_; }

    std::string getToken(std::stop_token stop = {}) const;
    LastFMSession getSession(const std::string& token, std::stop_token stop = {}) const;
    // The listen's artist, title, album (the track's own, else its Last.fm enrichment's) and time.
    void scrobble(const TrackWithContext& listen, const std::string& sessionKey,
                  std::stop_token stop = {}) const;
    void updateNowPlaying(const TrackWithContext& listen, const std::string& sessionKey,
                          std::stop_token stop = {}) const;
    bool validateSession(const std::string& sessionKey, std::stop_token stop = {}) const;
    void loveTrack(const std::string& artist, const std::string& track, const std::string& sessionKey,
                   std::optional<platform::UUID> trackID, std::stop_token stop = {}) const;
    void unloveTrack(const std::string& artist, const std::string& track, const std::string& sessionKey,
                     std::optional<platform::UUID> trackID, std::stop_token stop = {}) const;
    // With `username`, userLoved tells whether that user loves the track.
    TrackInfo getTrackInfo(const std::string& artist, const std::string& track,
                           const std::optional<std::string>& username, std::optional<platform::UUID> trackID,
                           std::stop_token stop = {}) const;
    void scrobble(const ScrobbleItem& item, const std::string& sessionKey,
                  std::optional<platform::UUID> trackID, std::stop_token stop = {}) const;
    void updateNowPlaying(const std::string& artist, const std::string& track,
                          const std::optional<std::string>& album, const std::string& sessionKey,
                          std::optional<platform::UUID> trackID, std::stop_token stop = {}) const;

    // The MD5 of every name followed by its value, in the byte order of the names, then the
    // secret; 32 lower-case hexadecimal digits.
    std::string signature(const Parameters& parameters) const;

    // 500, 502, 503 and 504 are serviceOffline, 401 invalidSessionKey and 429 rateLimitExceeded.
    // Otherwise an answer that carries a Last.fm error ({"error": code, "message": text}) gives
    // the case of that code: 9 invalidSessionKey, 29 rateLimitExceeded, 11 and 16 serviceOffline,
    // any other apiError. Everything else is networkError.
    static LastFMError lastFMError(const HttpRequestError& error);

private:
    enum class Verb { post, get };

    // Signs the method's call and sends it; the 2xx answer, or HttpRequestError.
    platform::HttpResponse send(std::string_view method, Parameters parameters, Verb verb,
                                const JitteredRetryPolicy* retrier, const std::stop_token& stop) const;
    // Sends a call whose answer is read for nothing but a Last.fm error.
    void sendAction(std::string_view method, Parameters parameters, const JitteredRetryPolicy* retrier,
                    const std::stop_token& stop) const;
    struct ReactionLines {
        std::string_view start;
        std::string_view success;
        std::string_view failure;
    };
    // Love or unlove.
    void sendReaction(std::string_view method, const ReactionLines& lines, const std::string& artist,
                      const std::string& track, const std::string& sessionKey,
                      const std::optional<platform::UUID>& trackID, const std::stop_token& stop) const;
    void requireAPIKey() const;

    const HttpSession session_;
    const std::string apiKey_;
    const std::string apiSecret_;
    const JitteredRetryPolicy actionRetrier_;
    const JitteredRetryPolicy submissionRetrier_;
    const std::string rootURL_;
};

} // namespace orvell
