/*
 * Converts between platform::Date and seconds counted from the start of 2001, and writes a date's
 * UTC day. Both conversions shift by the same constant, so 86400 seconds and 2001-01-02 00:00 UTC
 * stand for each other.
 */
#include "core/recognition/shazamlibrary/ReferenceDate.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>

namespace orvell {

namespace {

constexpr auto referenceDate = std::chrono::sys_days{std::chrono::year{2001} / std::chrono::January / 1};

} // namespace

std::optional<platform::Date> dateFromReferenceSeconds(double seconds) {
    using Seconds = std::chrono::duration<double>;
    // A second inside the limits, so that rounding cannot carry past them.
    const double reference = Seconds(referenceDate.time_since_epoch()).count();
    const double earliest = Seconds(platform::Date::min().time_since_epoch()).count() - reference + 1;
    const double latest = Seconds(platform::Date::max().time_since_epoch()).count() - reference - 1;
    // NaN compares false with both limits, so the finite check is what stops it. Converting an
    // out-of-range value to the date's ticks would overflow.
    if (!std::isfinite(seconds) || seconds < earliest || seconds > latest) return std::nullopt;
    return referenceDate + std::chrono::round<platform::Date::duration>(Seconds(seconds));
}

double referenceSeconds(platform::Date date) {
    return std::chrono::duration<double>(date - referenceDate).count();
}

std::string utcDayString(platform::Date date) {
    // floor, not a truncating cast, keeps times before 1970 on their own day: 1969-12-31 23:00
    // would otherwise become 1970-01-01.
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(date)};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                       static_cast<unsigned>(day.day()));
}

} // namespace orvell
