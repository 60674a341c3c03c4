/*
 * Drives the service through its two delegate roles with no real updater: a fake driver records
 * the requests, and the tests play the updater's callbacks by hand. The fixture's cycle helper
 * runs the callbacks in the order the service relies on, which is choosing, reporting, then
 * finishing. Tests compare the recorded driver calls, the published availability and the drained
 * events. The mapper is tested by itself at the end.
 */
#include "core/updates/SparkleUpdateService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

using namespace std::chrono;
using platform::AppcastItem;
using platform::UpdateCheckKind;
using platform::UpdaterError;
using platform::UpdaterErrorCode;

// A fixed clock value, so that upToDate(now) can be compared for equality.
const platform::Date now = sys_days(2026y / March / 1) + 9h;

// Records what the service asks of the updater and lets the test answer as the updater would.
class FakeDriver final : public SparkleUpdaterDriving {
public:
    // Holds a reference to the fixture's list, because the service owns the driver and the test
    // still has to read the calls.
    FakeDriver(std::vector<std::string>& calls) : calls_(calls) {}
    void startUpdater() override { calls_.push_back("start"); }
    void checkForUpdates() override { calls_.push_back("interface"); }
    void checkForUpdatesInBackground() override { calls_.push_back("background"); }
    void checkForUpdateInformation() override { calls_.push_back("information"); }

private:
    std::vector<std::string>& calls_;
};

// The version also makes up the address, so two items with the same version map to the same
// release id.
AppcastItem item(std::string version, bool critical = false) {
    return AppcastItem{.versionString = version,
                       .displayVersionString = "v" + version,
                       .fileURL = "https://example.com/" + version,
                       .isCriticalUpdate = critical};
}

// Gives each test a started service whose current version is 200, with an empty channel set, an
// event stream and an empty call list.
class SparkleUpdateServiceTest : public testing::Test {
protected:
    SparkleUpdateServiceTest() {
        service = std::make_shared<SparkleUpdateService>(
            "200", std::set<std::string>{}, [] { return now; },
            [this](platform::UpdaterDelegate&, platform::UserDriverDelegate& delegate) {
                // The service owns the delegate; the raw pointer lets tests make the calls the
                // updater's window would make.
                userDriver = &delegate;
                return std::make_unique<FakeDriver>(driverCalls);
            });
        // Subscribed before the service starts, so the stream is in place for whatever a test
        // triggers.
        stream = service->events();
        service->start();
        // Drops the "start" entry, so tests see only the calls they cause themselves.
        driverCalls.clear();
    }

    // Drains the stream until it has no event ready, so each call returns what was published since
    // the last one. A bare call is used to discard earlier events.
    std::vector<UpdateServiceEvent> events() {
        std::vector<UpdateServiceEvent> taken;
        while (auto event = stream.next())
            taken.push_back(std::move(*event));
        return taken;
    }

    // One updater cycle over a feed: the service chooses, the updater reports what it found.
    void cycle(UpdateCheckKind kind, const std::vector<AppcastItem>& items) {
        const auto chosen = service->bestValidUpdate(platform::Appcast{items});
        // Both nullopt and the empty item count as nothing found. The cycle then ends with the
        // noUpdateFound error, which the service must not take for a failure, as the outcome is
        // already published.
        if (chosen && !chosen->isEmpty) {
            service->didFindValidUpdate(*chosen);
            service->didFinishUpdateCycle(kind, std::nullopt);
        } else {
            const UpdaterError none{UpdaterErrorCode::noUpdateFound, "none"};
            service->didNotFindUpdate(none);
            service->didFinishUpdateCycle(kind, none);
        }
    }

    static UpdateServiceEvent changed(UpdateAvailability availability) {
        return {UpdateServiceEvent::AvailabilityChanged{std::move(availability)}};
    }

    // Goes through the real mapper, so expected releases carry the same id and fields as those the
    // service publishes.
    UpdateRelease release(const std::string& version, bool critical = false) const {
        return SparkleReleaseMapper().map(item(version, critical));
    }

    // Declared before the service and therefore destroyed after it, which keeps the driver's
    // reference valid for the driver's whole life.
    std::vector<std::string> driverCalls;
    platform::UserDriverDelegate* userDriver = nullptr;
    std::shared_ptr<SparkleUpdateService> service;
    EventStream<UpdateServiceEvent> stream;
};

