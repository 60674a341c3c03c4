/*
 * Assembles the client as a set of callables, so a channel can run against the hosted service, a
 * local server or inert stubs without changing. The live version wraps one shared API object and
 * binds the origins each call needs, leaving callers to pass only the listen or song data and the
 * token. The track lookup differs: it takes its credentials from a keychain bound in when the
 * client is built.
 */
#include "core/channels/rocksky/RockskyClient.h"

#include "core/channels/scrobbling/KeychainCredentials.h"
#include "core/database/ServiceOrigin.h"

#include <memory>
#include <utility>

namespace orvell {

RockskyOrigins RockskyOrigins::hosted() {
    return {.submission = serviceOrigin("rockskySubmissionOrigin", "https://audioscrobbler.rocksky.app"),
            .xrpc = serviceOrigin("rockskyAPIOrigin", "https://api.rocksky.app"),
            .web = serviceOrigin("rockskyWebOrigin", "https://rocksky.app")};
}

RockskyClient RockskyClient::live(const RockskyOrigins& origins, ChannelKeychain lookupKeychain) {
    // Shared ownership keeps the API object alive for as long as any of the callables below, or a
    // copy of them, exists.
    const auto api = std::make_shared<RockskyAPI>(origins.submission);
    // Copied out of the reference because the callables outlive this call, while the caller's
    // origins may be a temporary.
    const auto xrpc = origins.xrpc;
    const auto web = origins.web;
    // Makes the like and dislike callables, which differ only in their endpoint. The endpoint is
    // captured as a view, so it must refer to text that outlives the client, as the API's static
    // constants do.
    const auto react = [api, xrpc](std::string_view endpoint) {
        return [api, xrpc, endpoint](const std::string& songURI, const std::string& token,
                                     std::stop_token stop) {
            api->submitSongReaction(endpoint, songURI, token, xrpc, std::move(stop));
        };
    };
    return {
        .validateToken = forwarded(api, &RockskyAPI::validateToken),
        .submitListen = forwarded(api, &RockskyAPI::submitListen),
        .submitNowPlaying = forwarded(api, &RockskyAPI::submitNowPlaying),
        .lookupTrackURL = [api, xrpc, web, keychain = std::move(lookupKeychain)](
                              const std::string& artist, const std::string& title, platform::Date heardAt,
                              std::stop_token stop) -> std::optional<RockskyTrackLookupResult> {
            // Credentials are read inside the callable, at each lookup, and not when the client is
            // built. This matters because the live client below is created once and kept.
            const auto token = readCredential(keychain, "userToken");
            auto actor = readCredential(keychain, "did");
            // The did takes precedence and the username is only a fallback. With neither, or
            // without a token, the lookup gives no result and makes no request.
            if (!actor) actor = readCredential(keychain, "username");
            if (!token || !actor) return std::nullopt;
            return api->lookupTrackURL(artist, title, heardAt, *actor, *token, xrpc, web, std::move(stop));
        },
        .matchSong =
            [api, xrpc](const std::string& title, const std::string& artist,
                        const std::optional<std::string>& isrc, const std::optional<std::string>& mbID,
                        const std::string& token, std::stop_token stop) {
                return api->matchSong(title, artist, isrc, mbID, token, xrpc, std::move(stop));
            },
        .likeSong = react(RockskyAPI::likeSongEndpoint),
        .dislikeSong = react(RockskyAPI::dislikeSongEndpoint),
    };
}

RockskyClient RockskyClientKey::liveValue() {
    // Built on the first call and kept for the life of the process, so the hosted origins are
    // resolved once. Callers get copies that share the same API object.
    static const auto client =
        RockskyClient::live(RockskyOrigins::hosted(), ChannelKeychain(ChannelInstanceID{"rocksky"}));
    return client;
}

// Stubs that touch no network: any token validates as the sample user and submissions succeed
// silently. Since matchSong finds nothing, a like through this client ends before likeSong unless
// a test replaces the match.
RockskyClient RockskyClientKey::testValue() {
    return {
        .validateToken =
            [](const std::string&, std::stop_token) {
                return RockskyValidatedUser{.username = std::string(sampleUsername)};
            },
        .submitListen = [](const TrackWithContext&, const std::string&, std::stop_token) {},
        .submitNowPlaying = [](const TrackWithContext&, const std::string&, std::stop_token) {},
        .lookupTrackURL = [](const std::string&, const std::string&, platform::Date, std::stop_token)
            -> std::optional<RockskyTrackLookupResult> { return std::nullopt; },
        .matchSong = [](const std::string&, const std::string&, const std::optional<std::string>&,
                        const std::optional<std::string>&, const std::string&,
                        std::stop_token) -> std::optional<std::string> { return std::nullopt; },
        .likeSong = [](const std::string&, const std::string&, std::stop_token) {},
        .dislikeSong = [](const std::string&, const std::string&, std::stop_token) {},
    };
}

} // namespace orvell
