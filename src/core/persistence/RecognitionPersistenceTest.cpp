/*
 * Runs the live persistence on a test database and compares returned values with the rows actually
 * stored, so a result that differs from its row is caught. Expected identifiers depend on the
 * order of draws: generatedID(0) is the first one the code under test takes from the generator, so
 * an added or moved draw shifts the expectations, while recordID names rows the tests add
 * themselves. Times are given relative to the fixture's `now` or as fixed dates, and are passed in
 * explicitly. The last test needs no database and checks the test value alone.
 */
#include "core/persistence/RecognitionPersistence.h"

#include "core/database/ChannelOutbox.h"
#include "core/persistence/testing/PersistenceTestDatabase.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/UUIDGenerator.h"
#include "platform/dependencies/Unimplemented.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>

namespace orvell {
namespace {

using namespace std::chrono_literals;
using testing::date;
using testing::generatedID;

class RecognitionPersistenceTest : public testing::PersistenceTest {
protected:
    // The database belongs to the base fixture, so it is built before this member and destroyed
    // after it, as live() requires of its queue.
    RecognitionPersistence persistence = RecognitionPersistence::live(database.queue());

    // Fills every detail the track is made from, plus an album title and release date that a track
    // does not take over. The second genre is there to show that only the first is kept.
    static platform::MatchedMediaItem fullItem() {
        return platform::MatchedMediaItem{
            .shazamID = "1440833098",
            .title = "Teardrop",
            .artist = "Massive Attack",
            .details =
                {
                    .isrc = "GBAAA9800018",
                    .genres = {"Trip-Hop", "Electronic"},
                    .artworkURL = "https://example.org/teardrop.jpg",
                    .appleMusicID = "1440833100",
                    .appleMusicURL = "https://music.example.org/teardrop",
                    .albumTitle = "Mezzanine",
                    .releaseDate = "1998-04-20",
                    .duration = 330.5,
                },
        };
    }
};

TEST_F(RecognitionPersistenceTest, NewRecognitionStoresATrackFromTheItemAndItsFirstListen) {
    const auto result = persistence.saveRecognition(fullItem(), {}, now);

    const Track expectedTrack{
        .id = generatedID(0),
        .shazamID = "1440833098",
        .isrc = "GBAAA9800018",
        .title = "Teardrop",
        .artist = "Massive Attack",
        .genre = "Trip-Hop",
        .artworkURL = "https://example.org/teardrop.jpg",
        .appleMusicID = "1440833100",
        .appleMusicURL = "https://music.example.org/teardrop",
        .duration = 330.5,
        .firstHeardAt = now,
    };
    // The item brings its own Shazam identifier, so no substitute is drawn: the track takes the
    // first identifier and the listen the second.
    const ListenEvent expectedListen{.id = generatedID(1),
                                     .trackID = generatedID(0),
                                     .recognizedAt = now,
                                     .source = ListenSource::localRecognition};
    EXPECT_EQ(result, (RecognitionResult{.track = expectedTrack, .listen = expectedListen}));
    // Read back from the tables as well, to prove that the returned records equal the stored ones.
    EXPECT_EQ(database.fetchAll<Track>(), std::vector{expectedTrack});
    EXPECT_EQ(database.fetchAll<ListenEvent>(), std::vector{expectedListen});
}

TEST_F(RecognitionPersistenceTest, RecognitionOfAKnownShazamIDReusesTheTrackAsStored) {
    // A sparse first save leaves the artist and the other details open, so that any change made by
    // the richer second item would show.
    const auto first = persistence.saveRecognition(
        {.shazamID = "42", .title = "Only a title", .artist = {}, .details = {}}, {}, now);
    now += 10min;

    auto richer = fullItem();
    // Only the Shazam identifier ties the two items together; their titles differ.
    richer.shazamID = "42";
    const auto second = persistence.saveRecognition(richer, {}, now);

    EXPECT_EQ(second.track, first.track);
    EXPECT_EQ(second.track.firstHeardAt, first.listen.recognizedAt);
    EXPECT_FALSE(second.track.isrc.has_value());
    // The fallback from the first save stays, although the second item names an artist.
    EXPECT_EQ(second.track.artist, "Unknown");
    EXPECT_EQ(second.listen.trackID, first.track.id);
    EXPECT_EQ(second.listen.recognizedAt, now);
    // The second save draws only the listen's identifier.
    EXPECT_EQ(second.listen.id, generatedID(2));
    EXPECT_EQ(database.fetchAll<Track>(), std::vector{first.track});
    EXPECT_EQ(database.fetchAll<ListenEvent>().size(), 2u);
}

// Each save draws three identifiers, 0 to 2 for the first and 3 to 5 for the second, so the second
// substitute is number 3. As the substitutes differ, the second save finds no track to reuse.
TEST_F(RecognitionPersistenceTest, ItemWithoutShazamIDGetsAGeneratedOneAndANewTrackEachTime) {
    const auto first = persistence.saveRecognition({}, {}, now);
    const auto second = persistence.saveRecognition({}, {}, now);

    // Drawn in order: substitute Shazam identifier, track, listen.
    EXPECT_EQ(first.track.shazamID, generatedID(0).toString());
    EXPECT_EQ(first.track.id, generatedID(1));
    EXPECT_EQ(first.listen.id, generatedID(2));
    EXPECT_EQ(second.track.shazamID, generatedID(3).toString());
    EXPECT_EQ(first.track.title, "Unknown");
    EXPECT_EQ(first.track.artist, "Unknown");
    EXPECT_FALSE(first.track.genre.has_value());
    EXPECT_FALSE(first.track.duration.has_value());
    EXPECT_EQ(database.fetchAll<Track>().size(), 2u);
}

// The track's insert succeeds and the listen's then fails on its identifier, so only a rollback of
// the whole transaction can make the track disappear again.
TEST_F(RecognitionPersistenceTest, FailedSaveLeavesNoTrackWithoutItsListen) {
    const auto other = addTrack(90, "other");
    addListen(7, other, date(1'000));
    // The new track gets the free identifier 7, its listen the same one, which is taken.
    const platform::DependencyScope collidingIdentifiers([](platform::DependencyValues& values) {
        values.set<platform::UUIDGeneratorKey>(platform::UUIDGenerator::constant(recordID(7)));
    });

    try {
        // The colliding generator takes effect although the persistence was built earlier, because
        // saveRecognition looks the generator up on each call.
        persistence.saveRecognition(fullItem(), {}, now);
        FAIL() << "the save succeeded";
    } catch (const platform::DatabaseError& error) {
        EXPECT_TRUE(error.isConstraintViolation()) << error.what();
    }

    EXPECT_EQ(database.fetchAll<Track>(), std::vector{other});
    // The one listen left is the one added by hand at the start.
    EXPECT_EQ(persistence.fetchListenCount(), 1);
}

TEST_F(RecognitionPersistenceTest, TheNewListenIsQueuedForItsInstancesInTheSameTransaction) {
    const std::vector<ChannelInstanceID> instances{ChannelInstanceID{"listenbrainz-1"},
                                                   ChannelInstanceID{"lastfm-1"}};
    const auto saved = persistence.saveRecognition(fullItem(), instances, now);

    const auto entries = database.fetchAll<ChannelOutbox>();
    ASSERT_EQ(entries.size(), 2u);
    // Entries are compared by position, so this also expects them in the order in which the
    // instances were passed.
    for (std::size_t index = 0; index < entries.size(); ++index) {
        EXPECT_EQ(entries[index].listenID, saved.listen.id);
        EXPECT_EQ(entries[index].channelID, instances[index]);
        EXPECT_EQ(entries[index].status, OutboxStatus::pending);
        EXPECT_EQ(entries[index].attempts, 0);
    }

    // An outbox that refuses the entry takes the listen and its new track down with it: a listen
    // is never stored without the entries that publish it.
    database.queue().write([](platform::Database& db) {
        db.execute("CREATE TRIGGER refuse_entries BEFORE INSERT ON channel_outbox "
                   "BEGIN SELECT RAISE(ABORT, 'the outbox is full'); END");
    });
    // An unknown Shazam identifier forces a new track to be inserted before the outbox refuses, so
    // the rollback has both a track and a listen to undo.
    auto other = fullItem();
    other.shazamID = "other";
    EXPECT_THROW(persistence.saveRecognition(other, instances, now), platform::DatabaseError);
    EXPECT_EQ(database.fetchAll<ListenEvent>(), std::vector{saved.listen});
    EXPECT_EQ(database.fetchAll<Track>(), std::vector{saved.track});
}

TEST_F(RecognitionPersistenceTest, DuplicateOnlyWhileTheNewestListenOfAllIsTheSameTrackWithinTheWindow) {
    const auto trackA = addTrack(1, "a");
    const auto trackB = addTrack(2, "b");
    const auto window = 300.0;

    EXPECT_FALSE(persistence.isDuplicate(trackA.id, window, now)) << "no listens at all";

    // The age is 100 seconds, within the window of 300. Track B gets no match at the same moment,
    // because the newest listen belongs to A.
    addListen(11, trackA, now - 100s);
    EXPECT_TRUE(persistence.isDuplicate(trackA.id, window, now));
    EXPECT_FALSE(persistence.isDuplicate(trackB.id, window, now));

    // A's listen is still only 100 seconds old, but it is no longer the newest, so the window does
    // not matter for A. For B the age is 50 seconds.
    addListen(12, trackB, now - 50s);
    EXPECT_FALSE(persistence.isDuplicate(trackA.id, window, now)) << "a different track was heard in between";
    EXPECT_TRUE(persistence.isDuplicate(trackB.id, window, now));
}

TEST_F(RecognitionPersistenceTest, AListenStoredLateKeepsItsRecognitionTimeAndIsComparedAtIt) {
    // Ten minutes back stands for a listen stored late; the 250 microseconds are finer than the
    // database keeps and must be cut off in the returned records too.
    const auto heardAt = now - 10min + 250us;

    const auto saved = persistence.saveRecognition(fullItem(), {}, heardAt);
    const auto again = persistence.fetchTrackByShazamID("1440833098").value();

    const auto storedAt = std::chrono::floor<std::chrono::milliseconds>(heardAt);
    EXPECT_EQ(saved.listen.recognizedAt, storedAt);
    EXPECT_EQ(saved.track.firstHeardAt, storedAt);
    EXPECT_EQ(database.fetchAll<ListenEvent>(), std::vector{saved.listen});
    // The age runs from the stored listen to the time passed in: about 240 seconds here, inside
    // the window of 300, and about 360 in the next check, outside it. Cutting to milliseconds adds
    // less than a millisecond to either.
    EXPECT_TRUE(persistence.isDuplicate(again.id, 300, heardAt + 4min))
        << "heard four minutes after the stored listen, whatever the time now";
    EXPECT_FALSE(persistence.isDuplicate(again.id, 300, heardAt + 6min));
}

TEST_F(RecognitionPersistenceTest, WindowEdgeCountsAsInside) {
    const auto track = addTrack(1, "a");
    addListen(11, track, now - 300s);

    const struct {
        double window;
        // The listen is exactly 300 seconds old, so windows of 300 and 300.001 include it, while
        // 299.999 and 0 do not.
        bool duplicate;
    } cases[] = {{300.0, true}, {299.999, false}, {300.001, true}, {0.0, false}};
    for (const auto& [window, duplicate] : cases) {
        EXPECT_EQ(persistence.isDuplicate(track.id, window, now), duplicate) << "window " << window;
    }
}

TEST_F(RecognitionPersistenceTest, RecentListensWithContextAreTheNewestFirstEachWithItsOwnEntries) {
    const auto trackA = addTrack(1, "a");
    const auto trackB = addTrack(2, "b");
    std::vector<ListenEvent> listens;
    // Twelve listens, one more recent than the other: even indexes belong to track A and odd ones
    // to B, so neighbouring results must switch between tracks.
    for (std::uint8_t index = 0; index < 12; ++index) {
        listens.push_back(
            addListen(100 + index, index % 2 == 0 ? trackA : trackB, date(10'000 + index * 1'000)));
    }
    // The enrichment and the sentiment hang on a track, the publication and the outbox entry on a
    // single listen. Each goes to a different owner among the two newest listens, so mixed-up
    // records would show in the full comparisons below.
    const ServiceEnrichment enrichment{.trackID = trackA.id,
                                       .channelID = ChannelType::deezer,
                                       .status = ServiceEnrichmentStatus::completed,
                                       .createdAt = date(1),
                                       .updatedAt = date(2)};
    database.insert(enrichment);
    const TrackSentiment like{.trackID = trackB.id, .setAt = date(3)};
    database.insert(like);
    const ChannelPublication publication{.id = recordID(200),
                                         .listenID = listens[11].id,
                                         .channelID = ChannelInstanceID{"lastfm"},
                                         .publishedAt = date(4)};
    database.insert(publication);
    const ChannelOutbox entry{
        .id = recordID(201), .listenID = listens[10].id, .channelID = ChannelInstanceID{"files"}};
    database.insert(entry);

    const auto contexts = persistence.fetchRecentListensWithContext(10);

    ASSERT_EQ(contexts.size(), 10u);
    for (std::size_t index = 0; index < contexts.size(); ++index) {
        // Newest first means reversed insertion order: result 0 is listen 11 and result 9 is
        // listen 2, while the two oldest fall outside the limit of 10.
        EXPECT_EQ(contexts[index].listen, listens[11 - index]) << index;
    }
    // Listen 11 is of track B, so it carries the sentiment and its own publication but neither the
    // enrichment of A nor the entry of listen 10.
    EXPECT_EQ(contexts[0],
              (TrackWithContext{
                  .track = trackB, .listen = listens[11], .sentiment = like, .publications = {publication}}));
    EXPECT_EQ(contexts[1], (TrackWithContext{.track = trackA,
                                             .listen = listens[10],
                                             .enrichments = {{ChannelType::deezer, enrichment}},
                                             .outboxEntries = {entry}}));
    EXPECT_EQ(persistence.fetchRecentListens(3),
              (std::vector<ListenEvent>{listens[11], listens[10], listens[9]}));
}

TEST_F(RecognitionPersistenceTest, NoPositiveLimitReadsNoListens) {
    addListen(11, addTrack(1, "a"), date(1'000));

    // One listen is stored, so without the clamp to zero a limit of -1 would return it.
    for (const std::int64_t limit : {0, -1}) {
        EXPECT_TRUE(persistence.fetchRecentListens(limit).empty()) << limit;
        EXPECT_TRUE(persistence.fetchRecentListensWithContext(limit).empty()) << limit;
    }
}

TEST_F(RecognitionPersistenceTest, ListenWithContextNeedsTheListenAndItsTrack) {
    const auto track = addTrack(1, "a");
    const auto listen = addListen(11, track, date(1'000));
    // A listen whose track row is gone, as only a damaged file could hold.
    const ListenEvent orphan{.id = recordID(12), .trackID = recordID(99), .recognizedAt = date(2'000)};
    // SQLite ignores a change of foreign_keys inside a transaction, so this has to run without
    // one. The setting is turned back on afterwards so that later writes on the connection are
    // checked again.
    database.queue().writeWithoutTransaction([&](platform::Database& db) {
        db.execute("PRAGMA foreign_keys = OFF");
        insertRecord(db, orphan);
        db.execute("PRAGMA foreign_keys = ON");
    });

    EXPECT_EQ(persistence.fetchListenWithContext(listen.id),
              (TrackWithContext{.track = track, .listen = listen}));
    // The orphan's listen row is found and only its context is missing; the next check covers a
    // listen that is not stored at all.
    EXPECT_FALSE(persistence.fetchListenWithContext(orphan.id).has_value());
    EXPECT_FALSE(persistence.fetchListenWithContext(recordID(50)).has_value());
    // The orphan is the newest listen and within the limit, yet only the complete one comes back.
    EXPECT_EQ(persistence.fetchRecentListensWithContext(5),
              (std::vector<TrackWithContext>{{.track = track, .listen = listen}}));
}

TEST_F(RecognitionPersistenceTest, DeletingAListenKeepsItsTrack) {
    const auto track = addTrack(1, "a");
    const auto kept = addListen(11, track, date(1'000));
    const auto deleted = addListen(12, track, date(2'000));
    database.insert(
        ChannelOutbox{.id = recordID(30), .listenID = deleted.id, .channelID = ChannelInstanceID{"files"}});

    persistence.deleteListen(deleted.id);
    // No listen has this identifier; the call must pass without an exception and leave the other
    // rows alone.
    persistence.deleteListen(recordID(77));

    EXPECT_EQ(database.fetchAll<ListenEvent>(), std::vector{kept});
    // The entry belonged to the deleted listen and goes with it, so nothing is left queued for a
    // listen that no longer exists.
    EXPECT_TRUE(database.fetchAll<ChannelOutbox>().empty());
    // Removes the track's last listen, to show that a track stays even when no listen refers to
    // it.
    persistence.deleteListen(kept.id);
    EXPECT_EQ(persistence.fetchTrack(track.id), track);
}

TEST_F(RecognitionPersistenceTest, TrackLookupsByIdentifierAndShazamID) {
    const Track track{.id = recordID(1),
                      .shazamID = "a",
                      .title = "Roads",
                      .artist = "Portishead",
                      .firstHeardAt = date(1'000)};
    database.insert(track);
    const ServiceEnrichment enrichment{.trackID = track.id,
                                       .channelID = ChannelType::spotify,
                                       .status = ServiceEnrichmentStatus::pending,
                                       .createdAt = date(1),
                                       .updatedAt = date(2)};
    database.insert(enrichment);
    const TrackSentiment like{.trackID = track.id, .setAt = date(3)};
    database.insert(like);

    EXPECT_EQ(persistence.fetchTrack(track.id), track);
    EXPECT_FALSE(persistence.fetchTrack(recordID(2)).has_value());
    EXPECT_EQ(persistence.fetchTrackByShazamID("a"), track);
    // The lookup is case-sensitive: "A" does not find the track stored as "a".
    EXPECT_FALSE(persistence.fetchTrackByShazamID("A").has_value());
    EXPECT_EQ(persistence.fetchTrackWithEnrichments(track.id),
              (TrackWithEnrichments{
                  .track = track, .enrichments = {{ChannelType::spotify, enrichment}}, .sentiment = like}));
    EXPECT_FALSE(persistence.fetchTrackWithEnrichments(recordID(2)).has_value());
}

TEST_F(RecognitionPersistenceTest, LatestListenItsDateAndCount) {
    const auto trackA = addTrack(1, "a");
    const auto trackB = addTrack(2, "b");
    addListen(11, trackA, date(5'000));
    addListen(12, trackA, date(9'000));
    addListen(13, trackB, date(20'000));
    // Stored last, heard before the newest.
    addListen(14, trackA, date(7'000));

    // The newest time is expected, not the last row stored: listen 14 was added last but heard at
    // 7'000, before listen 12 at 9'000. B's later listen at 20'000 must not count for A.
    EXPECT_EQ(persistence.fetchLatestListenDate(trackA.id), date(9'000));
    EXPECT_FALSE(persistence.fetchLatestListenDate(recordID(3)).has_value());
    EXPECT_EQ(persistence.fetchLatestListen(trackA.id), recordID(12));
    EXPECT_EQ(persistence.fetchLatestListen(trackB.id), recordID(13));
    EXPECT_FALSE(persistence.fetchLatestListen(recordID(3)).has_value());
    EXPECT_EQ(persistence.fetchListenCount(), 4);
    // Known and unknown identifiers are both accepted without an exception, and the number of
    // listens stays at four.
    persistence.markPublished(recordID(11));
    persistence.markPublished(recordID(99));
    EXPECT_EQ(persistence.fetchListenCount(), 4);
}

TEST(RecognitionPersistenceTestValue, EveryOperationReportsItsNameAndThrows) {
    const auto persistence = RecognitionPersistenceKey::testValue();
    const platform::UUID id;
    // Lists the operations by hand, so a new one needs a line here to be covered. The names must
    // match those given in testValue(), since they are compared with the reported text.
    const std::vector<std::pair<std::string, std::function<void()>>> operations{
        {"saveRecognition", [&] { persistence.saveRecognition({}, {}, platform::Date{}); }},
        {"fetchTrack", [&] { persistence.fetchTrack(id); }},
        {"fetchTrackByShazamID", [&] { persistence.fetchTrackByShazamID("x"); }},
        {"fetchTrackWithEnrichments", [&] { persistence.fetchTrackWithEnrichments(id); }},
        {"fetchListenWithContext", [&] { persistence.fetchListenWithContext(id); }},
        {"fetchRecentListens", [&] { persistence.fetchRecentListens(1); }},
        {"fetchRecentListensWithContext", [&] { persistence.fetchRecentListensWithContext(1); }},
        {"deleteListen", [&] { persistence.deleteListen(id); }},
        {"fetchLatestListenDate", [&] { persistence.fetchLatestListenDate(id); }},
        {"fetchLatestListen", [&] { persistence.fetchLatestListen(id); }},
        {"isDuplicate", [&] { persistence.isDuplicate(id, 1, platform::Date{}); }},
        {"fetchListenCount", [&] { persistence.fetchListenCount(); }},
        {"markPublished", [&] { persistence.markPublished(id); }},
    };
    for (const auto& [operation, call] : operations) {
        const auto name = "RecognitionPersistence." + operation;
        // Expects exactly one failure, the report itself. An operation that returned would add a
        // second one through ADD_FAILURE, and one that threw without reporting would leave none;
        // either way the check fails.
        EXPECT_NONFATAL_FAILURE(
            {
                try {
                    call();
                    ADD_FAILURE() << "no error thrown";
                } catch (const platform::UnimplementedError& error) {
                    EXPECT_EQ(error.name(), name);
                }
            },
            "Unimplemented: " + name);
    }
}

} // namespace
} // namespace orvell
