#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvell {

// What Last.fm knows about one track (track.getInfo).
struct TrackInfo {
    // The recording's MusicBrainz identifier; never empty.
    std::optional<std::string> mbid{};
    // The track's page on Last.fm.
    std::optional<std::string> url{};
    // Whether the user named in the request loves the track; false when none was named.
    bool userLoved = false;
    // Never empty.
    std::optional<std::string> albumTitle{};
    // The largest usable album image of the sizes "extralarge", "large" and "medium".
    std::optional<std::string> artworkURL{};
    // As Last.fm gives it, in milliseconds.
    std::optional<std::int64_t> durationMs{};

    friend bool operator==(const TrackInfo&, const TrackInfo&) = default;
};

} // namespace orvell