TEST_F(SparkleUpdateServiceTest, ACheckRequestFollowsTheDiscoveryAndSessionFlags) {
    service->checkForUpdates(UpdateCheckOrigin::scheduled);
    EXPECT_EQ(driverCalls, std::vector<std::string>{"background"});
    EXPECT_EQ(events(), std::vector{changed(UpdateAvailability::checking(UpdateCheckOrigin::scheduled))});
    // The scheduled check is still running, so this request changes neither the origin nor the
    // availability, and the driver is not called.
    service->checkForUpdates(UpdateCheckOrigin::userInitiated);
    EXPECT_EQ(service->availability(), UpdateAvailability::checking(UpdateCheckOrigin::scheduled));
    EXPECT_EQ(driverCalls.size(), 1u) << "dropped while discovery runs";
    cycle(UpdateCheckKind::updatesInBackground, {});
    events();

    // Passing true means the updater shows the update itself, which opens a session without any
    // check having been requested.
    userDriver->willHandleShowingUpdate(true, item("300"), {.userInitiated = false});
    ASSERT_TRUE(service->isUpdateSessionActive());
    driverCalls.clear();
    // With a session open the scheduled request does nothing and the user's one asks for the
    // window, hence a single "interface" call and no events.
    service->checkForUpdates(UpdateCheckOrigin::scheduled);
    service->checkForUpdates(UpdateCheckOrigin::userInitiated);
    EXPECT_EQ(driverCalls, std::vector<std::string>{"interface"});
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(service->isDiscoveryActive());
}

TEST_F(SparkleUpdateServiceTest, AUsersCheckThatFindsAnUpdateProbesSilentlyThenOpensTheWindow) {
    service->checkForUpdates(UpdateCheckOrigin::userInitiated);
    EXPECT_EQ(driverCalls, std::vector<std::string>{"information"});
    // The policy picks 300 over 250. The outcome arrives while discovery is active, so "interface"
    // is recorded only when the cycle's end is reported.
    cycle(UpdateCheckKind::updateInformation, {item("250"), item("300")});
    EXPECT_EQ(driverCalls, (std::vector<std::string>{"information", "interface"}));
    EXPECT_TRUE(service->isUpdateSessionActive());
    EXPECT_FALSE(service->isDiscoveryActive());

    // The window runs a cycle of its own, which publishes the same installable release again. That
    // is why the expected events hold it twice.
    cycle(UpdateCheckKind::updates, {item("250"), item("300")});
    EXPECT_EQ(driverCalls.size(), 2u) << "the open session needs no second window";
    userDriver->willHandleShowingUpdate(true, item("300"), {.userInitiated = true});
    userDriver->willFinishUpdateSession();
    EXPECT_FALSE(service->isUpdateSessionActive());
    const auto installable = UpdateAvailability::installable(release("300"));
    EXPECT_EQ(events(), (std::vector{changed(UpdateAvailability::checking(UpdateCheckOrigin::userInitiated)),
                                     changed(installable), changed(installable),
                                     UpdateServiceEvent{UpdateServiceEvent::SessionFinished{}}}));
}

TEST_F(SparkleUpdateServiceTest, AUsersCheckWithNothingNewerIsUpToDateWithoutAWindow) {
    service->checkForUpdates(UpdateCheckOrigin::userInitiated);
    // Neither 200 nor 150 is newer than the current 200, so the outcome is upToDate and no window
    // is asked for.
    cycle(UpdateCheckKind::updateInformation, {item("200"), item("150")});
    EXPECT_EQ(service->availability(), UpdateAvailability::upToDate(now));
    EXPECT_EQ(driverCalls, std::vector<std::string>{"information"});
    EXPECT_FALSE(service->isDiscoveryActive());
}

TEST_F(SparkleUpdateServiceTest, ACycleEndingWithAnErrorBeforeAnOutcomeFails) {
    // No outcome is reported before the error, so the availability is still "checking" when the
    // cycle ends. The second round also shows that a failed check does not block the next one.
    for (const auto origin : {UpdateCheckOrigin::userInitiated, UpdateCheckOrigin::scheduled}) {
        service->checkForUpdates(origin);
        service->didFinishUpdateCycle(UpdateCheckKind::updateInformation,
                                      UpdaterError{UpdaterErrorCode::invalidFeed, "bad"});
        EXPECT_EQ(service->availability(), UpdateAvailability::failed(UpdateCheckFailure::unavailable));
        EXPECT_FALSE(service->isDiscoveryActive());
    }
    // No check is running now, so the error is ignored. The four events are "checking" and
    // "failed" for each of the two origins.
    service->didFinishUpdateCycle(UpdateCheckKind::updatesInBackground,
                                  UpdaterError{UpdaterErrorCode::invalidFeed, "x"});
    EXPECT_EQ(events().size(), 4u) << "an error of the updater's own cycle is never published";
}

