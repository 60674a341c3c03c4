#pragma once

#include "core/channels/http/HttpSession.h"
#include "core/channels/http/JitteredRetryPolicy.h"
#include "core/channels/listenbrainz/ListenBrainzPayloads.h"
#include "core/channels/rocksky/RockskyError.h"
#include "core/database/TrackWithContext.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/HttpUrl.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// Rocksky takes listens in the ListenBrainz format.
using RockskyListenPayload = ListenPayload;

struct RockskyValidatedUser {
    // As the server sent it, not trimmed.
    std::string username;
    // The user's decentralized identifier, when the server sent one.
    std::optional<std::string> did{};

    friend bool operator==(const RockskyValidatedUser&, const RockskyValidatedUser&) = default;
};

// The Rocksky web page of a listen, with what the scrobble record tells about its album.
struct RockskyTrackLookupResult {
    std::string url;
    std::optional<std::string> albumTitle{};
    std::optional<std::string> artworkURL{};

    friend bool operator==(const RockskyTrackLookupResult&, const RockskyTrackLookupResult&) = default;
};

// One of the user's recent scrobbles as the Rocksky API lists them.
struct RockskyScrobble {
    std::string title;
    std::string artist;
    std::optional<std::string> album{};
    std::optional<std::string> albumArt{};
    // AT URI of the scrobbled track record.
    std::optional<std::string> trackUri{};
    // ISO 8601.
    std::optional<std::string> createdAt{};

    friend bool operator==(const RockskyScrobble&, const RockskyScrobble&) = default;
};

// The client of Rocksky and of self-hosted Rocksky servers: token validation and listen
// submission on the submission base URL the object holds (ListenBrainz-style endpoints), and song
// matching, likes and the scrobble list through the XRPC methods of the API host each call names.
// Every request carries "Authorization: Token <token>"; a token holding a control character is
// refused as invalidToken before anything is sent. Keeps no state; safe from many threads.
class RockskyAPI {
public:
    static constexpr std::string_view logCategory = "RockskyAPI";
    static constexpr std::string_view likeSongEndpoint = "/xrpc/app.rocksky.like.likeSong";
    static constexpr std::string_view dislikeSongEndpoint = "/xrpc/app.rocksky.like.dislikeSong";

    // Request paths are appended to `baseURL` as text. Reads the clock dependency.
    explicit RockskyAPI(std::string baseURL);

    RockskyAPI(const RockskyAPI&) = delete;
    RockskyAPI& operator=(const RockskyAPI&) = delete;

    const std::string& baseURL() const { return baseURL_; }

    // Tries "/1/validate-token", and "/validate-token" when the server has no such path.
    RockskyValidatedUser validateToken(const std::string& token, std::stop_token stop = {});
    void submitListen(const TrackWithContext& listen, const std::string& token, std::stop_token stop = {});
    void submitNowPlaying(const TrackWithContext& listen, const std::string& token,
                          std::stop_token stop = {});
    // The AT URI of the song that matches; nothing when none does. An empty ISRC or MusicBrainz
    // identifier counts as none.
    std::optional<std::string> matchSong(const std::string& title, const std::string& artist,
                                         const std::optional<std::string>& isrc,
                                         const std::optional<std::string>& mbID, const std::string& token,
                                         const std::string& xrpcBaseURL, std::stop_token stop = {});
    // Likes or dislikes a song: `endpoint` is likeSongEndpoint or dislikeSongEndpoint.
    void submitSongReaction(std::string_view endpoint, const std::string& atURI, const std::string& token,
                            const std::string& xrpcBaseURL, std::stop_token stop = {});
    // The page of the listen among the recent scrobbles of `did` (a DID or another identifier
    // of the user); nothing when no scrobble matches or it names no page.
    std::optional<RockskyTrackLookupResult>
    lookupTrackURL(const std::string& artist, const std::string& title, platform::Date listenedAt,
                   const std::string& did, const std::string& token, const std::string& xrpcBaseURL,
                   const std::string& webBaseURL, std::stop_token stop = {});

    // The error a failed request stands for; one without a status is apiError with code -1.
    static RockskyError mapError(const HttpRequestError& error);

    // The first scrobble of the same artist and title (without regard to letter case), else the
    // one closest in time, if less than 2 s away; of equally close ones the earlier in the list.
    static std::optional<RockskyScrobble> findMatchingScrobble(const std::vector<RockskyScrobble>& scrobbles,
                                                               const std::string& artist,
                                                               const std::string& title,
                                                               platform::Date listenedAt);

    // The web page of the track record at "at://<repository>/<collection>/<record key>":
    // `webBaseURL`/<repository>/<last dot-separated part of the collection>/<record key>.
    static std::optional<std::string> trackPageURL(std::string_view trackURI, std::string_view webBaseURL);

private:
    platform::HttpRequest request(std::string method, std::string url, const std::string& token,
                                  const platform::HttpUrl::Parameters& query = {}) const;
    RockskyValidatedUser validateTokenFallback(const std::string& token, const std::stop_token& stop);
    RockskyValidatedUser validatedUser(const std::string& path, const std::string& token,
                                       const std::stop_token& stop);
    void submitListens(const RockskyListenPayload& payload, const std::string& token,
                       std::optional<platform::UUID> trackID, const std::stop_token& stop);

    const std::string baseURL_;
    const HttpSession session_;
    const JitteredRetryPolicy submissionRetrier_;
};

} // namespace orvell
