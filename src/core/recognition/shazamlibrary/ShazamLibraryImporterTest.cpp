/*
 * Runs the importer on a test database and checks the rows, counts, log lines, error reports and
 * progress calls that a run leaves behind. The fixture supplies incrementing identifiers, a
 * routing function that records its requests, and a recording error handler, so whole records can
 * be compared with expected ones. Triggers and a renamed column provoke failures at chosen points,
 * and the progress callback, which runs between transactions, is where tests cancel a run or let
 * another writer in. The last tests go through ShazamImportClient with a reader made of plain
 * functions.
 */
#include "core/recognition/shazamlibrary/ShazamLibraryImporter.h"

#include "core/recognition/shazamlibrary/ShazamImportClient.h"
#include "core/recognition/shazamlibrary/ShazamLibrarySQLiteReader.h"

#include "core/database/ChannelOutbox.h"
#include "core/database/ListenEvent.h"
#include "core/database/Track.h"
#include "core/database/TrackSentiment.h"
#include "core/database/testing/RecordsTestDatabase.h"
#include "core/recognition/shazamlibrary/testing/ShazamLibraryTestStore.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using namespace std::chrono_literals;
using testing::date;
using testing::uuid;
using Summary = ShazamLibraryImporter::ImportSummary;

// 2023-11-14 22:13:20 UTC, 721,692,800 s after 2001-01-01.
constexpr std::int64_t recognisedAtMilliseconds = 1'700'000'000'000;
const platform::Date recognisedAt = date(recognisedAtMilliseconds);

// Title and artist are the same for each entry, so songs differ by their Shazam key alone, and
// times are offsets from `recognisedAt`.
ShazamLibraryItem item(std::string recognitionID, std::string shazamID, std::chrono::seconds later = 0s) {
    return {.recognitionID = std::move(recognitionID),
            .shazamID = std::move(shazamID),
            .title = "Song",
            .artist = "Artist",
            .creationDate = recognisedAt + later};
}

// Spells the key out independently of trackKey and takes the seconds as text, so that a change in
// the stored format shows up as a failure.
std::string syntheticKey(std::string_view title, std::string_view artist, std::string_view seconds) {
    std::string key = "ov-synthetic:";
    key += title;
    key += '\0';
    key += artist;
    key += '\0';
    key += seconds;
    return key;
}

class ShazamLibraryImporterTest : public ::testing::Test {
protected:
    ShazamLibraryImporterTest() { diagnostics.start(); }

    ShazamLibraryImporter makeImporter() {
        return ShazamLibraryImporter(
            database.queue(), uuids,
            [this](ListenSource source) {
                // `routed` is read when a run asks for it, so a test can set it after the fixture
                // has built the importer.
                routingRequests.push_back(source);
                return routed;
            },
            errorHandler);
    }

    Summary run(const std::vector<ShazamLibraryItem>& items) { return importer.runImport(items, nullptr); }

    // Entries "r1", "r2", … of songs "s1", "s2", …, a second apart.
    static std::vector<ShazamLibraryItem> manyItems(std::size_t count) {
        std::vector<ShazamLibraryItem> items;
        for (std::size_t index = 1; index <= count; ++index)
            items.push_back(
                item("r" + std::to_string(index), "s" + std::to_string(index), std::chrono::seconds(index)));
        return items;
    }

    std::vector<ListenEvent> listens() {
        auto all = database.fetchAll<ListenEvent>();
        // Sorted, so that comparisons do not depend on the order in which the rows are fetched.
        std::ranges::sort(all, {}, &ListenEvent::id);
        return all;
    }

    std::vector<std::string> diagnosticsLog() const {
        std::vector<std::string> texts;
        for (const auto& entry : diagnostics.entries())
            texts.push_back(entry.text);
        return texts;
    }

