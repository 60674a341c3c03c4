#pragma once

#include "platform/foundation/UUID.h"

#include <cstdint>

namespace orvell {

// Where a listen shows in the filtered and sorted History list.
struct HistoryRowLookupResult {
    // From 0, in the whole list that the pages are cut from.
    std::int64_t index = 0;
    // The row found there, which may stand for the listen looked up (a song's newest listen in
    // the plays sort, or the local listen an imported one was folded into).
    platform::UUID listenID{};

    friend bool operator==(const HistoryRowLookupResult&, const HistoryRowLookupResult&) = default;
};

} // namespace orvell
