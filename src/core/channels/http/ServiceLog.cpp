/*
 * Turns failed web-service calls into log lines of bounded length. A server's answer is cut first,
 * to 1024 bytes, and the line built around it then passes through logFailure, whose own cut also
 * covers a long lead.
 */
#include "core/channels/http/ServiceLog.h"

#include "plintha/appdetails/BundleLogger.h"
#include "plintha/diagnosing/DiagnosticsManager.h"

#include <string>

namespace orvell {

std::string cutForLog(std::string_view text, std::size_t size) {
    if (text.size() <= size) return std::string(text);
    // `size` is below text.size() here, so text[end] exists. "aé" cut to 2 bytes lands inside "é",
    // steps back to 1 and keeps "a"; the note comes on top of `size`.
    auto end = size;
    // Back to the first byte of a UTF-8 sequence, so no character is cut in half.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end)) + "… (" + std::to_string(text.size()) + " bytes in all)";
}

void logServerResponse(std::string_view category, std::string_view lead, const HttpRequestError& error,
                       std::source_location location) {
    const auto text = error.responseText();
    if (!text) return;
    logFailure(category, std::string(lead) + " server response: " + cutForLog(*text, maximumLoggedBodySize),
               location);
}

void logFailure(std::string_view category, std::string_view message, std::source_location location) {
    const auto line = cutForLog(message, maximumFailureLineSize);
    plintha::DiagnosticsManager::log("🔴 " + line, location);
    plintha::bundleLogger(std::string(category)).error(line);
}

} // namespace orvell
