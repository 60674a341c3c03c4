/*
 * Exercises the live outbox operations against a test database and compares the stored rows with
 * the expected ones. A typical test puts entries into a chosen state with addEntry, which writes
 * straight to the database, then calls an operation and reads the rows back through entries() or
 * entry(). Time and new identifiers come from the base fixture, so expected values can be written
 * out exactly. The last test needs no database and checks the operations of testValue().
 */
#include "core/persistence/OutboxPersistence.h"

#include "core/database/TrackDatabase.h"
#include "core/persistence/testing/PersistenceTestDatabase.h"
#include "platform/database/DatabaseError.h"
#include "platform/dependencies/Unimplemented.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvell {
namespace {

using testing::date;
using testing::generatedID;

// Two instances, so that a test can show an operation on one leaving the other's entries alone.
const ChannelInstanceID lastfm{"lastfm"};
const ChannelInstanceID maloja{"maloja"};

// Adds the outbox under test and helpers for its rows to the base fixture, which supplies the
// database, the clock value `now`, the listens and the numbered identifiers.
class OutboxPersistenceTest : public testing::PersistenceTest {
protected:
    std::vector<ChannelOutbox> entries() {
        auto all = database.fetchAll<ChannelOutbox>();
        // Sorted by identifier so that whole lists can be compared. Expected lists must therefore
        // be written in identifier order, not in the order of recognition or insertion.
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        return all;
    }

    ChannelOutbox entry(const platform::UUID& id) {
        for (auto& candidate : entries()) {
            if (candidate.id == id) return candidate;
        }
        // A missing row ends the test with its identifier in the message, instead of a comparison
        // against an empty entry.
        throw std::runtime_error("no entry " + id.toString());
    }

