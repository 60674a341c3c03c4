/*
 * Writes JSON values as text and reports failed encodings as errors to the bundle's logger.
 */
#include "plintha/coding/CodableExtensions.h"

#include "plintha/appdetails/BundleLogger.h"

#include <string>

namespace plintha {

std::string JSONEncoder::encode(const nlohmann::json& value) const {
    // A negative indent makes dump() write one line; 2 is the number of spaces per level.
    const int indent = outputFormatting == JSONOutputFormatting::prettyPrinted ? 2 : -1;
    return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::strict);
}

void detail::logJSONEncodingFailure(std::string_view description) {
    static const auto logger = bundleLogger("CodableExtensions");
    logger.error("Error encoding to JSON: " + std::string(description));
}

} // namespace plintha
