#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the Spotify Web API client hands its callers.
namespace orvell {

// A credited artist that has a Spotify URI.
struct SpotifyArtistInfo {
    std::string id{};
    std::string name{};
    std::string uri{};

    friend bool operator==(const SpotifyArtistInfo&, const SpotifyArtistInfo&) = default;
};

// The one track a search found.
struct SpotifyTrackResult {
    // The bare Spotify track ID.
    std::string id{};
    // The track's page on Spotify.
    std::string url{};
    std::string name{};
    // The first credited artist; empty when Spotify credits none.
    std::string artist{};
    // The credited artists that have a URI, in Spotify's order.
    std::vector<SpotifyArtistInfo> artists{};
    std::optional<std::string> albumTitle{};
    // As Spotify gives it: a full date, a year and month, or a year.
    std::optional<std::string> releaseDate{};
    std::optional<int> releaseYear{};
    // The tallest album image.
    std::optional<std::string> artworkURL{};
    std::optional<std::int64_t> durationMs{};

    friend bool operator==(const SpotifyTrackResult&, const SpotifyTrackResult&) = default;
};

struct SpotifyUserProfile {
    std::string id{};
    // The account's display name, or its user ID when it has none.
    std::string displayName{};

    friend bool operator==(const SpotifyUserProfile&, const SpotifyUserProfile&) = default;
};

// The answer of an authorization-code or refresh grant.
struct SpotifyTokenResponse {
    std::string accessToken{};
    // Absent when the service issued none; the stored one then stays.
    std::optional<std::string> refreshToken{};
    // Lifetime of the access token in seconds, counted from the answer.
    std::int64_t expiresIn = 0;

    friend bool operator==(const SpotifyTokenResponse&, const SpotifyTokenResponse&) = default;
};

struct SpotifyPlaylistSummary {
    std::string id{};
    std::string name{};

    friend bool operator==(const SpotifyPlaylistSummary&, const SpotifyPlaylistSummary&) = default;
};

} // namespace orvell
