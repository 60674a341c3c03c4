#include "plintha/errortracking/SentryManager.h"

#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/http/CurlHttpClient.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/appdetails/BundleLogger.h"
#include "plintha/errortracking/SentryCaptureClient.h"
#include "plintha/errortracking/SentryHttpObserver.h"

#include <mutex>
#include <stdexcept>

namespace plintha {

namespace {

void sendLaunchMessageOncePerVersion(const std::string& appVersion) {
    // Makes the read, the message and the write one step, so two starts cannot both send it.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const auto defaults = platform::dependency<platform::UserDefaultsKey>();
    if (defaults->stringValue(SentryManager::launchPingKey).value_or("") == appVersion) {
        return;
    }
    platform::dependency<SentryCaptureClientKey>().capture(std::string(SentryManager::launchPingMessage));
    defaults->set(SentryManager::launchPingKey, appVersion);
}

} // namespace

SentryManager::SentryManager(std::string dsn, bool isDevBuild, bool isBetaBuild, std::string appVersion,
                             bool sendLaunchPing)
    : dsn(std::move(dsn)), isDevBuild(isDevBuild), isBetaBuild(isBetaBuild),
      appVersion(std::move(appVersion)) {
    if (this->dsn.empty()) {
        return;
    }
    try {
        SentryClient::setCurrent(std::make_shared<SentryClient>(
            options(this->dsn, isDevBuild, isBetaBuild),
            SentryClient::Dependencies{std::make_shared<platform::CurlHttpClient>(),
                                       platform::dependency<platform::UUIDGeneratorKey>(),
                                       platform::dependency<platform::DateGeneratorKey>(),
                                       platform::dependency<platform::ClockKey>()}));
    } catch (const std::invalid_argument&) {
        bundleLogger("ErrorTracking").error("Error tracking is off: its data source name is not valid");
        return;
    }
    platform::HttpExchangeObserver::install(std::make_shared<SentryHttpObserver>());
    if (sendLaunchPing) {
        sendLaunchMessageOncePerVersion(this->appVersion);
    }
}

std::string SentryManager::environmentName(bool isDevBuild, bool isBetaBuild) {
    if (isDevBuild) {
        return isBetaBuild ? "Dev-Beta" : "Dev";
    }
    return isBetaBuild ? "Beta" : "Production";
}

double SentryManager::tracesSampleRate(bool isDevBuild, bool isBetaBuild) {
    return isBetaBuild && !isDevBuild ? 1.0 : 0.25;
}

SentryOptions SentryManager::options(std::string dsn, bool isDevBuild, bool isBetaBuild) {
    return {std::move(dsn), environmentName(isDevBuild, isBetaBuild),
            AppDetails::versionWithBuild() + " Linux", AppDetails::build(),
            tracesSampleRate(isDevBuild, isBetaBuild)};
}

void SentryManager::stop(platform::Clock::Duration limit) {
    platform::HttpExchangeObserver::install(nullptr);
    if (const auto client = SentryClient::current()) {
        client->stop(limit);
    }
    SentryClient::setCurrent(nullptr);
}

} // namespace plintha
