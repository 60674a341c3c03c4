#include "platform/foundation/StoredDate.h"

#include <fmt/format.h>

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

bool hasSeparators(std::string_view text) {
    return text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':' && text[16] == ':';
}
} // namespace

std::string StoredDate::format(Date date) {
    const auto milliseconds = floor<std::chrono::milliseconds>(date);
    const auto days = floor<std::chrono::days>(milliseconds);
    const year_month_day calendar{days};
    const hh_mm_ss time{milliseconds - days};
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", static_cast<int>(calendar.year()),
                       static_cast<unsigned>(calendar.month()), static_cast<unsigned>(calendar.day()),
                       time.hours().count(), time.minutes().count(), time.seconds().count(),
                       time.subseconds().count());
}

std::optional<Date> StoredDate::parse(std::string_view text) {
    constexpr std::size_t withoutMilliseconds = 19;
    constexpr std::size_t withMilliseconds = 23;
    if (text.size() != withoutMilliseconds && text.size() != withMilliseconds) return std::nullopt;
    if (!hasSeparators(text)) return std::nullopt;
    if (text.size() == withMilliseconds && text[19] != '.') return std::nullopt;

    const auto year = readNumber(text, 0, 4);
    const auto month = readNumber(text, 5, 2);
    const auto day = readNumber(text, 8, 2);
    const auto hour = readNumber(text, 11, 2);
    const auto minute = readNumber(text, 14, 2);
    const auto second = readNumber(text, 17, 2);
    const auto millisecond =
        text.size() == withMilliseconds ? readNumber(text, 20, 3) : std::optional<int>(0);
    if (!year || !month || !day || !hour || !minute || !second || !millisecond) return std::nullopt;

    const year_month_day calendar{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                  std::chrono::day(static_cast<unsigned>(*day))};
    if (!calendar.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

    return Date(sys_days(calendar) + hours(*hour) + minutes(*minute) + seconds(*second) +
                milliseconds(*millisecond));
}

} // namespace platform
