#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvell {

// What the music catalogue knows of one track: the baseline stored with it.
struct MusicKitBaselineResult {
    struct ArtistInfo {
        // The catalogue's identifier of the artist.
        std::string id{};
        std::string name{};

        friend bool operator==(const ArtistInfo&, const ArtistInfo&) = default;
    };

    // The catalogue's identifier of the song found; only logged, never stored.
    std::string catalogID{};
    std::optional<std::string> albumTitle{};
    // As stored with the track: "yyyy-MM-dd", or "yyyy-MM" or "yyyy" when the user's tags give no more.
    std::optional<std::string> releaseDate{};
    // Seconds.
    std::optional<double> duration{};
    // In catalogue order; empty when the catalogue named none.
    std::vector<ArtistInfo> artists{};
    // The cover from the user's own music (a file URL into the catalogue's artwork folder); the
    // music catalogue gives none.
    std::optional<std::string> artworkURL{};

    friend bool operator==(const MusicKitBaselineResult&, const MusicKitBaselineResult&) = default;
};

} // namespace orvell
