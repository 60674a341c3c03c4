/*
 * Formats a point in time as localized UTF-8 text through ICU, either from a skeleton of wanted
 * fields or from preset date and time styles. Both entry points build a format for the locale, set
 * the time zone and hand over to formatted(), which converts the date and evens out the spacing.
 * If ICU supplies no format, they report an issue and return an empty string.
 */
#include "platform/l10n/DateFormatting.h"

#include "platform/issuereporting/IssueReporting.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <memory>

namespace platform {

namespace {
// kNone leaves that half out, so a time style of none gives the date alone.
icu::DateFormat::EStyle icuStyle(DateTimeStyle style) {
    switch (style) {
    case DateTimeStyle::none:
        return icu::DateFormat::kNone;
    case DateTimeStyle::shortStyle:
        return icu::DateFormat::kShort;
    case DateTimeStyle::mediumStyle:
        return icu::DateFormat::kMedium;
    }
    return icu::DateFormat::kNone;
}
} // namespace

namespace {

std::string formatted(const icu::DateFormat& format, Date date) {
    // ICU counts time in milliseconds since the Unix epoch; anything finer is cut off toward zero.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    format.format(static_cast<UDate>(milliseconds), text);
    // ICU puts a narrow no-break space before the day period ("9:05 AM"), which many desktop fonts
    // lack and draw in a fallback font; a no-break space keeps the time together in every font.
    text.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x202F)),
                        icu::UnicodeString(static_cast<UChar>(0x00A0)));
    std::string utf8;
    return text.toUTF8String(utf8);
}

} // namespace

std::string formatDateSkeleton(Date date, std::string_view skeleton, const std::string& locale,
                               const std::string& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.c_str());
    const std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    if (U_FAILURE(status) || !generator) {
        reportIssue("No date patterns for locale \"" + locale + "\"");
        return {};
    }
    // A skeleton names the fields but not their order, which the locale decides: "yMMMd" becomes
    // "MMM d, y" for en_US and "d MMM y" for en_GB.
    const auto pattern =
        generator->getBestPattern(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                      skeleton.data(), static_cast<int32_t>(skeleton.size()))),
                                  status);
    icu::SimpleDateFormat format(pattern, icuLocale, status);
    // ICU calls do nothing once status holds a failure, so this one check covers both the pattern
    // and the format.
    if (U_FAILURE(status)) {
        reportIssue("No date format for skeleton \"" + std::string(skeleton) + "\" in locale \"" + locale +
                    "\"");
        return {};
    }
    // The format takes ownership of the zone. An empty name keeps ICU's default zone, and a name
    // ICU does not know behaves as GMT instead of failing.
    if (!timeZone.empty()) format.adoptTimeZone(icu::TimeZone::createTimeZone(timeZone.c_str()));
    return formatted(format, date);
}

std::string formatDateTime(Date date, DateTimeStyle dateStyle, DateTimeStyle timeStyle,
                           const std::string& locale, const std::string& timeZone) {
    const std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icuStyle(dateStyle), icuStyle(timeStyle), icu::Locale(locale.c_str())));
    // This factory takes no status argument and signals failure only by returning null.
    if (!format) {
        reportIssue("No date format for locale \"" + locale + "\"");
        return {};
    }
    if (!timeZone.empty()) format->adoptTimeZone(icu::TimeZone::createTimeZone(timeZone.c_str()));
    return formatted(*format, date);
}

} // namespace platform