    // An entry stored as given, for states the operations under test start from.
    ChannelOutbox addEntry(std::uint8_t number, const ListenEvent& listen, const ChannelInstanceID& instance,
                           OutboxStatus status, int attempts = 0) {
        // The attempt time, five seconds before the fixture's now, and the message are filled in
        // on purpose. An operation that wrongly clears, keeps or replaces them then shows up when
        // whole entries are compared.
        ChannelOutbox stored{.id = recordID(number),
                             .listenID = listen.id,
                             .channelID = instance,
                             .status = status,
                             .attempts = attempts,
                             .lastAttemptAt = date(nowMilliseconds - 5'000),
                             .errorMessage = "earlier failure"};
        database.insert(stored);
        return stored;
    }

    // Initialised after the base class, so the database and its queue already exist when live()
    // takes the reference.
    OutboxPersistence outbox = OutboxPersistence::live(database.queue());
};

TEST_F(OutboxPersistenceTest, EnqueueAddsOnePendingEntryPerInstanceEvenWhereOneExists) {
    const auto listen = addListenSecondsAgo(1, 10);

    outbox.enqueueForInstances(listen.id, {lastfm, maloja});
    // A second entry for an instance that already has one: the listen ends up with three entries,
    // two of them for the same channel. The empty list in the next call adds nothing.
    outbox.enqueueForInstances(listen.id, {lastfm});
    outbox.enqueueForInstances(listen.id, {});

    // Attempts, attempt time and message are left at their defaults, so the comparison also proves
    // that a new entry starts without them. The identifiers show that entries are created in list
    // order.
    const std::vector<ChannelOutbox> expected{
        {.id = generatedID(0), .listenID = listen.id, .channelID = lastfm, .status = OutboxStatus::pending},
        {.id = generatedID(1), .listenID = listen.id, .channelID = maloja, .status = OutboxStatus::pending},
        {.id = generatedID(2), .listenID = listen.id, .channelID = lastfm, .status = OutboxStatus::pending},
    };
    EXPECT_EQ(entries(), expected);
}

TEST_F(OutboxPersistenceTest, EnqueueThatFailsPartWayKeepsNoEntry) {
    const auto listen = addListenSecondsAgo(1, 10);
    // Both entries get the same identifier, so the first insert succeeds and the second breaks
    // uniqueness. The first must then be rolled back. The outbox was built before this scope, so
    // the test also relies on the generator being looked up per call.
    platform::DependencyScope sameID([](platform::DependencyValues& values) {
        values.set<platform::UUIDGeneratorKey>(platform::UUIDGenerator::constant(generatedID(7)));
    });

    EXPECT_THROW(outbox.enqueueForInstances(listen.id, {lastfm, maloja}), platform::DatabaseError);
    EXPECT_TRUE(entries().empty());
}

TEST_F(OutboxPersistenceTest, FetchHandsOutPendingEntriesOfTheInstanceOnceTheDelayHasPassed) {
    const struct {
        std::int64_t secondsAgo;
        // With a delay of 300 the cutoff is now minus 300 seconds, and a listen exactly on it
        // counts as due. At 299 seconds the listen is still too recent.
        bool due;
    } cases[] = {{0, false}, {299, false}, {300, true}, {301, true}, {86'400, true}};
    std::uint8_t number = 0;
    for (const auto& testCase : cases) {
        ++number;
        const auto listen = addListenSecondsAgo(number, testCase.secondsAgo);
        addEntry(number, listen, lastfm, OutboxStatus::pending);
        const auto pending = outbox.fetchPendingForInstance(lastfm, 300);
        // Entries of earlier cases stay in the table, so the result is searched for this case's
        // identifier; its size would say nothing about the one case.
        const bool handedOut = std::any_of(pending.begin(), pending.end(), [&](const auto& found) {
            return found.channelOutbox.id == recordID(number);
        });
        EXPECT_EQ(handedOut, testCase.due) << testCase.secondsAgo << " s ago";
    }
}

// The delay is a user setting: values no clock can subtract must neither crash nor hand out the
// wrong entries.
TEST_F(OutboxPersistenceTest, FetchTakesAnyDelayTheSettingMayHold) {
    addEntry(1, addListenSecondsAgo(1, 400), lastfm, OutboxStatus::pending);
    // Forty years is about 1.26e9 seconds, well inside the 4e9 at which the delay is held. Even
    // this old listen must therefore stay behind the longest delay.
    addEntry(2, addListenSecondsAgo(2, 40L * 365 * 86'400), lastfm, OutboxStatus::pending);
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double delay;
        // A delay of -60 puts the cutoff a minute ahead of now, so both entries are due. Delays of
        // 1e12 and above are held at 4e9 seconds, which puts the cutoff before both listens, so
        // none is.
        std::size_t due;
    } cases[] = {{-60, 2}, {-1e300, 2}, {-infinity, 2}, {1e300, 0}, {infinity, 0}, {1e12, 0}};
    for (const auto& testCase : cases) {
        EXPECT_EQ(outbox.fetchPendingForInstance(lastfm, testCase.delay).size(), testCase.due)
            << testCase.delay;
    }
    EXPECT_THROW(outbox.fetchPendingForInstance(lastfm, std::nan("")), std::invalid_argument);
}

TEST_F(OutboxPersistenceTest, FetchReturnsEntriesWithListenAndTrackOldestRecognitionFirst) {
    // The newer listen gets the lower identifiers and is stored first, so a result in identifier
    // or insertion order would fail the comparison.
    const auto newer = addListenSecondsAgo(1, 400);
    const auto older = addListenSecondsAgo(2, 900);
    const auto newerEntry = addEntry(1, newer, lastfm, OutboxStatus::pending);
    const auto olderEntry = addEntry(2, older, lastfm, OutboxStatus::pending, 2);
    // The next four entries belong to a listen that is old enough, so each is left out for one
    // reason alone: the first for its channel, the others for their status.
    addEntry(3, older, maloja, OutboxStatus::pending);
    addEntry(4, older, lastfm, OutboxStatus::inFlight);
    addEntry(5, older, lastfm, OutboxStatus::completed);
    addEntry(6, older, lastfm, OutboxStatus::failed);

    const auto pending = outbox.fetchPendingForInstance(lastfm, 300);

    // Must match the track that addListenSecondsAgo stores with a listen. The two tracks differ in
    // their identifier alone, so a listen joined to the wrong track is noticed.
    Track newerTrack{.id = recordID(1),
                     .title = "Song",
                     .artist = "Artist",
                     .firstHeardAt = date(nowMilliseconds - 86'400'000)};
    Track olderTrack = newerTrack;
    olderTrack.id = recordID(2);
    const std::vector<OutboxWithListenAndTrack> expected{
        {.channelOutbox = olderEntry, .listen = older, .track = olderTrack},
        {.channelOutbox = newerEntry, .listen = newer, .track = newerTrack},
    };
    EXPECT_EQ(pending, expected);
}

TEST_F(OutboxPersistenceTest, FetchLeavesOutEntriesWhoseListenIsGone) {
    const auto listen = addListenSecondsAgo(1, 400);
    addEntry(1, listen, lastfm, OutboxStatus::pending);
    database.queue().writeWithoutTransaction([&](platform::Database& db) {
        db.execute("PRAGMA foreign_keys = OFF");
        db.execute("DELETE FROM listens WHERE id = ?", platform::makeStatementArguments(listen.id));
        db.execute("PRAGMA foreign_keys = ON");
    });

    EXPECT_TRUE(outbox.fetchPendingForInstance(lastfm, 300).empty());
}

TEST_F(OutboxPersistenceTest, FetchPassesOnARowThatDoesNotDecode) {
    const auto listen = addListenSecondsAgo(1, 400);
    addEntry(1, listen, lastfm, OutboxStatus::pending);
    // Stores a source that the listen cannot be decoded from. The fetch must pass the error on and
    // not quietly skip the row, which would leave the entry unpublished without a trace.
    database.queue().write(
        [](platform::Database& db) { db.execute("UPDATE listens SET source = 'somewhere'"); });

    EXPECT_THROW(outbox.fetchPendingForInstance(lastfm, 300), platform::DatabaseError);
}

TEST_F(OutboxPersistenceTest, MarkForRetryCountsEveryAttemptAndKeepsTheEntryPending) {
    const auto listen = addListenSecondsAgo(1, 400);
    const auto stored = addEntry(1, listen, lastfm, OutboxStatus::inFlight);
    // Far more failures than any limit an outage could once run into.
    for (int attempts = 1; attempts <= 50; ++attempts) {
        // The clock moves on in each round, so an attempt time left from the round before would
        // fail the comparison. In round 3 the entry must show 3 attempts, the new time and the
        // message "failure 3".
        now += std::chrono::seconds(1);
        const auto message = "failure " + std::to_string(attempts);
        outbox.markForRetry(stored.id, message);
        const ChannelOutbox expected{.id = stored.id,
                                     .listenID = listen.id,
                                     .channelID = lastfm,
                                     .status = OutboxStatus::pending,
                                     .attempts = attempts,
                                     .lastAttemptAt = now,
                                     .errorMessage = message};
        ASSERT_EQ(entry(stored.id), expected) << attempts;
        // Claims the entry for the next round. This succeeds just when the failure really made it
        // pending again.
        ASSERT_TRUE(outbox.markInFlight(stored.id));
    }
}

TEST_F(OutboxPersistenceTest, FailuresOfAnUnknownEntryChangeNothing) {
    // A bystander: calls with an unknown identifier must neither add a row nor touch this one.
    const auto stored = addEntry(1, addListenSecondsAgo(1, 400), lastfm, OutboxStatus::pending);

    outbox.markForRetry(recordID(99), "nobody");
    outbox.markPermanentlyFailed(recordID(99), "nobody");
    EXPECT_FALSE(outbox.markInFlight(recordID(99)));
    outbox.markCompleted(recordID(99));
    outbox.releasePending(recordID(99));

    EXPECT_EQ(entries(), std::vector{stored});
}

TEST_F(OutboxPersistenceTest, MarkPermanentlyFailedCountsTheAttemptAndFailsForGood) {
    const auto stored = addEntry(1, addListenSecondsAgo(1, 400), lastfm, OutboxStatus::inFlight);

    outbox.markPermanentlyFailed(stored.id, "rejected");

    // The entry starts with 0 attempts and the message "earlier failure", so the count must rise
    // by one and both time and message must be replaced. Copying the stored entry keeps the
    // remaining fields under comparison.
    auto expected = stored;
    expected.status = OutboxStatus::failed;
    expected.attempts = 1;
    expected.lastAttemptAt = now;
    expected.errorMessage = "rejected";
    EXPECT_EQ(entry(stored.id), expected);
}

TEST_F(OutboxPersistenceTest, InFlightThenReleasedIsPendingWithoutAnAttemptOrTime) {
    // Starts with two attempts, so that neither claiming nor releasing can change the count
    // unnoticed.
    const auto stored = addEntry(1, addListenSecondsAgo(1, 400), lastfm, OutboxStatus::pending, 2);

    EXPECT_TRUE(outbox.markInFlight(stored.id));
    auto inFlight = stored;
    inFlight.status = OutboxStatus::inFlight;
    // The claim replaces the earlier attempt time with now but leaves attempts and message as they
    // were.
    inFlight.lastAttemptAt = now;
    EXPECT_EQ(entry(stored.id), inFlight);

    outbox.releasePending(stored.id);
    auto released = stored;
    // Releasing empties the time; it does not bring back the value from before the claim. The
    // entry is pending again with its two attempts and old message.
    released.lastAttemptAt = std::nullopt;
    EXPECT_EQ(entry(stored.id), released);
}

TEST_F(OutboxPersistenceTest, OnlyOneProcessClaimsAnEntry) {
    const auto stored = addEntry(1, addListenSecondsAgo(1, 400), lastfm, OutboxStatus::pending);
    // Another program on the same file, with a connection of its own.
    platform::DatabaseQueue otherConnection(database.path(), TrackDatabase::connectionConfiguration());
    const auto otherOutbox = OutboxPersistence::live(otherConnection);

    EXPECT_TRUE(otherOutbox.markInFlight(stored.id));
    EXPECT_FALSE(outbox.markInFlight(stored.id));
    otherOutbox.markCompleted(stored.id);
    // The entry is refused first because it is in flight and now because it is completed. The
    // failed entry below covers the remaining status that cannot be claimed.
    EXPECT_FALSE(outbox.markInFlight(stored.id));
    EXPECT_EQ(entry(stored.id).status, OutboxStatus::completed);

    const auto failed = addEntry(2, addListenSecondsAgo(2, 400), lastfm, OutboxStatus::failed);
    EXPECT_FALSE(outbox.markInFlight(failed.id));
    EXPECT_EQ(entry(failed.id), failed);
}

TEST_F(OutboxPersistenceTest, CompletedKeepsWhatEarlierFailuresRecorded) {
    const auto stored = addEntry(1, addListenSecondsAgo(1, 400), lastfm, OutboxStatus::inFlight, 1);

    outbox.markCompleted(stored.id);

    // The one attempt, its time and its message must survive completion; the status is the single
    // field allowed to change.
    auto expected = stored;
    expected.status = OutboxStatus::completed;
    EXPECT_EQ(entry(stored.id), expected);
}

TEST_F(OutboxPersistenceTest, ResetOrphanedInFlightPutsOnlyInFlightEntriesBack) {
    const auto listen = addListenSecondsAgo(1, 400);
    // With an empty table there is nothing to put back, and the count must be 0.
    EXPECT_EQ(outbox.resetOrphanedInFlight(), 0);

    const auto first = addEntry(1, listen, lastfm, OutboxStatus::inFlight, 1);
    const auto second = addEntry(2, listen, maloja, OutboxStatus::inFlight);
    const auto pending = addEntry(3, listen, lastfm, OutboxStatus::pending);
    const auto completed = addEntry(4, listen, lastfm, OutboxStatus::completed);
    const auto failed = addEntry(5, listen, lastfm, OutboxStatus::failed, 3);

    // Two of the five entries are in flight, one per channel, so the reset must reach across
    // instances and count just those rows.
    EXPECT_EQ(outbox.resetOrphanedInFlight(), 2);

    auto firstBack = first;
    // Only the status goes back. The first entry keeps its one attempt, and both keep their
    // attempt time and message.
    firstBack.status = OutboxStatus::pending;
    auto secondBack = second;
    secondBack.status = OutboxStatus::pending;
    EXPECT_EQ(entries(), (std::vector{firstBack, secondBack, pending, completed, failed}));
}

TEST_F(OutboxPersistenceTest, AllEntriesTerminalWhenNoneIsPendingOrInFlight) {
    const struct {
        std::vector<OutboxStatus> statuses;
        bool terminal;
    } cases[] = {
        {{}, true},
        {{OutboxStatus::completed, OutboxStatus::failed}, true},
        {{OutboxStatus::completed, OutboxStatus::inFlight}, false},
        {{OutboxStatus::failed, OutboxStatus::pending}, false},
    };
    // Both numbers run on across the cases, so each case has its own listen and no two entries
    // share an identifier.
    std::uint8_t listenNumber = 0;
    std::uint8_t entryNumber = 0;
    for (const auto& testCase : cases) {
        const auto listen = addListenSecondsAgo(++listenNumber, 400);
        for (const auto status : testCase.statuses)
            addEntry(++entryNumber, listen, lastfm, status);
        // The cast prints the listen number as digits; a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(outbox.allEntriesTerminal(listen.id), testCase.terminal) << int(listenNumber);
    }
}

TEST_F(OutboxPersistenceTest, DeletesRemoveEveryEntryOfTheListenOrInstanceAndNoOther) {
    const auto first = addListenSecondsAgo(1, 400);
    const auto second = addListenSecondsAgo(2, 400);
    addEntry(1, first, lastfm, OutboxStatus::pending);
    addEntry(2, first, maloja, OutboxStatus::completed);
    const auto kept = addEntry(3, second, lastfm, OutboxStatus::failed);
    addEntry(4, second, maloja, OutboxStatus::inFlight);
    addEntry(5, second, maloja, OutboxStatus::failed);

    // Removes entries 2, 4 and 5 whatever their status and whichever listen they belong to.
    // Deleting by the first listen then takes entry 1, which leaves entry 3, whose channel and
    // listen each match one deleted entry but neither call.
    outbox.deleteForInstance(maloja);
    outbox.deleteForListen(first.id);

    EXPECT_EQ(entries(), std::vector{kept});
}

// EXPECT_NONFATAL_FAILURE wants exactly one failure containing the given text. The operation's own
// report is that one; the inner expectation must hold, as a missing or different exception would
// add a second failure.
TEST(OutboxPersistenceTestValue, EveryOperationReportsItselfThenThrowsOrAnswersFalse) {
    const auto outbox = OutboxPersistenceKey::testValue();
    const platform::UUID id;
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(outbox.enqueueForInstances(id, {}), platform::UnimplementedError),
                            "OutboxPersistence.enqueueForInstances");
    EXPECT_NONFATAL_FAILURE(
        EXPECT_THROW(outbox.fetchPendingForInstance(lastfm, 0), platform::UnimplementedError),
        "OutboxPersistence.fetchPendingForInstance");
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(outbox.markInFlight(id), platform::UnimplementedError),
                            "OutboxPersistence.markInFlight");
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(outbox.markCompleted(id), platform::UnimplementedError),
                            "OutboxPersistence.markCompleted");
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(outbox.markForRetry(id, "x"), platform::UnimplementedError),
                            "OutboxPersistence.markForRetry");
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(outbox.markPermanentlyFailed(id, "x"), platform::UnimplementedError),
                            "OutboxPersistence.markPermanentlyFailed");
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(outbox.releasePending(id), platform::UnimplementedError),
                            "OutboxPersistence.releasePending");
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(outbox.resetOrphanedInFlight(), platform::UnimplementedError),
                            "OutboxPersistence.resetOrphanedInFlight");
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(outbox.deleteForListen(id), platform::UnimplementedError),
                            "OutboxPersistence.deleteForListen");
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(outbox.deleteForInstance(lastfm), platform::UnimplementedError),
                            "OutboxPersistence.deleteForInstance");
    // The one operation with a fallback answer: it reports itself like the others but returns
    // false, so the inner check looks at the value and not for an exception.
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(outbox.allEntriesTerminal(id)),
                            "OutboxPersistence.allEntriesTerminal");
}

} // namespace
} // namespace orvell
