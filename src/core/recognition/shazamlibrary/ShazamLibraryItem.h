#pragma once

#include "platform/foundation/Date.h"

#include <optional>
#include <string>

namespace orvell {

// One entry of the system Shazam library: a song recognised on this computer or synced from the
// user's phone.
struct ShazamLibraryItem {
    // The store's identifier of the recognition; what makes an entry count as imported already.
    std::optional<std::string> recognitionID{};
    std::optional<std::string> shazamID{};
    std::optional<std::string> title{};
    // The store keeps the artist as the entry's subtitle.
    std::optional<std::string> artist{};
    std::optional<std::string> albumTitle{};
    std::optional<std::string> isrc{};
    std::optional<std::string> appleMusicID{};
    // Only texts that parse as URLs.
    std::optional<std::string> appleMusicURL{};
    std::optional<std::string> artworkURL{};
    // "yyyy-MM-dd" in UTC, or only "yyyy" from a library that keeps only the year.
    std::optional<std::string> firstReleaseDate{};
    // The first of the entry's genres.
    std::optional<std::string> genre{};
    // When the song was recognised.
    platform::Date creationDate{};
    // The user marked the song as a favourite in the library; its track is then liked.
    bool liked = false;

    friend bool operator==(const ShazamLibraryItem&, const ShazamLibraryItem&) = default;
};

} // namespace orvell
