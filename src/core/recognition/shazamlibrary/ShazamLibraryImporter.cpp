/*
 * Stores Shazam library entries as tracks, listens, outbox entries and likes, in batches of one
 * transaction each. runImport loads the recognition identifiers already stored and the routed
 * channel instances once, then passes each range of entries to storeBatch, which runs ingest for
 * each entry under a savepoint. Outcomes and exceptions come back as results, and are counted,
 * logged and reported only after the transaction has ended. When a transaction fails as a whole,
 * the same range is stored again entry by entry. A stop request shortens a batch, and the next
 * turn of the loop throws the cancellation.
 */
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

#include <algorithm>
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
    // Read in one go, so that importing a library again skips most entries without a query for
    // each. The set is a shortcut and may be out of date; ingest asks the database again.
    auto known = database_->read([](platform::Database& database) {
        const auto identifiers =
            database.fetchColumn<std::string>("SELECT source_recognition_id FROM listens\n"
                                              "WHERE source_recognition_id IS NOT NULL");
        return std::unordered_set<std::string>(identifiers.begin(), identifiers.end());
    });
    // Asked once and before the first entry, so a routing failure stores nothing and the whole run
    // uses one list of instances.
    const auto routedInstanceIDs = routedInstanceIDsProvider_(ListenSource::shazamLibraryImport);
    const auto total = static_cast<int>(items.size());
    plintha::log(category, fmt::format("Starting Shazam library import: {} items", total));

    // After a completed run totalSeen equals listensAdded + skippedDuplicates + failedItems;
    // tracksAdded counts those of the added listens that needed a new track.
    ImportSummary summary{.totalSeen = total};
    const auto count = [&](const ShazamLibraryItem& item, const ItemResult& result) {
        if (const auto* outcome = std::get_if<IngestOutcome>(&result)) {
            // Identifiers enter the set here, after the transaction, and not during the batch: had
            // it been rolled back, the retry would otherwise skip entries that were never stored.
            if (item.recognitionID && *outcome != IngestOutcome::skipped) known.insert(*item.recognitionID);
            switch (*outcome) {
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
            return;
        }
        try {
            // Rethrown because an exception_ptr gives no access to the exception itself, whose
            // text and type the log and the error handler need.
            std::rethrow_exception(std::get<std::exception_ptr>(result));
        } catch (const std::exception& error) {
            const auto recognitionID = describedID(item.recognitionID);
            plintha::logWarning(
                category, fmt::format("Atomic ingest failed for Shazam library item (recognitionID={}): {}",
                                      recognitionID, error.what()));
            errorHandler_->handle(error,
                                  {{"recognitionID", recognitionID},
                                   {"source", std::string(rawValue(ListenSource::shazamLibraryImport))},
                                   {"routedInstanceCount", std::to_string(routedInstanceIDs.size())}});
        }
        ++summary.failedItems;
    };

    // The header has no increment: `begin` moves by one for each result, so a batch cut short by a
    // stop leaves it at the first unhandled entry and the check below then throws. With 258
    // entries the ranges are [0, 256) and [256, 258). A stop requested after the last entry was
    // handled no longer cancels; the summary is returned.
    for (std::size_t begin = 0; begin < items.size();) {
        if (stop.stop_requested()) throw platform::CancellationError();
        const auto end = std::min(begin + batchSize, items.size());
        std::vector<ItemResult> results;
        try {
            results = storeBatch(items, begin, end, known, routedInstanceIDs, stop);
        } catch (const std::exception&) {
            // The batch's transaction failed as a whole: each entry on its own then, so that those
            // that can be stored are and each failure is counted for the entry it belongs to.
            results.clear();
            for (auto index = begin; index < end && !stop.stop_requested(); ++index) {
                try {
                    auto single = storeBatch(items, index, index + 1, known, routedInstanceIDs, stop);
                    // No result means that the stop came before this entry; the results so far are
                    // still counted before the outer loop throws.
                    if (single.empty()) break;
                    results.push_back(std::move(single.front()));
                } catch (const std::exception&) {
                    // The entry's own transaction failed as well, so the failure belongs to this
                    // entry alone and the next one is tried.
                    results.emplace_back(std::current_exception());
                }
            }
        }
        for (const auto& result : results) {
            count(items[begin], result);
            // Moved on before the call, so the first entry reports 1 and the last one the total.
            // The transaction is over by now, so a slow callback does not hold it open.
            ++begin;
            if (progress) progress(static_cast<int>(begin), total);
        }
    }
    plintha::log(category,
                 fmt::format("Shazam import complete: tracksAdded={}, listensAdded={}, skippedDuplicates={}, "
                             "failedItems={}",
                             summary.tracksAdded, summary.listensAdded, summary.skippedDuplicates,
                             summary.failedItems));
    return summary;
}

