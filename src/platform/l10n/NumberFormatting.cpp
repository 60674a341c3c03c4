/*
 * Formats integers and decimals through ICU. Both functions hand a small lambda to a shared
 * helper, which sets up the locale, checks the status and converts the result to UTF-8.
 */
#include "platform/l10n/NumberFormatting.h"

#include "platform/issuereporting/IssueReporting.h"

#include <unicode/numberformatter.h>

namespace platform {

namespace {

// `format` applies the value and any precision. `fallback` is the plain std::to_string text,
// returned if ICU fails, so 1234.5 would then read "1234.500000".
template <typename Format>
std::string formatted(const std::string& locale, Format format, const std::string& fallback) {
    UErrorCode status = U_ZERO_ERROR;
    const auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale(locale.c_str()));
    // The same status runs through formatting and conversion, so one check afterwards covers both
    // steps.
    const auto text = format(formatter, status).toString(status);
    if (U_FAILURE(status)) {
        reportIssue("Could not format the number " + fallback + " for locale \"" + locale +
                    "\": " + u_errorName(status));
        return fallback;
    }
    std::string utf8;
    return text.toUTF8String(utf8);
}

} // namespace

std::string formatInteger(std::int64_t value, const std::string& locale) {
    return formatted(
        locale,
        [value](const icu::number::LocalizedNumberFormatter& formatter, UErrorCode& status) {
            return formatter.formatInt(value, status);
        },
        std::to_string(value));
}

std::string formatDecimal(double value, int maximumFractionDigits, const std::string& locale) {
    return formatted(
        locale,
        [value, maximumFractionDigits](const icu::number::LocalizedNumberFormatter& formatter,
                                       UErrorCode& status) {
            // maxFraction sets no minimum: with 2 digits, 1234.5678 gives "1,234.57" in en_US but
            // 2.0 gives "2".
            return formatter.precision(icu::number::Precision::maxFraction(maximumFractionDigits))
                .formatDouble(value, status);
        },
        std::to_string(value));
}

} // namespace platform
