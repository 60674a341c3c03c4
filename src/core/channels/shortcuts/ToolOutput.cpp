/*
 * Sends one failure message to two logs: marked and with the caller's source location to
 * diagnostics, unmarked to the category's logger.
 */
#include "core/channels/shortcuts/ToolOutput.h"

#include "plintha/appdetails/BundleLogger.h"
#include "plintha/diagnosing/DiagnosticsManager.h"

namespace orvell {

void logFailureLine(std::string_view category, std::string_view message, std::source_location location) {
    plintha::DiagnosticsManager::log("🔴 " + std::string(message), location);
    plintha::bundleLogger(std::string(category)).error(message);
}

} // namespace orvell
