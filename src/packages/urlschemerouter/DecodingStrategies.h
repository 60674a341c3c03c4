#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace urlschemerouter {

// 1 January 2001 00:00:00 UTC, the origin of dates as the encoder writes them.
inline constexpr std::chrono::seconds referenceDateSince1970{978307200};

// How query items are read into values.
struct DecodingStrategies {
    enum class Keys {
        // An item's name is the field's name unchanged.
        useDefaultKeys,
        // "track_id" is read as the field "trackId".
        convertFromSnakeCase,
    };
    enum class Dates {
        // Seconds since 1 January 2001 00:00:00 UTC, as the encoder writes dates.
        deferredToDate,
        secondsSince1970,
        millisecondsSince1970,
    };
    // Texts that stand for the numbers a decimal cannot write.
    struct NonConformingFloats {
        std::string positiveInfinity;
        std::string negativeInfinity;
        std::string nan;
    };

    Keys keys = Keys::useDefaultKeys;
    Dates dates = Dates::deferredToDate;
    // None: such numbers are refused.
    std::optional<NonConformingFloats> nonConformingFloats;
};

} // namespace urlschemerouter
