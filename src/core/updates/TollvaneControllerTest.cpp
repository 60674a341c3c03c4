/*
 * Exercises the controller against a fake service, an in-memory store and settings, and a real
 * notes file in a temporary directory. The main queue is driven by hand, so a test can look at the
 * state both before and after posted service events are applied. Several controllers built over
 * the same store play the part of successive launches. Notifications and diagnostics are gathered
 * in the fixture, while controller events are pulled from a stream that must be opened before the
 * action under test.
 */
#include "core/updates/TollvaneController.h"

#include "core/updates/testing/FakeUpdateService.h"
#include "core/updates/testing/MemoryChangelogStore.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace orvell {
namespace {

// The cast requires the shared queue in this test program to be the manual one; posted work waits
// until this runs it.
void drain() {
    static_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain();
}

// Drains first, because service events reach the controller through the queue. Reading consumes
// the events, so a second call returns just what came after the first.
std::vector<TollvaneEvent> taken(EventStream<TollvaneEvent>& stream) {
    drain();
    std::vector<TollvaneEvent> events;
    while (auto event = stream.next())
        events.push_back(std::move(*event));
    return events;
}

class TollvaneControllerTest : public testing::Test {
protected:
    // Runs after the members below are initialized, so the directory and path already exist.
    TollvaneControllerTest() { writeNotes("# What's new\n- faster\n"); }

    // Binary mode keeps "\n" as one byte on every platform, so the text and its checksum do not
    // vary. Opening the file also discards the previous notes.
    void writeNotes(const std::string& text) { std::ofstream(notes, std::ios::binary) << text; }

    // May be called repeatedly in a test: the controllers share the service, store and settings.
    // `restored` is the permission to open notes after a restored launch, not the launch context
    // itself.
    std::shared_ptr<TollvaneController> make(bool withChangelog = true, bool restored = false) {
        TollvaneConfiguration configuration{.app = {"Orvell", "co.tavrin.Orvell", "2.0", "200"}};
        if (withChangelog)
            configuration.changelog =
                ChangelogConfiguration{notes, "f682d75d", "What's New", std::nullopt, restored};
        auto controller = std::make_shared<TollvaneController>(configuration, TollvaneState::initial(),
                                                               service, store, legacy, diagnostics);
        // Replaces the observation of an earlier controller, so `notifications` goes on counting
        // for the latest one.
        observation = controller->observe([this] { ++notifications; });
        return controller;
    }

    // Version and title are left empty, yet the result matches what the controller stores, so the
    // checksum does not depend on them.
    std::string currentChecksum() const { return ChangelogDocument::load(notes, "", "").checksum; }

