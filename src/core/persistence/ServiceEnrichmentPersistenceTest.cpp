/*
 * Runs the live operations against a test database holding two tracks and compares whole stored
 * records, so that a column changed by mistake shows up as well as a missing change. Time stands
 * still at the fixture's now until a test moves it, which makes every written time predictable.
 * Entries in states or of ages that the operations would not produce directly are inserted past
 * the persistence. The last test needs no database: it calls every operation of the test value and
 * expects each to report its own name.
 */
#include "core/persistence/ServiceEnrichmentPersistence.h"

#include "core/persistence/testing/PersistenceTestDatabase.h"
#include "platform/dependencies/Unimplemented.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <stdexcept>

namespace orvell {
namespace {

using namespace std::chrono_literals;
using Status = ServiceEnrichmentStatus;
using testing::date;

// The base class is constructed first and destroyed last, so its database exists when the members
// here are initialised and outlives the closures that point to its queue.
class ServiceEnrichmentPersistenceTest : public testing::PersistenceTest {
protected:
    ServiceEnrichmentPersistence persistence = ServiceEnrichmentPersistence::live(database.queue());
    const Track trackA = addTrack(1, "Glory Box");
    const Track trackB = addTrack(2, "Angel");

    // Throws when the entry is missing, so the test fails with a message instead of reading an
    // empty optional.
    ServiceEnrichment stored(const platform::UUID& trackID, ChannelType channel) {
        auto entry = persistence.fetch(trackID, channel);
        if (!entry) throw std::runtime_error("no entry");
        return *entry;
    }

    // Writes straight to the database, which allows any status, attempt count and creation time.
    // The returned copy serves as the expected value. updatedAt equals createdAt and no last
    // attempt time is set, even when attempts are given.
    ServiceEnrichment storeEntry(const platform::UUID& trackID, ChannelType channel, Status status,
                                 platform::Date createdAt, int attempts = 0) {
        const ServiceEnrichment entry{.trackID = trackID,
                                      .channelID = channel,
                                      .status = status,
                                      .attempts = attempts,
                                      .createdAt = createdAt,
                                      .updatedAt = createdAt};
        database.insert(entry);
        return entry;
    }

