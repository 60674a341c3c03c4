#pragma once

#include "platform/foundation/Date.h"

#include <optional>
#include <string>

namespace orvell {

// The Shazam library counts time in seconds since 2001-01-01 00:00:00 UTC, as Apple's platforms
// do. Seconds that are not finite or lie outside what a Date can hold give nothing.
std::optional<platform::Date> dateFromReferenceSeconds(double seconds);
double referenceSeconds(platform::Date date);

// The UTC day of `date` as "yyyy-MM-dd", whatever the user's time zone and locale.
std::string utcDayString(platform::Date date);

} // namespace orvell
