/*
 * Describes the Files channel to the rest of the application and fills its part of the
 * diagnostics. The description is plain data plus a callback: given a chapter, the callback adds
 * the configured row, then the folder rows. Those rows look at the export folder on disk at that
 * moment, and nothing is kept between calls.
 */
#include "core/channels/files/FilesChannelType.h"

#include "core/channels/files/ExportsFolderAccess.h"
#include "core/channels/files/FilesChannel.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace orvell {

namespace {

// When a month file ("tracks-*.jsonl" or ".csv", not hidden) in `folder` was last written.
std::optional<std::filesystem::file_time_type> lastWrite(const std::filesystem::path& folder) {
    std::optional<std::filesystem::file_time_type> latest;
    std::error_code error;
    // A failed open or step sets `error` and ends the loop without throwing; a time found before
    // that is still returned.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const auto name = entry->path().filename().string();
        if (name.starts_with(".") || !name.starts_with("tracks-")) continue;
        if (!name.ends_with(".jsonl") && !name.ends_with(".csv")) continue;
        // Kept apart from `error`, so a file that vanishes during the scan is skipped instead of
        // ending the loop.
        std::error_code timeError;
        const auto modified = entry->last_write_time(timeError);
        if (!timeError && (!latest || modified > *latest)) latest = modified;
    }
    return latest;
}

void addFolderRows(ChannelDiagnosticsChapter& chapter) {
    const auto& access = chapter.exportsFolder();
    chapter.addFlag("Folder access granted", access.isGranted());
    chapter.addBoolSetting("Export JSONL", "filesExportJSONL", true);
    chapter.addBoolSetting("Export CSV", "filesExportCSV", false);
    const auto& folder = access.bookmarkURL();
    if (!folder) return;
    chapter.addMaskedRow("Export folder", folder->string());
    // Only a folder that is there can be asked; one gone since start-up gives neither row.
    std::error_code missing;
    if (!std::filesystem::is_directory(*folder, missing)) return;
    // The leading `::` is needed because the local `access` hides the POSIX function.
    chapter.addFlag("Folder writable", ::access(folder->c_str(), W_OK) == 0);
    if (const auto latest = lastWrite(*folder)) {
        // The file clock may count from another epoch, so the time is converted to system time
        // before its precision is changed.
        chapter.addDate("Last write", std::chrono::time_point_cast<platform::Date::duration>(
                                          std::chrono::file_clock::to_sys(*latest)));
    }
}

} // namespace

// "true" for JSONL and "false" for CSV agree with the values addFolderRows passes for the same
// settings; change them together.
ChannelTypeDescription filesChannelType() {
    return {
        .type = FilesChannel::type,
        .capabilities = {ChannelCapability::publishing},
        .legacy = {.config = {{.key = "exportJSONL",
                               .setting = "filesExportJSONL",
                               .rule = LegacyRule::boolean,
                               .value = "true"},
                              {.key = "exportCSV",
                               .setting = "filesExportCSV",
                               .rule = LegacyRule::boolean,
                               .value = "false"},
                              {.key = "folderBookmark",
                               .setting = "filesExportFolderBookmark",
                               .rule = LegacyRule::nonBlankText}}},
        .diagnosticsTitle = "Channel: Files",
        .diagnostics =
            [](ChannelDiagnosticsChapter& chapter) {
                chapter.addConfigured();
                addFolderRows(chapter);
            },
        .channel = registration<FilesChannel>(),
    };
}

} // namespace orvell
