/*
 * Turns the stored name into options and into a running manager, passing the same build flags to
 * both so that they describe the same run.
 */
#include "core/lifecycle/ErrorTrackingSettings.h"

#include "plintha/appdetails/AppDetails.h"
#include "plintha/errortracking/SentryManager.h"

namespace orvell {

namespace {
// With both flags false, events carry the environment "Production".
constexpr bool isDevBuild = false;
constexpr bool isBetaBuild = false;
} // namespace

// An absent setting and a stored empty one give the same empty name.
std::string ErrorTrackingSettings::dsn(const platform::UserDefaults& defaults) {
    return defaults.stringValue(dsnKey).value_or("");
}

plintha::SentryOptions ErrorTrackingSettings::options(const platform::UserDefaults& defaults) {
    return plintha::SentryManager::options(dsn(defaults), isDevBuild, isBetaBuild);
}

void ErrorTrackingSettings::start(const platform::UserDefaults& defaults) {
    plintha::SentryManager(dsn(defaults), isDevBuild, isBetaBuild, plintha::AppDetails::versionWithBuild(),
                           false);
}

} // namespace orvell
