#pragma once

#include <string>
#include <string_view>

namespace orvell {

// Text from outside as it may go into a log line: control characters (line breaks, escape
// sequences, NUL, the C1 controls) and backslashes become escapes ("\n", "\x1b", "\u009b",
// "\\"), so the text can neither forge further lines nor steer a terminal showing the log.
std::string escapedForLog(std::string_view text);

} // namespace orvell
