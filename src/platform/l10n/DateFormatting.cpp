#include "platform/l10n/DateFormatting.h"

#include "platform/issuereporting/IssueReporting.h"

#include <unicode/datefmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <memory>

namespace platform {

namespace {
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

std::string formatDateTime(Date date, DateTimeStyle dateStyle, DateTimeStyle timeStyle,
                           const std::string& locale, const std::string& timeZone) {
    const std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icuStyle(dateStyle), icuStyle(timeStyle), icu::Locale(locale.c_str())));
    if (!format) {
        reportIssue("No date format for locale \"" + locale + "\"");
        return {};
    }
    if (!timeZone.empty()) format->adoptTimeZone(icu::TimeZone::createTimeZone(timeZone.c_str()));

    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    format->format(static_cast<UDate>(milliseconds), text);
    std::string utf8;
    return text.toUTF8String(utf8);
}

} // namespace platform
