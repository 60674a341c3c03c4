/*
 * Tests the track database client over a real test history. Reads are compared with the direct
 * history functions or with known rows, and streams are read one value at a time between writes,
 * which shows their order, buffering, independence and the ways they end. A separate test without
 * the fixture checks that the key's test value reports each operation by name.
 */
#include "core/persistence/TrackDatabaseClient.h"

#include "core/database/TrackDatabaseHistory.h"
#include "core/database/testing/HistoryTestDatabase.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/foundation/UUID.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <stop_token>
#include <vector>

namespace orvell {
namespace {

using platform::UUID;

// Sorts by the time heard, latest first, so a listen added with a later date moves the earlier
// ones down by one.
HistoryQuery newestFirst() {
    return {.sort = {.column = HistorySortColumn::heardAt, .direction = SortOrder::reverse}};
}

class TrackDatabaseClientTest : public ::testing::Test {
protected:
    template <class T>
    std::vector<T> valuesUntilEnd(AsyncStream<T>& stream) {
        std::vector<T> values;
        while (auto value = stream.next(running.get_token()))
            values.push_back(*value);
        return values;
    }

    // Writes the row with plain SQL instead of history.addListen. The insert itself succeeds; it
    // is a later read of the row that fails, which gives the tests an error at a moment they
    // choose.
    void addBrokenListen(const UUID& track) {
        history.queue().write([&](platform::Database& db) {
            db.execute("INSERT INTO listens (id, track_id, recognized_at, source) VALUES (?, ?, ?, 'radio')",
                       UUID::random(), track, testing::storedDate("2024-01-09 10:00:00.000"));
        });
    }

