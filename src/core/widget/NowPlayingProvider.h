#pragma once

#include "core/widget/NowPlayingEntry.h"
#include "core/widget/NowPlayingWidgetData.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dependencies/DateGenerator.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvell {

// Turns the stored record into the widget's entries: the track as it is now and, at fixed
// moments after it turns stale, the same track faded with a growing "heard … ago". The record is
// read afresh for every request; a missing or unreadable one shows the empty entry.
class NowPlayingProvider {
public:
    using LoadData = std::function<std::optional<NowPlayingWidgetData>()>;

    static constexpr std::chrono::seconds staleAfter{900};
    static constexpr std::array<std::chrono::seconds, 5> refreshOffsets{
        std::chrono::seconds(0), std::chrono::seconds(900), std::chrono::seconds(2700),
        std::chrono::seconds(7200), std::chrono::seconds(14400)};

    NowPlayingProvider(LoadData loadData, platform::DateGenerator dates);

    using OpenSuite = std::function<std::shared_ptr<platform::UserDefaults>()>;

    // Reads the suite that `openSuite` gives (live: sharedSuite). A suite that cannot be opened
    // is logged and reads as no record, so the widget shows its empty state rather than stop.
    static LoadData suiteData(OpenSuite openSuite);
    // The record in `suite`, when there is a readable one.
    static std::optional<NowPlayingWidgetData> loadData(const platform::UserDefaults& suite);

    // The gallery preview gets the placeholder, anything else the current entry.
    NowPlayingEntry snapshot(bool isPreview) const;
    NowPlayingEntry makeCurrentEntry() const;
    // Entries in strictly increasing date order; the last one stays until the next reload.
    std::vector<NowPlayingEntry> timeline() const;

private:
    const LoadData loadData_;
    const platform::DateGenerator dates_;
};

} // namespace orvell
