#pragma once

#include "platform/foundation/Date.h"

#include <optional>
#include <string>

namespace orvell {

// One listen as Last.fm takes it in track.scrobble.
struct ScrobbleItem {
    std::string artist;
    std::string track;
    // When the listen was heard; sent in whole seconds.
    platform::Date timestamp{};
    // Without one the scrobble carries no album.
    std::optional<std::string> album{};

    friend bool operator==(const ScrobbleItem&, const ScrobbleItem&) = default;
};

} // namespace orvell
