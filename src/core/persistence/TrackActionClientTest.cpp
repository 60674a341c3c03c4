/*
 * Tests the track action client with a recorder in place of the global track actions, a recording
 * error handler and a test database behind the persistence dependency. The tests call an operation
 * of the client and then compare what the two recorders hold: which actions arrived, in what order
 * and with which context, and which errors were reported. The key's live and test values are
 * checked the same way.
 */
#include "core/persistence/TrackActionClient.h"

#include "core/persistence/RecognitionPersistence.h"
#include "core/persistence/testing/PersistenceTestDatabase.h"
#include "platform/database/DatabaseError.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvell {
namespace {

using testing::date;

// Appends each call to one list, so the order across the three actions can be checked as well as
// their contexts. The mutex guards that list for both writing and reading.
class RecordingTrackActions final : public GlobalTrackActions {
public:
    struct Call {
        std::string action;
        TrackWithContext context;

        // Lets whole call lists be compared with ==, action name and context included.
        friend bool operator==(const Call&, const Call&) = default;
    };

    void likeTrack(const TrackWithContext& context) override { record("like", context); }
    void unlikeTrack(const TrackWithContext& context) override { record("unlike", context); }
    void forgetTrack(const TrackWithContext& context) override { record("forget", context); }

    // Returns a copy made under the lock, so the caller can go through it while further calls are
    // recorded.
    std::vector<Call> calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void record(std::string action, const TrackWithContext& context) {
        const std::lock_guard lock(mutex_);
        calls_.push_back({std::move(action), context});
    }

    // Mutable because the const calls() has to lock it.
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

class TrackActionClientTest : public testing::PersistenceTest {
protected:
    // Members are initialized in the order of their declaration, and the later ones use the
    // earlier: the client needs both recorders, the listen needs the track, and the context needs
    // both. Keep that order when adding members.
    std::shared_ptr<RecordingTrackActions> actions = std::make_shared<RecordingTrackActions>();
    std::shared_ptr<plintha::RecordingErrorHandler> errorHandler =
        std::make_shared<plintha::RecordingErrorHandler>();
    TrackActionClient client = TrackActionClient::live([actions = actions] { return actions; }, errorHandler);

    const Track track = addTrack(1, "Roads");
    const ListenEvent listen = addListen(11, track, date(2'000));
    const TrackWithContext context{.track = track, .listen = listen};
    // forgetListen looks up its persistence when it is called, not when the client is built, so
    // this scope has to be open while a test runs; that it comes after the client does not matter.
    platform::DependencyScope persistence{[this](platform::DependencyValues& values) {
        values.set<RecognitionPersistenceKey>(RecognitionPersistence::live(database.queue()));
    }};
};

TEST_F(TrackActionClientTest, HandsEachActionWithItsContextToTheGlobalTrackActions) {
    client.likeTrack(context);
    client.unlikeTrack(context);
    client.forgetTrack(context);

    EXPECT_EQ(actions->calls(), (std::vector<RecordingTrackActions::Call>{
                                    {"like", context}, {"unlike", context}, {"forget", context}}));
}

TEST_F(TrackActionClientTest, ForgettingAStoredListenByIdentifierForgetsItsContext) {
    client.forgetListen(listen.id);

    EXPECT_EQ(actions->calls(), (std::vector<RecordingTrackActions::Call>{{"forget", context}}));
    EXPECT_TRUE(errorHandler->reports().empty());
}

// The fixture adds listen 11 only, so the lookup of 12 succeeds with an empty result. That is a
// different path from a failed read: no action and no report either.
TEST_F(TrackActionClientTest, ForgettingAListenThatIsNotStoredDoesNothing) {
    client.forgetListen(recordID(12));

    EXPECT_TRUE(actions->calls().empty());
    EXPECT_TRUE(errorHandler->reports().empty());
}

TEST_F(TrackActionClientTest, FailedLookupIsReportedAndForgetsNothing) {
    const auto listenID = *platform::UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    // Opened inside the fixture's scope, this one takes precedence for the rest of the test, so
    // the lookup throws instead of reading the database.
    const platform::DependencyScope scope([&](platform::DependencyValues& values) {
        auto persistence = RecognitionPersistenceKey::testValue();
        persistence.fetchListenWithContext = [](const platform::UUID&) -> std::optional<TrackWithContext> {
            throw platform::DatabaseError(SQLITE_BUSY, "database is locked");
        };
        values.set<RecognitionPersistenceKey>(persistence);
    });

    client.forgetListen(listenID);

    EXPECT_TRUE(actions->calls().empty());
    const auto reports = errorHandler->reports();
    ASSERT_EQ(reports.size(), 1u);
    // The 5 is the value of SQLITE_BUSY, the code thrown above.
    EXPECT_EQ(reports[0].what, "SQLite error 5: database is locked");
    // The identifier was parsed from lower case but is reported in upper case, the form that
    // toString gives.
    EXPECT_EQ(reports[0].metadata,
              (plintha::ErrorMetadata{{"listenID", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
                                      {"operation", "forgetListen"}}));
}

TEST_F(TrackActionClientTest, LiveValueFailsUntilTheApplicationSetsOne) {
    // The exception comes from the call to likeTrack, as liveValue itself returns normally.
    EXPECT_THROW(TrackActionClientKey::liveValue().likeTrack(context), std::logic_error);

    platform::withDependencies(
        [this](platform::DependencyValues& values) { values.set<TrackActionClientKey>(client); },
        [this] { platform::dependency<TrackActionClientKey>().likeTrack(context); });

    // Exactly one entry: the call that threw never reached the recorder, and the one made through
    // the dependency did.
    EXPECT_EQ(actions->calls(), (std::vector<RecordingTrackActions::Call>{{"like", context}}));
}

TEST_F(TrackActionClientTest, TestValueDoesNothing) {
    const auto testValue = TrackActionClientKey::testValue();

    testValue.likeTrack(context);
    testValue.unlikeTrack(context);
    testValue.forgetTrack(context);
    testValue.forgetListen(listen.id);

    EXPECT_TRUE(actions->calls().empty());
}

} // namespace
} // namespace orvell
