/*
 * Converts between a Date and the text stored in the database. Formatting rounds down to the
 * millisecond and splits the time into day and clock; parsing leaves the first 19 characters to
 * parseDateTimePrefix and reads the fraction itself.
 */
#include "platform/foundation/StoredDate.h"

#include "platform/foundation/DateTimeText.h"

#include <fmt/format.h>

#include <algorithm>

namespace platform {

namespace {
using namespace std::chrono;

constexpr std::size_t lengthWithoutMilliseconds = 19;
constexpr std::size_t lengthWithMilliseconds = 23;
} // namespace

std::string StoredDate::format(Date date) {
    const auto time = floor<std::chrono::milliseconds>(date);
    // floor, not truncation, keeps the clock part from going negative: 1 ms before 1970 falls on
    // day -1 with 23:59:59.999 left over.
    const auto days = floor<std::chrono::days>(time);
    const year_month_day calendar{days};
    const hh_mm_ss clock{time - days};
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", static_cast<int>(calendar.year()),
                       static_cast<unsigned>(calendar.month()), static_cast<unsigned>(calendar.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                       clock.subseconds().count());
}

std::optional<Date> StoredDate::parse(std::string_view text) {
    if (text.size() != lengthWithoutMilliseconds && text.size() != lengthWithMilliseconds)
        return std::nullopt;
    // The length was checked above, so nothing but a fraction can follow the prefix.
    auto date = parseDateTimePrefix(text, ' ');
    if (!date || text.size() == lengthWithoutMilliseconds) return date;

    const auto fraction = text.substr(lengthWithoutMilliseconds + 1);
    if (text[lengthWithoutMilliseconds] != '.' ||
        !std::all_of(fraction.begin(), fraction.end(),
                     [](char character) { return character >= '0' && character <= '9'; })) {
        return std::nullopt;
    }
    // Exactly three digits by now: ".021" gives 0 + 20 + 1 = 21 ms.
    const int value = (fraction[0] - '0') * 100 + (fraction[1] - '0') * 10 + (fraction[2] - '0');
    return *date + milliseconds(value);
}

} // namespace platform
