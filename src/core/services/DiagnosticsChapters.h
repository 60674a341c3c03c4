#pragma once

#include "core/channels/files/ExportsFolderAccess.h"
#include "core/database/ChannelType.h"
#include "plintha/diagnosing/DiagnosticsReportGenerator.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvell {

// One chapter's table, by key; the report shows the rows in key order.
using ChapterRows = std::map<std::string, std::string>;

// What the application chapters read from parts of the application that keep it themselves.
struct ApplicationDiagnosticsSources {
    // Whether the application starts at login.
    std::function<bool()> isLaunchAtLoginEnabled;
    // The tracks waiting for baseline enrichment, as the enrichment service last counted them.
    std::function<std::int64_t()> baselineQueueLength;
};

// "App Settings", "Notifications & Widgets" and "App State".
ChapterRows appSettingsRows(const ApplicationDiagnosticsSources& sources);
ChapterRows notificationWidgetRows();
ChapterRows appStateRows(const ApplicationDiagnosticsSources& sources);

// "Channel: <name>" of a channel type: whether it is switched on and set up, which account or
// folder it uses (masked), and how its recent publications went. Secrets are only tested for
// presence. Set-up checks that belong to a channel type are asked of the type the channel
// registry offers; while this build has no channel of that type the row is left out.
std::string channelChapterTitle(ChannelType type);
ChapterRows channelChapterRows(ChannelType type, const ExportsFolderAccess& folderAccess);

// Every chapter the application adds to the diagnostics report, in report order: the three
// application chapters, then one per channel type. Each reads afresh when the report is made.
std::vector<plintha::DiagnosticsChapter>
applicationChapters(ApplicationDiagnosticsSources sources,
                    std::function<const ExportsFolderAccess&()> folderAccess);

} // namespace orvell
