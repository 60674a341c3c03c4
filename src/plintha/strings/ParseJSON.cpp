/*
 * Sends JSON decoding failures to the log as errors, through one logger created on first use.
 */
#include "plintha/strings/ParseJSON.h"

#include "plintha/appdetails/BundleLogger.h"

namespace plintha {

void detail::logJSONDecodingFailure(std::string_view description) {
    static const auto logger = bundleLogger("StringExtensions");
    logger.error(description);
}

} // namespace plintha