TEST_F(SparkleUpdateServiceTest, ARefusedRequestReturnsToThePreviousAvailabilityAndALaterCheckRuns) {
    service->checkForUpdates(UpdateCheckOrigin::userInitiated);
    // Sets upToDate as the availability that the refused check has to return to.
    cycle(UpdateCheckKind::updateInformation, {});
    events();
    service->checkForUpdates(UpdateCheckOrigin::userInitiated);
    // The second check has published "checking" but has no outcome; the refusal puts upToDate back
    // and publishes it as a change.
    service->didFinishUpdateCycle(UpdateCheckKind::updateInformation,
                                  UpdaterError{UpdaterErrorCode::checkInProgress, "busy"});
    EXPECT_EQ(service->availability(), UpdateAvailability::upToDate(now));
    EXPECT_FALSE(service->isDiscoveryActive());
    EXPECT_EQ(events().back(), changed(UpdateAvailability::upToDate(now)));

    driverCalls.clear();
    // Reaches the driver only because the refusal cleared the discovery flag; otherwise the
    // request would be dropped.
    service->checkForUpdates(UpdateCheckOrigin::userInitiated);
    EXPECT_EQ(driverCalls, std::vector<std::string>{"information"});
}

TEST_F(SparkleUpdateServiceTest, ARefusedWindowDoesNotLeaveTheSessionOpen) {
    service->checkForUpdates(UpdateCheckOrigin::userInitiated);
    cycle(UpdateCheckKind::updateInformation, {item("300")});
    ASSERT_TRUE(service->isUpdateSessionActive());
    // The session flag was raised when the window was requested, but no user-driver call confirmed
    // a session, so the refusal lowers it again.
    service->didFinishUpdateCycle(UpdateCheckKind::updates,
                                  UpdaterError{UpdaterErrorCode::checkInProgress, "busy"});
    EXPECT_FALSE(service->isUpdateSessionActive());
}

TEST_F(SparkleUpdateServiceTest, AReleaseTheUpdaterRejectsIsNeverPublishedAsInstallable) {
    service->checkForUpdates(UpdateCheckOrigin::userInitiated);
    // Stages 300 as installable without publishing it. The not-found report then discards it, and
    // the policy's answer for an empty list, upToDate, is published instead.
    ASSERT_TRUE(service->bestValidUpdate(platform::Appcast{{item("300")}}));
    const UpdaterError none{UpdaterErrorCode::noUpdateFound, "none"};
    service->didNotFindUpdate(none);
    service->didFinishUpdateCycle(UpdateCheckKind::updateInformation, none);
    EXPECT_EQ(service->availability(), UpdateAvailability::upToDate(now));
    // No window is requested, since the rejected release never became the outcome of the user's
    // check.
    EXPECT_EQ(driverCalls, std::vector<std::string>{"information"});
}

TEST_F(SparkleUpdateServiceTest, AScheduledOrdinaryUpdateIsAnnouncedOnceAndHandedToTheApplication) {
    service->checkForUpdates(UpdateCheckOrigin::scheduled);
    const auto r = release("300");
    cycle(UpdateCheckKind::updatesInBackground, {item("300")});
    // False hands the update to the application. The next call reports that handover, which marks
    // a session active so that a user's request can reach it.
    ASSERT_FALSE(userDriver->shouldHandleShowingScheduledUpdate(item("300"), false));
    userDriver->willHandleShowingUpdate(false, item("300"), {.userInitiated = false});
    EXPECT_TRUE(service->isUpdateSessionActive());

    driverCalls.clear();
    service->checkForUpdates(UpdateCheckOrigin::userInitiated);
    EXPECT_EQ(driverCalls, std::vector<std::string>{"interface"});
    userDriver->didReceiveUserAttention(item("300"));
    // ScheduledUpdateFound appears once: the cycle announced 300, and the handover finds the same
    // id remembered. The user's request adds no event because it only brings the session forward.
    EXPECT_EQ(events(), (std::vector{changed(UpdateAvailability::checking(UpdateCheckOrigin::scheduled)),
                                     changed(UpdateAvailability::installable(r)),
                                     UpdateServiceEvent{UpdateServiceEvent::ScheduledUpdateFound{r}},
                                     UpdateServiceEvent{UpdateServiceEvent::AttentionReceived{r.id}}}));
}

