#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// What is known of a recording beyond its identity; any of it may be missing.
struct MediaItemDetails {
    std::optional<std::string> isrc;
    std::vector<std::string> genres;
    std::optional<std::string> artworkURL;
    std::optional<std::string> appleMusicID;
    std::optional<std::string> appleMusicURL;
    std::optional<std::string> albumTitle;
    // "yyyy-MM-dd", or "yyyy-MM" or "yyyy" when no more is known.
    std::optional<std::string> releaseDate;
    // Seconds.
    std::optional<double> duration;

    friend bool operator==(const MediaItemDetails&, const MediaItemDetails&) = default;
};

// What the catalogue knows about one reference recording.
struct CatalogItem {
    // Stable, unique in the catalogue; a match reports it as the Shazam identifier.
    std::string identifier;
    std::string title;
    std::string artist;
    MediaItemDetails details;

    friend bool operator==(const CatalogItem&, const CatalogItem&) = default;
};

} // namespace platform
