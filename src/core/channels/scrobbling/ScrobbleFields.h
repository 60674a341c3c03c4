#pragma once

#include "core/database/TrackWithContext.h"
#include "platform/foundation/Date.h"

#include <cstdint>
#include <optional>
#include <string>

// What the scrobbling services are sent about a listen, the same for every service.
namespace orvell {

// The track's own album title (an empty one counts), else the album title of the listen's Last.fm
// enrichment whatever its status, else nothing.
std::optional<std::string> scrobbleAlbumTitle(const TrackWithContext& listen);

// Whole seconds since 1970, cut toward zero.
std::int64_t unixSeconds(platform::Date date);

// A length in seconds cut toward zero to whole milliseconds or seconds; nothing without a length
// or for one that is not finite or does not fit in 64 bits.
std::optional<std::int64_t> wholeMilliseconds(std::optional<double> seconds);
std::optional<std::int64_t> wholeSeconds(std::optional<double> seconds);

// The application's name followed by " for Linux".
std::string submissionClientName();

} // namespace orvell