    plintha::ScopedDiagnosticsLog diagnostics;
    testing::RecordsTestDatabase database;
    // Copies count together, so importers that run side by side never draw the same identifier.
    platform::UUIDGenerator uuids = platform::UUIDGenerator::incrementing();
    std::vector<ChannelInstanceID> routed;
    std::vector<ListenSource> routingRequests;
    std::shared_ptr<plintha::RecordingErrorHandler> errorHandler =
        std::make_shared<plintha::RecordingErrorHandler>();
    // Declared last, because makeImporter uses the database, the generator and the error handler
    // above.
    ShazamLibraryImporter importer = makeImporter();
};

// The complete entry carries all optional details, so comparing whole records shows that each is
// copied to the track. Two routed instances must give two outbox entries for the one listen.
TEST_F(ShazamLibraryImporterTest, NewEntryBecomesATrackAListenAndAPendingEntryPerRoutedInstance) {
    routed = {ChannelInstanceID("lastfm"), ChannelInstanceID("listenbrainz:0a1b")};
    const auto full = testing::completeItem();

    EXPECT_EQ(run({full}), (Summary{.totalSeen = 1, .tracksAdded = 1, .listensAdded = 1}));

    // Identifiers are drawn listen first, then track, then one per outbox entry.
    EXPECT_EQ(database.fetchAll<Track>(), (std::vector<Track>{{
                                              .id = uuid(1),
                                              .shazamID = full.shazamID,
                                              .isrc = full.isrc,
                                              .title = "Teardrop",
                                              .artist = "Massive Attack",
                                              .genre = full.genre,
                                              .artworkURL = full.artworkURL,
                                              .appleMusicID = full.appleMusicID,
                                              .appleMusicURL = full.appleMusicURL,
                                              .albumTitle = full.albumTitle,
                                              .firstReleaseDate = full.firstReleaseDate,
                                              .firstHeardAt = full.creationDate,
                                          }}));
    EXPECT_EQ(listens(), (std::vector<ListenEvent>{{.id = uuid(0),
                                                    .trackID = uuid(1),
                                                    .recognizedAt = full.creationDate,
                                                    .source = ListenSource::shazamLibraryImport,
                                                    .sourceRecognitionID = full.recognitionID}}));
    EXPECT_EQ(database.fetchAll<ChannelOutbox>(),
              (std::vector<ChannelOutbox>{
                  {.id = uuid(2), .listenID = uuid(0), .channelID = ChannelInstanceID("lastfm")},
                  {.id = uuid(3), .listenID = uuid(0), .channelID = ChannelInstanceID("listenbrainz:0a1b")},
              }));
    // One request, for the library's own source: the routing is asked once for a run.
    EXPECT_EQ(routingRequests, std::vector<ListenSource>{ListenSource::shazamLibraryImport});
}

// The first two entries share the key "s1" and the third gets a synthetic one, which makes two
// tracks and three listens. In the second run two entries are skipped by their recognition
// identifier, and the third because its track already has an imported listen at that time.
TEST_F(ShazamLibraryImporterTest, SecondImportOfTheSameEntriesStoresNothing) {
    routed = {ChannelInstanceID("lastfm")};
    ShazamLibraryItem withoutIdentifier = item("", "");
    // The helper fills in empty strings, which count as present, so both identifiers have to be
    // reset to be absent.
    withoutIdentifier.recognitionID.reset();
    withoutIdentifier.shazamID.reset();
    const std::vector<ShazamLibraryItem> items{item("r1", "s1"), item("r2", "s1", 60s), withoutIdentifier};

    EXPECT_EQ(run(items), (Summary{.totalSeen = 3, .tracksAdded = 2, .listensAdded = 3}));
    EXPECT_EQ(run(items), (Summary{.totalSeen = 3, .skippedDuplicates = 3}));

    EXPECT_EQ(database.fetchAll<Track>().size(), 2U);
    EXPECT_EQ(listens().size(), 3U);
    EXPECT_EQ(database.fetchAll<ChannelOutbox>().size(), 3U);
}

