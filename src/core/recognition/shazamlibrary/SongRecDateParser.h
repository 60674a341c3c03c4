#pragma once

#include "platform/foundation/Date.h"

#include <locale.h>

#include <optional>
#include <string_view>

namespace orvell {

// Reads the recognition dates of SongRec's history: the C library's "%c" in whatever locale
// SongRec ran in, as local time. The C locale is tried first, then the user's (LC_ALL, LC_TIME,
// LANG) as it is when the parser is made.
class SongRecDateParser {
public:
    SongRecDateParser();
    ~SongRecDateParser();
    SongRecDateParser(const SongRecDateParser&) = delete;
    SongRecDateParser& operator=(const SongRecDateParser&) = delete;

    // Nothing when neither locale reads the whole text as a date and time.
    std::optional<platform::Date> parse(std::string_view text) const;

private:
    locale_t cLocale_;
    // Null when the user's locale is not installed; then only the C locale is tried.
    locale_t userLocale_;
};

} // namespace orvell
