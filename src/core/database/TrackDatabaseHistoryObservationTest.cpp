/*
 * Exercises the three live streams of the History window: tests commit writes through a test
 * database, then compare what a stream delivers with what those commits changed. Value streams
 * hand out the current value first and afterwards only changed ones, while the change stream
 * starts silent. A stream is pulled with next and a stop token, and next waits while there is
 * nothing to deliver. Tests that need everything delivered so far therefore finish the stream and
 * drain it, after which that stream is spent.
 */
#include "core/database/TrackDatabaseHistory.h"

#include "core/database/testing/HistoryTestDatabase.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/issuereporting/IssueReporting.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace orvell {
namespace {

using platform::UUID;

HistoryQuery newestFirst() {
    return {.sort = {.column = HistorySortColumn::heardAt, .direction = SortOrder::reverse}};
}

class HistoryObservationTest : public ::testing::Test {
protected:
    testing::HistoryTestDatabase history;
    // No test requests a stop on this source, so a next called with its token ends only by a
    // value, an error or the end of the stream.
    std::stop_source running;

    // Finishing comes first: without it the loop would wait for another commit after the last
    // pending value. Values queued before the finish are still handed out, in commit order, and
    // then nullopt ends the loop.
    template <typename T>
    std::vector<T> remaining(HistoryValueStream<T>& stream) {
        stream.finish();
        std::vector<T> values;
        while (auto value = stream.next(running.get_token()))
            values.push_back(*value);
        return values;
    }

    // Ends the stream like `remaining`, so a test that wants to count again has to observe anew.
    std::size_t remainingEvents(HistoryChangeStream& stream) {
        stream.finish();
        std::size_t count = 0;
        while (stream.next(running.get_token()))
            ++count;
        return count;
    }

