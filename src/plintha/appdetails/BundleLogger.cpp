/*
 * Names the logger after the main identity, which is read anew on each call.
 */
#include "plintha/appdetails/BundleLogger.h"

#include "plintha/appdetails/BundleInfo.h"

#include <utility>

namespace plintha {

platform::Logger bundleLogger(std::string category) {
    return platform::Logger(BundleInfo::main().bundleIdentifier().value_or(""), std::move(category));
}

} // namespace plintha
