#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace orvell {

// A failure line without an error value: "🔴 " and the message in the diagnostics log, the
// message alone at error level in the system log.
void logFailureLine(std::string_view category, std::string_view message,
                    std::source_location location = std::source_location::current());

} // namespace orvell
