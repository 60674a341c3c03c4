#pragma once

#include "core/database/ChannelInstance.h"
#include "core/database/ChannelType.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/foundation/Date.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvell {

// Read-only looks into the history database for the diagnostics report. An instance belongs to
// a type when its identifier is the type's raw value or begins with it and ":". Every read opens
// its own read-only connection to the file and closes it afterwards; any failure gives nothing.
class ChannelDiagnosticsHelper {
public:
    ChannelDiagnosticsHelper() = delete;

    // How the latest finished outbox entries of a type went.
    struct PublishStats {
        // Oldest first: true for completed, false for failed.
        std::vector<bool> results;
        // The messages of the newest failed entries that have one, newest first, at most 3.
        std::vector<std::string> recentErrors;

        // "No publish history", or e.g. "7/10 succeeded (70%)".
        std::string summary() const;
        // One block per result, "█" completed and "▁" failed; empty without failures.
        std::string sparkline() const;
    };

    // The database file, read-only, when there is one.
    static std::optional<platform::DatabaseQueue> openDatabase();
    static std::optional<platform::DatabaseQueue> openDatabase(const std::filesystem::path& file);

    static std::optional<platform::Date> lastPublicationDate(ChannelType type);
    static std::optional<PublishStats> publishStats(ChannelType type, int limit);
    static std::optional<ChannelInstance::Configuration> defaultInstanceConfig(ChannelType type);
};

} // namespace orvell
