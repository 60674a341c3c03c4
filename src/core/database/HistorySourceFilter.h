#pragma once

#include "core/database/RawValue.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace orvell {

// Which origins of listens the History list shows.
enum class HistorySourceFilter {
    all,
    // Recognised by this application.
    localOnly,
    // Imported from the Shazam library.
    shazamOnly,
};

template <>
struct RawValues<HistorySourceFilter> {
    using enum HistorySourceFilter;
    static constexpr std::array<std::pair<HistorySourceFilter, std::string_view>, 3> cases{{
        {all, "all"},
        {localOnly, "localOnly"},
        {shazamOnly, "shazamOnly"},
    }};
};

// The filter's name in the History sidebar, in the current locale.
std::string localizedTitle(HistorySourceFilter filter);

} // namespace orvell