    // Declaration order matters below: the path is built from the directory, and the legacy source
    // from the settings.
    platform::TemporaryDirectory directory{"controller"};
    std::filesystem::path notes = directory.path() / "Changelog-Production.md";
    std::shared_ptr<FakeUpdateService> service = std::make_shared<FakeUpdateService>();
    std::shared_ptr<MemoryChangelogStore> store = std::make_shared<MemoryChangelogStore>();
    std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::inMemory();
    std::shared_ptr<LegacyChangelogSource> legacy =
        std::make_shared<UserDefaultsLegacyChangelogSource>(defaults);
    std::vector<AccessDiagnosticEvent> recorded;
    AccessDiagnostics diagnostics{[this](const AccessDiagnosticEvent& event) { recorded.push_back(event); }};
    int notifications = 0;
    // Declared last and so destroyed first, before the counter its callback increments.
    platform::StoreObservation observation;
};

TEST_F(TollvaneControllerTest, TheServiceIsSubscribedAndStartedOnceAndEveryCheckIsTheUsers) {
    auto controller = make();
    // The first check comes before the launch entry and must start the service itself. The two
    // starts after it add nothing, and with the two later checks the total is three.
    controller->checkForUpdates();
    controller->startUpdates();
    controller->start(LaunchContext::userInitiated);
    controller->checkForUpdates();
    controller->checkForUpdates();
    EXPECT_EQ(service->eventsCalls, 1);
    EXPECT_EQ(service->startCalls, 1);
    EXPECT_EQ(service->checks, std::vector<UpdateCheckOrigin>(3, UpdateCheckOrigin::userInitiated));
}

TEST_F(TollvaneControllerTest, ServiceEventsBecomeStateAndControllerEvents) {
    // Without release notes, the notifications counted here come from the updates alone.
    auto controller = make(false);
    auto events = controller->events();
    controller->startUpdates();
    const UpdateRelease release{
        .id = {"3.0|url"}, .version = "300", .displayVersion = "3.0", .isCompatible = true};
    service->send({UpdateServiceEvent::AvailabilityChanged{UpdateAvailability::installable(release)}});
    service->send({UpdateServiceEvent::AvailabilityChanged{UpdateAvailability::installable(release)}});
    service->send({UpdateServiceEvent::ScheduledUpdateFound{release}});
    service->send({UpdateServiceEvent::AttentionReceived{release.id}});
    service->send({UpdateServiceEvent::SessionFinished{}});
    // All five events are sent, but none is applied until the queue is drained.
    EXPECT_EQ(controller->state().updates, TollvaneState::initial().updates) << "applied on the main queue";
    const auto received = taken(events);
    EXPECT_EQ(controller->state().updates, UpdateAvailability::installable(release));
    EXPECT_EQ(notifications, 2) << "the same availability twice notifies twice";
    // The two availability events change state and are not broadcast, so five sent events leave
    // three here, in the order they were sent.
    EXPECT_EQ(received, (std::vector<TollvaneEvent>{{TollvaneEvent::ScheduledUpdateFound{release}},
                                                    {TollvaneEvent::UpdateAttentionReceived{release.id}},
                                                    {TollvaneEvent::UpdateSessionFinished{}}}));
}

TEST_F(TollvaneControllerTest, WithoutAServiceChecksDoNothing) {
    auto controller =
        std::make_shared<TollvaneController>(TollvaneConfiguration{}, TollvaneState::initial(), nullptr,
                                             nullptr, nullptr, AccessDiagnostics::none());
    controller->checkForUpdates();
    EXPECT_EQ(controller->state(), TollvaneState::initial());
}

TEST_F(TollvaneControllerTest, AReleasedControllerLeavesLaterServiceEventsAlone) {
    auto controller = make(false);
    controller->startUpdates();
    // Destroys the controller together with its subscription, so the service has no subscriber
    // left. Draining afterwards shows that anything still posted does no harm.
    controller.reset();
    service->send({UpdateServiceEvent::SessionFinished{}});
    drain();
    EXPECT_EQ(service->broadcaster.subscriberCount(), 0u);
}

TEST_F(TollvaneControllerTest, TheFirstLaunchRecordsTheNotesAsTheStartingPoint) {
    auto controller = make();
    auto events = controller->events();
    // The store is empty, so the evaluation saves the checksum of the notes and treats them as
    // read. Making presentation ready afterwards therefore opens nothing.
    controller->start(LaunchContext::userInitiated);
    controller->markLaunchPresentationReady();
    EXPECT_EQ(controller->state().changelog, ChangelogStatus::current());
    EXPECT_EQ(store->checksum, currentChecksum());
    EXPECT_TRUE(taken(events).empty());
    ASSERT_TRUE(controller->changelogDocument());
    EXPECT_EQ(controller->changelogDocument()->markdown, "# What's new\n- faster\n");
}

TEST_F(TollvaneControllerTest,
       ChangedNotesOpenOnceWhenPresentationIsReadyAndMarkingThemReadStoresTheChecksum) {
    // Any text other than the real checksum will do: it makes the loaded notes count as changed.
    store->checksum = "older notes";
    auto controller = make();
    auto events = controller->events();
    controller->start(LaunchContext::userInitiated);
    const auto summary = controller->changelogDocument()->summary();
    EXPECT_EQ(controller->state().changelog, ChangelogStatus::unread(summary));
    // The notes are waiting, but presentation is not ready yet, so no event has been sent.
    EXPECT_TRUE(taken(events).empty());

    controller->markLaunchPresentationReady();
    EXPECT_EQ(controller->state().changelog, ChangelogStatus::presented(summary));
    // A second evaluation finds the same checksum already presented: the status holds, and the
    // single event expected below is the one from the readiness call.
    controller->evaluateChangelog(LaunchContext::userInitiated);
    EXPECT_EQ(controller->state().changelog, ChangelogStatus::presented(summary));
    EXPECT_EQ(taken(events),
              (std::vector<TollvaneEvent>{{TollvaneEvent::ChangelogBecameAvailable{summary}}}));

    controller->markChangelogRead();
    EXPECT_EQ(store->checksum, summary.checksum);
    EXPECT_EQ(controller->state().changelog, ChangelogStatus::current());
    EXPECT_TRUE(controller->changelogDocument());

    // A new controller has no memory of what was presented, so the stored checksum alone keeps the
    // notes from opening again.
    auto nextLaunch = make();
    nextLaunch->start(LaunchContext::userInitiated);
    nextLaunch->markLaunchPresentationReady();
    EXPECT_EQ(nextLaunch->state().changelog, ChangelogStatus::current());
}

TEST_F(TollvaneControllerTest, NotesOpenByThemselvesOnlyAfterLaunchesThatAllowIt) {
    struct Case {
        LaunchContext context;
        bool presentsOnRestoredLaunch;
        bool opens;
    };
    // A background launch stays quiet even with the restored-launch permission, which counts only
    // for a restored launch.
    for (const auto& c :
         {Case{LaunchContext::backgroundAutomation, true, false}, Case{LaunchContext::restored, false, false},
          Case{LaunchContext::restored, true, true}}) {
        store->checksum = "older notes";
        auto controller = make(true, c.presentsOnRestoredLaunch);
        auto events = controller->events();
        // Ready before the start, the reverse of the previous test's order, so the evaluation
        // itself does the presenting.
        controller->markLaunchPresentationReady();
        controller->start(c.context);
        EXPECT_EQ(taken(events).size(), c.opens ? 1u : 0u);
    }
}

TEST_F(TollvaneControllerTest, TheMigrationRunsBeforeTheFirstEvaluation) {
    // The old setting already holds the checksum of the current notes. After the start it is gone
    // from the settings and the notes count as read.
    defaults->set("changelog", currentChecksum());
    auto controller = make();
    controller->start(LaunchContext::userInitiated);
    EXPECT_EQ(controller->state().changelog, ChangelogStatus::current());
    EXPECT_FALSE(defaults->contains("changelog"));

    // With an empty store and failing saves, two writes fail in turn: the migration's, then the
    // first-launch save of the checksum. The second is still reached, so a failed migration does
    // not end the launch.
    store->checksum.reset();
    store->failSave = true;
    auto failing = make();
    defaults->set("changelog", std::string("x"));
    failing->start(LaunchContext::userInitiated);
    EXPECT_EQ(recorded,
              (std::vector<AccessDiagnosticEvent>{AccessDiagnosticEvent::failure("migration.changelog"),
                                                  AccessDiagnosticEvent::failure("changelog.load")}));
}

TEST_F(TollvaneControllerTest, LoadFailuresMakeTheNotesUnavailableAndKeepWhatWasPresented) {
    store->checksum = "older notes";
    auto controller = make();
    auto events = controller->events();
    controller->markLaunchPresentationReady();
    controller->start(LaunchContext::userInitiated);
    // Reading the event here empties the stream, so the later check for no events covers only the
    // reloaded notes.
    ASSERT_EQ(taken(events).size(), 1u);

    // A missing file makes the load throw, which clears the document and status but not the memory
    // of what was presented.
    std::filesystem::remove(notes);
    controller->evaluateChangelog(LaunchContext::userInitiated);
    EXPECT_EQ(controller->state().changelog, ChangelogStatus::unavailable());
    EXPECT_FALSE(controller->changelogDocument());
    EXPECT_EQ(recorded, std::vector<AccessDiagnosticEvent>{AccessDiagnosticEvent::failure("changelog.load")});

    // The same text gives the same checksum, so the notes return as presented rather than unread.
    writeNotes("# What's new\n- faster\n");
    controller->evaluateChangelog(LaunchContext::userInitiated);
    EXPECT_EQ(controller->state().changelog,
              ChangelogStatus::presented(controller->changelogDocument()->summary()));
    EXPECT_TRUE(taken(events).empty()) << "presented once per run";

    // In UTF-8 the byte E9 opens a three-byte sequence, and the text ends right after it, so the
    // document is malformed and fails to load.
    writeNotes("caf\xE9");
    controller->evaluateChangelog(LaunchContext::userInitiated);
    EXPECT_EQ(controller->state().changelog, ChangelogStatus::unavailable());
}

TEST_F(TollvaneControllerTest, AFailedAcknowledgementThrowsAndCanBeRetried) {
    store->checksum = "older notes";
    auto controller = make();
    // A background launch leaves the notes unread with nothing pending, a plain state to compare
    // with after the failure.
    controller->start(LaunchContext::backgroundAutomation);
    const auto before = controller->state();
    store->failSave = true;
    EXPECT_THROW(controller->markChangelogRead(), std::runtime_error);
    EXPECT_EQ(controller->state(), before);
    store->failSave = false;
    // Succeeds only if the failed attempt cleared its in-progress flag; otherwise this call would
    // return at once and the notes would stay unread.
    controller->markChangelogRead();
    EXPECT_EQ(controller->state().changelog, ChangelogStatus::current());
}

TEST_F(TollvaneControllerTest, AnEvaluationOvertakenWhileReadingTheStoreChangesNothing) {
    store->checksum = "older notes";
    auto controller = make();
    controller->start(LaunchContext::backgroundAutomation);
    // While the older evaluation reads the store, a newer one runs with the notes gone.
    store->duringLoad = [&] {
        std::filesystem::remove(notes);
        controller->evaluateChangelog(LaunchContext::backgroundAutomation);
    };
    // The start took generation 1 and this call takes 2. The nested call inside the store read
    // takes 3, fails to load and sets unavailable. Back in the outer call 2 no longer equals 3, so
    // it drops the document it had already loaded.
    controller->evaluateChangelog(LaunchContext::backgroundAutomation);
    EXPECT_EQ(controller->state().changelog, ChangelogStatus::unavailable());
    EXPECT_FALSE(controller->changelogDocument());
}

TEST_F(TollvaneControllerTest, WithoutReleaseNotesEverythingIsUnavailable) {
    auto controller = make(false);
    controller->start(LaunchContext::userInitiated);
    EXPECT_EQ(controller->state().changelog, ChangelogStatus::unavailable());
    // The store exists, but no document was loaded, so there is no checksum to save and the call
    // returns without an error.
    controller->markChangelogRead();
    EXPECT_EQ(store->saves, 0);
}

} // namespace
} // namespace orvell
