#pragma once

#include "core/channels/spotify/SpotifyRecords.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The bodies the Spotify hosts answer, read strictly: a required key that is missing or null, or
// any listed key with a value of another type, throws JSONShapeError. Keys not listed are ignored.
namespace orvell {

// The answer of the token endpoint, for every grant.
struct SpotifyTokenAPIResponse {
    std::string accessToken{};
    // Read and not used, but required.
    std::string tokenType{};
    std::int64_t expiresIn = 0;
    std::optional<std::string> refreshToken{};
    std::optional<std::string> scope{};

    static SpotifyTokenAPIResponse decode(const nlohmann::json& body);
};

// The answer of GET /v1/search, in the parts that are read.
struct SpotifySearchResponse {
    struct Artist {
        std::string id;
        std::string name;
        std::optional<std::string> uri;
    };
    struct Image {
        std::string url;
        std::optional<std::int64_t> height;
        std::optional<std::int64_t> width;
    };
    struct Album {
        std::optional<std::string> name;
        std::optional<std::string> releaseDate;
        std::vector<Image> images;
    };
    struct Item {
        std::string id;
        std::string name;
        std::vector<Artist> artists;
        std::optional<Album> album;
        std::optional<std::int64_t> durationMs;
        // "external_urls" is required; its "spotify" is not.
        std::optional<std::string> spotifyURL;
    };

    std::vector<Item> items;

    static SpotifySearchResponse decode(const nlohmann::json& body);
};

SpotifyUserProfile decodeSpotifyUserProfile(const nlohmann::json& body);
std::vector<SpotifyPlaylistSummary> decodeSpotifyPlaylists(const nlohmann::json& body);

// The body that adds one track to a playlist: {"uris": ["spotify:track:<id>"]}.
nlohmann::json addToPlaylistPayload(const std::string& trackID);

// "spotify:track:" and the bare track ID.
std::string spotifyTrackURI(const std::string& trackID);

// The first hit as a result; nothing without a hit or when the first hit has no usable Spotify
// page (later hits are not tried).
std::optional<SpotifyTrackResult> makeTrackResult(const SpotifySearchResponse& response);

// The year at the start of a release date: its first four characters as a decimal integer with
// an optional sign; nothing for a shorter text or one that does not start so.
std::optional<int> releaseYear(const std::string& releaseDate);

} // namespace orvell
