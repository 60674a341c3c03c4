/*
 * Derives one suite name from either program's bundle identifier and opens that suite for the
 * running one.
 */
#include "core/widget/SharedSuite.h"

#include "plintha/appdetails/AppDetails.h"

namespace orvell {

std::string sharedSuiteName(std::string_view bundleIdentifier) {
    constexpr std::string_view widgetSuffix = ".widget";
    // One suffix goes at most: "a.widget.widget" would give "group.a.widget".
    if (bundleIdentifier.ends_with(widgetSuffix)) bundleIdentifier.remove_suffix(widgetSuffix.size());
    return "group." + std::string(bundleIdentifier);
}

std::shared_ptr<platform::UserDefaults> sharedSuite() {
    return platform::UserDefaults::suite(sharedSuiteName(plintha::AppDetails::idString()));
}

} // namespace orvell
