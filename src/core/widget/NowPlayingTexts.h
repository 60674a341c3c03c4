#pragma once

#include "platform/foundation/Date.h"

#include <chrono>
#include <optional>
#include <string>

namespace orvell {

// The widget's words. Titles, artists and album names are shown as they are stored.
namespace NowPlayingTexts {

// "2 hr, 15 min": whole hours and minutes, zero parts left out, at least "0 min".
std::string elapsed(std::chrono::seconds duration);
// "Heard 2 hr, 15 min ago": the track's age at the moment its entry is shown, not a live clock.
std::string staleness(platform::Date recognizedAt, platform::Date entryDate);
// "Album · 1999", the album or the year alone, or nothing.
std::optional<std::string> albumYear(const std::optional<std::string>& albumTitle,
                                     std::optional<int> releaseYear);
std::string emptyInstruction();
std::string displayName();
std::string description();

} // namespace NowPlayingTexts

} // namespace orvell
