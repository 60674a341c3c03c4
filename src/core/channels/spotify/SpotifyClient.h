#pragma once

#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/spotify/SpotifyAPI.h"
#include "core/channels/spotify/SpotifyRecords.h"
#include "platform/foundation/UUID.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// How the Spotify channel, the Spotify login and the enrichment reach Spotify. Every operation
// may run on any thread and throws SpotifyError (a stop request passes on the session's
// cancellation); see SpotifyAPI for each.
struct SpotifyClient {
    using TrackID = std::optional<platform::UUID>;

    std::function<std::optional<SpotifyTrackResult>(const std::string& isrc, const TrackID& trackID,
                                                    std::stop_token stop)>
        searchByISRC;
    std::function<std::optional<SpotifyTrackResult>(const std::string& artist, const std::string& title,
                                                    const TrackID& trackID, std::stop_token stop)>
        searchByArtistTitle;
    std::function<void(const std::string& trackID, const std::string& token, const TrackID& internalID,
                       std::stop_token stop)>
        saveToLibrary;
    std::function<void(const std::string& trackID, const std::string& token, const TrackID& internalID,
                       std::stop_token stop)>
        removeFromLibrary;
    std::function<std::vector<SpotifyPlaylistSummary>(const std::string& token, std::stop_token stop)>
        getUserPlaylists;
    std::function<void(const std::string& playlistID, const std::string& trackID, const std::string& token,
                       const TrackID& internalID, std::stop_token stop)>
        addToPlaylist;
    std::function<SpotifyTokenResponse(const std::string& code, const std::string& codeVerifier,
                                       const std::string& redirectURI, const std::string& clientID,
                                       std::stop_token stop)>
        exchangeCode;
    std::function<SpotifyTokenResponse(const std::string& refreshToken, const std::string& clientID,
                                       std::stop_token stop)>
        refreshToken;
    std::function<SpotifyUserProfile(const std::string& token, std::stop_token stop)> getCurrentUser;

    // Every operation forwarded to `api`.
    static SpotifyClient live(std::shared_ptr<SpotifyAPI> api);
};

// Live: one SpotifyAPI for the whole process, made on first use, at the configured hosts, whose
// application credentials are the "clientID" and "clientSecret" of the instance "spotify" when
// both are stored and not empty. Test: searches find nothing, library and playlist calls succeed
// without a request, the grants give placeholder tokens living an hour, the user is a placeholder.
struct SpotifyClientKey {
    using Value = SpotifyClient;
    static Value liveValue();
    static Value testValue();
};

// The application credentials stored in `keychain`; nothing unless both are readable and not empty.
std::optional<SpotifyClientCredentials> storedClientCredentials(const ChannelKeychain& keychain);

} // namespace orvell
