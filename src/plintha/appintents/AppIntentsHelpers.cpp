/*
 * Reads numbers from text, all or nothing: a parser that stops before the end gives 0, which
 * callers cannot tell from a written zero.
 */
#include "plintha/appintents/AppIntentsHelpers.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace plintha {

double doubleValue(std::string_view rawValue) {
    // strtod would skip leading blanks; the whole text has to be the number.
    if (rawValue.empty() || std::isspace(static_cast<unsigned char>(rawValue.front()))) return 0;
    // Created once and kept, so a process locale with a decimal comma does not change how "2.5"
    // reads.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const std::string text(rawValue);
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, cLocale);
    return end == text.c_str() + text.size() ? value : 0;
}

std::int64_t intValue(std::string_view rawValue) {
    // from_chars accepts no plus sign. Once it is dropped, "+-7" would read as -7, hence the
    // second check.
    if (rawValue.starts_with('+')) {
        rawValue.remove_prefix(1);
        if (rawValue.starts_with('-')) return 0;
    }
    std::int64_t value = 0;
    const auto end = rawValue.data() + rawValue.size();
    const auto [position, error] = std::from_chars(rawValue.data(), end, value);
    return error == std::errc() && position == end ? value : 0;
}

} // namespace plintha
