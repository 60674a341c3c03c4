/*
 * Reads typed values out of the collected properties. The number, URL and title readers all go
 * through stringValue(), so they look at the first value only and a later valid one does not stand
 * in for it.
 */
#include "packages/opengraphreader/OpenGraphResponse.h"

#include "plintha/urls/URLComponents.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace opengraphreader {

namespace {

// The C locale, whatever the process's numeric locale is, so "1.5" reads the same everywhere.
locale_t cNumericLocale() {
    // Made once and kept for the life of the process, as creating a locale for each number would
    // be wasteful.
    static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

std::optional<std::string> OpenGraphResponse::stringValue(const std::string& key) const {
    const auto found = source.find(key);
    if (found == source.end() || found->second.empty()) return std::nullopt;
    return found->second.front();
}

std::optional<std::vector<std::string>> OpenGraphResponse::arrayValue(const std::string& key) const {
    const auto found = source.find(key);
    if (found == source.end()) return std::nullopt;
    return found->second;
}

std::optional<double> OpenGraphResponse::doubleValue(const std::string& key) const {
    const auto text = stringValue(key);
    // strtod would skip leading blanks by itself, and empty text would pass the end check below as
    // 0, so both are refused first.
    if (!text || text->empty() || isBlank(text->front())) return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(text->c_str(), &end, cNumericLocale());
    // For "1200px" the conversion stops at "p", short of the end.
    if (end != text->c_str() + text->size()) return std::nullopt;
    return value;
}

std::optional<std::string> OpenGraphResponse::urlValue(const std::string& key) const {
    auto text = stringValue(key);
    if (!text || text->empty() || !plintha::URLComponents::parse(*text)) return std::nullopt;
    return text;
}

std::optional<std::string> OpenGraphResponse::title() const {
    // An "og:title" that is present but empty still wins, giving "".
    if (auto title = stringValue("og:title")) return title;
    return stringValue("title");
}

} // namespace opengraphreader