    // Commits to a table whose changes must reach neither the totals nor the change events.
    void writeElsewhere() {
        history.queue().write([](platform::Database& db) {
            db.execute("INSERT INTO channel_instances (instance_id, channel_type, display_name) "
                       "VALUES ('lastfm', 'lastfm', 'Last.fm')");
        });
    }
};

// The like, the foreign table and the tracks added without a listen deliver nothing. The last
// track differs from the first only in case, so it counts as the same song: three listens, still
// one track, hence {3, 1}.
TEST_F(HistoryObservationTest, TotalsStartWithTheCurrentCountsAndFollowNewListensOnly) {
    auto totals = observeHistoryTotals(history.database());
    EXPECT_EQ(totals.next(running.get_token()), (HistoryTotals{0, 0}));

    const auto song = history.addTrack({"Song", "Artist"});
    history.addListen(song, "2024-01-01 10:00:00.000");
    history.like(song);
    writeElsewhere();
    history.addListen(song, "2024-01-02 10:00:00.000");
    history.addListen(history.addTrack({"song", "ARTIST"}), "2024-01-03 10:00:00.000");

    EXPECT_EQ(remaining(totals), (std::vector<HistoryTotals>{{1, 1}, {2, 1}, {3, 1}}));
}

TEST_F(HistoryObservationTest, AWaitingConsumerReceivesTheValueOfALaterCommit) {
    auto totals = observeHistoryTotals(history.database());
    ASSERT_EQ(totals.next(running.get_token()), (HistoryTotals{0, 0}));
    // The commit below may land before or after this thread starts to wait. Both orders must give
    // {1, 1}, so the test needs no synchronisation between them.
    auto next = std::async(std::launch::async, [&] { return totals.next(running.get_token()); });
    history.addListen(history.addTrack({"Song", "Artist"}), "2024-01-01 10:00:00.000");
    EXPECT_EQ(next.get(), (HistoryTotals{1, 1}));
}

// Of the commits after the first value only two change the count: the first listen makes it 1 and
// the one of the next day makes it 2. The like leaves it alone, and the published listen is of a
// track that does not match "song".
TEST_F(HistoryObservationTest, FilteredCountDeliversOnlyChangedCountsOfTheQuery) {
    auto query = newestFirst();
    query.searchText = "song";
    auto count = observeHistoryFilteredCount(history.database(), query);
    EXPECT_EQ(count.next(running.get_token()), 0);

    const auto song = history.addTrack({"Song", "Band", std::nullopt, 200.0});
    history.addListen(song, "2024-01-01 10:00:00.000");
    history.like(song);
    history.publish(history.addListen(history.addTrack({"Other", "Band"}), "2024-01-01 11:00:00.000"),
                    "lastfm");
    // Folded into the listen above, so the list does not grow.
    history.addListen(song, "2024-01-01 10:01:00.000", ListenSource::shazamLibraryImport);
    history.addListen(song, "2024-01-02 10:00:00.000");

    EXPECT_EQ(remaining(count), (std::vector<std::int64_t>{1, 2}));
}

// Two tracks that differ in case are one song, so the plays sort counts "Song" and "Other": 2. The
// list by time has 3 rows for the same four listens, because the import one minute after the first
// listen folds into it.
TEST_F(HistoryObservationTest, FilteredCountInThePlaysSortCountsSongs) {
    const auto song = history.addTrack({"Song", "Artist", std::nullopt, 200.0});
    history.addListen(song, "2024-01-01 10:00:00.000");
    history.addListen(song, "2024-01-01 10:01:00.000", ListenSource::shazamLibraryImport);
    history.addListen(history.addTrack({"SONG", "artist"}), "2024-01-02 10:00:00.000");
    history.addListen(history.addTrack({"Other", "Band"}), "2024-01-03 10:00:00.000",
                      ListenSource::shazamLibraryImport);

    auto count = observeHistoryFilteredCount(
        history.database(), {.sort = {.column = HistorySortColumn::plays, .direction = SortOrder::reverse}});
    EXPECT_EQ(count.next(running.get_token()), 2);
    EXPECT_EQ(historyPage(history.database(), newestFirst(), 0, 100).size(), 3u);
}

TEST_F(HistoryObservationTest, AFailedComputationEndsTheStreamWithItsError) {
    const auto track = history.addTrack({"Song", "Band"});
    // A count that reads the listens' rows: the title sort of the listens not scrobbled to an
    // instance builds its list, where the title sort of every listen counts from the kept counts.
    auto count = observeHistoryFilteredCount(
        history.database(), {.notScrobbledTo = {ChannelInstanceID{"lastfm"}},
                             .sort = {.column = HistorySortColumn::title, .direction = SortOrder::forward}});
    EXPECT_EQ(count.next(running.get_token()), 0);

    // Written as raw SQL because addListen takes a ListenSource, and 'radio' has to be a source
    // that cannot be read back. The commit itself succeeds; the error arises when the stream
    // counts again.
    history.queue().write([&](platform::Database& db) {
        db.execute("INSERT INTO listens (id, track_id, recognized_at, source) VALUES (?, ?, ?, 'radio')",
                   UUID::random(), track, testing::storedDate("2024-01-01 10:00:00.000"));
    });
    EXPECT_THROW(count.next(running.get_token()), platform::DatabaseError);
    // The error is delivered once, and after it the stream is over.
    EXPECT_EQ(count.next(running.get_token()), std::nullopt);
}

TEST_F(HistoryObservationTest, ACancelledConsumerEndsTheObservation) {
    auto totals = observeHistoryTotals(history.database());
    ASSERT_EQ(totals.next(running.get_token()), (HistoryTotals{0, 0}));

    std::stop_source cancelled;
    // Stopped before the call, so next throws at once instead of waiting. The cancellation ends
    // the whole observation, not just this call: the later commit is not delivered even to a token
    // that is not stopped.
    cancelled.request_stop();
    EXPECT_THROW(totals.next(cancelled.get_token()), platform::CancellationError);
    history.addListen(history.addTrack({"Song", "Artist"}), "2024-01-01 10:00:00.000");
    EXPECT_EQ(totals.next(running.get_token()), std::nullopt);
}

// A stream is finished by counting its events, hence a new one for each step. The first shows that
// no event comes without a commit. In the last step the listen, the like and the publication give
// one event each, while the row in service_enrichments gives none: 3.
TEST_F(HistoryObservationTest, ChangeEventsFollowCommitsToTheHistoryTablesOnly) {
    auto changes = observeHistoryRegion(history.database());
    EXPECT_EQ(remainingEvents(changes), 0u);

    auto afterTrack = observeHistoryRegion(history.database());
    const auto track = history.addTrack({"Song", "Band"});
    writeElsewhere();
    EXPECT_EQ(remainingEvents(afterTrack), 1u);

    auto afterEach = observeHistoryRegion(history.database());
    const auto listen = history.addListen(track, "2024-01-01 10:00:00.000");
    history.like(track);
    history.publish(listen, "lastfm");
    history.queue().write([&](platform::Database& db) {
        db.execute("INSERT INTO service_enrichments (track_id, channel_id, status, created_at, updated_at) "
                   "VALUES (?, 'deezer', 'pending', '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000')",
                   track);
    });
    EXPECT_EQ(remainingEvents(afterEach), 3u);
}

// A failed start does not throw to the caller. It is reported as one issue, and the stream
// returned has already ended, so the last next returns without waiting although a track was added.
TEST_F(HistoryObservationTest, AChangeStreamThatCannotStartReportsTheIssueAndEnds) {
    std::vector<std::string> issues;
    platform::setIssueReporter([&](std::string_view message) { issues.emplace_back(message); });
    // Optional because the stream has to be created inside the read access below but is examined
    // after it.
    std::optional<HistoryChangeStream> changes;
    // The queue refuses to be entered again from inside one of its own accesses.
    history.queue().read(
        [&](platform::Database&) { changes.emplace(observeHistoryRegion(history.database())); });
    // Replaces the reporter that refers to the local `issues` before that goes out of scope, and
    // makes any further issue fail the test.
    platform::setIssueReporter([](std::string_view message) { ADD_FAILURE() << message; });

    ASSERT_EQ(issues.size(), 1u);
    EXPECT_TRUE(issues[0].starts_with("observeHistoryRegion failed; live-updates stopped")) << issues[0];
    history.addTrack({"Song", "Band"});
    EXPECT_FALSE(changes->next(running.get_token()));
}

} // namespace
} // namespace orvell
