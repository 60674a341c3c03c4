#pragma once

#include "core/database/RawValue.h"
#include "platform/foundation/Date.h"

#include <unicode/calendar.h>

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace orvell {

// The time filters of the History list.
enum class HistoryTimeWindow { allTime, today, thisWeek, lastWeek, thisMonth, lastMonth, thisYear };

template <>
struct RawValues<HistoryTimeWindow> {
    using enum HistoryTimeWindow;
    static constexpr std::array<std::pair<HistoryTimeWindow, std::string_view>, 7> cases{{
        {allTime, "allTime"},
        {today, "today"},
        {thisWeek, "thisWeek"},
        {lastWeek, "lastWeek"},
        {thisMonth, "thisMonth"},
        {lastMonth, "lastMonth"},
        {thisYear, "thisYear"},
    }};
};

// A half-open range of time: start is inside, end is not.
struct DateRange {
    platform::Date start{};
    platform::Date end{};

    friend bool operator==(const DateRange&, const DateRange&) = default;
};

// The range of `window` around `now`, reckoned in a copy of `calendar` whose weeks begin on
// Monday, whatever the calendar's locale says; nullopt for allTime. Periods begin at the start of
// their first day in the calendar's time zone.
std::optional<DateRange> dateRange(HistoryTimeWindow window, platform::Date now,
                                   const icu::Calendar& calendar);

// The user's calendar: the current locale's calendar system in the system time zone.
std::unique_ptr<icu::Calendar> currentCalendar();

} // namespace orvell
