#include "core/recognition/shazamlibrary/SongRecDateParser.h"

#include <cctype>
#include <ctime>
#include <string>

namespace orvell {

namespace {

std::optional<std::tm> parseIn(const std::string& text, locale_t locale) {
    if (locale == nullptr) return std::nullopt;
    std::tm fields{};
    const char* rest = ::strptime_l(text.c_str(), "%c", &fields, locale);
    if (rest == nullptr) return std::nullopt;
    for (; *rest != '\0'; ++rest) {
        if (std::isspace(static_cast<unsigned char>(*rest)) == 0) return std::nullopt;
    }
    return fields;
}

} // namespace

SongRecDateParser::SongRecDateParser()
    : cLocale_(::newlocale(LC_TIME_MASK, "C", nullptr)), userLocale_(::newlocale(LC_TIME_MASK, "", nullptr)) {
}

SongRecDateParser::~SongRecDateParser() {
    if (userLocale_ != nullptr) ::freelocale(userLocale_);
    if (cLocale_ != nullptr) ::freelocale(cLocale_);
}

std::optional<platform::Date> SongRecDateParser::parse(std::string_view text) const {
    // The C functions would stop at a NUL and take what follows for the end of the text.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string terminated(text);
    auto fields = parseIn(terminated, cLocale_);
    if (!fields) fields = parseIn(terminated, userLocale_);
    if (!fields) return std::nullopt;
    // The text names no zone: it is the local time of the computer SongRec ran on, and whether
    // summer time applied is for the time zone rules to say.
    fields->tm_isdst = -1;
    // Years a Date holds.
    if (fields->tm_year < 1678 - 1900 || fields->tm_year > 2261 - 1900) return std::nullopt;
    const std::tm asGiven = *fields;
    const std::time_t seconds = std::mktime(&*fields);
    // mktime rolls a day that does not exist (the 31st of a 30-day month) over into the next
    // month; such a date is refused.
    if (fields->tm_year != asGiven.tm_year || fields->tm_mon != asGiven.tm_mon ||
        fields->tm_mday != asGiven.tm_mday) {
        return std::nullopt;
    }
    return platform::Date(std::chrono::seconds(seconds));
}

} // namespace orvell
