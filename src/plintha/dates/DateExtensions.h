#pragma once

#include "platform/foundation/Date.h"

#include <unicode/utypes.h>

#include <optional>
#include <string>
#include <string_view>

namespace plintha {

// A date as ICU's calendars and formatters take it: milliseconds since 1970, below a millisecond
// dropped (toward the past).
UDate toUDate(platform::Date date);
platform::Date fromUDate(UDate date);

// The start of the day written as "yyyy-MM-dd" in the current time zone, or nothing when the
// text is not such a day. Gregorian calendar and ASCII digits whatever the user's locale, since
// the form is meant for machines.
std::optional<platform::Date> fromISO8601String(std::string_view text);

// The day of `date` in the current time zone as "yyyy-MM-dd".
std::string iso8601Date(platform::Date date);

// The day of `date` in the medium date style of the user's current locale ("Mar 1, 2024" in
// English).
std::string localeDate(platform::Date date);

} // namespace plintha
