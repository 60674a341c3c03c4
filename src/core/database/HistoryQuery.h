#pragma once

#include "core/database/ChannelInstanceID.h"
#include "core/database/HistorySort.h"
#include "core/database/HistorySourceFilter.h"
#include "core/database/HistoryTimeWindow.h"

#include <set>
#include <string>

namespace orvell {

// What the user has set up in the History window: which listens to show and in what order.
struct HistoryQuery {
    // As typed; the queries trim and fold it.
    std::string searchText{};
    HistoryTimeWindow timeWindow{};
    // Listens published to any of these instances are left out.
    std::set<ChannelInstanceID> notScrobbledTo{};
    HistorySourceFilter sourceFilter{};
    HistorySort sort{};

    friend bool operator==(const HistoryQuery&, const HistoryQuery&) = default;
};

} // namespace orvell