// The second entry names another song, yet its recognition identifier decides: it is skipped and
// no track is made for "s2". Both are in one batch, so it is the query inside the transaction that
// finds the first.
TEST_F(ShazamLibraryImporterTest, RepeatedRecognitionIdentifierInOneListIsSkipped) {
    EXPECT_EQ(run({item("r1", "s1"), item("r1", "s2", 60s)}),
              (Summary{.totalSeen = 2, .tracksAdded = 1, .listensAdded = 1, .skippedDuplicates = 1}));
    EXPECT_EQ(database.fetchAll<Track>().size(), 1U);
}

// The entry an hour later leaves the first hearing alone and the one an hour earlier moves it back
// by 3600 s. The different title and genre of the second must not reach the stored track.
TEST_F(ShazamLibraryImporterTest, EntryOfAKnownSongIsAddedToItsTrackAndOnlyMovesItsFirstHearingBack) {
    const Track local{.id = uuid(0xAA),
                      .shazamID = "s1",
                      .title = "Stored title",
                      .artist = "Stored artist",
                      .genre = "Stored genre",
                      .firstHeardAt = recognisedAt};
    database.insert(local);
    auto earlier = item("earlier", "s1", -3600s);
    earlier.title = "Other title";
    earlier.genre = "Other genre";

    EXPECT_EQ(run({item("later", "s1", 3600s), earlier}), (Summary{.totalSeen = 2, .listensAdded = 2}));

    // Equal to the stored track in everything but the first hearing, so the comparison also
    // catches any other column being overwritten.
    auto expected = local;
    expected.firstHeardAt = recognisedAt - 3600s;
    EXPECT_EQ(database.fetchAll<Track>(), std::vector<Track>{expected});
    for (const auto& listen : listens())
        EXPECT_EQ(listen.trackID, local.id);
}

// "r0" draws identifiers 0 and 1 and the favourite 2 and 3, listen before track, with none for the
// outbox because nothing is routed. The liked track is therefore uuid(3), and the plain song has
// no sentiment row.
TEST_F(ShazamLibraryImporterTest, FavouriteEntryLikesItsTrackAndKeepsALikeAlreadySet) {
    auto favourite = item("r1", "liked-song");
    favourite.liked = true;
    auto later = item("r2", "liked-song", 60s);
    later.liked = true;

    run({item("r0", "plain-song"), favourite});

    EXPECT_EQ(database.fetchAll<TrackSentiment>(),
              (std::vector<TrackSentiment>{{.trackID = uuid(3), .setAt = recognisedAt}}));

    // This entry is liked 60 s later than the first; the like must still carry the first one's
    // time.
    run({later});

    EXPECT_EQ(database.fetchAll<TrackSentiment>(),
              (std::vector<TrackSentiment>{{.trackID = uuid(3), .setAt = recognisedAt}}));
}

// All three share one synthetic key and so one track. The second has a recognition identifier of
// its own and adds a listen even at the same time; the third has none, finds a listen of that
// track at that time and is skipped.
TEST_F(ShazamLibraryImporterTest, EntryWithoutShazamKeyIsMatchedBySongAndTime) {
    auto first = item("r1", "");
    first.shazamID.reset();
    first.title = "A";
    first.artist = "B";
    // The fraction of a second has to survive into the key.
    first.creationDate = recognisedAt + 250ms;
    auto sameSongOtherRecognition = first;
    sameSongOtherRecognition.recognitionID = "r2";
    auto sameSongWithoutRecognition = first;
    sameSongWithoutRecognition.recognitionID.reset();

    EXPECT_EQ(run({first, sameSongOtherRecognition, sameSongWithoutRecognition}),
              (Summary{.totalSeen = 3, .tracksAdded = 1, .listensAdded = 2, .skippedDuplicates = 1}));

    const auto tracks = database.fetchAll<Track>();
    ASSERT_EQ(tracks.size(), 1U);
    EXPECT_EQ(tracks[0].shazamID, syntheticKey("A", "B", "721692800.250000"));
}

