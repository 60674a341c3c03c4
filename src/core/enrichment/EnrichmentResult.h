#pragma once

#include <optional>
#include <string>

namespace orvell {

// What one service lookup found for a track. All fields absent: the service does not know it.
struct EnrichmentResult {
    std::optional<std::string> url{};
    std::optional<std::string> externalID{};
    std::optional<int> releaseYear{};
    std::optional<std::string> albumTitle{};
    std::optional<std::string> artworkURL{};
    // Not stored with the entry; fills the track's duration when it has none.
    std::optional<double> durationSeconds{};

    friend bool operator==(const EnrichmentResult&, const EnrichmentResult&) = default;
};

} // namespace orvell
