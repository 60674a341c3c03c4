/*
 * Runs the live publication operations against a test database and checks the rows they leave and
 * the event that follows a store. The fixture observes the shared event bus and collects the
 * announced listen identifiers in a vector. Because a store posts through the main queue, here a
 * manual one, an event arrives there when a test drains that queue. Rows are also read straight
 * from the database, so a mistake in storing cannot hide behind a matching mistake in fetching.
 * The last test needs no database and exercises the test value instead.
 */
#include "core/persistence/ChannelPublicationPersistence.h"

#include "core/events/AppEvents.h"
#include "core/persistence/testing/PersistenceTestDatabase.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/database/DatabaseError.h"
#include "platform/dependencies/Unimplemented.h"
#include "platform/events/EventBus.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <vector>

namespace orvell {
namespace {

using testing::generatedID;

// Two instances, so that a test can show that an operation on one leaves the other's publications
// alone.
const ChannelInstanceID lastfm{"lastfm"};
const ChannelInstanceID bluesky{"bluesky"};

// Member order matters here. The handler behind the observation writes to `events`, so the vector
// is declared before it and is destroyed after it. The drain in the destructor body runs while
// both still exist, so late events end up in this test's own vector.
class ChannelPublicationPersistenceTest : public testing::PersistenceTest {
protected:
    // The main queue outlives the test: the events a test left on it must not reach the next.
    ~ChannelPublicationPersistenceTest() override { mainQueue().drain(); }

    // Sorted by identifier, so that comparisons do not depend on the order in which the database
    // returns the rows.
    std::vector<ChannelPublication> rows() {
        auto all = database.fetchAll<ChannelPublication>();
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        return all;
    }

    // Returns what has arrived since the test began, not just since the previous call: the drain
    // adds to `events` and nothing here empties it.
    std::vector<platform::UUID> deliveredEvents() {
        mainQueue().drain();
        return events;
    }

    // The cast to a reference throws std::bad_cast when the shared queue is not the manual one, so
    // the tests cannot go on with a queue that delivers by itself.
    static platform::ManualMainQueue& mainQueue() {
        return dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());
    }

