#pragma once

#include <source_location>
#include <string_view>

namespace orvell {

// An error line of a web-service client: "🔴 " and the message in the diagnostics log, the message
// alone at error level in the system log under `category`. Information and warning lines go
// through plintha::log and plintha::logWarning.
void logFailure(std::string_view category, std::string_view message,
                std::source_location location = std::source_location::current());

} // namespace orvell
