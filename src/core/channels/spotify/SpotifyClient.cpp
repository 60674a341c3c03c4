/*
 * Builds the table of functions through which callers reach Spotify, either forwarding to a shared
 * API object or answering with fixed values. The live table reads the application credentials
 * through a callback, so the API object itself is made without them. Because callers see only the
 * functions, a test can swap the whole table without touching them.
 */
#include "core/channels/spotify/SpotifyClient.h"

#include "core/channels/spotify/SpotifyKeychainClient.h"

#include <utility>

namespace orvell {

std::optional<SpotifyClientCredentials> storedClientCredentials(const ChannelKeychain& keychain) {
    auto clientID = readableItem(keychain, "clientID");
    auto clientSecret = readableItem(keychain, "clientSecret");
    // Presence is tested before emptiness; the order keeps the dereferences valid. One usable item
    // without the other is treated like none.
    if (!clientID || !clientSecret || clientID->empty() || clientSecret->empty()) return std::nullopt;
    return SpotifyClientCredentials{.clientID = std::move(*clientID), .clientSecret = std::move(*clientSecret)};
}

// Each function holds its own share of `api`, so the object lives as long as any copy of the
// client or of a single function. Copies share its state as well, such as the cached application
// token.
SpotifyClient SpotifyClient::live(std::shared_ptr<SpotifyAPI> api) {
    // The initializers must follow the order of the fields in the struct. A new operation has to
    // be added here and in the test value, because calling an empty std::function throws
    // std::bad_function_call.
    return {
        .searchByISRC = [api](const std::string& isrc, const TrackID& trackID,
                              std::stop_token stop) { return api->searchByISRC(isrc, trackID, std::move(stop)); },
        .searchByArtistTitle =
            [api](const std::string& artist, const std::string& title, const TrackID& trackID,
                  std::stop_token stop) { return api->searchByArtistTitle(artist, title, trackID, std::move(stop)); },
        .saveToLibrary =
            [api](const std::string& trackID, const std::string& token, const TrackID& internalID,
                  std::stop_token stop) { api->saveToLibrary(trackID, token, internalID, std::move(stop)); },
        .removeFromLibrary =
            [api](const std::string& trackID, const std::string& token, const TrackID& internalID,
                  std::stop_token stop) { api->removeFromLibrary(trackID, token, internalID, std::move(stop)); },
        .getUserPlaylists = [api](const std::string& token,
                                  std::stop_token stop) { return api->getUserPlaylists(token, std::move(stop)); },
        .addToPlaylist =
            [api](const std::string& playlistID, const std::string& trackID, const std::string& token,
                  const TrackID& internalID, std::stop_token stop) {
                // Playlist, track and token are all plain strings, so a swapped pair would still
                // compile; the order has to match the API method.
                api->addToPlaylist(playlistID, trackID, token, internalID, std::move(stop));
            },
        .exchangeCode =
            [api](const std::string& code, const std::string& codeVerifier, const std::string& redirectURI,
                  const std::string& clientID, std::stop_token stop) {
                // Four strings in a row here too: code, verifier, redirect address, client ID.
                return api->exchangeCode(code, codeVerifier, redirectURI, clientID, std::move(stop));
            },
        .refreshToken =
            [api](const std::string& refreshToken, const std::string& clientID, std::stop_token stop) {
                // The field and the API method have different names; both stand for the refresh
                // grant.
                return api->refreshAccessToken(refreshToken, clientID, std::move(stop));
            },
        .getCurrentUser = [api](const std::string& token,
                                std::stop_token stop) { return api->getCurrentUser(token, std::move(stop)); },
    };
}

SpotifyClient SpotifyClientKey::liveValue() {
    // The static is initialized once, even if several threads arrive together, and the hosts are
    // fixed at that moment. The credentials are read from the keychain each time the API asks, so
    // those entered later are found without a restart.
    static const auto api = std::make_shared<SpotifyAPI>(
        [] { return storedClientCredentials(ChannelKeychain(ChannelInstanceID{"spotify"})); },
        SpotifyHosts::configured());
    // Each call makes a new table over the same API object, so token caching carries over between
    // clients.
    return SpotifyClient::live(api);
}

SpotifyClient SpotifyClientKey::testValue() {
    using TrackID = SpotifyClient::TrackID;
    // Nothing here touches the keychain or the network, so code that does not care about Spotify
    // can run without setup.
    return {
        .searchByISRC = [](const std::string&, const TrackID&,
                           std::stop_token) { return std::optional<SpotifyTrackResult>(); },
        .searchByArtistTitle = [](const std::string&, const std::string&, const TrackID&,
                                  std::stop_token) { return std::optional<SpotifyTrackResult>(); },
        .saveToLibrary = [](const std::string&, const std::string&, const TrackID&, std::stop_token) {},
        .removeFromLibrary = [](const std::string&, const std::string&, const TrackID&, std::stop_token) {},
        .getUserPlaylists = [](const std::string&,
                               std::stop_token) { return std::vector<SpotifyPlaylistSummary>(); },
        .addToPlaylist = [](const std::string&, const std::string&, const std::string&, const TrackID&,
                            std::stop_token) {},
        .exchangeCode =
            [](const std::string&, const std::string&, const std::string&, const std::string&, std::stop_token) {
                // The code exchange gives both tokens, as a first login needs them.
                return SpotifyTokenResponse{
                    .accessToken = "test-access-token", .refreshToken = "test-refresh-token", .expiresIn = 3600};
            },
        .refreshToken =
            [](const std::string&, const std::string&, std::stop_token) {
                // No refresh token is set, which matches a service that does not rotate it; the
                // caller then keeps the stored one.
                return SpotifyTokenResponse{.accessToken = "test-access-token", .expiresIn = 3600};
            },
        .getCurrentUser = [](const std::string&,
                             std::stop_token) { return SpotifyUserProfile{.id = "test-user", .displayName = "Test User"}; },
    };
}

} // namespace orvell
