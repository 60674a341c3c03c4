#pragma once

#include <string>
#include <string_view>

namespace platform {

// Text from files of others, fit for a terminal, a tab-separated line or a database row: control
// characters (U+0000–U+001F, U+007F and, as UTF-8, U+0080–U+009F) are left out, those that break
// or space lines (tab, line feed, vertical tab, form feed, carriage return) become a space.
std::string withoutControlCharacters(std::string_view text);

} // namespace platform