// The last case lies before 2001: midnight of 31 December 2000 is -86400 s, and 1500 µs later is
// -86399.9985 s, which six decimals write as "-86399.998500". It also shows that text outside
// ASCII goes into the key unchanged.
TEST_F(ShazamLibraryImporterTest, SyntheticKeyWritesTheTimeWithSixDecimals) {
    const struct {
        std::optional<std::string> title;
        std::optional<std::string> artist;
        platform::Date creationDate;
        std::string key;
    } cases[] = {
        {"A", "B", recognisedAt + 250ms, syntheticKey("A", "B", "721692800.250000")},
        {std::nullopt, std::nullopt, recognisedAt, syntheticKey("", "", "721692800.000000")},
        {"Ä", "Б", platform::Date(std::chrono::sys_days{std::chrono::year{2000} / 12 / 31}) + 1500us,
         syntheticKey("Ä", "Б", "-86399.998500")},
    };
    for (const auto& [title, artist, creationDate, key] : cases) {
        EXPECT_EQ(
            ShazamLibraryImporter::trackKey({.title = title, .artist = artist, .creationDate = creationDate}),
            key);
    }
    // An entry's own key wins, whatever its title and time are.
    EXPECT_EQ(ShazamLibraryImporter::trackKey({.shazamID = "s1", .title = "A", .creationDate = recognisedAt}),
              "s1");
}

TEST_F(ShazamLibraryImporterTest, EntryWithoutTitleOrArtistIsAnUnknownSong) {
    ShazamLibraryItem bare{.recognitionID = "r1", .creationDate = recognisedAt};

    run({bare});

    const auto tracks = database.fetchAll<Track>();
    ASSERT_EQ(tracks.size(), 1U);
    EXPECT_EQ(tracks[0].title, "Unknown");
    EXPECT_EQ(tracks[0].artist, "Unknown");
    // The key has empty parts where the track shows "Unknown".
    EXPECT_EQ(tracks[0].shazamID, syntheticKey("", "", "721692800.000000"));
}

// The refused entry stands between two good ones, so the test shows both that the earlier entry
// survives the failure and that the later one is still tried.
TEST_F(ShazamLibraryImporterTest, EntryThatFailsToStoreLeavesNothingIsReportedAndTheRunGoesOn) {
    routed = {ChannelInstanceID("lastfm"), ChannelInstanceID("files")};
    testing::refuseListenOf(database.queue(), "poison");
    std::vector<std::pair<int, int>> progress;

    const auto summary =
        importer.runImport({item("r1", "s1"), item("poison", "s2"), item("r3", "s3")},
                           [&](int processed, int total) { progress.emplace_back(processed, total); });

    EXPECT_EQ(summary, (Summary{.totalSeen = 3, .tracksAdded = 2, .listensAdded = 2, .failedItems = 1}));
    // A failed entry counts as processed too, so progress reaches the total.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    const auto tracks = database.fetchAll<Track>();
    EXPECT_EQ(tracks.size(), 2U);
    // ingest inserts the track before the listen, so "s2" had a row when its listen was refused;
    // its absence shows that the savepoint was rolled back.
    EXPECT_TRUE(std::ranges::none_of(tracks, [](const Track& track) { return track.shazamID == "s2"; }));
    // Two stored listens for two instances each; the refused entry leaves none.
    EXPECT_EQ(database.fetchAll<ChannelOutbox>().size(), 4U);

    const auto log = diagnosticsLog();
    const auto failure = std::ranges::find_if(log, [](const std::string& text) {
        return text.starts_with("🟡 Atomic ingest failed for Shazam library item (recognitionID=poison): ");
    });
    ASSERT_NE(failure, log.end());
    EXPECT_NE(failure->find("poisoned entry"), std::string::npos);
    const auto reports = errorHandler->reports();
    ASSERT_EQ(reports.size(), 1U);
    // The count is the number of instances in `routed`, passed as text like the other values.
    EXPECT_EQ(reports[0].metadata, (plintha::ErrorMetadata{{"recognitionID", "poison"},
                                                           {"source", "shazamLibraryImport"},
                                                           {"routedInstanceCount", "2"}}));
}

