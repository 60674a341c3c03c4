#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"

#include <optional>
#include <string>

namespace orvell {

// One state of the Now Playing widget: what it shows from `date` on.
struct NowPlayingEntry {
    platform::Date date{};
    std::string title{};
    std::string artist{};
    std::optional<std::string> artworkData{};
    std::optional<int> releaseYear{};
    std::optional<std::string> albumTitle{};
    // Absent only in the empty entry.
    std::optional<platform::Date> recognizedAt{};
    // Absent in the empty and the placeholder entry, which therefore open nothing.
    std::optional<platform::UUID> trackID{};
    // There is no track to show.
    bool isEmpty = false;
    // The track was 15 minutes or more old at `date`.
    bool isStale = false;

    // A sample track for previews, made once per process.
    static const NowPlayingEntry& placeholder();
    // No track, made once per process.
    static const NowPlayingEntry& empty();

    // "orvell://widget/open?trackID=<upper-case identifier>", which the application's single
    // instance handles; nothing without a track.
    std::optional<std::string> widgetURL() const;

    friend bool operator==(const NowPlayingEntry&, const NowPlayingEntry&) = default;
};

} // namespace orvell
