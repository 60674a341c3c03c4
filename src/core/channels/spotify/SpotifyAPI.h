#pragma once

#include "core/channels/http/HttpSession.h"
#include "core/channels/http/JitteredRetryPolicy.h"
#include "core/channels/spotify/SpotifyError.h"
#include "core/channels/spotify/SpotifyRecords.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"
#include "platform/http/HttpUrl.h"

#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// Where Spotify lives: the Web API and the accounts service (token endpoint, authorization page).
// Scheme and host only.
struct SpotifyHosts {
    std::string api;
    std::string accounts;

    // The settings "spotifyAPIOrigin" and "spotifyAccountsOrigin", each else the public host.
    static SpotifyHosts configured();
};

// The user's own Spotify application, which the client-credentials grant signs in as.
struct SpotifyClientCredentials {
    std::string clientID;
    std::string clientSecret;
};

// Every request to Spotify: track searches with an application token, the user's library and
// playlists and profile with the user's token, and the three token grants. One instance serves
// the whole process, so that the channel, the login and the enrichment share its cached
// application token and its search pause. Safe from any thread; its state is guarded by one mutex
// that is never held across a request. Every operation throws SpotifyError for a failed request;
// a stop request ends the exchange and passes on the session's cancellation unchanged.
class SpotifyAPI {
public:
    static constexpr std::string_view logCategory = "SpotifyAPI";
    // How long searches pause after a rate limit whose answer says nothing usable.
    static constexpr double rateLimitWindow = 30;

    // Asked each time a new application token is needed; nothing when the user stored none.
    using CredentialProvider = std::function<std::optional<SpotifyClientCredentials>()>;

    SpotifyAPI(CredentialProvider credentialProvider, SpotifyHosts hosts);

    // Nothing when Spotify has no usable hit. `trackID` only names the track in the log.
    std::optional<SpotifyTrackResult>
    searchByISRC(const std::string& isrc, const std::optional<platform::UUID>& trackID, std::stop_token stop);
    std::optional<SpotifyTrackResult> searchByArtistTitle(const std::string& artist, const std::string& title,
                                                          const std::optional<platform::UUID>& trackID,
                                                          std::stop_token stop);

    void saveToLibrary(const std::string& trackID, const std::string& token,
                       const std::optional<platform::UUID>& internalID, std::stop_token stop);
    void removeFromLibrary(const std::string& trackID, const std::string& token,
                           const std::optional<platform::UUID>& internalID, std::stop_token stop);
    // The first page, at most 50.
    std::vector<SpotifyPlaylistSummary> getUserPlaylists(const std::string& token, std::stop_token stop);
    void addToPlaylist(const std::string& playlistID, const std::string& trackID, const std::string& token,
                       const std::optional<platform::UUID>& internalID, std::stop_token stop);

    SpotifyTokenResponse exchangeCode(const std::string& code, const std::string& codeVerifier,
                                      const std::string& redirectURI, const std::string& clientID,
                                      std::stop_token stop);
    SpotifyTokenResponse refreshAccessToken(const std::string& refreshToken, const std::string& clientID,
                                            std::stop_token stop);
    SpotifyUserProfile getCurrentUser(const std::string& token, std::stop_token stop);

    // The search query of an artist and title: each value in double quotes, so that a name holding
    // "track:" or a quote of its own cannot add fields of its own to the query.
    static std::string artistTitleQuery(const std::string& artist, const std::string& title);

    // `text` as one URL query value: what a query cannot hold, and "&", "=", "+" and "#" that
    // would end or change the value, are percent-encoded, while ":" and "/" among others stay.
    static std::string queryEscaped(std::string_view text);

private:
    struct CachedToken {
        std::string accessToken;
        platform::Date expiresAt;
    };

    struct Search {
        std::string query;
        std::string prefix;
        std::string_view kind;
        std::string_view failedLead;
    };

    std::optional<SpotifyTrackResult> search(const Search& search, std::stop_token stop);
    std::string validAccessToken(std::stop_token stop);
    void handleSearchError(const SpotifyError& error, const platform::HttpResponse* response,
                           const std::string& prefix);
    struct LibraryChange {
        std::string_view method;
        std::string_view before;
        std::string_view success;
        std::string_view failedLead;
    };

    void changeLibrary(const LibraryChange& change, const std::string& trackID, const std::string& token,
                       const std::optional<platform::UUID>& internalID, std::stop_token stop);
    SpotifyTokenResponse userGrant(const platform::HttpUrl::Parameters& form, std::string_view before,
                                   std::string_view success, std::string_view failedLead,
                                   std::stop_token stop);

    CredentialProvider credentialProvider_;
    SpotifyHosts hosts_;
    HttpSession session_;
    JitteredRetryPolicy actionRetrier_;
    JitteredRetryPolicy enrichmentRetrier_;
    platform::DateGenerator date_;

    std::mutex mutex_;
    std::optional<CachedToken> cachedToken_;
    std::optional<platform::Date> rateLimitedUntil_;
};

} // namespace orvell
