/*
 * Converts dates to month texts and month texts back to time ranges, using an ICU Gregorian
 * calendar in the default time zone. Public calls create their own calendar, so no calendar state
 * is shared between them. Texts made here for four-digit years can be read back by the parser.
 */
#include "core/channels/files/ExportMonth.h"

#include "plintha/dates/DateExtensions.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <fmt/format.h>

#include <charconv>
#include <memory>
#include <set>
#include <stdexcept>

namespace orvell {

namespace {

std::unique_ptr<icu::GregorianCalendar> currentZoneCalendar() {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone object, so it must not be deleted here.
    auto calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createDefault(), status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU calendar: ") + u_errorName(status));
    // A month whose first midnight a daylight-saving change skips starts at the first valid time.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    // If clocks going back make the first midnight occur twice, the earlier one starts the month,
    // so the repeated time is included.
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    return calendar;
}

std::optional<int> digits(std::string_view text) {
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    // from_chars accepts a leading minus sign, so "-123" would pass as a four-character year
    // without this check.
    for (const char character : text) {
        if (character < '0' || character > '9') return std::nullopt;
    }
    return value;
}

std::string monthOf(icu::Calendar& calendar, platform::Date date) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(plintha::toUDate(date), status);
    const auto year = calendar.get(UCAL_EXTENDED_YEAR, status);
    // ICU counts months from 0, so January needs the added 1.
    const auto month = calendar.get(UCAL_MONTH, status) + 1;
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU calendar: ") + u_errorName(status));
    return fmt::format("{:04}-{:02}", year, month);
}

} // namespace

std::string ExportMonth::monthString(platform::Date date) {
    return monthOf(*currentZoneCalendar(), date);
}

std::vector<std::string> ExportMonth::monthStrings(const std::vector<platform::Date>& dates) {
    // One calendar serves the whole list, since setting the time replaces the previous date.
    const auto calendar = currentZoneCalendar();
    // The set drops duplicates and sorts as text, which matches time order for four-digit years
    // because of the zero padding.
    std::set<std::string> months;
    for (const auto date : dates)
        months.insert(monthOf(*calendar, date));
    return {months.begin(), months.end()};
}

std::optional<ExportMonth> ExportMonth::parse(std::string_view monthString) {
    // The length is tested first, which keeps the index and both substrings within the text.
    if (monthString.size() != 7 || monthString[4] != '-') return std::nullopt;
    const auto year = digits(monthString.substr(0, 4));
    const auto month = digits(monthString.substr(5, 2));
    if (!year || !month || *month < 1 || *month > 12) return std::nullopt;

    auto calendar = currentZoneCalendar();
    // A new calendar holds the current time; without clearing it, the month would start at the
    // present time of day instead of midnight.
    calendar->clear();
    calendar->set(*year, *month - 1, 1);
    UErrorCode status = U_ZERO_ERROR;
    const auto start = calendar->getTime(status);
    // Adding a calendar month copes with different month lengths and the turn of the year:
    // "2024-12" runs from 1 December 2024 to 1 January 2025.
    calendar->add(UCAL_MONTH, 1, status);
    const auto end = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return ExportMonth{.start = plintha::fromUDate(start), .end = plintha::fromUDate(end)};
}

} // namespace orvell
