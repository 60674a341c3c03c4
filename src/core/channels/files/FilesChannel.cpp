/*
 * Exports listens into one JSONL and one CSV file per month in the folder the user granted. A new
 * listen is normally appended to the current month, while a like, an unlike or a deletion rewrites
 * the whole month of the listen from the database. When the set of enrichment channels differs
 * from the stored signature, or the CSV header has another number of columns, write rewrites all
 * months instead of appending. Appends and rewrites share one mutex, which is not recursive, so a
 * rewrite must be started without holding it. The signature is stored only after a full rewrite
 * has gone through, so an interrupted one starts again with the next listen.
 */
#include "core/channels/files/FilesChannel.h"

#include "core/channels/files/CsvEncoder.h"
#include "core/channels/files/ExportMonth.h"
#include "core/channels/files/ExportsFolderAccess.h"
#include "core/channels/files/FilesChannelError.h"
#include "core/channels/files/FolderBookmarkError.h"
#include "core/channels/files/MonthFile.h"
#include "core/clients/OpenURLClient.h"
#include "core/persistence/ExportableTrack.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"
#include "plintha/appdetails/BundleLogger.h"
#include "plintha/coding/DataExtensions.h"
#include "plintha/diagnosing/DiagnosticsManager.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <source_location>
#include <span>
#include <utility>

