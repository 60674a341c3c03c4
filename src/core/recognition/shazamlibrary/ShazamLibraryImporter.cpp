#include "core/recognition/shazamlibrary/ShazamLibraryImporter.h"

#include "core/database/ChannelOutbox.h"
#include "core/database/ListenEvent.h"
#include "core/database/Record.h"
#include "core/database/Track.h"
#include "core/database/TrackSentiment.h"
#include "core/recognition/shazamlibrary/ReferenceDate.h"
#include "platform/concurrency/CancellationError.h"
#include "plintha/diagnosing/Log.h"

#include <fmt/format.h>

#include <exception>
#include <unordered_set>
#include <utility>

namespace orvell {

namespace {

constexpr std::string_view category = "ShazamLibraryImporter";

std::string describedID(const std::optional<std::string>& recognitionID) {
    return recognitionID.value_or("<nil>");
}

bool exists(platform::Database& database, std::string_view sql,
            const platform::StatementArguments& arguments) {
    return database.fetchOne(sql, arguments).has_value();
}

} // namespace

ShazamLibraryImporter::ShazamLibraryImporter(platform::DatabaseQueue& database, platform::UUIDGenerator uuid,
                                             RoutedInstanceIDsProvider routedInstanceIDsProvider,
                                             std::shared_ptr<plintha::ErrorHandler> errorHandler)
    : database_(&database), uuid_(std::move(uuid)),
      routedInstanceIDsProvider_(std::move(routedInstanceIDsProvider)),
      errorHandler_(std::move(errorHandler)) {}

ShazamLibraryImporter::ImportSummary
ShazamLibraryImporter::runImport(const std::vector<ShazamLibraryItem>& items, const Progress& progress,
                                 std::stop_token stop) const {
    auto known = database_->read([](platform::Database& database) {
        const auto identifiers =
            database.fetchColumn<std::string>("SELECT source_recognition_id FROM listens\n"
                                              "WHERE source_recognition_id IS NOT NULL");
        return std::unordered_set<std::string>(identifiers.begin(), identifiers.end());
    });
    const auto routedInstanceIDs = routedInstanceIDsProvider_(ListenSource::shazamLibraryImport);
    const auto total = static_cast<int>(items.size());
    plintha::log(category, fmt::format("Starting Shazam library import: {} items", total));

    ImportSummary summary{.totalSeen = total};
    for (int index = 0; index < total; ++index) {
        if (stop.stop_requested()) throw platform::CancellationError();
        const auto& item = items[static_cast<std::size_t>(index)];
        if (item.recognitionID && known.contains(*item.recognitionID)) {
            ++summary.skippedDuplicates;
        } else {
            try {
                const auto outcome = ingest(item, trackKey(item), routedInstanceIDs);
                if (item.recognitionID && outcome != IngestOutcome::skipped)
                    known.insert(*item.recognitionID);
                switch (outcome) {
                case IngestOutcome::insertedNewTrack:
                    ++summary.tracksAdded;
                    ++summary.listensAdded;
                    break;
                case IngestOutcome::appendedListen:
                    ++summary.listensAdded;
                    break;
                case IngestOutcome::skipped:
                    ++summary.skippedDuplicates;
                    break;
                }
            } catch (const platform::CancellationError&) {
                throw;
            } catch (const std::exception& error) {
                const auto recognitionID = describedID(item.recognitionID);
                plintha::logWarning(
                    category,
                    fmt::format("Atomic ingest failed for Shazam library item (recognitionID={}): {}",
                                recognitionID, error.what()));
                errorHandler_->handle(error,
                                      {{"recognitionID", recognitionID},
                                       {"source", std::string(rawValue(ListenSource::shazamLibraryImport))},
                                       {"routedInstanceCount", std::to_string(routedInstanceIDs.size())}});
                ++summary.failedItems;
            }
        }
        if (progress) progress(index + 1, total);
    }
    plintha::log(category,
                 fmt::format("Shazam import complete: tracksAdded={}, listensAdded={}, skippedDuplicates={}, "
                             "failedItems={}",
                             summary.tracksAdded, summary.listensAdded, summary.skippedDuplicates,
                             summary.failedItems));
    return summary;
}

std::string ShazamLibraryImporter::trackKey(const ShazamLibraryItem& item) {
    if (item.shazamID) return *item.shazamID;
    std::string key = "ov-synthetic:";
    key += item.title.value_or("");
    key += '\0';
    key += item.artist.value_or("");
    key += '\0';
    key += fmt::format("{:.6f}", referenceSeconds(item.creationDate));
    return key;
}

ShazamLibraryImporter::IngestOutcome
ShazamLibraryImporter::ingest(const ShazamLibraryItem& item, const std::string& key,
                              const std::vector<ChannelInstanceID>& routedInstanceIDs) const {
    return database_->write([&](platform::Database& database) {
        // Checked again inside the transaction: another run may have stored the entry meanwhile.
        if (item.recognitionID &&
            exists(database, "SELECT 1 FROM listens WHERE source_recognition_id = ? LIMIT 1",
                   platform::makeStatementArguments(*item.recognitionID))) {
            return IngestOutcome::skipped;
        }
        const auto listenID = uuid_.generate();
        auto track = fetchRecord<Track>(database, "SELECT * FROM tracks WHERE shazam_id = ? LIMIT 1",
                                        platform::makeStatementArguments(key));
        IngestOutcome outcome = IngestOutcome::appendedListen;
        if (track) {
            if (!item.recognitionID &&
                exists(
                    database,
                    "SELECT 1 FROM listens WHERE track_id = ? AND recognized_at = ? AND source = ? LIMIT 1",
                    platform::makeStatementArguments(track->id, item.creationDate,
                                                     ListenSource::shazamLibraryImport))) {
                return IngestOutcome::skipped;
            }
            if (item.creationDate < track->firstHeardAt) {
                database.execute("UPDATE tracks SET first_heard_at = ? WHERE id = ?", item.creationDate,
                                 track->id);
            }
        } else {
            track = Track{
                .id = uuid_.generate(),
                .shazamID = key,
                .isrc = item.isrc,
                .title = item.title.value_or("Unknown"),
                .artist = item.artist.value_or("Unknown"),
                .genre = item.genre,
                .artworkURL = item.artworkURL,
                .appleMusicID = item.appleMusicID,
                .appleMusicURL = item.appleMusicURL,
                .albumTitle = item.albumTitle,
                .firstReleaseDate = item.firstReleaseDate,
                .firstHeardAt = item.creationDate,
            };
            insertRecord(database, *track);
            outcome = IngestOutcome::insertedNewTrack;
        }
        insertRecord(database, ListenEvent{
                                   .id = listenID,
                                   .trackID = track->id,
                                   .recognizedAt = item.creationDate,
                                   .source = ListenSource::shazamLibraryImport,
                                   .sourceRecognitionID = item.recognitionID,
                               });
        ChannelOutbox::insertPending(database, listenID, routedInstanceIDs, uuid_);
        // A track liked already keeps the time of its like.
        if (item.liked) {
            database.execute(
                "INSERT OR IGNORE INTO track_sentiments (track_id, sentiment, set_at) "
                "VALUES (?, ?, ?)",
                TrackSentiment{.trackID = track->id, .setAt = item.creationDate}.databaseValues());
        }
        return outcome;
    });
}

} // namespace orvell