    // Declared before the client, so it is built first and destroyed last, as the client only
    // points to its database.
    testing::HistoryTestDatabase history;
    // No test requests a stop on this source, so a read with its token waits until a value arrives
    // or the stream ends.
    std::stop_source running;
    TrackDatabaseClient client = TrackDatabaseClient::live(history.database());
};

TEST_F(TrackDatabaseClientTest, ReadsAreThoseOfTheHistoryDatabase) {
    const auto song = history.addTrack({"Song", "Artist"});
    const auto first = history.addListen(song, "2024-01-01 10:00:00.000");
    const auto second = history.addListen(song, "2024-01-02 10:00:00.000");
    // A track without listens adds nothing to the count of listens, which stays at 2 below.
    history.addTrack({"Never heard", "Artist"});

    EXPECT_EQ(client.historyTotalCount(false), 2);
    EXPECT_EQ(client.historyTotalCount(true), historyTotalCount(history.database(), true));
    EXPECT_EQ(client.historyPage(newestFirst(), 0, 10),
              historyPage(history.database(), newestFirst(), 0, 10));
    // With one row per page, page 0 holds just the newest listen, which is the second one.
    EXPECT_EQ(client.historyPage(newestFirst(), 0, 1).front().id, second);
    EXPECT_TRUE(client.historyPage(newestFirst(), 0, 0).empty());
    EXPECT_TRUE(client.historyPage(newestFirst(), -1, 10).empty());
    // Positions count from 0 in the order of the query: newest first puts the second listen at 0
    // and the first at 1.
    EXPECT_EQ(client.historyRowLookup(newestFirst(), first),
              (HistoryRowLookupResult{.index = 1, .listenID = first}));
    EXPECT_EQ(client.historyRowLookup(newestFirst(), UUID::random()), std::nullopt);
    EXPECT_EQ(client.historyRow(first), historyRow(history.database(), first));
    EXPECT_EQ(client.historyRow(UUID::random()), std::nullopt);
}

TEST_F(TrackDatabaseClientTest, ReadErrorsReachTheCaller) {
    // The insert is outside EXPECT_THROW, so only an error from the read can satisfy the test.
    addBrokenListen(history.addTrack({"Song", "Artist"}));

    EXPECT_THROW(client.historyPage(newestFirst(), 0, 10), platform::DatabaseError);
}

TEST_F(TrackDatabaseClientTest, TotalsFollowTheHistory) {
    auto totals = client.observeHistoryTotals();
    ASSERT_EQ(totals.next(running.get_token()), (HistoryTotals{0, 0}));

    // The read runs on another thread, so it can already be waiting when the writes happen. Should
    // it start later, the result is the same, because values are kept for a late reader.
    auto waiting = std::async(std::launch::async, [&] { return totals.next(running.get_token()); });
    const auto song = history.addTrack({"Song", "Artist"});
    history.addListen(song, "2024-01-01 10:00:00.000");
    // The track by itself brings no new value: the next one after {0, 0} already includes the
    // listen.
    EXPECT_EQ(waiting.get(), (HistoryTotals{1, 1}));

    // Values wait for a consumer that reads late, in order.
    history.addListen(song, "2024-01-02 10:00:00.000");
    history.addListen(history.addTrack({"Other", "Band"}), "2024-01-03 10:00:00.000");
    // The first number counts listens and the second the tracks heard. The second listen of the
    // same song gives {2, 1}, and the listen of another track gives {3, 2}.
    EXPECT_EQ(totals.next(running.get_token()), (HistoryTotals{2, 1}));
    EXPECT_EQ(totals.next(running.get_token()), (HistoryTotals{3, 2}));
}

TEST_F(TrackDatabaseClientTest, AFailingObservationEndsTheStreamWithoutError) {
    const auto song = history.addTrack({"Song", "Artist"});
    // A count that reads the listens' rows: the title sort of the listens not scrobbled to an
    // instance builds its list, where the title sort of every listen counts from the kept counts.
    auto count = client.observeHistoryFilteredCount(
        {.notScrobbledTo = {ChannelInstanceID{"lastfm"}},
         .sort = {.column = HistorySortColumn::title, .direction = SortOrder::forward}});
    // The starting count is read before the first write, so the values 0 and 1 arrive separately
    // and the observation is known to work before it is made to fail.
    EXPECT_EQ(count.next(running.get_token()), 0);
    history.addListen(song, "2024-01-01 10:00:00.000");
    EXPECT_EQ(count.next(running.get_token()), 1);

    addBrokenListen(song);

    // The failed count shows up as the end of the stream, not as an exception. The second read
    // checks that an ended stream stays ended.
    EXPECT_EQ(count.next(running.get_token()), std::nullopt);
    EXPECT_EQ(count.next(running.get_token()), std::nullopt);
}

// Runs two counts with different queries over one database, then finishes one of them and checks
// that the other goes on counting.
TEST_F(TrackDatabaseClientTest, FilteredCountStreamsAreIndependent) {
    auto query = newestFirst();
    query.searchText = "song";
    auto songs = client.observeHistoryFilteredCount(query);
    auto all = client.observeHistoryFilteredCount(newestFirst());
    EXPECT_EQ(songs.next(running.get_token()), 0);
    EXPECT_EQ(all.next(running.get_token()), 0);

    // This listen does not match the search text, but it does raise the count of the unfiltered
    // stream.
    history.addListen(history.addTrack({"Other", "Band"}), "2024-01-01 10:00:00.000");
    EXPECT_EQ(all.next(running.get_token()), 1);
    songs.finish();
    // This one would match the search, so the nullopt read from songs below is due to finish and
    // not to a lack of matches.
    history.addListen(history.addTrack({"Song", "Band"}), "2024-01-02 10:00:00.000");

    EXPECT_EQ(all.next(running.get_token()), 2);
    EXPECT_EQ(songs.next(running.get_token()), std::nullopt);
}

TEST_F(TrackDatabaseClientTest, ACancelledConsumerEndsItsStream) {
    auto totals = client.observeHistoryTotals();
    ASSERT_EQ(totals.next(running.get_token()), (HistoryTotals{0, 0}));

    std::stop_source cancelled;
    // The stop is requested before the read begins, so next meets a token that is already stopped.
    // It throws, which sets a cancelled read apart from a stream that has ended and returns
    // nullopt.
    cancelled.request_stop();
    EXPECT_THROW(totals.next(cancelled.get_token()), platform::CancellationError);
    history.addListen(history.addTrack({"Song", "Artist"}), "2024-01-01 10:00:00.000");

    // Cancelling one read ends the stream for good: a fresh token does not revive it, and the
    // listen added after the cancellation is not delivered.
    EXPECT_EQ(totals.next(running.get_token()), std::nullopt);
}

TEST_F(TrackDatabaseClientTest, RegionSignalsEveryChangeOfTheHistory) {
    auto changes = client.observeHistoryRegion();
    // Both writes, the track and then its listen, are done before the first read, so the two
    // signals must have been kept for the reader.
    history.addListen(history.addTrack({"Song", "Artist"}), "2024-01-01 10:00:00.000");

    // All monostate values are equal, so this only tells a signal from the nullopt of an ended
    // stream.
    EXPECT_EQ(changes.next(running.get_token()), std::monostate{});
    EXPECT_EQ(changes.next(running.get_token()), std::monostate{});
    changes.finish();
    EXPECT_EQ(changes.next(running.get_token()), std::nullopt);
}

// EXPECT_NONFATAL_FAILURE passes only if its statement produces exactly one failure and that
// failure contains the given text. The report is that one failure, so the inner expectation has to
// hold: a wrong answer would add a second failure and break the test.
TEST(TrackDatabaseClientTestValue, EveryOperationReportsItselfAndAnswersHarmlessly) {
    const auto client = TrackDatabaseClientKey::testValue();
    std::stop_source running;
    const UUID id;

    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(client.historyTotalCount(true), 0),
                            "trackDatabaseClient.historyTotalCount");
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(client.historyPage({}, 0, 10).empty()),
                            "trackDatabaseClient.historyPage");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(client.historyRowLookup({}, id), std::nullopt),
                            "trackDatabaseClient.historyRowLookup");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(client.historyRow(id), std::nullopt), "trackDatabaseClient.historyRow");
    // The report comes from the call that creates the stream; the read that follows finds it
    // finished and adds no failure.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(client.observeHistoryTotals().next(running.get_token()), std::nullopt),
                            "trackDatabaseClient.observeHistoryTotals");
    EXPECT_NONFATAL_FAILURE(
        EXPECT_EQ(client.observeHistoryFilteredCount({}).next(running.get_token()), std::nullopt),
        "trackDatabaseClient.observeHistoryFilteredCount");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(client.observeHistoryRegion().next(running.get_token()), std::nullopt),
                            "trackDatabaseClient.observeHistoryRegion");
}

} // namespace
} // namespace orvell
