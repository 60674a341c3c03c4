#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// What the Now Playing widget shows: the latest enriched track. The application writes it into
// the shared suite under `storageKey` as JSON data; the widget only reads it. In the JSON the keys
// are the field names, absent fields have no key, `recognizedAt` is seconds since 2001-01-01
// 00:00:00 UTC, `artworkData` Base64 text and `trackID` the upper-case identifier.
struct NowPlayingWidgetData {
    static constexpr std::string_view storageKey = "nowPlayingWidgetData";
    static constexpr std::string_view widgetKind = "NowPlayingWidget";

    std::string title{};
    std::string artist{};
    // The artwork file as downloaded.
    std::optional<std::string> artworkData{};
    std::optional<int> releaseYear{};
    std::optional<std::string> albumTitle{};
    // The time of the track's latest listen.
    platform::Date recognizedAt{};
    platform::UUID trackID{};

    std::vector<std::uint8_t> encoded() const;
    // Nothing when the data is not such a record.
    static std::optional<NowPlayingWidgetData> decoded(std::span<const std::uint8_t> data);

    friend bool operator==(const NowPlayingWidgetData&, const NowPlayingWidgetData&) = default;
};

} // namespace orvell
