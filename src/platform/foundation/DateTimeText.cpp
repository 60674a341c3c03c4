/*
 * Turns a date and time of fixed layout into a Date in UTC. Length and separators are checked
 * first, then readNumber takes the digits at known offsets, and the calendar and clock ranges are
 * checked before the parts are summed. Text that fails a step gives nullopt, not an exception.
 */
#include "platform/foundation/DateTimeText.h"

namespace platform {

namespace {
using namespace std::chrono;

// Reads `count` digits at `position`; nullopt unless all of them are ASCII digits.
std::optional<int> readNumber(std::string_view text, std::size_t position, std::size_t count) {
    int value = 0;
    for (std::size_t index = position; index < position + count; ++index) {
        const char character = text[index];
        if (character < '0' || character > '9') return std::nullopt;
        value = value * 10 + (character - '0');
    }
    return value;
}
} // namespace

std::optional<Date> parseDateTimePrefix(std::string_view text, char separator) {
    // Must come first: the indexes and readNumber below go up to position 18 without a bounds
    // check of their own.
    if (text.size() < 19) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != separator || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const auto year = readNumber(text, 0, 4);
    const auto month = readNumber(text, 5, 2);
    const auto day = readNumber(text, 8, 2);
    const auto hour = readNumber(text, 11, 2);
    const auto minute = readNumber(text, 14, 2);
    const auto second = readNumber(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;

    const year_month_day calendar{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                  std::chrono::day(static_cast<unsigned>(*day))};
    // ok() knows month lengths and leap years, so 2023-02-29 fails and 2024-02-29 passes.
    if (!calendar.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    const sys_seconds time = sys_days(calendar) + hours(*hour) + minutes(*minute) + seconds(*second);
    // A date counts nanoseconds in 64 bits; converting a time it cannot hold would overflow.
    const auto limit = duration_cast<seconds>(Date::duration::max());
    // Equality is refused too, which leaves a caller room to add a fraction of a second without
    // overflow.
    if (time.time_since_epoch() >= limit || time.time_since_epoch() <= -limit) return std::nullopt;
    return Date(time);
}

} // namespace platform