std::vector<ShazamLibraryImporter::ItemResult>
ShazamLibraryImporter::storeBatch(const std::vector<ShazamLibraryItem>& items, std::size_t begin,
                                  std::size_t end, const std::unordered_set<std::string>& known,
                                  const std::vector<ChannelInstanceID>& routedInstanceIDs,
                                  const std::stop_token& stop) const {
    return database_->write([&](platform::Database& database) {
        std::vector<ItemResult> results;
        for (auto index = begin; index < end && !stop.stop_requested(); ++index) {
            const auto& item = items[index];
            // Known entries cost neither a savepoint nor a query.
            if (item.recognitionID && known.contains(*item.recognitionID)) {
                results.emplace_back(IngestOutcome::skipped);
                continue;
            }
            // Lets a failing entry take back its track, listen and outbox rows while the entries
            // before it in the batch stay.
            database.execute("SAVEPOINT shazam_library_item");
            try {
                results.emplace_back(ingest(database, item, routedInstanceIDs));
            } catch (const std::exception&) {
                // Some failures (a full disk, RAISE(ROLLBACK)) end the whole transaction, which
                // leaves no savepoint to return to: the batch fails with them.
                if (!database.isInsideTransaction()) throw;
                results.emplace_back(std::current_exception());
                database.execute("ROLLBACK TO shazam_library_item");
            }
            // ROLLBACK TO undoes the entry's changes but keeps the savepoint open, so it is
            // released after a failure as well as after a success; otherwise savepoints would pile
            // up within the batch.
            database.execute("RELEASE shazam_library_item");
        }
        return results;
    });
}

std::string ShazamLibraryImporter::trackKey(const ShazamLibraryItem& item) {
    // Only an absent key leads to a synthetic one; a key that is present but empty is used as it
    // is.
    if (item.shazamID) return *item.shazamID;
    std::string key = "ov-synthetic:";
    key += item.title.value_or("");
    // Keeps title and artist apart, so that "AB" by "C" and "A" by "BC" get different keys.
    // Appended as a character, since a NUL inside a string literal would end the text there.
    key += '\0';
    key += item.artist.value_or("");
    key += '\0';
    // The fixed number of decimals gives one time one spelling, so that a later import finds the
    // same track: 250 ms past second 721692800 is written "721692800.250000".
    key += fmt::format("{:.6f}", referenceSeconds(item.creationDate));
    return key;
}

ShazamLibraryImporter::IngestOutcome
ShazamLibraryImporter::ingest(platform::Database& database, const ShazamLibraryItem& item,
                              const std::vector<ChannelInstanceID>& routedInstanceIDs) const {
    const auto key = trackKey(item);
    // Checked again inside the transaction: another run may have stored the entry meanwhile.
    if (item.recognitionID &&
        exists(database, "SELECT 1 FROM listens WHERE source_recognition_id = ? LIMIT 1",
               platform::makeStatementArguments(*item.recognitionID))) {
        // Also catches an identifier that occurs twice in one batch, since runImport extends its
        // set only once the batch is stored.
        return IngestOutcome::skipped;
    }
    // Drawn before the track's identifier, an order that the tests rely on when they use an
    // incrementing generator.
    const auto listenID = uuid_.generate();
    auto track = fetchRecord<Track>(database, "SELECT * FROM tracks WHERE shazam_id = ? LIMIT 1",
                                    platform::makeStatementArguments(key));
    IngestOutcome outcome = IngestOutcome::appendedListen;
    if (track) {
        // Without a recognition identifier, an entry counts as imported when its track has a
        // listen from this source at exactly the same time. A listen from another source at that
        // time does not stop it.
        if (!item.recognitionID &&
            exists(database,
                   "SELECT 1 FROM listens WHERE track_id = ? AND recognized_at = ? AND source = ? LIMIT 1",
                   platform::makeStatementArguments(track->id, item.creationDate,
                                                    ListenSource::shazamLibraryImport))) {
            return IngestOutcome::skipped;
        }
        // A known track keeps its stored title, artist and other details; an older entry only
        // moves the first hearing back.
        if (item.creationDate < track->firstHeardAt) {
            database.execute("UPDATE tracks SET first_heard_at = ? WHERE id = ?", item.creationDate,
                             track->id);
        }
    } else {
        // The placeholders are for display: the key was built from empty strings, so a missing
        // title and a title "Unknown" still give different synthetic keys.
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
    // Queued under the same savepoint as the listen, so a failure here takes the listen back too.
    ChannelOutbox::insertPending(database, listenID, routedInstanceIDs, uuid_);
    // A track liked already keeps the time of its like.
    if (item.liked) {
        // The like gets the time of the recognition, not of the import. An entry that is not liked
        // leaves an existing like alone.
        database.execute("INSERT OR IGNORE INTO track_sentiments (track_id, sentiment, set_at) "
                         "VALUES (?, ?, ?)",
                         TrackSentiment{.trackID = track->id, .setAt = item.creationDate}.databaseValues());
    }
    return outcome;
}

} // namespace orvell
