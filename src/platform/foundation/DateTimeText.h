#pragma once

#include "platform/foundation/Date.h"

#include <optional>
#include <string_view>

namespace platform {

// Reads "yyyy-MM-dd<separator>HH:mm:ss" from the first 19 characters of `text` as a UTC time.
// nullopt when the text is shorter, a field is not all digits or out of range, a separator
// differs, or the time lies outside the years a Date holds (1678 to 2261). What follows the seconds is left
// to the caller (fractions, zone suffixes).
std::optional<Date> parseDateTimePrefix(std::string_view text, char separator);

} // namespace platform