// The same entry twice gives one added and one skipped, so the closing line has different counts
// to show.
TEST_F(ShazamLibraryImporterTest, RunLogsItsStartAndItsCounts) {
    run({item("r1", "s1"), item("r1", "s1")});

    const auto log = diagnosticsLog();
    EXPECT_NE(std::ranges::find(log, "Starting Shazam library import: 2 items"), log.end());
    EXPECT_NE(std::ranges::find(log,
                                "Shazam import complete: tracksAdded=1, listensAdded=1, skippedDuplicates=1, "
                                "failedItems=0"),
              log.end());
    for (const auto& line : diagnostics.systemLogEntries()) {
        // Other parts may log during the run as well; the level is checked for the importer's
        // lines alone.
        if (line.category == "ShazamLibraryImporter") {
            EXPECT_EQ(line.level, platform::SystemLogLevel::info);
        }
    }
}

// With no entries the batch loop is never entered, but the run still logs its start and its zero
// counts.
TEST_F(ShazamLibraryImporterTest, EmptyListCallsNoProgressAndCountsNothing) {
    int progressCalls = 0;

    EXPECT_EQ(importer.runImport({}, [&](int, int) { ++progressCalls; }), Summary{});

    EXPECT_EQ(progressCalls, 0);
    const auto log = diagnosticsLog();
    EXPECT_NE(std::ranges::find(log, "Starting Shazam library import: 0 items"), log.end());
    EXPECT_NE(std::ranges::find(log,
                                "Shazam import complete: tracksAdded=0, listensAdded=0, skippedDuplicates=0, "
                                "failedItems=0"),
              log.end());
}

// The first progress call requests the stop, when the first batch is already stored. The rest of
// that batch is still counted, and the check before the second batch throws, so 256 of the 258
// entries stay.
TEST_F(ShazamLibraryImporterTest, CancelledRunKeepsTheBatchItStoredAndStopsBeforeTheNextEntry) {
    std::stop_source cancellation;

    EXPECT_THROW(importer.runImport(
                     manyItems(ShazamLibraryImporter::batchSize + 2),
                     [&](int, int) { cancellation.request_stop(); }, cancellation.get_token()),
                 platform::CancellationError);

    EXPECT_EQ(listens().size(), ShazamLibraryImporter::batchSize);
    // Keeping a full batch must not mean that an entry was stored twice.
    EXPECT_EQ(
        std::ranges::count(listens(), std::optional<std::string>("r1"), &ListenEvent::sourceRecognitionID),
        1);
}

// Another writer of the history gets its turn between two batches of a long run.
TEST_F(ShazamLibraryImporterTest, AnotherWriterIsServedBetweenBatches) {
    std::stop_source cancellation;
    std::optional<std::int64_t> storedWhenTheWriteWasServed;
    std::thread writer;
    const auto items = manyItems(4 * ShazamLibraryImporter::batchSize);

    EXPECT_THROW(importer.runImport(
                     items,
                     [&](int processed, int) {
                         // The first call comes after the first batch has been stored, so the
                         // writer starts while three batches are still to come and competes with
                         // them for the queue.
                         if (processed == 1) {
                             writer = std::thread([&] {
                                 storedWhenTheWriteWasServed =
                                     database.queue().write([](platform::Database& db) {
                                         return db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM listens");
                                     });
                                 // Requested once the write has been served, which stops the run;
                                 // a writer left waiting until the end would let the import
                                 // finish, and no cancellation would be thrown.
                                 cancellation.request_stop();
                             });
                         }
                     },
                     cancellation.get_token()),
                 platform::CancellationError);
    // EXPECT_THROW does not leave the test when it fails, so the join is still reached; the values
    // the thread wrote are read only after it.
    writer.join();

    ASSERT_TRUE(storedWhenTheWriteWasServed);
    // The writer must see whole batches: a remainder would mean that it looked into the middle of
    // a transaction.
    EXPECT_EQ(*storedWhenTheWriteWasServed % ShazamLibraryImporter::batchSize, 0);
    // Fewer than all 1024 entries shows that the writer was served during the run and not after
    // it.
    EXPECT_LT(listens().size(), items.size());
}