    // Fills all five result fields, so that later checks can tell kept results from cleared ones.
    void markCompletedWithResults(const platform::UUID& trackID, ChannelType channel) {
        persistence.markCompleted(trackID, channel, "https://www.deezer.com/track/3135556", "3135556", 1994,
                                  "Dummy", "https://example.org/dummy.jpg");
    }
};

TEST_F(ServiceEnrichmentPersistenceTest, NewEntryIsPendingWithoutResultsAndCreatedNow) {
    const auto entry = persistence.createPending(trackA.id, ChannelType::deezer);

    const ServiceEnrichment expected{.trackID = trackA.id,
                                     .channelID = ChannelType::deezer,
                                     .status = Status::pending,
                                     .attempts = 0,
                                     .createdAt = now,
                                     .updatedAt = now};
    // Checks the returned entry first and then the stored one, which shows that both agree. The
    // two clock readings behind createdAt and updatedAt are equal only because the clock does not
    // move.
    EXPECT_EQ(entry, expected);
    EXPECT_EQ(database.fetchAll<ServiceEnrichment>(), std::vector{expected});
}

TEST_F(ServiceEnrichmentPersistenceTest, SecondEntryForTheSamePairOrAnUnknownTrackFails) {
    const auto first = persistence.createPending(trackA.id, ChannelType::deezer);
    // With the clock moved on, an insert that replaced the first entry would leave a later
    // createdAt and fail the final comparison.
    now += 1h;

    // The first identifier hits the pair that exists already, the second belongs to no track. Both
    // have to surface as constraint violations.
    for (const auto& trackID : {trackA.id, recordID(9)}) {
        try {
            persistence.createPending(trackID, ChannelType::deezer);
            // Reached only when createPending did not throw.
            ADD_FAILURE() << "created a second entry";
        } catch (const platform::DatabaseError& error) {
            EXPECT_TRUE(error.isConstraintViolation()) << error.what();
        }
    }
    EXPECT_EQ(database.fetchAll<ServiceEnrichment>(), std::vector{first});
}

TEST_F(ServiceEnrichmentPersistenceTest, BatchStoresEveryEntryInOrder) {
    const auto entries = persistence.createPendingBatch(
        trackA.id, {ChannelType::spotify, ChannelType::lastfm, ChannelType::deezer});

    // Stops the test on a wrong size, as the indexing below would otherwise read past the end.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].channelID, ChannelType::spotify);
    EXPECT_EQ(entries[1].channelID, ChannelType::lastfm);
    EXPECT_EQ(entries[2].channelID, ChannelType::deezer);
    for (const auto& entry : entries)
        EXPECT_EQ(stored(trackA.id, entry.channelID), entry);
    // An empty channel list is valid: nothing is returned and nothing is stored.
    EXPECT_TRUE(persistence.createPendingBatch(trackB.id, {}).empty());
    EXPECT_TRUE(persistence.fetchForTrack(trackB.id).empty());
}

TEST_F(ServiceEnrichmentPersistenceTest, BatchStoresNothingWhenOneEntryFails) {
    persistence.createPending(trackA.id, ChannelType::lastfm);
    // The first batch stores deezer and then collides with the lastfm entry from before; the
    // second collides with its own first element.
    const std::vector<std::vector<ChannelType>> failingBatches{
        {ChannelType::deezer, ChannelType::lastfm},
        {ChannelType::spotify, ChannelType::spotify},
    };

    for (const auto& channels : failingBatches) {
        EXPECT_THROW(persistence.createPendingBatch(trackA.id, channels), platform::DatabaseError);
    }
    const auto entries = persistence.fetchForTrack(trackA.id);
    // A single remaining entry proves that deezer and the first spotify insert were undone along
    // with their batches.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].channelID, ChannelType::lastfm);
}

TEST_F(ServiceEnrichmentPersistenceTest, FailuresCountUntilTheLimitFailsTheEntry) {
    persistence.createPending(trackA.id, ChannelType::deezer);
    // One row per call, all with a limit of 3: the counts 1 and 2 stay below it, and 3 reaches it.
    const struct {
        Status status;
        int attempts;
    } expected[] = {{Status::pending, 1}, {Status::pending, 2}, {Status::failed, 3}};

    for (const auto& [status, attempts] : expected) {
        // Each failure gets its own minute, so a time kept from the previous round would be
        // noticed.
        now += 1min;
        persistence.markFailed(trackA.id, ChannelType::deezer, 3);
        const auto entry = stored(trackA.id, ChannelType::deezer);
        EXPECT_EQ(entry.status, status) << attempts;
        EXPECT_EQ(entry.attempts, attempts);
        EXPECT_EQ(entry.lastAttemptAt, now);
        EXPECT_EQ(entry.updatedAt, now);
    }
}

TEST_F(ServiceEnrichmentPersistenceTest, FailureOfACompletedEntryReopensItWithItsResults) {
    persistence.createPending(trackA.id, ChannelType::deezer);
    markCompletedWithResults(trackA.id, ChannelType::deezer);
    persistence.createPending(trackB.id, ChannelType::deezer);

    // Completion left the count at 0, so this failure makes it 1, below 3, and the entry is
    // pending again. For the other track the limit is 1 and the same count already fails it.
    persistence.markFailed(trackA.id, ChannelType::deezer, 3);
    persistence.markFailed(trackB.id, ChannelType::deezer, 1);

    const auto reopened = stored(trackA.id, ChannelType::deezer);
    EXPECT_EQ(reopened.status, Status::pending);
    EXPECT_EQ(reopened.attempts, 1);
    EXPECT_EQ(reopened.externalID, "3135556");
    EXPECT_EQ(reopened.releaseYear, 1994);
    EXPECT_EQ(stored(trackB.id, ChannelType::deezer).status, Status::failed) << "a limit of 1 fails at once";
}

TEST_F(ServiceEnrichmentPersistenceTest, CompletionStoresTheResultsAndClearsAbsentOnes) {
    persistence.createPending(trackA.id, ChannelType::deezer);
    // One earlier failure sets attempts to 1, which shows below that completion neither resets nor
    // raises the count.
    persistence.markFailed(trackA.id, ChannelType::deezer, 3);
    // Separates the times: the creation stays an hour back while the last attempt and the update
    // move to the new now.
    now += 1h;

    markCompletedWithResults(trackA.id, ChannelType::deezer);
    const auto completed = stored(trackA.id, ChannelType::deezer);
    EXPECT_EQ(completed, (ServiceEnrichment{.trackID = trackA.id,
                                            .channelID = ChannelType::deezer,
                                            .status = Status::completed,
                                            .url = "https://www.deezer.com/track/3135556",
                                            .externalID = "3135556",
                                            .releaseYear = 1994,
                                            .albumTitle = "Dummy",
                                            .artworkURL = "https://example.org/dummy.jpg",
                                            .attempts = 1,
                                            .lastAttemptAt = now,
                                            .createdAt = now - 1h,
                                            .updatedAt = now}));

    // The clock has not moved since the first completion, so the two written times come out the
    // same and only the five result fields may differ.
    persistence.markCompleted(trackA.id, ChannelType::deezer, std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt);
    auto cleared = completed;
    cleared.url = cleared.externalID = cleared.albumTitle = cleared.artworkURL = std::nullopt;
    cleared.releaseYear = std::nullopt;
    EXPECT_EQ(stored(trackA.id, ChannelType::deezer), cleared);
    EXPECT_TRUE(database.fetchAll<Track>() == (std::vector{trackA, trackB})) << "tracks are not touched";
}

TEST_F(ServiceEnrichmentPersistenceTest, InProgressKeepsAttemptsAndResults) {
    persistence.createPending(trackA.id, ChannelType::deezer);
    persistence.markFailed(trackA.id, ChannelType::deezer, 3);
    const auto before = stored(trackA.id, ChannelType::deezer);
    now += 1min;

    persistence.markInProgress(trackA.id, ChannelType::deezer);

    // Starts from the stored entry and changes just the two fields that may move. The last attempt
    // time has to stay a minute behind the new updatedAt.
    auto expected = before;
    expected.status = Status::inProgress;
    expected.updatedAt = now;
    EXPECT_EQ(stored(trackA.id, ChannelType::deezer), expected);
}

TEST_F(ServiceEnrichmentPersistenceTest, MarksOfAMissingEntryChangeNothing) {
    // The stored entry shares its track with three of the calls below and its channel with the
    // fourth. A mark that ignored the channel, for instance, would change it.
    persistence.createPending(trackA.id, ChannelType::lastfm);
    const auto before = database.fetchAll<ServiceEnrichment>();

    persistence.markInProgress(trackA.id, ChannelType::deezer);
    markCompletedWithResults(trackA.id, ChannelType::deezer);
    persistence.markFailed(trackA.id, ChannelType::deezer, 3);
    persistence.resetToPending(trackB.id, ChannelType::lastfm);

    EXPECT_EQ(database.fetchAll<ServiceEnrichment>(), before);
}

TEST_F(ServiceEnrichmentPersistenceTest, ResetToPendingStartsTheCountAgainAndKeepsTheLastAttempt) {
    persistence.createPending(trackA.id, ChannelType::deezer);
    // Three failures against a limit of 3 take the entry to failed with a count of 3; the
    // assertion below makes sure of that starting point.
    for (int attempt = 0; attempt < 3; ++attempt)
        persistence.markFailed(trackA.id, ChannelType::deezer, 3);
    const auto failed = stored(trackA.id, ChannelType::deezer);
    ASSERT_EQ(failed.status, Status::failed);
    now += 1h;

    persistence.resetToPending(trackA.id, ChannelType::deezer);

    // The last attempt time is left as copied, an hour before the new updatedAt, so a reset that
    // cleared or renewed it would fail here.
    auto expected = failed;
    expected.status = Status::pending;
    expected.attempts = 0;
    expected.updatedAt = now;
    EXPECT_EQ(stored(trackA.id, ChannelType::deezer), expected);
}

TEST_F(ServiceEnrichmentPersistenceTest, TrackIsCompleteWhenNoEntryIsPendingOrInProgress) {
    // The first case has no entries at all and counts as complete. In the third, one open entry
    // outweighs a completed one.
    const struct {
        std::vector<Status> statuses;
        bool complete;
    } cases[] = {
        {{}, true},
        {{Status::completed, Status::failed}, true},
        {{Status::completed, Status::inProgress}, false},
        {{Status::pending}, false},
    };
    // Two channels are enough because no case lists more than two statuses; each status needs its
    // own channel, as a pair can be stored only once.
    const std::array channels{ChannelType::lastfm, ChannelType::deezer};

    for (const auto& [statuses, complete] : cases) {
        // Every case uses the same track and channels again, so entries left over from the
        // previous case would collide with the new ones.
        database.queue().write([](platform::Database& db) { db.execute("DELETE FROM service_enrichments"); });
        for (std::size_t index = 0; index < statuses.size(); ++index)
            storeEntry(trackA.id, channels[index], statuses[index], now);
        EXPECT_EQ(persistence.allComplete(trackA.id), complete) << statuses.size();
    }
}

TEST_F(ServiceEnrichmentPersistenceTest, OrphanedInProgressEntriesAreQueuedAgainUntouchedOtherwise) {
    // With no entries in the table the count is 0, not an error.
    EXPECT_EQ(persistence.resetOrphanedInProgress(), 0);
    // The attempts of 2 and the old times have to survive. Since updatedAt is compared as well,
    // the reset must not touch it.
    const auto inProgressA = storeEntry(trackA.id, ChannelType::lastfm, Status::inProgress, date(1'000), 2);
    const auto inProgressB = storeEntry(trackB.id, ChannelType::lastfm, Status::inProgress, date(2'000));
    const auto pending = storeEntry(trackA.id, ChannelType::deezer, Status::pending, date(3'000));
    const auto completed = storeEntry(trackA.id, ChannelType::spotify, Status::completed, date(4'000));
    const auto failed = storeEntry(trackB.id, ChannelType::deezer, Status::failed, date(5'000), 3);

    // Only the two entries in progress count, out of five stored.
    EXPECT_EQ(persistence.resetOrphanedInProgress(), 2);

    auto requeuedA = inProgressA;
    requeuedA.status = Status::pending;
    auto requeuedB = inProgressB;
    requeuedB.status = Status::pending;
    EXPECT_EQ(stored(trackA.id, ChannelType::lastfm), requeuedA);
    EXPECT_EQ(stored(trackB.id, ChannelType::lastfm), requeuedB);
    // One entry for each of the other states, so a condition that was too wide would be caught
    // whichever state it let in.
    for (const auto& unchanged : {pending, completed, failed})
        EXPECT_EQ(stored(unchanged.trackID, unchanged.channelID), unchanged);
}

TEST_F(ServiceEnrichmentPersistenceTest, PendingEntriesComeOldestFirstWithTheirTracks) {
    // Stored newest, oldest, middle, so the expected order can come from sorting by creation time
    // but not from the order of insertion.
    const auto newest = storeEntry(trackA.id, ChannelType::deezer, Status::pending, date(3'000));
    const auto retried = storeEntry(trackB.id, ChannelType::lastfm, Status::pending, date(1'000), 2);
    const auto middle = storeEntry(trackA.id, ChannelType::lastfm, Status::pending, date(2'000));
    // These three are older than every pending entry and would head the list if the status were
    // not filtered.
    storeEntry(trackB.id, ChannelType::deezer, Status::inProgress, date(500));
    storeEntry(trackA.id, ChannelType::spotify, Status::completed, date(600));
    storeEntry(trackB.id, ChannelType::spotify, Status::failed, date(700));

    // The retried entry comes first although it has two attempts behind it, since only creation
    // time decides. Track A appears twice, once for each of its entries.
    EXPECT_EQ(persistence.fetchPending(),
              (std::vector<EnrichmentWithTrack>{{retried, trackB}, {middle, trackA}, {newest, trackA}}));
    EXPECT_EQ(persistence.fetchPendingForChannel(ChannelType::lastfm),
              (std::vector<EnrichmentWithTrack>{{retried, trackB}, {middle, trackA}}));
    EXPECT_TRUE(persistence.fetchPendingForChannel(ChannelType::bluesky).empty());
}

TEST_F(ServiceEnrichmentPersistenceTest, EntryWithItsTrack) {
    // Stored for the second track, so a join that paired the entry with the wrong track would be
    // noticed.
    const auto entry = storeEntry(trackB.id, ChannelType::listenbrainz, Status::completed, date(1'000));

    EXPECT_EQ(persistence.fetchEntry(trackB.id, ChannelType::listenbrainz),
              EnrichmentWithTrack(entry, trackB));
    // The channel matches but the track does not, so the result has to be empty.
    EXPECT_FALSE(persistence.fetchEntry(trackA.id, ChannelType::listenbrainz).has_value());
    EXPECT_EQ(persistence.fetchForTrack(trackB.id), std::vector{entry});
}

TEST_F(ServiceEnrichmentPersistenceTest, DeletesEntriesCreatedBeforeTheCutoffWhateverTheirState) {
    // The entries lie a full day on either side of the 14-day cutoff, so an hour gained or lost to
    // a clock change in the machine's own time zone cannot alter the result.
    const auto old = storeEntry(trackA.id, ChannelType::deezer, Status::completed, now - 15 * 24h);
    const auto recent = storeEntry(trackA.id, ChannelType::lastfm, Status::failed, now - 13 * 24h);

    EXPECT_EQ(persistence.deleteOlderThan(14), 1);

    EXPECT_EQ(database.fetchAll<ServiceEnrichment>(), std::vector{recent});
    EXPECT_FALSE(persistence.fetch(old.trackID, old.channelID).has_value());
}

TEST_F(ServiceEnrichmentPersistenceTest, AgeCountsCalendarDaysAcrossADaylightSavingChange) {
    // createDefault returns a copy that the caller owns, while adoptDefault takes over the zone
    // passed to it. The default applies to the whole process, so it has to be put back for the
    // tests that follow.
    const std::unique_ptr<icu::TimeZone> previous(icu::TimeZone::createDefault());
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
    // 2024-03-31 12:00 CEST; one calendar day earlier is 2024-03-30 12:00 CET, 23 hours before.
    now = date(1'711'879'200'000);
    // The cutoff is 12:00:00 on 30 March. This entry was created at 12:00:01 and stays, the next
    // at 11:59:59 and goes. A flat 24 hours would put the cutoff at 11:00 and keep both.
    const auto withinADay = storeEntry(trackA.id, ChannelType::deezer, Status::completed, now - 23h + 1s);
    storeEntry(trackA.id, ChannelType::lastfm, Status::completed, now - 23h - 1s);

    const auto deleted = persistence.deleteOlderThan(1);

    // Restored ahead of the checks, so the zone is back whatever they find. setDefault copies the
    // zone, and the pointer still frees its own.
    icu::TimeZone::setDefault(*previous);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(database.fetchAll<ServiceEnrichment>(), std::vector{withinADay});
}

TEST_F(ServiceEnrichmentPersistenceTest, DayCountWithoutACutoffFailsAndDeletesNothing) {
    // Created one second after the start of 1970, so nearly any cutoff that came out of these
    // calls by mistake would delete it.
    storeEntry(trackA.id, ChannelType::deezer, Status::completed, date(1'000));

    // The two extremes are refused at different points: the largest count can be negated but leads
    // to a time outside the range of Date, the smallest cannot even be negated.
    EXPECT_THROW(persistence.deleteOlderThan(std::numeric_limits<int>::max()), std::out_of_range);
    EXPECT_THROW(persistence.deleteOlderThan(std::numeric_limits<int>::min()), std::out_of_range);

    EXPECT_EQ(database.fetchAll<ServiceEnrichment>().size(), 1u);
}

TEST_F(ServiceEnrichmentPersistenceTest, DurationIsFilledInOnlyWhereMissing) {
    // A copy of track B under its own identifier, with a duration of 0.0, to tell a zero duration
    // from an absent one.
    auto withZero = trackB;
    withZero.id = recordID(3);
    withZero.duration = 0.0;
    database.insert(withZero);

    // The first call fills the gap, and the second finds 245.5 there and leaves it. The zero
    // duration is kept too, and the unknown track answers false without being created.
    EXPECT_TRUE(persistence.updateTrackDurationIfMissing(trackA.id, 245.5));
    EXPECT_FALSE(persistence.updateTrackDurationIfMissing(trackA.id, 100.0));
    EXPECT_FALSE(persistence.updateTrackDurationIfMissing(withZero.id, 180.0));
    EXPECT_FALSE(persistence.updateTrackDurationIfMissing(recordID(9), 180.0));

    auto filled = trackA;
    filled.duration = 245.5;
    // Track B was never passed to an update, so it must still be as it was added.
    EXPECT_EQ(database.fetchAll<Track>(), (std::vector{filled, trackB, withZero}));
    EXPECT_TRUE(persistence.trackExists(trackB.id));
    EXPECT_FALSE(persistence.trackExists(recordID(9)));
}

// Stands outside the fixture because the test value works without a database. Each call returns
// true when its answer is the neutral one; operations returning void use the comma operator to
// give a value at all.
TEST(ServiceEnrichmentPersistenceTestValue, EveryOperationReportsItsName) {
    const auto persistence = ServiceEnrichmentPersistenceKey::testValue();
    const platform::UUID id;
    const auto type = ChannelType::deezer;
    // Those that cannot fail answer their neutral value; the others throw.
    const std::vector<std::pair<std::string, std::function<bool()>>> operations{
        {"fetchForTrack", [&] { return persistence.fetchForTrack(id).empty(); }},
        {"fetch", [&] { return !persistence.fetch(id, type); }},
        {"createPending", [&] { return persistence.createPending(id, type).attempts == 0; }},
        {"createPendingBatch", [&] { return persistence.createPendingBatch(id, {}).empty(); }},
        {"markInProgress", [&] { return persistence.markInProgress(id, type), true; }},
        {"markCompleted", [&] { return persistence.markCompleted(id, type, {}, {}, {}, {}, {}), true; }},
        {"markFailed", [&] { return persistence.markFailed(id, type, 3), true; }},
        {"fetchPending", [&] { return persistence.fetchPending().empty(); }},
        {"fetchPendingForChannel", [&] { return persistence.fetchPendingForChannel(type).empty(); }},
        {"allComplete", [&] { return persistence.allComplete(id) == false; }},
        {"resetOrphanedInProgress", [&] { return persistence.resetOrphanedInProgress() == 0; }},
        {"fetchEntry", [&] { return !persistence.fetchEntry(id, type); }},
        {"resetToPending", [&] { return persistence.resetToPending(id, type), true; }},
        {"deleteOlderThan", [&] { return persistence.deleteOlderThan(14) == 0; }},
        {"trackExists", [&] { return persistence.trackExists(id) == false; }},
        {"updateTrackDurationIfMissing",
         [&] { return persistence.updateTrackDurationIfMissing(id, 1.0) == false; }},
    };
    // The operations expected to return after reporting. It has to match the ones that are given a
    // fallback in testValue.
    const std::vector<std::string> answering{"allComplete", "resetOrphanedInProgress", "deleteOlderThan",
                                             "trackExists", "updateTrackDurationIfMissing"};

    for (const auto& [operation, call] : operations) {
        const auto name = "ServiceEnrichmentPersistence." + operation;
        const bool answers = std::ranges::find(answering, operation) != answering.end();
        // Passes only if the block produces exactly one non-fatal failure containing the text. The
        // report of the operation is that one, so a failing check inside the block adds a second
        // and is noticed.
        EXPECT_NONFATAL_FAILURE(
            {
                try {
                    const bool neutral = call();
                    // Fails for an operation that should have thrown and also for one that
                    // answered with something other than its neutral value.
                    EXPECT_TRUE(answers && neutral) << name << " answered";
                } catch (const platform::UnimplementedError& error) {
                    EXPECT_FALSE(answers) << name << " threw";
                    // The name carried by the exception is checked on its own, since the text
                    // expected above covers only the reported message.
                    EXPECT_EQ(error.name(), name);
                }
            },
            "Unimplemented: " + name);
    }
}

} // namespace
} // namespace orvell
