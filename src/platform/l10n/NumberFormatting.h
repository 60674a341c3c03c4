#pragma once

#include "platform/l10n/Localization.h"

#include <cstdint>
#include <string>

namespace platform {

// Numbers as the locale writes them, with its grouping and decimal separators: "1,234" and
// "1,234.5" in en_US, "1.234" and "1.234,5" in de_DE.
std::string formatInteger(std::int64_t value, const std::string& locale = currentLocale());
std::string formatDecimal(double value, int maximumFractionDigits,
                          const std::string& locale = currentLocale());

} // namespace platform