TEST_F(SparkleUpdateServiceTest, ACriticalScheduledUpdateIsShownByTheUpdaterWithoutAnAnnouncement) {
    service->checkForUpdates(UpdateCheckOrigin::scheduled);
    // The outcome is published as an availability change, but a critical release is left out of
    // the announcement because the updater shows it.
    cycle(UpdateCheckKind::updatesInBackground, {item("300", true)});
    ASSERT_TRUE(userDriver->shouldHandleShowingScheduledUpdate(item("300", true), false));
    userDriver->willHandleShowingUpdate(true, item("300", true), {.userInitiated = false});
    EXPECT_TRUE(service->isUpdateSessionActive());
    for (const auto& event : events())
        EXPECT_FALSE(std::holds_alternative<UpdateServiceEvent::ScheduledUpdateFound>(event.value));
}

TEST_F(SparkleUpdateServiceTest, ScheduledResultsAreAnnouncedOnlyWhenTheyChange) {
    // Counts the announcements since the last drain; each comparison adds 0 or 1.
    const auto announcements = [this] {
        int count = 0;
        for (const auto& event : events())
            count += std::holds_alternative<UpdateServiceEvent::ScheduledUpdateFound>(event.value);
        return count;
    };
    // The updater's own schedule: no check request, outcomes by the last origin (scheduled).
    cycle(UpdateCheckKind::updatesInBackground, {item("300")});
    EXPECT_EQ(announcements(), 1);
    // The same result as the remembered one, so nothing is announced.
    cycle(UpdateCheckKind::updatesInBackground, {item("300")});
    EXPECT_EQ(announcements(), 0);
    userDriver->willHandleShowingUpdate(false, item("300"), {.userInitiated = false});
    EXPECT_EQ(announcements(), 0) << "handed over after the announcement";
    userDriver->willFinishUpdateSession();
    // 310 differs from the remembered 300 and is announced.
    cycle(UpdateCheckKind::updatesInBackground, {item("310")});
    EXPECT_EQ(announcements(), 1);
    // A cycle without an update clears the remembered 310, so finding it again counts as news.
    cycle(UpdateCheckKind::updatesInBackground, {});
    cycle(UpdateCheckKind::updatesInBackground, {item("310")});
    EXPECT_EQ(announcements(), 1);
    // The remembered release is 310, so handing over 320 announces it from the user-driver side,
    // with no cycle before it.
    userDriver->willHandleShowingUpdate(false, item("320"), {.userInitiated = false});
    EXPECT_EQ(announcements(), 1) << "a release not announced yet";
}

TEST(SparkleReleaseMapperTest, MapsTheFieldsOfAFeedItem) {
    const SparkleReleaseMapper mapper;
    // Without an address the id is the bare version, with no "|" at the end.
    EXPECT_EQ(mapper.map(AppcastItem{.versionString = "1"}).id.rawValue, "1");
    EXPECT_EQ(mapper.map(AppcastItem{.versionString = "1", .infoURL = "i"}).id.rawValue, "1|i");
    // The download address takes precedence over the information page when an item has both.
    EXPECT_EQ(mapper.map(AppcastItem{.versionString = "1", .fileURL = "f", .infoURL = "i"}).id.rawValue,
              "1|f");
    // An empty description still counts as embedded notes, so the notes address is ignored.
    EXPECT_EQ(mapper.map(AppcastItem{.itemDescription = "", .releaseNotesURL = "n"}).releaseNotes,
              UpdateRelease::ReleaseNotes(UpdateRelease::EmbeddedNotes{"", std::nullopt}));
    EXPECT_EQ(mapper.map(AppcastItem{.releaseNotesURL = "n"}).releaseNotes,
              UpdateRelease::ReleaseNotes(UpdateRelease::RemoteNotes{"n"}));
    // An item that states no limits passes; one failed check alone, as in the next two lines,
    // makes it incompatible.
    EXPECT_TRUE(mapper.map(AppcastItem{}).isCompatible);
    EXPECT_FALSE(mapper.map(AppcastItem{.maximumOperatingSystemVersionIsOK = false}).isCompatible);
    EXPECT_FALSE(mapper.map(AppcastItem{.minimumUpdateVersionIsOK = false}).isCompatible);
}

} // namespace
} // namespace orvell
