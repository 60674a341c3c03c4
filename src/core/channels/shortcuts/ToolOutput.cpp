#include "core/channels/shortcuts/ToolOutput.h"

#include "plintha/appdetails/BundleLogger.h"
#include "plintha/diagnosing/DiagnosticsManager.h"

#include <unicode/ustring.h>

#include <cstdint>
#include <limits>

namespace orvell {

bool isValidUTF8(std::string_view bytes) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<std::int32_t>(bytes.size()), &status);
    return status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status);
}

void logFailureLine(std::string_view category, std::string_view message, std::source_location location) {
    plintha::DiagnosticsManager::log("🔴 " + std::string(message), location);
    plintha::bundleLogger(std::string(category)).error(message);
}

} // namespace orvell