    // Uses the queue of the inherited database, which is destroyed after the members of this class
    // and so outlives this value.
    ChannelPublicationPersistence publications = ChannelPublicationPersistence::live(database.queue());
    std::vector<platform::UUID> events;
    platform::EventObservation observation = platform::EventBus::shared().observe(
        AppEvents::channelPublicationStored(), platform::Delivery::postingThread,
        [this](const platform::Event& event) {
            // This cast throws std::bad_any_cast unless the object is exactly a platform::UUID, so
            // the payload's type is checked along with its value.
            events.push_back(std::any_cast<platform::UUID>(event.object));
        });
};

TEST_F(ChannelPublicationPersistenceTest, StoreWritesTheRowAndAnnouncesTheListenOnTheMainQueue) {
    const auto listen = addListenSecondsAgo(1, 10);

    publications.store(listen.id, lastfm, "post-1", R"({"uri":"at://x"})");

    const ChannelPublication expected{.id = generatedID(0),
                                      .listenID = listen.id,
                                      .channelID = lastfm,
                                      .publishedAt = now,
                                      .externalID = "post-1",
                                      .externalMetadata = R"({"uri":"at://x"})"};
    EXPECT_EQ(rows(), std::vector{expected});
    // Must come before deliveredEvents(), which drains the queue. Delivery is on the posting
    // thread, so an event posted directly from store would already be in the vector.
    EXPECT_TRUE(events.empty()) << "posted off the main queue";
    EXPECT_EQ(deliveredEvents(), std::vector{listen.id});
    EXPECT_EQ(publications.fetch(listen.id, lastfm), expected);
    EXPECT_EQ(publications.fetchExternalID(listen.id, lastfm), "post-1");
}

TEST_F(ChannelPublicationPersistenceTest, StoringThePairAgainReplacesItsPublication) {
    const auto listen = addListenSecondsAgo(1, 10);
    publications.store(listen.id, lastfm, "first", "old");
    // Without this step both stores would carry the same time, and a publishedAt left over from
    // the first would go unnoticed.
    now += std::chrono::minutes(1);

    publications.store(listen.id, lastfm, std::nullopt, std::nullopt);

    // The second generated identifier shows that the pair got a new row rather than an edited one.
    // The omitted external fields are empty, so "first" and "old" must not survive a store without
    // values.
    const ChannelPublication expected{
        .id = generatedID(1), .listenID = listen.id, .channelID = lastfm, .publishedAt = now};
    EXPECT_EQ(rows(), std::vector{expected});
    EXPECT_EQ(publications.fetch(listen.id, lastfm), expected);
    EXPECT_EQ(publications.fetchExternalID(listen.id, lastfm), std::nullopt);
    EXPECT_EQ(deliveredEvents(), (std::vector{listen.id, listen.id}));
}

TEST_F(ChannelPublicationPersistenceTest, AnIdentifierLearntLaterIsSetOnTheStoredPublication) {
    const auto listen = addListenSecondsAgo(1, 10);
    publications.store(listen.id, lastfm, std::nullopt, "meta");
    // Taken from the stored row, so the comparison below also proves that the update leaves the
    // identifier, the time and "meta" as they were.
    auto expected = rows().at(0);

    publications.updateExternalID(listen.id, lastfm, "msid-1");
    // No publication exists for this listen: the call must neither throw nor add a row.
    publications.updateExternalID(recordID(99), lastfm, "nobody's");

    expected.externalID = "msid-1";
    EXPECT_EQ(rows(), std::vector{expected});
}

TEST_F(ChannelPublicationPersistenceTest, AFailedStoreKeepsThePublicationAndAnnouncesNothing) {
    const auto listen = addListenSecondsAgo(1, 10);
    publications.store(listen.id, lastfm, "kept", std::nullopt);
    const auto before = rows();
    // Delivers and then discards the event of the successful store; otherwise it would be counted
    // against the failing one.
    deliveredEvents();
    events.clear();

    // No such listen: the reference to it fails.
    EXPECT_THROW(publications.store(recordID(99), lastfm, "lost", std::nullopt), platform::DatabaseError);

    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(deliveredEvents().empty());
}

TEST_F(ChannelPublicationPersistenceTest, APairWithoutPublicationReadsAsNothing) {
    const auto listen = addListenSecondsAgo(1, 10);
    // With one publication present, the lookups below each differ from it in one half of the pair,
    // so a query that ignored the instance or the listen would find it.
    publications.store(listen.id, lastfm, "post", std::nullopt);

    EXPECT_EQ(publications.fetch(listen.id, bluesky), std::nullopt);
    EXPECT_EQ(publications.fetchExternalID(listen.id, bluesky), std::nullopt);
    EXPECT_EQ(publications.fetch(recordID(99), lastfm), std::nullopt);
}

TEST_F(ChannelPublicationPersistenceTest, RemoveDeletesOnlyThePairAndDeleteAllOnlyTheInstance) {
    const auto first = addListenSecondsAgo(1, 10);
    const auto second = addListenSecondsAgo(2, 10);
    publications.store(first.id, lastfm, "a", std::nullopt);
    publications.store(first.id, bluesky, "b", std::nullopt);
    publications.store(second.id, lastfm, "c", std::nullopt);
    publications.store(second.id, bluesky, "d", std::nullopt);

    publications.remove(first.id, lastfm);
    // The second removal finds no row and must pass without an error.
    publications.remove(first.id, lastfm);
    EXPECT_EQ(publications.fetchExternalID(first.id, bluesky), "b");
    EXPECT_EQ(publications.fetchExternalID(second.id, lastfm), "c");

    // Of the publications b, c and d that are left, this takes b and d, which belong to two
    // different listens.
    publications.deleteAllForInstance(bluesky);
    const auto remaining = rows();
    // An assertion that stops the test, since front() on an empty vector is undefined.
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_EQ(remaining.front().externalID, "c");
}

// EXPECT_NONFATAL_FAILURE demands exactly one failure containing the given text. The operation's
// own report is that one; a missing or different exception would add a second from EXPECT_THROW
// and fail the test.
TEST(ChannelPublicationPersistenceTestValue, EveryOperationReportsItselfThenThrows) {
    const auto publications = ChannelPublicationPersistenceKey::testValue();
    const platform::UUID id;
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(publications.store(id, lastfm, std::nullopt, std::nullopt),
                                         platform::UnimplementedError),
                            "ChannelPublicationPersistence.store");
    EXPECT_NONFATAL_FAILURE(
        EXPECT_THROW(publications.updateExternalID(id, lastfm, "x"), platform::UnimplementedError),
        "ChannelPublicationPersistence.updateExternalID");
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(publications.fetch(id, lastfm), platform::UnimplementedError),
                            "ChannelPublicationPersistence.fetch");
    EXPECT_NONFATAL_FAILURE(
        EXPECT_THROW(publications.fetchExternalID(id, lastfm), platform::UnimplementedError),
        "ChannelPublicationPersistence.fetchExternalID");
    // The reported name differs from the field's because delete is a reserved word in C++ and
    // cannot name a member.
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(publications.remove(id, lastfm), platform::UnimplementedError),
                            "ChannelPublicationPersistence.delete");
    EXPECT_NONFATAL_FAILURE(
        EXPECT_THROW(publications.deleteAllForInstance(lastfm), platform::UnimplementedError),
        "ChannelPublicationPersistence.deleteAllForInstance");
}

} // namespace
} // namespace orvell
