#pragma once

#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/rocksky/RockskyAPI.h"
#include "core/channels/scrobbling/ListenSubmission.h"
#include "core/database/TrackWithContext.h"
#include "platform/foundation/Date.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace orvell {

// Where the hosted Rocksky service lives: the ListenBrainz-style submission API, the XRPC API and
// the web site with the track pages. Scheme and host only, without a trailing "/".
struct RockskyOrigins {
    std::string submission;
    std::string xrpc;
    std::string web;

    // The hosted service: the settings "rockskySubmissionOrigin", "rockskyAPIOrigin" and
    // "rockskyWebOrigin", each else the public host.
    static RockskyOrigins hosted();
};

// The Rocksky operations as the Rocksky channel, its configuration view and the enrichment queue
// use them. Every operation may fail with RockskyError; the stop token cancels the request.
struct RockskyClient {
    std::function<RockskyValidatedUser(const std::string& token, std::stop_token stop)> validateToken;
    ListenSubmission submitListen;
    ListenSubmission submitNowPlaying;
    // Reads the token and the user's DID (else user name) of the default instance itself; nothing,
    // without a request, when they are not stored.
    std::function<std::optional<RockskyTrackLookupResult>(const std::string& artist, const std::string& title,
                                                          platform::Date heardAt, std::stop_token stop)>
        lookupTrackURL;
    // The song's record URI.
    std::function<std::optional<std::string>(
        const std::string& title, const std::string& artist, const std::optional<std::string>& isrc,
        const std::optional<std::string>& mbID, const std::string& token, std::stop_token stop)>
        matchSong;
    std::function<void(const std::string& songURI, const std::string& token, std::stop_token stop)> likeSong;
    std::function<void(const std::string& songURI, const std::string& token, std::stop_token stop)>
        dislikeSong;

    // Every operation through one RockskyAPI on `origins.submission`; the track lookup reads its
    // credentials from `lookupKeychain` at every call.
    static RockskyClient live(const RockskyOrigins& origins, ChannelKeychain lookupKeychain);
};

// Live: one client on the hosted service for the whole process, looking tracks up with the
// credentials of the instance "rocksky". Test: fixed answers without any request.
struct RockskyClientKey {
    using Value = RockskyClient;
    static Value liveValue();
    static Value testValue();

    static constexpr std::string_view sampleUsername = "sample-rocksky-user";
};

} // namespace orvell
