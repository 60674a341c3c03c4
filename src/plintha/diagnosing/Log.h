#pragma once

#include <exception>
#include <source_location>
#include <string_view>

// How every component logs. Each line goes to the diagnostics log (once a DiagnosticsManager
// exists) and to the system log under the bundle identifier and the component's category:
//
//     plintha::log("Migrations", fmt::format("v{}: {}", version, description));
//     plintha::logWarning("FilesChannel", "No folder access granted, skipping export");
//     plintha::logError("PublishingService", error, "Failed to publish");
//
// Lines of a channel instance begin with the instance identifier in square brackets.
namespace plintha {

// Information: the same text in both logs, info level in the system log.
void log(std::string_view category, std::string_view message,
         std::source_location location = std::source_location::current());

// A warning: "🟡 " and the text in the diagnostics log; the text alone at error level in the
// system log.
void logWarning(std::string_view category, std::string_view message,
                std::source_location location = std::source_location::current());

// An error: the error with "🔴 " and the description in the diagnostics log; "<description>:
// <error>" at error level in the system log.
void logError(std::string_view category, const std::exception& error, std::string_view description,
              std::source_location location = std::source_location::current());

// An error without a description of its own.
void logError(std::string_view category, const std::exception& error,
              std::source_location location = std::source_location::current());

} // namespace plintha