namespace orvell {

namespace {

// Appends and month rewrites take turns, so that a rewrite's read of the database and its
// replacement of the files happen with no append in between.
std::mutex& fileWorkMutex() {
    // One mutex serves all FilesChannel objects of the process, not one each. It is a
    // function-local static, so it is created on first use, even if several threads arrive
    // together.
    static std::mutex mutex;
    return mutex;
}

// For "2025-03" and "csv" this gives "tracks-2025-03.csv". ExportsFolderAccess recognises month
// files by the same prefix and endings, so a change here has to be made there too.
std::string fileName(std::string_view month, std::string_view extension) {
    return fmt::format("tracks-{}.{}", month, extension);
}

std::string logPrefix(const TrackWithContext& listen) {
    return "[" + listen.listen.id.toString() + "] ";
}

// A listen already in the month's file, written there by a rewrite or by an attempt whose other
// format failed, is not added a second time.
void logAppend(const TrackWithContext& listen, const std::string& name, bool added) {
    plintha::log(FilesChannel::logCategory, logPrefix(listen) + (added ? "Added to " : "Already in ") + name);
}

// An error-level line that carries no marker in the diagnostics log.
void logErrorLine(const std::string& message,
                  std::source_location location = std::source_location::current()) {
    // The location is passed on so that the line points to the caller; the default argument is
    // evaluated where logErrorLine is called.
    plintha::DiagnosticsManager::log(message, location);
    plintha::bundleLogger(std::string(FilesChannel::logCategory)).error(message);
}

std::string validUTF8(std::string text) {
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // Only the check matters: the converted string is dropped and the original text returned.
    // Callers run this before the text reaches MonthFile, so a bad field throws with nothing of
    // that text written.
    if (!plintha::toString(bytes)) throw FilesChannelError(FilesChannelError::Case::encodingFailed);
    return text;
}

std::string fileURL(const std::filesystem::path& folder) {
    std::string url = "file://";
    for (const unsigned char character : folder.native()) {
        const bool plain =
            (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
            (character >= '0' && character <= '9') ||
            std::string_view("-._~/").find(static_cast<char>(character)) != std::string_view::npos;
        url += plain ? std::string(1, static_cast<char>(character)) : fmt::format("%{:02X}", character);
    }
    return url;
}

} // namespace

std::string FilesChannel::defaultDisplayName() {
    return platform::localized("channel.files.displayName", "Files",
                               "Display name for the local Files channel. Translate it as a local file "
                               "destination; do not change the persisted channel identifier.");
}

bool FilesChannel::isTypeConfigured() {
    const auto bookmark = platform::dependency<platform::UserDefaultsKey>()->stringValue(folderBookmarkKey);
    // Looks only at the stored text. A folder that is out of reach for now still counts as
    // configured, and the export itself then fails with noFolderAccess.
    return bookmark && !plintha::trimmed(*bookmark).empty();
}

FilesChannel::FilesChannel(ChannelInstanceID instanceID, std::string displayName,
                           ChannelInstance::Configuration config)
    : OutputChannelOf(std::move(instanceID), std::move(displayName), std::move(config)),
      activeEnrichmentChannelTypes_(platform::dependency<ActiveEnrichmentChannelTypesClientKey>()),
      date_(platform::dependency<platform::DateGeneratorKey>()),
      folder_(platform::dependency<ExportFolderClientKey>()),
      listens_(platform::dependency<ExportListensClientKey>()) {}

bool FilesChannel::isConfigured() const {
    return isTypeConfigured();
}

bool FilesChannel::isFormatEnabled(std::string_view key) const {
    return isFormatEnabled(config(), key);
}

bool FilesChannel::isFormatEnabled(const ChannelInstance::Configuration& config, std::string_view key) {
    const auto found = config.find(std::string(key));
    // The two defaults are opposite: CSV is off unless the value is exactly "true", any other
    // format is on unless it is exactly "false". With an empty configuration only JSONL is
    // written.
    if (key == csvKey) return found != config.end() && found->second == "true";
    return found == config.end() || found->second != "false";
}

void FilesChannel::write(const TrackWithContext& listen, std::stop_token stop) const {
    const auto folder = requireFolderAccess("No folder access granted, skipping export");
    const auto channelTypes = activeEnrichmentChannelTypes_.fetch();

    const auto storedSignature = platform::dependency<platform::UserDefaultsKey>()->stringValue(signatureKey);
    // No signature at all and a different one both lead to a full rewrite, because files written
    // for other channels would not fit the new rows. The two cases differ only in the logged
    // reason.
    if (!storedSignature || *storedSignature != enrichmentSignature(channelTypes)) {
        const auto reason =
            storedSignature ? "Enrichment channels changed" : "First export with signature tracking";
        plintha::log(logCategory, std::string(reason) + ", regenerating all months");
        // The listen is already in the database and no longer waits in the outbox, so the rewrite
        // exports it too.
        regenerateAllMonthFiles(stop);
        return;
    }

    // The files of the month in which the listen is published; a rewrite later moves it to the
    // month of its recognition.
    const auto month = ExportMonth::monthString(date_.now());
    // The folder is checked a second time, as it may have gone away since the first check while
    // channels and settings were read.
    requireWritableFolder(folder);
    {
        // The lock covers the header check and both appends, so no rewrite can change the CSV file
        // between them. It ends with this block, before the rewrite below: regenerateMonthFiles
        // takes the same mutex, and a thread that still held it would deadlock.
        std::lock_guard lock(fileWorkMutex());
        const auto csvFile = folder / fileName(month, "csv");
        // Checked before either append, so a listen is not first added to the JSONL file and then
        // exported again by the full rewrite. With CSV switched off, an outdated CSV file triggers
        // nothing.
        if (!isFormatEnabled(csvKey) || !csvHeaderMismatch(csvFile, channelTypes)) {
            if (isFormatEnabled(jsonlKey)) appendJSONL(listen, channelTypes, folder, month);
            if (isFormatEnabled(csvKey)) appendCSV(listen, channelTypes, folder, month);
            return;
        }
    }
    plintha::log(logCategory, "CSV headers mismatch, regenerating all months");
    regenerateAllMonthFiles(stop);
}

void FilesChannel::appendJSONL(const TrackWithContext& listen, const std::vector<ChannelType>& channelTypes,
                               const std::filesystem::path& folder, const std::string& month) const {
    const auto name = fileName(month, "jsonl");
    // The marker has to match the JSON byte for byte. dump() without an indent puts no space after
    // the colon, so a change to indented output would stop the marker from finding listens already
    // there.
    const auto marker = "\"id\":\"" + listen.listen.id.toString() + "\"";
    logAppend(listen, name, MonthFile::append(folder / name, jsonLine(listen, channelTypes) + "\n", marker));
}

void FilesChannel::appendCSV(const TrackWithContext& listen, const std::vector<ChannelType>& channelTypes,
                             const std::filesystem::path& folder, const std::string& month) const {
    const auto name = fileName(month, "csv");
    const auto row = ExportableTrack::from(listen, channelTypes).csvRow(channelTypes);
    // Header and row are built from the same channelTypes, so their columns line up. The text is
    // made even if the file exists, because only createNew finds out whether it does.
    const auto withHeader = validUTF8(CsvEncoder::encode({row}, ExportableTrack::csvHeader(channelTypes)));
    // The header goes only into a new file; the existing header is not looked at.
    // The identifier is a row's first field, right after the line break before it.
    const auto marker = "\n" + listen.listen.id.toString() + ",";
    // Creating comes first and appending is the fallback. Testing for the file beforehand would
    // leave a gap in which it could appear. As the header fills the first line, even the first row
    // has the line break that the marker looks for.
    const bool added = MonthFile::createNew(folder / name, withHeader) ||
                       MonthFile::append(folder / name, validUTF8(CsvEncoder::encode({row})), marker);
    logAppend(listen, name, added);
}

void FilesChannel::like(const TrackWithContext& listen, std::stop_token) const {
    regenerateListenMonth(listen, " after like", std::nullopt);
}

void FilesChannel::unlike(const TrackWithContext& listen, std::stop_token) const {
    regenerateListenMonth(listen, " after unlike", std::nullopt);
}

void FilesChannel::deleteListen(const TrackWithContext& listen, std::stop_token) const {
    // The identifier is passed on so that the month is read without this listen, even if the
    // database still holds it at that moment.
    regenerateListenMonth(listen, " after track deletion", listen.listen.id);
}

void FilesChannel::regenerateListenMonth(const TrackWithContext& listen, std::string_view reason,
                                         const std::optional<platform::UUID>& excludingListenID) const {
    // Takes the month of recognition, unlike write, which files a listen under the month of
    // publishing. A listen recognised on 31 March at 23:59 and published two minutes later is
    // appended to April, but this rewrites March.
    const auto month = ExportMonth::monthString(listen.listen.recognizedAt);
    plintha::log(logCategory, logPrefix(listen) + "Regenerating " + month + std::string(reason));
    regenerateMonthFiles(month, excludingListenID);
}

void FilesChannel::regenerateAllMonthFiles() const {
    // A default-constructed token has no stop state, so this variant cannot be cancelled.
    regenerateAllMonthFiles(std::stop_token());
}

void FilesChannel::regenerateAllMonthFiles(std::stop_token stop) const {
    const auto months = listens_.listenMonths();
    // Returns without storing a signature, so the next write again takes the path of the full
    // rewrite.
    if (months.empty()) {
        plintha::log(logCategory, "No listens found, nothing to regenerate");
        return;
    }
    plintha::log(logCategory, fmt::format("Regenerating files for {} months", months.size()));
    for (const auto& month : months) {
        // Cancellation is noticed only between months, so a month already begun is finished in
        // both formats. The exception also skips the signature below, and the months already
        // rewritten are simply done again next time.
        if (stop.stop_requested()) throw platform::CancellationError();
        regenerateMonthFiles(month);
    }
    // Must stay after the loop: stored earlier, the signature would make write append to months
    // that still have the old columns.
    platform::dependency<platform::UserDefaultsKey>()->set(
        signatureKey, enrichmentSignature(activeEnrichmentChannelTypes_.fetch()));
}

void FilesChannel::regenerateMonthFiles(const std::string& monthString,
                                        const std::optional<platform::UUID>& excludingListenID) const {
    const auto folder = requireFolderAccess("No folder access granted, skipping regeneration");
    // The text becomes a span from the month's first local midnight to that of the next month. In
    // Berlin "2025-03" runs from 23:00 UTC on 28 February to 22:00 UTC on 31 March.
    const auto range = ExportMonth::parse(monthString);
    if (!range) {
        logErrorLine("Invalid month string: " + monthString);
        throw FilesChannelError(FilesChannelError::Case::invalidMonthString);
    }
    const auto channelTypes = activeEnrichmentChannelTypes_.fetch();
    requireWritableFolder(folder);

    // Taken before the database is read. Otherwise a listen appended between the read and the
    // replacement would be lost from the file. The caller must not hold the mutex already.
    std::lock_guard lock(fileWorkMutex());
    const auto listens = listens_.monthTracks(range->start, range->end, excludingListenID, instanceID());
    plintha::log(logCategory, fmt::format("Regenerating files for {} with {} tracks, {} enrichment channels",
                                          monthString, listens.size(), channelTypes.size()));
    // A format that is switched off is skipped, and a file it left behind stays as it is.
    if (isFormatEnabled(jsonlKey)) {
        const auto name = fileName(monthString, "jsonl");
        // The whole text is built before replace is called, so a listen that cannot be encoded
        // throws while the old file is still untouched.
        MonthFile::replace(folder / name, jsonlFileText(listens, channelTypes));
        plintha::log(logCategory,
                     fmt::format("JSONL | {} | Regenerated with {} tracks", name, listens.size()));
    }
    if (isFormatEnabled(csvKey)) {
        const auto name = fileName(monthString, "csv");
        MonthFile::replace(folder / name, csvFileText(listens, channelTypes));
        plintha::log(logCategory, fmt::format("CSV | {} | Regenerated with {} tracks", name, listens.size()));
    }
}

void FilesChannel::openFolderInFinder() {
    // Being static, this asks for the folder client anew instead of using folder_. Failures are
    // logged and end the call quietly; nothing is thrown, unlike in the export methods.
    const auto folder = platform::dependency<ExportFolderClientKey>().grantedFolder();
    if (!folder) {
        plintha::logWarning(logCategory, "No folder access granted, can't open anything");
        return;
    }
    if (!ExportsFolderAccess::isReachable(*folder)) {
        plintha::logWarning(logCategory, "No bookmark URL, can't open anything");
        return;
    }
    platform::dependency<OpenURLClientKey>().open(fileURL(*folder));
}

std::filesystem::path FilesChannel::requireFolderAccess(std::string_view skipped) const {
    const auto folder = folder_.grantedFolder();
    // The granted folder is only as fresh as the last change of state. A drive unplugged since
    // then is still named there, so the file system is asked as well.
    if (!folder || !ExportsFolderAccess::isReachable(*folder)) {
        plintha::logWarning(logCategory, skipped);
        throw FilesChannelError(FilesChannelError::Case::noFolderAccess);
    }
    return *folder;
}

void FilesChannel::requireWritableFolder(const std::filesystem::path& folder) const {
    if (!folder_.grantedFolder() || !ExportsFolderAccess::isReachable(folder))
        throw FolderBookmarkError(SecurityScopedFolderBookmarkError::unableToWrite);
}

bool FilesChannel::csvHeaderMismatch(const std::filesystem::path& file,
                                     const std::vector<ChannelType>& channelTypes) {
    // Only the number of fields is compared, not their names: a file with 12 columns differs from
    // a header of 13, but renamed columns go unnoticed here. If there is no count, that is no
    // mismatch, and the append goes ahead.
    const auto fieldCount = MonthFile::firstLineFieldCount(file);
    return fieldCount && *fieldCount != ExportableTrack::csvHeader(channelTypes).size();
}

std::string FilesChannel::enrichmentSignature(const std::vector<ChannelType>& channelTypes) {
    std::vector<std::string> rawValues;
    for (const auto channelType : channelTypes)
        rawValues.emplace_back(rawValue(channelType));
    // Sorted so that the same channels in another order give the same signature: "b" and "a"
    // become "a,b" just as "a" and "b" do. Without it a mere reordering would rewrite all months.
    std::sort(rawValues.begin(), rawValues.end());
    return fmt::format("{}", fmt::join(rawValues, ","));
}

std::string FilesChannel::jsonLine(const TrackWithContext& listen,
                                   const std::vector<ChannelType>& channelTypes) {
    // dump() throws on strings that are not valid UTF-8, which is turned into the channel's own
    // error here. It also escapes line breaks inside strings, so each listen stays on one line, as
    // JSONL requires.
    try {
        // Objects keep their keys sorted, so every level is written in ascending key order.
        return nlohmann::json(ExportableTrack::from(listen, channelTypes)).dump();
    } catch (const nlohmann::json::exception&) {
        throw FilesChannelError(FilesChannelError::Case::encodingFailed);
    }
}

std::string FilesChannel::jsonlFileText(const std::vector<TrackWithContext>& listens,
                                        const std::vector<ChannelType>& channelTypes) {
    std::string text;
    // Every line ends with a line break, the last one too, so that appendJSONL can add the next
    // listen directly. Without listens the text is empty.
    for (const auto& listen : listens)
        text += jsonLine(listen, channelTypes) + "\n";
    return text;
}

std::string FilesChannel::csvFileText(const std::vector<TrackWithContext>& listens,
                                      const std::vector<ChannelType>& channelTypes) {
    std::vector<CsvEncoder::Row> rows;
    rows.reserve(listens.size());
    for (const auto& listen : listens)
        rows.push_back(ExportableTrack::from(listen, channelTypes).csvRow(channelTypes));
    // Rows and header come from the same channelTypes. That keeps the field count equal to what
    // csvHeaderMismatch expects as long as the channels stay the same.
    return validUTF8(CsvEncoder::encode(rows, ExportableTrack::csvHeader(channelTypes)));
}

} // namespace orvell
