#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvell {

// One track of the Deezer catalogue, as far as the enrichment keeps it.
struct DeezerTrackResult {
    std::int64_t id = 0;
    // The track's page on the Deezer web site.
    std::string url{};
    std::optional<int> releaseYear{};
    std::optional<std::string> albumTitle{};
    // The large album artwork.
    std::optional<std::string> artworkURL{};

    friend bool operator==(const DeezerTrackResult&, const DeezerTrackResult&) = default;
};

} // namespace orvell
