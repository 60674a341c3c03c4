#pragma once

#include "platform/foundation/Date.h"

#include <optional>
#include <string>
#include <vector>

namespace orvell {

struct CatalogArtist {
    std::string id{};
    std::string name{};

    friend bool operator==(const CatalogArtist&, const CatalogArtist&) = default;
};

// A song of the music catalogue, with what the baseline takes from it.
struct CatalogSong {
    std::string id{};
    std::optional<std::string> title{};
    // The artists as the catalogue credits them in one text.
    std::optional<std::string> artistName{};
    std::optional<std::string> albumTitle{};
    std::optional<platform::Date> releaseDate{};
    // Seconds.
    std::optional<double> duration{};
    // Filled only by requests that ask for the song's artists.
    std::vector<CatalogArtist> artists{};

    friend bool operator==(const CatalogSong&, const CatalogSong&) = default;
};

} // namespace orvell
