/*
 * Sends each message first to DiagnosticsManager and then to the system logger of its category.
 * The location defaults to the place of the call and is handed on explicitly, because taking it
 * again in here would name this file instead.
 */
#include "plintha/diagnosing/Log.h"

#include "plintha/appdetails/BundleLogger.h"
#include "plintha/diagnosing/DiagnosticsManager.h"

#include <string>

namespace plintha {

namespace {

constexpr std::string_view warningMarker = "🟡 ";
constexpr std::string_view errorMarker = "🔴 ";

platform::Logger systemLogger(std::string_view category) {
    return bundleLogger(std::string(category));
}

} // namespace

void log(std::string_view category, std::string_view message, std::source_location location) {
    DiagnosticsManager::log(message, location);
    systemLogger(category).info(message);
}

// The marker goes only into the diagnostics text; the system log shows the severity by its level.
void logWarning(std::string_view category, std::string_view message, std::source_location location) {
    DiagnosticsManager::log(std::string(warningMarker) + std::string(message), location);
    systemLogger(category).error(message);
}

// With description "Failed to publish" and an error saying "timeout", the system log reads "Failed
// to publish: timeout", while DiagnosticsManager gets the error and the marked description
// separately.
void logError(std::string_view category, const std::exception& error, std::string_view description,
              std::source_location location) {
    DiagnosticsManager::log(error, std::string(errorMarker) + std::string(description), location);
    systemLogger(category).error(std::string(description) + ": " + error.what());
}

void logError(std::string_view category, const std::exception& error, std::source_location location) {
    DiagnosticsManager::log(error, location);
    systemLogger(category).error(error.what());
}

} // namespace plintha
