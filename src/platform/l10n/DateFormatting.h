#pragma once

#include "platform/foundation/Date.h"
#include "platform/l10n/Localization.h"

#include <string>
#include <string_view>

namespace platform {

// How much of a date or time to show; `none` leaves that part out.
enum class DateTimeStyle { none, shortStyle, mediumStyle };

// A date and time as the locale writes them, e.g. "Jan 2, 2024, 3:04 PM" for a medium date and
// a short time in en_US. The time zone is an Olson identifier; empty means the system's.
std::string formatDateTime(Date date, DateTimeStyle dateStyle, DateTimeStyle timeStyle,
                           const std::string& locale = currentLocale(), const std::string& timeZone = "");

// A date in the locale's own order and separators for the fields an ICU skeleton names, e.g.
// "EEEjmm" gives "Wed 11:30 PM" in en_US and "Mi., 23:30" in de_DE. The time zone is an Olson
// identifier; empty means the system's.
std::string formatDateSkeleton(Date date, std::string_view skeleton,
                               const std::string& locale = currentLocale(), const std::string& timeZone = "");

} // namespace platform
