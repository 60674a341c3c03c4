#pragma once

#include "plintha/errortracking/SentryClient.h"

#include <chrono>
#include <string>
#include <string_view>

namespace plintha {

// Starts error tracking for the process and sends the launch message once per version. From then
// on every HTTP exchange of the process is watched: a span of the transaction under way, and an
// event when the server fails.
struct SentryManager {
    // Where the last version that sent the launch message is kept, in the standard defaults.
    static constexpr std::string_view launchPingKey = "48ae42df";
    static constexpr std::string_view launchPingMessage = "Initial launch after install/update";

    // Configuration, never shown or logged. Empty means error tracking is off.
    std::string dsn;
    bool isDevBuild = false;
    bool isBetaBuild = false;
    // The version the launch message compares against, usually AppDetails::versionWithBuild().
    std::string appVersion;

    // Call once, on the main thread, before any error is reported. With an empty or unusable
    // `dsn` nothing starts and nothing is sent, the launch message included. Reads its
    // generators and clock from the dependency values.
    SentryManager(std::string dsn, bool isDevBuild, bool isBetaBuild, std::string appVersion,
                  bool sendLaunchPing);

    // "Production", "Beta", "Dev", or "Dev-Beta" (the service takes no blank in a name).
    static std::string environmentName(bool isDevBuild, bool isBetaBuild);

    // Every transaction of a beta that is no development build; a quarter of them otherwise.
    static double tracesSampleRate(bool isDevBuild, bool isBetaBuild);

    // Environment, release ("<version with build> Linux"), distribution (the build) and traces
    // sample rate.
    static SentryOptions options(std::string dsn, bool isDevBuild, bool isBetaBuild);

    // Ends error tracking, giving queued events up to `limit` to go out.
    static void stop(platform::Clock::Duration limit = std::chrono::seconds(2));
};

} // namespace plintha
