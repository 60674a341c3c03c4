/*
 * Drives ChannelHealthService over a test database, with a registry and a main queue that the
 * tests steer themselves. A test sets the enabled instances, inserts outbox entries and calls
 * recomputeAndDeliver(), which runs a pass to its end and then drains the main queue; results are
 * read after that drain, since until then they are still on their way. The service is made by the
 * first call of service(), so whatever its first pass should meet, such as a registry that is not
 * ready, has to be set before. Passes run on another thread, which is why TestRegistry guards its
 * state with a mutex and lets a test wait for a pass to start.
 */
#include "core/services/ChannelHealthService.h"

#include "core/database/ChannelOutbox.h"
#include "core/database/ChannelPublication.h"
#include "core/events/AppEvents.h"
#include "core/persistence/testing/PersistenceTestDatabase.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/log/CapturingSystemLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvell::testing {
namespace {

using namespace std::chrono_literals;

// Only its identifier matters to the health service.
class IdleChannel final : public OutputChannel {
public:
    explicit IdleChannel(const std::string& instanceID)
        : OutputChannel(ChannelInstanceID{instanceID}, instanceID) {}
    // Dereferenced without a check, so an instance here needs an identifier that yields a channel
    // type, such as "lastfm" or "lbCompatible:0A1B".
    ChannelType channelType() const override { return *instanceID().channelType(); }
    bool isConfigured() const override { return true; }
    std::vector<ChannelTrackAction> trackActions() const override { return {}; }
    void write(const TrackWithContext&, std::stop_token) const override {}
};

// A registry whose enabled instances the test sets, which becomes ready when the test says so and
// counts the passes (each pass asks for the enabled instances once).
class TestRegistry {
public:
    // Starts from the registry's test value and replaces two of its functions. Both capture this
    // object, so it has to outlive every copy of the returned registry and the service that uses
    // it.
    ChannelRegistry value() {
        auto registry = ChannelRegistryKey::testValue();
        registry.enabledInstances = [this] {
            std::lock_guard lock(mutex_);
            // A pass that ends before it asks for the instances is not counted, which the test
            // without a database relies on.
            ++passes_;
            changed_.notify_all();
            return enabled_;
        };
        registry.waitUntilReady = [this](std::stop_token stop) {
            std::unique_lock lock(mutex_);
            // The stop token ends this wait too, so a first pass waiting for a registry that never
            // becomes ready can still be cancelled.
            changed_.wait(lock, stop, [this] { return ready_; });
        };
        return registry;
    }

    // Replaces the whole list but asks for no pass; the change shows in the next pass that reads
    // it.
    void setEnabled(const std::vector<std::string>& instanceIDs) {
        std::lock_guard lock(mutex_);
        enabled_.clear();
        for (const auto& id : instanceIDs)
            enabled_.push_back(std::make_shared<IdleChannel>(id));
    }
    // Wakes nobody, so it suits the time before the service exists. To release a first pass that
    // is already waiting, use becomeReady().
    void setReady(bool ready) {
        std::lock_guard lock(mutex_);
        ready_ = ready;
    }
    void becomeReady() {
        std::lock_guard lock(mutex_);
        ready_ = true;
        changed_.notify_all();
    }
    int passes() const {
        std::lock_guard lock(mutex_);
        return passes_;
    }
    // The passes run on the service's own thread; this waits for them to have started.
    bool waitForPasses(int count) {
        // Gives up after ten seconds and returns false, so a missing pass fails the test and does
        // not hang it. True means that the passes have started, not that their results are there.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return passes_ >= count; });
    }

private:
    mutable std::mutex mutex_;
    // The _any variant is needed for the wait with a stop token. Waiters for readiness and waiters
    // for a pass count share it, hence notify_all() at both places.
    std::condition_variable_any changed_;
    std::vector<OutputChannelPtr> enabled_;
    // Ready from the start, so that a test which does not care about loading gets its first pass
    // at once.
    bool ready_ = true;
    int passes_ = 0;
};

class ChannelHealthServiceTest : public PersistenceTest {
protected:
    // The one listen that the outbox entries of these tests belong to.
    ChannelHealthServiceTest() { listen = addListenSecondsAgo(1, 60); }

    // Made late so that a test can first fill the registry and the outbox. Later calls return the
    // same service, with the results of its earlier passes.
    ChannelHealthService& service() {
        if (!service_) service_.emplace(&database.queue());
        return *service_;
    }

