#pragma once

#include "platform/foundation/Date.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// The calendar month that names a pair of export files, "yyyy-MM", in the current time zone.
// Gregorian calendar and ASCII digits whatever the user's locale: the text is part of file names
// that must stay the same when the locale changes.
struct ExportMonth {
    // From 00:00 on the first day of the month in the current time zone, up to (not including)
    // the same time on the first day of the next month.
    platform::Date start{};
    platform::Date end{};

    static std::string monthString(platform::Date date);
    // The month texts of the dates, each once, ascending.
    static std::vector<std::string> monthStrings(const std::vector<platform::Date>& dates);
    // Nothing for text that is not exactly four digits, "-" and a month from 01 to 12.
    static std::optional<ExportMonth> parse(std::string_view monthString);
};

} // namespace orvell
