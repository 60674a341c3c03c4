#pragma once

#include "core/channels/files/ExportFolderClient.h"
#include "core/channels/files/ExportListensClient.h"
#include "core/channels/framework/ExportFilesChannel.h"
#include "core/channels/framework/OutputChannel.h"
#include "core/database/ChannelInstance.h"
#include "core/database/ChannelType.h"
#include "core/persistence/ActiveEnrichmentChannelTypesClient.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/foundation/UUID.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// Keeps the user's listens in the export folder, one JSON Lines file "tracks-yyyy-MM.jsonl" and one
// CSV file "tracks-yyyy-MM.csv" per month, each while its format is on. A published listen is
// appended to the current month's files; a like, unlike or forgotten listen rewrites its month
// from the history database, and a change of the enrichment columns rewrites every month.
//
// File work runs on the calling thread and never waits for the main queue. Appends and month
// rewrites of all instances are serialised, so a rewrite never drops a line appended while it ran.
class FilesChannel final : public OutputChannelOf<FilesChannel>, public ExportFilesChannel {
public:
    static constexpr ChannelType type = ChannelType::files;
    static constexpr std::string_view logCategory = "FilesChannel";
    static constexpr std::string_view folderBookmarkKey = "filesExportFolderBookmark";
    static constexpr std::string_view signatureKey = "filesEnrichmentSignature";
    static constexpr std::string_view csvKey = "exportCSV";
    static constexpr std::string_view jsonlKey = "exportJSONL";

    static std::string defaultDisplayName();
    // An export folder was chosen: the stored bookmark is not blank. Whether it still resolves is
    // not asked.
    static bool isTypeConfigured();

    // Takes the activeEnrichmentChannelTypes, date, export folder and export listens dependencies
    // in force.
    FilesChannel(ChannelInstanceID instanceID, std::string displayName,
                 ChannelInstance::Configuration config);

    bool isConfigured() const override;
    std::vector<ChannelTrackAction> trackActions() const override { return {}; }

    // Appends the listen to the current month's files, or rewrites every month instead when the
    // enrichment columns changed since the last full rewrite or the month's CSV header no longer
    // fits. A file that holds the listen already (an earlier attempt's other format failed, or a
    // rewrite ran while it was being published) keeps its one line of it. Throws FilesChannelError
    // (noFolderAccess while no folder is granted, or the folder is gone or unwritable; encodingFailed),
    // FolderBookmarkError, filesystem and database errors.
    void write(const TrackWithContext& listen, std::stop_token stop) const override;
    // Each rewrites the month in which the listen was recognised; a forgotten listen is left out
    // whether or not the database still has it.
    void like(const TrackWithContext& listen, std::stop_token stop) const override;
    void unlike(const TrackWithContext& listen, std::stop_token stop) const override;
    void deleteListen(const TrackWithContext& listen, std::stop_token stop) const override;

    // Rewrites every month that has listens, one after the other, then stores the enrichment
    // signature. The first failing month ends it; the signature then stays as it was.
    void regenerateAllMonthFiles() const override;
    // Rewrites the month's files of the formats that are on; a format that is off keeps its files.
    // Throws FilesChannelError invalidMonthString for text that names no month.
    void regenerateMonthFiles(const std::string& monthString,
                              const std::optional<platform::UUID>& excludingListenID = std::nullopt) const;

    // Shows the export folder in the file manager through the export folder and openURL
    // dependencies; logs and does nothing without a folder. Main queue.
    static void openFolderInFinder();

    // "exportCSV" is on only when it holds "true"; "exportJSONL" is on unless it holds "false".
    bool isFormatEnabled(std::string_view key) const;
    // The same rule over an instance's configuration, for the configuration pane.
    static bool isFormatEnabled(const ChannelInstance::Configuration& config, std::string_view key);
    // Whether the existing CSV file's first line has another number of fields than the header of
    // the channel types; false for a missing or unreadable file.
    static bool csvHeaderMismatch(const std::filesystem::path& file,
                                  const std::vector<ChannelType>& channelTypes);
    // The raw values sorted ascending and joined by ",".
    static std::string enrichmentSignature(const std::vector<ChannelType>& channelTypes);

    static std::string jsonLine(const TrackWithContext& listen, const std::vector<ChannelType>& channelTypes);
    static std::string jsonlFileText(const std::vector<TrackWithContext>& listens,
                                     const std::vector<ChannelType>& channelTypes);
    static std::string csvFileText(const std::vector<TrackWithContext>& listens,
                                   const std::vector<ChannelType>& channelTypes);

private:
    // The granted, reachable folder, else throws noFolderAccess after logging `skipped`.
    std::filesystem::path requireFolderAccess(std::string_view skipped) const;
    // The folder is still granted and writable, else throws FolderBookmarkError unableToWrite.
    void requireWritableFolder(const std::filesystem::path& folder) const;
    // As regenerateAllMonthFiles(), ending with platform::CancellationError between two months once
    // `stop` is requested, so a publisher that stops never waits for more than one month.
    void regenerateAllMonthFiles(std::stop_token stop) const;
    void regenerateListenMonth(const TrackWithContext& listen, std::string_view reason,
                               const std::optional<platform::UUID>& excludingListenID) const;
    void appendJSONL(const TrackWithContext& listen, const std::vector<ChannelType>& channelTypes,
                     const std::filesystem::path& folder, const std::string& month) const;
    void appendCSV(const TrackWithContext& listen, const std::vector<ChannelType>& channelTypes,
                   const std::filesystem::path& folder, const std::string& month) const;

    ActiveEnrichmentChannelTypesClient activeEnrichmentChannelTypes_;
    platform::DateGenerator date_;
    ExportFolderClient folder_;
    ExportListensClient listens_;
};

} // namespace orvell