// The provider is called after the known identifiers are read and before the starting line is
// logged, so a failing run leaves neither rows nor that line.
TEST_F(ShazamLibraryImporterTest, RoutingFailureFailsTheRunBeforeAnyEntry) {
    const ShazamLibraryImporter failingRouting(
        database.queue(), uuids,
        [](ListenSource) -> std::vector<ChannelInstanceID> {
            throw std::runtime_error("no publishing service");
        },
        errorHandler);

    EXPECT_THROW(failingRouting.runImport({item("r1", "s1")}, nullptr), std::runtime_error);

    EXPECT_TRUE(listens().empty());
    EXPECT_TRUE(std::ranges::none_of(diagnosticsLog(), [](const std::string& text) {
        return text.starts_with("Starting Shazam library import");
    }));
}

TEST_F(ShazamLibraryImporterTest, UnreadableHistoryFailsTheRunBeforeAnyEntry) {
    database.queue().writeWithoutTransaction([](platform::Database& db) {
        // Without this column the first read of a run fails, the one that collects the identifiers
        // already imported.
        db.execute("ALTER TABLE listens RENAME COLUMN source_recognition_id TO gone");
    });

    EXPECT_THROW(run({item("r1", "s1")}), platform::DatabaseError);

    // The failure comes before the routing is asked, so nothing was requested for a run that could
    // not start.
    EXPECT_TRUE(routingRequests.empty());
    EXPECT_TRUE(database.fetchAll<Track>().empty());
}

// The shared entry is number 257 and so in the second batch. The other run stores it after this
// run has read the known identifiers, so the set cannot contain it, and only the query inside the
// transaction can tell that it is a duplicate.
TEST_F(ShazamLibraryImporterTest, EntryStoredByAnOverlappingRunMeanwhileIsSkipped) {
    auto other = makeImporter();
    auto items = manyItems(ShazamLibraryImporter::batchSize);
    const auto shared = item("shared", "s-shared");
    items.push_back(shared);
    const auto first = static_cast<int>(ShazamLibraryImporter::batchSize);

    const auto summary = importer.runImport(items, [&](int processed, int) {
        // A whole run inside the callback is possible because no transaction is open there.
        if (processed == 1) other.runImport({shared}, nullptr);
    });

    // 257 seen, 256 added by this run and one skipped; together with the other run's listen, each
    // entry is stored once.
    EXPECT_EQ(
        summary,
        (Summary{
            .totalSeen = first + 1, .tracksAdded = first, .listensAdded = first, .skippedDuplicates = 1}));
    EXPECT_EQ(listens().size(), items.size());
}

