/*
 * Turns a named time window into a half-open range of dates with ICU calendar arithmetic.
 * dateRange clones the caller's calendar, sets it to now and moves it to midnight; the helpers
 * then move that same clone step by step, so each step starts where the last one left it and their
 * order matters. ICU failures become exceptions through check.
 */
#include "core/database/HistoryTimeWindow.h"

#include "platform/l10n/Localization.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>

namespace orvell {

namespace {

// ICU warnings pass; only errors throw. A status that has passed can be used for the next call.
void check(UErrorCode status) {
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("calendar arithmetic failed: ") + u_errorName(status));
}

// Moves the calendar to the start of its current day and returns that time.
platform::Date startOfDay(icu::Calendar& calendar) {
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    UErrorCode status = U_ZERO_ERROR;
    const UDate time = calendar.getTime(status);
    check(status);
    // UDate is a double counting milliseconds since the epoch, hence the rounding to a whole
    // number.
    return platform::Date(std::chrono::milliseconds(std::llround(time)));
}

// Moves the calendar by `amount` of `field` and then to the start of that day.
platform::Date startOfDayAfterAdding(icu::Calendar& calendar, UCalendarDateFields field, int amount) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.add(field, amount, status);
    check(status);
    return startOfDay(calendar);
}

// The calendar must stand at `start` when this is called, as the step back is taken from there.
DateRange periodBefore(icu::Calendar& calendar, platform::Date start, UCalendarDateFields field) {
    return {startOfDayAfterAdding(calendar, field, -1), start};
}

} // namespace

std::optional<DateRange> dateRange(HistoryTimeWindow window, platform::Date now,
                                   const icu::Calendar& calendar) {
    if (window == HistoryTimeWindow::allTime) return std::nullopt;
    const std::unique_ptr<icu::Calendar> local(calendar.clone());
    if (!local) throw std::runtime_error("cannot copy the calendar");
    local->setFirstDayOfWeek(UCAL_MONDAY);
    UErrorCode status = U_ZERO_ERROR;
    local->setTime(static_cast<UDate>(
                       std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()),
                   status);
    check(status);
    const auto today = startOfDay(*local);

    switch (window) {
    case HistoryTimeWindow::allTime:
        return std::nullopt;
    case HistoryTimeWindow::today:
        // Adds a calendar day, not 24 hours, so the range is 23 hours long on the day clocks go
        // forward.
        return DateRange{today, startOfDayAfterAdding(*local, UCAL_DATE, 1)};
    case HistoryTimeWindow::thisWeek:
    case HistoryTimeWindow::lastWeek: {
        const int weekday = local->get(UCAL_DAY_OF_WEEK, status);
        check(status);
        // ICU numbers Sunday 1 and Monday 2. Sunday gives (1 - 2 + 7) % 7 = 6 days back, Monday 0;
        // without the + 7 Sunday would give -1 and move forward.
        const int daysIntoWeek = (weekday - UCAL_MONDAY + 7) % 7;
        const auto weekStart = startOfDayAfterAdding(*local, UCAL_DATE, -daysIntoWeek);
        if (window == HistoryTimeWindow::lastWeek) return periodBefore(*local, weekStart, UCAL_WEEK_OF_YEAR);
        return DateRange{weekStart, startOfDayAfterAdding(*local, UCAL_WEEK_OF_YEAR, 1)};
    }
    case HistoryTimeWindow::thisMonth:
    case HistoryTimeWindow::lastMonth: {
        // Going to day 1 before changing the month avoids ICU's pinning of days such as the 31st
        // in shorter months.
        local->set(UCAL_DATE, 1);
        const auto monthStart = startOfDay(*local);
        if (window == HistoryTimeWindow::lastMonth) return periodBefore(*local, monthStart, UCAL_MONTH);
        return DateRange{monthStart, startOfDayAfterAdding(*local, UCAL_MONTH, 1)};
    }
    case HistoryTimeWindow::thisYear: {
        local->set(UCAL_DAY_OF_YEAR, 1);
        const auto yearStart = startOfDay(*local);
        return DateRange{yearStart, startOfDayAfterAdding(*local, UCAL_YEAR, 1)};
    }
    }
    return std::nullopt;
}

std::unique_ptr<icu::Calendar> currentCalendar() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(icu::Locale(platform::currentLocale().c_str()), status));
    // Throws before a calendar that could not be created reaches the caller.
    check(status);
    return calendar;
}

} // namespace orvell
