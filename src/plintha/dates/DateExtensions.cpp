/*
 * Converts between dates, ICU's millisecond times and day texts. Reading a day takes two steps: a
 * strict parse in UTC gives year, month and day, and a calendar in the current zone then finds
 * where that day starts. Writing goes through the same pattern, but in the current zone. Failed
 * ICU setup throws, whereas text that is not a day gives nothing.
 */
#include "plintha/dates/DateExtensions.h"

#include "platform/l10n/DateFormatting.h"
#include "plintha/strings/UnicodeText.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace plintha {

namespace {

// ICU warnings, such as a fallback to other locale data, do not count as failures here.
void check(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
}

// Makes a new format for each call, so the caller may change its time zone without affecting
// others.
std::unique_ptr<icu::SimpleDateFormat> dayFormat() {
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"yyyy-MM-dd"),
                                                          icu::Locale("en_US_POSIX"), status);
    check(status, "ICU day format");
    // A lenient format would roll "2024-02-30" over to March 1.
    format->setLenient(false);
    return format;
}

} // namespace

UDate toUDate(platform::Date date) {
    // Floor, since a cast rounds toward zero: half a millisecond before 1970 becomes -1, not 0.
    return static_cast<UDate>(std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

platform::Date fromUDate(UDate date) {
    return platform::Date(std::chrono::duration_cast<platform::Date::duration>(
        std::chrono::milliseconds(static_cast<std::int64_t>(date))));
}

std::optional<platform::Date> fromISO8601String(std::string_view text) {
    const auto unicode = unicodeText(text);
    // ICU skips leading white space even when not lenient.
    if (!unicode.isEmpty() && u_isUWhiteSpace(unicode.char32At(0))) return std::nullopt;
    // The day is read in UTC, where every midnight exists; a strict parse in the current zone
    // would refuse days whose midnight a daylight-saving change skips.
    auto format = dayFormat();
    format->setTimeZone(*icu::TimeZone::getGMT());
    icu::ParsePosition position(0);
    const auto utcMidnight = format->parse(unicode, position);
    // The parse stops quietly at trailing text: "2024-03-01x" ends at position 10 of 11 and is
    // refused.
    if (position.getErrorIndex() != -1 || position.getIndex() != unicode.length()) return std::nullopt;
    const std::chrono::year_month_day day(std::chrono::floor<std::chrono::days>(fromUDate(utcMidnight)));

    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(icu::TimeZone::createDefault(), status);
    check(status, "ICU calendar");
    // Where a clock change skips midnight, the day starts at the first time that exists; where
    // midnight occurs twice, at the earlier one.
    calendar.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    // A new calendar holds the current time; without clearing it, the time of day would remain in
    // the result.
    calendar.clear();
    // ICU counts months from 0, so March goes in as 2.
    calendar.set(static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())) - 1,
                 static_cast<int>(static_cast<unsigned>(day.day())));
    const auto start = calendar.getTime(status);
    check(status, "ICU calendar");
    return fromUDate(start);
}

std::string iso8601Date(platform::Date date) {
    icu::UnicodeString text;
    return utf8Text(dayFormat()->format(toUDate(date), text));
}

std::string localeDate(platform::Date date) {
    return platform::formatDateTime(date, platform::DateTimeStyle::mediumStyle,
                                    platform::DateTimeStyle::none);
}

} // namespace plintha