    // An entry attempted `minute` minutes into the day; none leaves the attempt time empty.
    void addEntry(const std::string& instanceID, OutboxStatus status, std::optional<int> minute,
                  std::optional<std::string> message = std::nullopt) {
        // The number goes into the last byte of the identifier and is not reset when a test
        // empties the table, so identifiers stay distinct for up to 256 entries in one test.
        ++entryNumber_;
        platform::UUID::Bytes bytes{};
        bytes.front() = 0xBB;
        bytes.back() = entryNumber_;
        // The attempt time counts from nowMilliseconds: minute 2 gives nowMilliseconds + 120,000.
        // A larger minute therefore means a later attempt, whatever the order of insertion.
        database.insert(ChannelOutbox{
            .id = platform::UUID(bytes),
            .listenID = listen.id,
            .channelID = ChannelInstanceID{instanceID},
            .status = status,
            .attempts = status == OutboxStatus::failed ? 3 : 0,
            .lastAttemptAt = minute ? std::optional(date(nowMilliseconds + *minute * 60'000)) : std::nullopt,
            .errorMessage = std::move(message),
        });
    }

    // recompute() queues behind the passes that earlier events asked for and returns when its own
    // has finished, so the drain delivers the results of all of them.
    void recomputeAndDeliver() {
        service().recompute();
        drainMainQueue();
    }
    static void drainMainQueue() {
        // The cast is unchecked: it needs the shared main queue to be the manual one while these
        // tests run.
        static_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain();
    }

    // Members are destroyed in reverse order, so the service goes first, then the scope that
    // installed the registry, then the registry that the installed functions point to. Keep
    // service_ declared after the other two.
    TestRegistry registry;
    platform::DependencyScope registryScope{
        [this](platform::DependencyValues& values) { values.set<ChannelRegistryKey>(registry.value()); }};
    ListenEvent listen;
    std::optional<ChannelHealthService> service_;

private:
    std::uint8_t entryNumber_ = 0;
};

// One outbox history and the verdict expected from it. lastError is empty both for a working
// instance and for a broken one whose latest failure has no message.
struct HistoryCase {
    std::string name;
    // Status, attempt minute and message of each entry of "lastfm".
    std::vector<std::tuple<OutboxStatus, std::optional<int>, std::optional<std::string>>> entries;
    bool broken;
    std::optional<std::string> lastError;
};

// A failed entry is one that stopped for the user, so one is enough to tell.
TEST_F(ChannelHealthServiceTest, JudgesAnInstanceByItsLatestFinishedEntry) {
    using enum OutboxStatus;
    // Two cases show how the latest entry decides. With failures at minutes 1 and 2 and a
    // completion at 3, the completion wins and nothing is broken. With "e1" at minute 1 and a
    // failure without a message at 2, the instance is broken but has no error, since the older
    // message is not used in its place.
    const std::vector<HistoryCase> cases{
        {"no entries", {}, false, std::nullopt},
        {"one stopped entry", {{failed, 1, "e1"}}, true, "e1"},
        {"latest failure without message", {{failed, 1, "e1"}, {failed, 2, {}}}, true, std::nullopt},
        {"latest completed", {{failed, 1, "e1"}, {failed, 2, "e2"}, {completed, 3, {}}}, false, std::nullopt},
        {"older completion does not count", {{completed, 1, {}}, {failed, 2, "e2"}}, true, "e2"},
        {"pending and in flight are not finished",
         {{completed, 1, {}}, {failed, 2, "e2"}, {pending, 4, {}}, {inFlight, 5, {}}},
         true,
         "e2"},
        {"entries pending after failed attempts are not stopped",
         {{pending, 1, "down"}},
         false,
         std::nullopt},
        {"unattempted entries come last", {{completed, {}, {}}, {failed, 1, "e1"}}, true, "e1"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Only the rows are cleared between cases; the service keeps its results. A case that
        // expects a working instance after a broken one thus also checks that the pass takes the
        // old verdict back.
        database.queue().write([](platform::Database& db) { db.execute("DELETE FROM channel_outbox"); });
        registry.setEnabled({"lastfm"});
        for (const auto& [status, minute, message] : testCase.entries)
            addEntry("lastfm", status, minute, message);

        recomputeAndDeliver();

        EXPECT_EQ(service().brokenInstances().contains(ChannelInstanceID{"lastfm"}), testCase.broken);
        const auto error = service().lastErrors().find(ChannelInstanceID{"lastfm"});
        // Turns a missing map entry into an empty optional, so one comparison covers both the
        // absent and the present message.
        EXPECT_EQ(error == service().lastErrors().end() ? std::nullopt : std::optional(error->second),
                  testCase.lastError);
    }
}

// The user's publication by hand (from History or the menu) is the retry of an entry that stopped.
TEST_F(ChannelHealthServiceTest, AStoppedEntryWhoseListenWasPublishedByHandNoLongerCounts) {
    registry.setEnabled({"lastfm", "maloja"});
    addEntry("lastfm", OutboxStatus::failed, 1, "Last.fm session has expired");
    addEntry("maloja", OutboxStatus::failed, 1, "Maloja API key is invalid");
    recomputeAndDeliver();
    ASSERT_EQ(service().brokenInstances().size(), 2u);

    // The failed outbox entry itself stays in the table, so this publication alone can take
    // "lastfm" out of the set. "maloja" has the same failure without a publication and stays
    // broken.
    database.insert(ChannelPublication{.id = recordID(50),
                                       .listenID = listen.id,
                                       .channelID = ChannelInstanceID{"lastfm"},
                                       .publishedAt = date(nowMilliseconds)});
    // The post asks for a pass of its own; the one below runs behind it, so both are done when the
    // results are checked.
    platform::EventBus::shared().post(AppEvents::channelPublicationStored());
    recomputeAndDeliver();

    EXPECT_EQ(service().brokenInstances(), std::set{ChannelInstanceID{"maloja"}});
}

TEST_F(ChannelHealthServiceTest, CountsOnlyTheInstancesOwnEntries) {
    // One identifier is the beginning of the other, so matching by type or by prefix would mix
    // their entries. The completion at minute 4 is the latest of all four and would then hide the
    // three failures of "lbCompatible:0A1B".
    registry.setEnabled({"lbCompatible", "lbCompatible:0A1B"});
    for (int minute = 1; minute <= 3; ++minute)
        addEntry("lbCompatible:0A1B", OutboxStatus::failed, minute, "Server unreachable");
    addEntry("lbCompatible", OutboxStatus::completed, 4);

    recomputeAndDeliver();

    EXPECT_EQ(service().brokenInstances(), std::set{ChannelInstanceID{"lbCompatible:0A1B"}});
    EXPECT_EQ(service().lastErrors(), (std::map<ChannelInstanceID, std::string>{
                                          {ChannelInstanceID{"lbCompatible:0A1B"}, "Server unreachable"}}));
}

TEST_F(ChannelHealthServiceTest, EventsClearARecoveredOrDisabledInstance) {
    registry.setEnabled({"lastfm", "rocksky"});
    for (int minute = 1; minute <= 3; ++minute) {
        addEntry("lastfm", OutboxStatus::failed, minute, "Invalid session key");
        addEntry("rocksky", OutboxStatus::failed, minute, "Unauthorized");
    }
    recomputeAndDeliver();
    ASSERT_EQ(service().brokenInstances().size(), 2u);

    // Minute 10 is later than the failures at 1 to 3, so "lastfm" recovers through its own
    // history.
    addEntry("lastfm", OutboxStatus::completed, 10);
    platform::EventBus::shared().post(AppEvents::trackPublished(), listen.id);
    // "rocksky" still has its failures in the outbox and leaves the results only because it is no
    // longer enabled. The list changes before the event is posted, so that the pass this event
    // asks for sees it.
    registry.setEnabled({"lastfm"});
    platform::EventBus::shared().post(AppEvents::channelConfigurationChanged());
    recomputeAndDeliver();

    EXPECT_TRUE(service().brokenInstances().empty());
    EXPECT_TRUE(service().lastErrors().empty());
}

TEST_F(ChannelHealthServiceTest, NoEnabledInstanceEmptiesBothResults) {
    registry.setEnabled({"lastfm"});
    for (int minute = 1; minute <= 3; ++minute)
        addEntry("lastfm", OutboxStatus::failed, minute, "down");
    recomputeAndDeliver();
    ASSERT_FALSE(service().brokenInstances().empty());

    // The failed rows remain, so this tells a disabled instance, which is dropped, from an
    // unreadable one, whose last state is kept.
    registry.setEnabled({});
    recomputeAndDeliver();

    EXPECT_TRUE(service().brokenInstances().empty());
    EXPECT_TRUE(service().lastErrors().empty());
}

TEST_F(ChannelHealthServiceTest, TellsObserversOnlyWhenTheBrokenSetChanges) {
    registry.setEnabled({"lastfm"});
    int notifications = 0;
    // The service holds its observers weakly, so the returned observation has to be kept for as
    // long as calls are expected.
    const auto observation = service().observeBrokenInstances([&] { ++notifications; });
    recomputeAndDeliver();
    // The set was empty before the pass and is empty after it, so there is nothing to tell.
    EXPECT_EQ(notifications, 0);

    for (int minute = 1; minute <= 3; ++minute)
        addEntry("lastfm", OutboxStatus::failed, minute, "first");
    recomputeAndDeliver();
    EXPECT_EQ(notifications, 1);

    // A newer failure changes the message from "first" to "second" but leaves the set at "lastfm",
    // so the count stays at 1 while lastErrors() moves on.
    addEntry("lastfm", OutboxStatus::failed, 4, "second");
    recomputeAndDeliver();
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(service().lastErrors().at(ChannelInstanceID{"lastfm"}), "second");
}

TEST_F(ChannelHealthServiceTest, AnUnreadableOutboxKeepsTheInstancesLastState) {
    platform::ScopedCapturingSystemLog systemLog;
    registry.setEnabled({"lastfm", "rocksky"});
    for (int minute = 1; minute <= 3; ++minute)
        addEntry("lastfm", OutboxStatus::failed, minute, "Invalid session key");
    recomputeAndDeliver();
    ASSERT_TRUE(service().brokenInstances().contains(ChannelInstanceID{"lastfm"}));

    // An attempt time that is no date makes the instance's rows undecodable.
    database.queue().write([](platform::Database& db) {
        db.execute("UPDATE channel_outbox SET last_attempt_at = 'not a date' WHERE channel_id = 'lastfm'");
    });
    // New failures for another instance show that one unreadable instance does not stop the pass
    // for the rest: "rocksky" becomes broken in the same pass that carries "lastfm" over.
    for (int minute = 1; minute <= 3; ++minute)
        addEntry("rocksky", OutboxStatus::failed, minute, "Unauthorized");
    recomputeAndDeliver();

    EXPECT_EQ(service().brokenInstances(),
              (std::set{ChannelInstanceID{"lastfm"}, ChannelInstanceID{"rocksky"}}));
    EXPECT_EQ(service().lastErrors().at(ChannelInstanceID{"lastfm"}), "Invalid session key");
    const auto lines = systemLog.entries();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().level, platform::SystemLogLevel::error);
    EXPECT_EQ(lines.back().category, ChannelHealthService::category);
    // Only the beginning is compared, since the rest is the text of the database error.
    EXPECT_TRUE(lines.back().message.starts_with("Failed to compute channel health for lastfm: "))
        << lines.back().message;
}

TEST_F(ChannelHealthServiceTest, FirstPassWaitsForTheRegistryAndEveryEventGetsAPass) {
    registry.setEnabled({"lastfm"});
    for (int minute = 1; minute <= 3; ++minute)
        addEntry("lastfm", OutboxStatus::failed, minute, "down");
    // Has to come before service(), because the first pass starts as soon as a ready registry lets
    // it.
    registry.setReady(false);
    service();
    EXPECT_EQ(registry.passes(), 0);

    registry.becomeReady();
    // The first pass has started by now but may not have finished; recompute() queues behind it,
    // which makes two passes in all.
    ASSERT_TRUE(registry.waitForPasses(1));
    service().recompute();
    drainMainQueue();
    EXPECT_EQ(service().brokenInstances(), std::set{ChannelInstanceID{"lastfm"}});
    EXPECT_EQ(registry.passes(), 2);

    // Three of these events ask for a pass and trackEnriched does not. With the two passes before
    // and the recompute() below that gives 2 + 3 + 1 = 6, which also shows that passes asked for
    // in quick succession are not merged.
    for (const auto& name : {AppEvents::channelPublicationStored(), AppEvents::channelPublishFailed(),
                             AppEvents::trackPublished(), AppEvents::trackEnriched()}) {
        platform::EventBus::shared().post(name);
    }
    service().recompute();
    EXPECT_EQ(registry.passes(), 6);
}

TEST_F(ChannelHealthServiceTest, WithoutADatabaseTestRunsComputeNothing) {
    registry.setEnabled({"lastfm"});
    for (int minute = 1; minute <= 3; ++minute)
        addEntry("lastfm", OutboxStatus::failed, minute, "down");
    // A separate service with no database. The fixture's own is never made in this test, so the
    // registry's counter could only be raised by this one.
    ChannelHealthService processWide(nullptr);

    processWide.recompute();
    drainMainQueue();

    EXPECT_TRUE(processWide.brokenInstances().empty());
    EXPECT_EQ(registry.passes(), 0);
}

} // namespace
} // namespace orvell::testing
