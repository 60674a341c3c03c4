#pragma once

#include "platform/defaults/UserDefaults.h"
#include "plintha/errortracking/SentryClient.h"

#include <string>
#include <string_view>

namespace orvell {

// Error tracking is configured by a setting: the data source name of the error-tracking project,
// used exactly as stored. Empty or absent, error tracking stays off.
//
// The application's version and system go into each event's release ("2.1 (57) Linux"); added to
// the name they would point every report at a project that does not exist.
struct ErrorTrackingSettings {
    static constexpr std::string_view dsnKey = "errorTrackingDSN";

    static std::string dsn(const platform::UserDefaults& defaults);
    // What every event of this run carries.
    static plintha::SentryOptions options(const platform::UserDefaults& defaults);

    // Starts error tracking for the process with the stored name; no launch message is sent.
    static void start(const platform::UserDefaults& defaults);
};

} // namespace orvell