// A failure that ends the whole transaction takes the batch's other entries with it; they are
// stored again one by one, and only the failing one is lost.
TEST_F(ShazamLibraryImporterTest, BatchWhoseTransactionFailsIsStoredEntryByEntry) {
    database.queue().writeWithoutTransaction([](platform::Database& db) {
        // RAISE(ROLLBACK) ends the whole transaction and its savepoints with it, unlike the
        // failure of a single statement, so storeBatch cannot go on and throws.
        db.execute("CREATE TRIGGER wreck BEFORE INSERT ON listens WHEN NEW.source_recognition_id = 'wrecker' "
                   "BEGIN SELECT RAISE(ROLLBACK, 'wrecked transaction'); END");
    });
    std::vector<std::pair<int, int>> progress;

    const auto summary =
        importer.runImport({item("r1", "s1"), item("wrecker", "s2"), item("r3", "s3")},
                           [&](int processed, int total) { progress.emplace_back(processed, total); });

    // "r1" was rolled back with the batch and is stored by the second attempt, while the wrecker
    // fails again in a transaction of its own.
    EXPECT_EQ(summary, (Summary{.totalSeen = 3, .tracksAdded = 2, .listensAdded = 2, .failedItems = 1}));
    // Nothing is reported for the failed batch itself, so each entry still gets one progress call.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    const auto stored = listens();
    ASSERT_EQ(stored.size(), 2U);
    EXPECT_TRUE(std::ranges::none_of(
        stored, [](const ListenEvent& listen) { return listen.sourceRecognitionID == "wrecker"; }));
    const auto log = diagnosticsLog();
    EXPECT_TRUE(std::ranges::any_of(log, [](const std::string& text) {
        return text.starts_with(
                   "🟡 Atomic ingest failed for Shazam library item (recognitionID=wrecker): ") &&
               text.find("wrecked transaction") != std::string::npos;
    })) << ::testing::PrintToString(log);
    // The failure of the batch is not reported, only that of the entry when it was tried alone.
    EXPECT_EQ(errorHandler->reports().size(), 1U);
}

// The reader is a pair of functions, so the test can see with which bound the client asks for its
// snapshot.
TEST_F(ShazamLibraryImporterTest, ImportClientImportsTheWholeLibrary) {
    std::vector<std::optional<std::int64_t>> bounds;
    const ShazamLibraryReader reader{
        .snapshot =
            [&](std::optional<std::int64_t> since) {
                bounds.push_back(since);
                return ShazamLibrarySnapshot{.items = {item("r1", "s1"), item("r2", "s2")}, .maxPK = 9};
            },
        .changes = [] { return ShazamLibraryChanges::finished(); },
    };
    std::vector<std::pair<int, int>> progress;

    const auto summary =
        ShazamImportClient::live(importer, reader)
            .runImport([&](int processed, int total) { progress.emplace_back(processed, total); }, {});

    EXPECT_EQ(summary, (Summary{.totalSeen = 2, .tracksAdded = 2, .listensAdded = 2}));
    // One request without a lower bound, which stands for the whole library.
    EXPECT_EQ(bounds, std::vector<std::optional<std::int64_t>>{std::nullopt});
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
}

// The reader's error must arrive with its type and contents unchanged, so that a caller can tell
// its cases apart.
TEST_F(ShazamLibraryImporterTest, ImportClientPassesTheReadersFailureOn) {
    const ShazamLibrarySQLiteReader::ReadError missing(
        ShazamLibrarySQLiteReader::ReadError::FileNotFound{"/nowhere/ShazamLibrary.sqlite"});
    const ShazamLibraryReader reader{
        .snapshot = [&](std::optional<std::int64_t>) -> ShazamLibrarySnapshot { throw missing; },
        .changes = [] { return ShazamLibraryChanges::finished(); },
    };

    try {
        ShazamImportClient::live(importer, reader).runImport(nullptr, {});
        // Reached only if nothing was thrown, which the catch below would not notice.
        ADD_FAILURE() << "the import did not fail";
    } catch (const ShazamLibrarySQLiteReader::ReadError& error) {
        EXPECT_EQ(error, missing);
    }
    // The library is read before the importer starts, so the routing was not asked either.
    EXPECT_TRUE(routingRequests.empty());
}

TEST_F(ShazamLibraryImporterTest, ImportClientTestValueTouchesNothing) {
    EXPECT_EQ(ShazamImportClientKey::testValue().runImport(nullptr, {}), Summary{});
    // This test sets no reader, and the one the dependency gives returns an empty snapshot.
    EXPECT_EQ(platform::dependency<ShazamLibraryReaderKey>().snapshot(std::nullopt), ShazamLibrarySnapshot{});
}

} // namespace
} // namespace orvell
