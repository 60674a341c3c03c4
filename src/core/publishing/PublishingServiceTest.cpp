/*
 * Exercises the service against a test database, scripted channels and a clock that the tests move
 * by hand. A test either calls processInstance(), which has finished its run when it returns, or
 * starts the polling loop and steps it cycle by cycle. Scripted failures are used up in the order
 * they were queued, and writes() lists each attempted write, failed ones included. Outcomes are
 * read back from the entries, the events, the notifications and the log. Tests that replace an
 * outbox operation do so before first calling service(), because the service takes its clients
 * when it is constructed.
 */
#include "core/publishing/PublishingService.h"

#include "core/channels/files/FilesChannelError.h"
#include "core/channels/shortcuts/ShortcutsError.h"
#include "core/database/TrackDatabase.h"
#include "core/publishing/testing/PublishingServiceFixture.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/dependencies/DependencyValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <latch>
#include <limits>
#include <thread>

namespace orvell {
namespace {

using platform::SystemLogLevel;
using testing::FakeServiceError;

class PublishingServiceCycleTest : public testing::PublishingServiceTest {
protected:
    // Channels record the listens they were given by ID, so this lets expected writes be stated as
    // the small numbers used to add the listens.
    std::vector<platform::UUID> listenIDs(std::initializer_list<std::uint8_t> numbers) {
        std::vector<platform::UUID> ids;
        for (const auto number : numbers)
            ids.push_back(recordID(number));
        return ids;
    }
};

// Routing

TEST_F(PublishingServiceCycleTest, RoutesLocalListensToPublishingInstancesThatPublishAutomatically) {
    // With no config at all, spotify and appleMusic can drop out only through their type's
    // description. The others show the config rules: "false" and "TRUE" both switch maloja and
    // rocksky off, while a missing autoPublish leaves lastfm, files and bluesky on.
    addChannel(ChannelType::lastfm, "lastfm");
    addChannel(ChannelType::spotify, "spotify");
    addChannel(ChannelType::appleMusic, "appleMusic");
    addChannel(ChannelType::maloja, "maloja", {{"autoPublish", "false"}});
    addChannel(ChannelType::rocksky, "rocksky", {{"autoPublish", "TRUE"}});
    addChannel(ChannelType::listenbrainz, "listenbrainz", {{"autoPublish", "true"}});
    // Three instances of one type differ only in the workflow: a blank one and a missing one both
    // keep the instance out, so only shortcuts:0002 is routed.
    addChannel(ChannelType::shortcuts, "shortcuts", {{"autoWorkflow", " \n\t"}});
    addChannel(ChannelType::shortcuts, "shortcuts:0001");
    addChannel(ChannelType::shortcuts, "shortcuts:0002", {{"autoWorkflow", "Log Song"}});
    addChannel(ChannelType::files, "files");
    addChannel(ChannelType::bluesky, "bluesky");

    // The routing is expected in the order in which the channels were added.
    const std::vector<ChannelInstanceID> expected{
        {"lastfm"}, {"listenbrainz"}, {"shortcuts:0002"}, {"files"}, {"bluesky"}};
    EXPECT_EQ(service().routedInstanceIDs(ListenSource::localRecognition), expected);

    const auto listen = addListenSecondsAgo(1, 0);
    service().enqueue(listen.id, ListenSource::localRecognition);
    std::vector<ChannelInstanceID> enqueued;
    for (const auto& stored : database.fetchAll<ChannelOutbox>()) {
        EXPECT_EQ(stored.listenID, listen.id);
        EXPECT_EQ(stored.status, OutboxStatus::pending);
        EXPECT_EQ(stored.attempts, 0);
        enqueued.push_back(stored.channelID);
    }
    // Both sides are sorted because the order of the stored rows is not what is tested, only that
    // each routed instance got exactly one entry.
    std::sort(enqueued.begin(), enqueued.end());
    auto sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(enqueued, sortedExpected);
}

// The same channels are asked twice, before and after the setting is switched on, to show that the
// setting and the type's flag are both needed.
TEST_F(PublishingServiceCycleTest, RoutesImportedListensOnlyToScrobblersAndOnlyWhenTheSettingIsOn) {
    for (const auto type :
         {ChannelType::lastfm, ChannelType::listenbrainz, ChannelType::lbCompatible, ChannelType::files,
          ChannelType::activitypub, ChannelType::bluesky, ChannelType::rocksky, ChannelType::customRocksky,
          ChannelType::maloja, ChannelType::spotify}) {
        addChannel(type, std::string(rawValue(type)));
    }
    // Given a workflow so that it would be routed for a local listen; its absence below then comes
    // from the import rule and not from missing config.
    addChannel(ChannelType::shortcuts, "shortcuts", {{"autoWorkflow", "Log Song"}});

    // The setting has not been stored yet, which counts as off, and enqueue() then adds no entry
    // at all.
    EXPECT_TRUE(service().routedInstanceIDs(ListenSource::shazamLibraryImport).empty());
    const auto listen = addListenSecondsAgo(1, 0);
    service().enqueue(listen.id, ListenSource::shazamLibraryImport);
    EXPECT_TRUE(database.fetchAll<ChannelOutbox>().empty());

    // Takes effect on the same service object, since routing reads the setting on every call.
    // Files, activitypub, bluesky, spotify and shortcuts still stay out.
    settings->set("scrobbleImportedTracks", true);
    const std::vector<ChannelInstanceID> expected{{"lastfm"},  {"listenbrainz"},  {"lbCompatible"},
                                                  {"rocksky"}, {"customRocksky"}, {"maloja"}};
    EXPECT_EQ(service().routedInstanceIDs(ListenSource::shazamLibraryImport), expected);
}

// What is due, and in which order

TEST_F(PublishingServiceCycleTest, PublishesDueEntriesOldestFirstOnceTheDelayHasPassed) {
    const auto channel = addChannel(ChannelType::lastfm, "lastfm");
    // No delay is stored, so the default of 300 s applies: a listen of 299 s is not due yet, and
    // one of exactly 300 s is.
    addEntry(1, addListenSecondsAgo(1, 299), "lastfm");
    addEntry(2, addListenSecondsAgo(2, 300), "lastfm");
    addEntry(3, addListenSecondsAgo(3, 1000), "lastfm");
    addEntry(4, addListenSecondsAgo(4, 600), "lastfm");
    // Old enough to be due but meant for another instance, so this run must leave it alone.
    addEntry(5, addListenSecondsAgo(5, 900), "maloja");

    service().processInstance(*channel);

    // Ages of 1000, 600 and 300 s give the order 3, 4, 2, which differs from the order in which
    // the entries were added.
    EXPECT_EQ(channel->writes(), listenIDs({3, 4, 2}));
    EXPECT_EQ(entry(1).status, OutboxStatus::pending);
    // No attempt time shows that the entry was not even claimed, rather than claimed and put back.
    EXPECT_EQ(entry(1).lastAttemptAt, std::nullopt);
    for (const std::uint8_t published : {2, 3, 4}) {
        EXPECT_EQ(entry(published).status, OutboxStatus::completed);
    }
    EXPECT_EQ(entry(5).status, OutboxStatus::pending);
    EXPECT_TRUE(logged(SystemLogLevel::info, "[" + recordID(3).toString() + "] Published to Channel lastfm"));
}

// The listen stays 45 s old because the clock is not moved: too young for a delay of 60 s, due
// with one of 30 s. Only the setting changes between the two runs.
TEST_F(PublishingServiceCycleTest, ReadsThePublishDelayFromTheSettingsOnEveryRun) {
    const auto channel = addChannel(ChannelType::lastfm, "lastfm");
    addEntry(1, addListenSecondsAgo(1, 45), "lastfm");
    settings->set("publishDelay", 60.0);
    service().processInstance(*channel);
    EXPECT_TRUE(channel->writes().empty());

    settings->set("publishDelay", 30.0);
    service().processInstance(*channel);
    EXPECT_EQ(channel->writes(), listenIDs({1}));
}

// Entry 2 goes out in the first pass and is completed, so the second pass has nothing left to
// publish. Had -60 been taken literally, the listen of 299 s would have been due in that pass.
TEST_F(PublishingServiceCycleTest, APublishDelayThatIsNotANumberOrBelowZeroCountsAsTheDefault) {
    const auto channel = addChannel(ChannelType::lastfm, "lastfm");
    addEntry(1, addListenSecondsAgo(1, 299), "lastfm");
    addEntry(2, addListenSecondsAgo(2, 301), "lastfm");
    for (const double stored : {std::numeric_limits<double>::quiet_NaN(), -60.0}) {
        SCOPED_TRACE(stored);
        settings->set("publishDelay", stored);
        service().processInstance(*channel);
    }
    EXPECT_EQ(channel->writes(), listenIDs({2}));
    EXPECT_EQ(entry(1).status, OutboxStatus::pending);
}

TEST_F(PublishingServiceCycleTest, HandlesAtMostTheBatchLimitPerRunOldestFirst) {
    const auto channel = addChannel(ChannelType::listenbrainz, "listenbrainz");
    channel->setBatchLimit(25);
    for (std::uint8_t number = 1; number <= 30; ++number) {
        // Listen 1 is 999 s old and listen 30 is 970 s old, so number order is also age order and
        // all of them are past the default delay.
        addEntry(number, addListenSecondsAgo(number, 1000 - number), "listenbrainz");
    }

    service().processInstance(*channel);
    std::vector<platform::UUID> firstRun;
    for (std::uint8_t number = 1; number <= 25; ++number)
        firstRun.push_back(recordID(number));
    // Exactly listens 1 to 25, in order: the limit must cut off the youngest entries and leave the
    // oldest.
    EXPECT_EQ(channel->writes(), firstRun);
    EXPECT_EQ(entry(26).status, OutboxStatus::pending);

    service().processInstance(*channel);
    // The list grows over both runs, so 25 plus 5 makes 30 only if no listen was written twice.
    EXPECT_EQ(channel->writes().size(), 30u);
    for (std::uint8_t number = 1; number <= 30; ++number) {
        EXPECT_EQ(entry(number).status, OutboxStatus::completed) << int(number);
    }
}

// Failures

TEST_F(PublishingServiceCycleTest, RateLimitEndsOnlyThatInstancesRunWithoutCountingAnAttempt) {
    const auto limited = addChannel(ChannelType::lastfm, "lastfm");
    const auto other = addChannel(ChannelType::maloja, "maloja");
    for (std::uint8_t number = 1; number <= 4; ++number) {
        const auto listen = addListenSecondsAgo(number, 1000 - number);
        addEntry(number, listen, "lastfm");
        // Both instances get an entry for the same four listens, numbered 1 to 4 and 11 to 14, so
        // that one instance's trouble can be compared with the other's progress.
        addEntry(10 + number, listen, "maloja");
    }
    // The first write is refused for good, which lets the run continue; the second meets the rate
    // limit, which ends it before entries 3 and 4.
    limited->failNextWrite(FakeServiceError("Refused", PublishFailureKind::permanent));
    limited->failNextWrite(FakeServiceError("Slow down", PublishFailureKind::rateLimited));

    service().start();
    waitForCycle();

    EXPECT_EQ(limited->writes(), listenIDs({1, 2}));
    EXPECT_EQ(entry(1).status, OutboxStatus::failed);
    EXPECT_EQ(entry(1).attempts, 1);
    // The entry was claimed and released again, and must look as if no attempt had been made: no
    // count, no attempt time and no message.
    const auto rateLimited = entry(2);
    EXPECT_EQ(rateLimited.status, OutboxStatus::pending);
    EXPECT_EQ(rateLimited.attempts, 0);
    EXPECT_EQ(rateLimited.lastAttemptAt, std::nullopt);
    EXPECT_EQ(rateLimited.errorMessage, std::nullopt);
    // Comparing the whole row with a fresh one shows that the run stopped before touching this
    // entry.
    EXPECT_EQ(entry(3), (ChannelOutbox{.id = entryID(3), .listenID = recordID(3), .channelID = {"lastfm"}}));
    EXPECT_EQ(entry(4).status, OutboxStatus::pending);
    EXPECT_EQ(other->writes(), listenIDs({1, 2, 3, 4}));
    EXPECT_TRUE(logged(SystemLogLevel::error, "[" + recordID(2).toString() +
                                                  "] Rate-limited by Channel lastfm; halting cycle and "
                                                  "re-queuing entry"));

    // A rate limit starts no back-off, so the very next cycle tries again. It repeats listen 2 and
    // goes on to 3 and 4, while the refused entry 1 stays failed.
    nextCycle();
    EXPECT_EQ(limited->writes(), listenIDs({1, 2, 2, 3, 4}));
    EXPECT_EQ(entry(1).status, OutboxStatus::failed);
    EXPECT_EQ(entry(2).status, OutboxStatus::completed);
    EXPECT_EQ(entry(2).attempts, 0);
}

// What a failure means for its entry and for the rest of the instance's run, by its kind.
TEST_F(PublishingServiceCycleTest, EachKindOfFailureTreatsTheEntryAndTheRunItsOwnWay) {
    // Each row gives the kind of failure for the older of two entries and what must follow. Retry
    // and rateLimited differ only in the counted attempt; permanent is the one kind after which
    // the second entry is still published.
    const struct {
        PublishFailureKind kind;
        OutboxStatus first;
        int attempts;
        bool secondPublished;
        bool announcedFailure;
        bool asksForSetUp;
    } cases[] = {
        {PublishFailureKind::retry, OutboxStatus::pending, 1, false, false, false},
        {PublishFailureKind::rateLimited, OutboxStatus::pending, 0, false, false, false},
        {PublishFailureKind::permanent, OutboxStatus::failed, 1, true, true, false},
        {PublishFailureKind::needsUser, OutboxStatus::failed, 1, false, true, true},
    };
    std::uint8_t number = 0;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(static_cast<int>(testCase.kind));
        // Each case gets its own instance (0000, 0002, 0004, 0006, as the number rises by two per
        // case), because the back-off record and the note that the user was asked are kept per
        // instance.
        const auto instanceID = "maloja:000" + std::to_string(number);
        const auto channel = addChannel(ChannelType::maloja, instanceID);
        const auto first = ++number;
        // 500 s against 400 s makes this the older entry, so it is the one that meets the scripted
        // failure.
        addEntry(first, addListenSecondsAgo(first, 500), instanceID);
        const auto second = ++number;
        addEntry(second, addListenSecondsAgo(second, 400), instanceID);
        channel->failNextWrite(FakeServiceError("Failure", testCase.kind));
        // Events and window requests add up over all cases, so each case compares the counts
        // before and after its own run.
        const auto failuresBefore = failedInstances().size();
        const auto windowsBefore = channelsWindowShown;

        service().processInstance(*channel);
        // The request to show the window is posted to the main queue, so the queue must be emptied
        // before it can be counted.
        drainMainQueue();

        EXPECT_EQ(entry(first).status, testCase.first);
        EXPECT_EQ(entry(first).attempts, testCase.attempts);
        EXPECT_EQ(entry(second).status,
                  testCase.secondPublished ? OutboxStatus::completed : OutboxStatus::pending);
        EXPECT_EQ(failedInstances().size() - failuresBefore, testCase.announcedFailure ? 1u : 0u);
        EXPECT_EQ(channelsWindowShown - windowsBefore, testCase.asksForSetUp ? 1 : 0);
    }
}

// Every failed run makes the cycles wait twice as long for the instance, up to an hour; no number
// of failures stops the entry, and the first run that gets through publishes everything waiting.
TEST_F(PublishingServiceCycleTest, APassingFaultBacksTheInstanceOffUntilItsServiceIsBack) {
    const auto channel = addChannel(ChannelType::maloja, "maloja");
    const auto other = addChannel(ChannelType::lastfm, "lastfm");
    addEntry(1, addListenSecondsAgo(1, 400), "maloja");
    addEntry(2, addListenSecondsAgo(2, 400), "lastfm");
    // Attempts are noted in whole minutes since this moment. The hook runs for failing writes as
    // well, so the list shows when the cycles really tried the instance.
    const auto started = clock->now();
    std::vector<long> attemptMinutes;
    channel->setWriteHook([&](const TrackWithContext&, std::stop_token) {
        attemptMinutes.push_back(
            std::chrono::duration_cast<std::chrono::minutes>(clock->now() - started).count());
    });
    channel->failEveryWrite(
        FakeServiceError("Maloja service is temporarily offline", PublishFailureKind::retry));

    service().start();
    waitForCycle();
    EXPECT_TRUE(logged(SystemLogLevel::info, "Trying Channel maloja again in 60 s"));
    // Moves on one polling interval at a time up to minute 183; in most of these cycles the
    // instance is skipped.
    for (int minute = 1; minute <= 183; ++minute)
        nextCycle();

    // The gaps are 1, 2, 4, 8, 16 and 32 minutes. The next would be 64 and is held at 60, which
    // gives 123 and then 183. These nine attempts are the nine counted on the entry below.
    EXPECT_EQ(attemptMinutes, (std::vector<long>{0, 1, 3, 7, 15, 31, 63, 123, 183}));
    EXPECT_TRUE(logged(SystemLogLevel::info, "Trying Channel maloja again in 3600 s"));
    EXPECT_EQ(entry(1).status, OutboxStatus::pending);
    EXPECT_EQ(entry(1).attempts, 9);
    EXPECT_EQ(entry(1).errorMessage, "Maloja service is temporarily offline");
    EXPECT_TRUE(failedInstances().empty());
    // The other instance is published as usual, which shows that back-off is kept apart for each
    // instance.
    EXPECT_EQ(entry(2).status, OutboxStatus::completed);

    // The fault is gone after minute 183, but the last failure put the next attempt at minute 243.
    // Entry 3, added in between, has to wait for it as well.
    channel->stopFailing();
    addEntry(3, addListenSecondsAgo(3, 400), "maloja");
    for (int minute = 184; minute <= 243; ++minute)
        nextCycle();
    EXPECT_EQ(attemptMinutes.back(), 243);
    EXPECT_EQ(entry(1).status, OutboxStatus::completed);
    EXPECT_EQ(entry(3).status, OutboxStatus::completed);
    // Nine failed writes of listen 1, then a successful one, and listen 3 in that same run.
    EXPECT_EQ(channel->writes(), listenIDs({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3}));

    // Once through, the next fault starts the waits from the first again.
    channel->failNextWrite(FakeServiceError("Network error", PublishFailureKind::retry));
    addEntry(4, addListenSecondsAgo(4, 400), "maloja");
    // The fault now costs one minute only: the first of these cycles fails and the second gets
    // through. Had the earlier count survived the success, the second cycle would have skipped the
    // instance.
    nextCycle();
    nextCycle();
    // Eleven attempts up to minute 243, then the failed and the successful one for entry 4.
    EXPECT_EQ(attemptMinutes.size(), 13u);
    EXPECT_EQ(entry(4).status, OutboxStatus::completed);
    EXPECT_EQ(other->writes(), listenIDs({2}));
}

// One error supplies three texts, for the entry, for the notification and for the log, and each is
// checked because they are worded differently.
TEST_F(PublishingServiceCycleTest, MissingWorkflowFailsTheEntryAtOnceAndTellsTheUser) {
    const auto channel = addChannel(ChannelType::shortcuts, "shortcuts", {{"autoWorkflow", "Log Song"}});
    const auto listen = addListenSecondsAgo(1, 400);
    addEntry(1, listen, "shortcuts");
    channel->failNextWrite(ShortcutsError(ShortcutsError::Case::workflowNotFound, "Log Song"));

    service().processInstance(*channel);

    const auto failed = entry(1);
    EXPECT_EQ(failed.status, OutboxStatus::failed);
    EXPECT_EQ(failed.attempts, 1);
    EXPECT_EQ(failed.errorMessage, "Workflow 'Log Song' not found");
    EXPECT_EQ(failedInstances(), std::vector<ChannelInstanceID>{{"shortcuts"}});
    // A listen counts as finished although its only entry failed: the announcement means that
    // nothing is left to do, not that publishing succeeded.
    EXPECT_EQ(publishedListens(), std::vector{listen.id});
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Shortcuts Workflow Not Found",
         "The workflow 'Log Song' could not be found. Check your Shortcuts channel settings."}};
    EXPECT_EQ(notifications, expected);
    EXPECT_TRUE(logged(SystemLogLevel::error,
                       "[" + listen.id.toString() + "] Shortcuts workflow 'Log Song' not found"));
}

// The set-up fails every entry alike: one stops, the others wait for the user, who is asked once
// however often the instance is tried meanwhile.
TEST_F(PublishingServiceCycleTest, MissingExportFolderStopsOneEntryAndAsksForAFolderOnce) {
    const auto channel = addChannel(ChannelType::files, "files:0001");
    addEntry(1, addListenSecondsAgo(1, 400), "files:0001");
    addEntry(2, addListenSecondsAgo(2, 300), "files:0001");
    // Two failures are queued but the first run uses just one, as a set-up fault ends it. The
    // second is left for the second run.
    channel->failNextWrite(FilesChannelError(FilesChannelError::Case::noFolderAccess));
    channel->failNextWrite(FilesChannelError(FilesChannelError::Case::noFolderAccess));

    service().processInstance(*channel);
    drainMainQueue();

    EXPECT_EQ(entry(1).status, OutboxStatus::failed);
    EXPECT_EQ(entry(1).attempts, 1);
    EXPECT_EQ(entry(1).errorMessage, "No export folder selected");
    // Equal to a fresh row, so the second entry was neither claimed nor counted.
    EXPECT_EQ(entry(2),
              (ChannelOutbox{.id = entryID(2), .listenID = recordID(2), .channelID = {"files:0001"}}));
    const std::vector<std::pair<std::string, std::string>> expected{
        {"File Export Failed", "Select a folder to enable file exports"}};
    EXPECT_EQ(notifications, expected);
    EXPECT_EQ(channelsWindowShown, 1);
    // The window selects by type, so the value is "files" although the instance is "files:0001".
    EXPECT_EQ(platform::dependency<platform::SharedValuesKey>()->stringValue("selectedChannel"), "files");
    EXPECT_EQ(failedInstances(), std::vector<ChannelInstanceID>{{"files:0001"}});

    // A direct run goes ahead despite the back-off from the first one. Entry 2 meets the same
    // fault and fails too, but the counts of notifications and windows stay at one.
    service().processInstance(*channel);
    drainMainQueue();
    EXPECT_EQ(entry(2).status, OutboxStatus::failed);
    EXPECT_EQ(notifications.size(), 1u);
    EXPECT_EQ(channelsWindowShown, 1);
}

// Passing faults before it do not keep the user from being asked about the set-up.
TEST_F(PublishingServiceCycleTest, ASetUpFaultAfterPassingFaultsStillAsksTheUser) {
    const auto channel = addChannel(ChannelType::files, "files");
    addEntry(1, addListenSecondsAgo(1, 400), "files");
    // A plain standard exception counts as a passing fault. It creates the instance's back-off
    // record without marking the user as asked, which is the state the second run must cope with.
    channel->failNextWrite(std::runtime_error("Disk full"));
    channel->failNextWrite(FilesChannelError(FilesChannelError::Case::noFolderAccess));

    service().processInstance(*channel);
    service().processInstance(*channel);
    drainMainQueue();

    EXPECT_EQ(entry(1).status, OutboxStatus::failed);
    // The passing fault and the set-up fault each count one attempt on the same entry.
    EXPECT_EQ(entry(1).attempts, 2);
    EXPECT_EQ(channelsWindowShown, 1);
}

// A listen's outcome

TEST_F(PublishingServiceCycleTest, AnnouncesAListenOnceEveryEntryOfItIsFinal) {
    const auto lastfm = addChannel(ChannelType::lastfm, "lastfm");
    const auto maloja = addChannel(ChannelType::maloja, "maloja");
    const auto listen = addListenSecondsAgo(1, 400);
    addEntry(1, listen, "lastfm");
    addEntry(2, listen, "maloja");
    maloja->failNextWrite(FakeServiceError("Slow down", PublishFailureKind::rateLimited));

    // The lastfm entry completes here, but the listen still has an open entry for maloja, so
    // nothing may be announced yet.
    service().processInstance(*lastfm);
    service().processInstance(*maloja);
    EXPECT_TRUE(publishedListens().empty());

    maloja->failNextWrite(FakeServiceError("Server said no", PublishFailureKind::retry));
    service().processInstance(*maloja);
    // One attempt after two failed runs: the rate limit did not count, the passing fault did.
    EXPECT_EQ(entry(2).attempts, 1);
    EXPECT_TRUE(publishedListens().empty());

    // No failure is queued any more, so the last open entry completes and the listen is announced
    // exactly once.
    service().processInstance(*maloja);
    EXPECT_EQ(publishedListens(), std::vector{listen.id});
    // Neither a rate limit nor a passing fault may be announced as a failed publication.
    EXPECT_TRUE(failedInstances().empty());
}

TEST_F(PublishingServiceCycleTest, CompletesWithoutPublishingAgainWhenCompletingFailedAfterAWrite) {
    const auto channel = addChannel(ChannelType::lastfm, "lastfm");
    const auto listen = addListenSecondsAgo(1, 400);
    addEntry(1, listen, "lastfm");
    // Shared between the test and the copies of the replaced function, so that the failure happens
    // once whichever copy is called.
    auto failOnce = std::make_shared<std::atomic<bool>>(true);
    // Kept aside before it is replaced, so that the new function can pass later calls on.
    const auto markCompleted = outbox.markCompleted;
    outbox.markCompleted = [failOnce, markCompleted](const platform::UUID& entryID) {
        if (failOnce->exchange(false)) throw std::runtime_error("disk I/O error");
        markCompleted(entryID);
    };

    service().processInstance(*channel);
    // The write itself went through. Completing the entry threw afterwards, which is handled like
    // a passing fault: pending again, with one attempt.
    EXPECT_EQ(entry(1).status, OutboxStatus::pending);
    EXPECT_EQ(entry(1).attempts, 1);

    service().processInstance(*channel);
    // Still a single write after two runs: the second run found the publication left by the first
    // and only completed the entry.
    EXPECT_EQ(channel->writes(), std::vector{listen.id});
    EXPECT_EQ(entry(1).status, OutboxStatus::completed);
    const auto publication = publications.fetch(listen.id, ChannelInstanceID{"lastfm"});
    ASSERT_TRUE(publication);
    EXPECT_TRUE(
        logged(SystemLogLevel::info, "[" + listen.id.toString() +
                                         "] Skipping outbox entry — already published to Channel lastfm "
                                         "(publication " +
                                         publication->id.toString() + ")"));
    EXPECT_EQ(publishedListens(), std::vector{listen.id});
}

// An entry whose listen cannot be read in full counts a failed attempt and is tried again later,
// whatever its attempts; the listen is announced once its last entry ends.
TEST_F(PublishingServiceCycleTest, AContextThatCannotBeReadCountsAnAttemptAndKeepsTheEntry) {
    const auto lastfm = addChannel(ChannelType::lastfm, "lastfm");
    const auto maloja = addChannel(ChannelType::maloja, "maloja");
    const auto listen = addListenSecondsAgo(1, 400);
    // Inserted directly so that it starts with two earlier attempts; the failed read must raise
    // them to three and still leave the entry pending.
    database.insert(ChannelOutbox{.id = entryID(1),
                                  .listenID = listen.id,
                                  .channelID = ChannelInstanceID{"lastfm"},
                                  .status = OutboxStatus::pending,
                                  .attempts = 2});
    addEntry(2, listen, "maloja");
    // The track goes after the due entries were read, before the listen's context is.
    const auto fetch = outbox.fetchPendingForInstance;
    // Removes the track in the first lastfm run only, so that the later runs find the data intact.
    auto once = std::make_shared<std::atomic<bool>>(true);
    outbox.fetchPendingForInstance = [this, fetch, once](const ChannelInstanceID& instanceID, double delay) {
        auto entries = fetch(instanceID, delay);
        if (instanceID.rawValue == "lastfm" && once->exchange(false)) {
            // SQLite ignores a change of foreign_keys inside a transaction, hence the write
            // without one. With enforcement off, deleting the track leaves the listen and its
            // entries in place.
            database.queue().writeWithoutTransaction([](platform::Database& db) {
                db.execute("PRAGMA foreign_keys = OFF");
                db.execute("DELETE FROM tracks");
                db.execute("PRAGMA foreign_keys = ON");
            });
        }
        return entries;
    };

    service().processInstance(*lastfm);

    // The context is read before the write, so the channel must not have been called at all.
    EXPECT_TRUE(lastfm->writes().empty());
    EXPECT_EQ(entry(1).status, OutboxStatus::pending);
    EXPECT_EQ(entry(1).attempts, 3);
    EXPECT_TRUE(failedInstances().empty());
    const auto reports = errorHandler->reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front().metadata, (plintha::ErrorMetadata{{"listenID", listen.id.toString()}}));

    // Put back under the same ID, so that the stored listen refers to an existing track again.
    database.insert(Track{.id = listen.trackID, .title = "Song", .artist = "Artist", .firstHeardAt = now});
    // Maloja's entry completes, but the lastfm entry is still waiting for its next attempt and
    // holds the announcement back.
    service().processInstance(*maloja);
    EXPECT_TRUE(publishedListens().empty());
    service().processInstance(*lastfm);
    EXPECT_EQ(entry(1).status, OutboxStatus::completed);
    EXPECT_EQ(publishedListens(), std::vector{listen.id});
}

// The error must not escape from processInstance(). As no entry is known at that point, the report
// names the instance instead of a listen.
TEST_F(PublishingServiceCycleTest, ReportsAnInstanceWhosePendingEntriesCannotBeRead) {
    const auto channel = addChannel(ChannelType::lastfm, "lastfm");
    outbox.fetchPendingForInstance = [](const ChannelInstanceID&,
                                        double) -> std::vector<OutboxWithListenAndTrack> {
        throw std::runtime_error("database is locked");
    };

    service().processInstance(*channel);

    EXPECT_TRUE(
        logged(SystemLogLevel::error, "Failed to fetch pending entries for lastfm: database is locked"));
    const auto reports = errorHandler->reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front().metadata, (plintha::ErrorMetadata{{"instanceID", "lastfm"}}));
}

// The polling loop

TEST_F(PublishingServiceCycleTest, RunsACycleAtStartAndAMinuteAfterEachCycleEnds) {
    const auto channel = addChannel(ChannelType::lastfm, "lastfm");
    addEntry(1, addListenSecondsAgo(1, 400), "lastfm");

    service().start();
    // The second call must change nothing; the single sleeper below shows that only one loop is
    // running.
    service().start();
    waitForCycle();
    EXPECT_EQ(clock->sleeperCount(), 1u);
    EXPECT_EQ(channel->writes(), listenIDs({1}));

    addEntry(2, addListenSecondsAgo(2, 400), "lastfm");
    // One second short of the interval nothing may be written; the next second completes the 60 s
    // and brings the second cycle.
    clock->advance(PublishingService::pollingInterval - std::chrono::seconds(1));
    EXPECT_EQ(channel->writes().size(), 1u);
    clock->advance(std::chrono::seconds(1));
    waitForCycle();
    EXPECT_EQ(channel->writes(), listenIDs({1, 2}));

    service().stop();
    // stop() waits for the loop to end, so no sleeper may be left once it has returned. Moving the
    // clock on afterwards must not start another cycle.
    EXPECT_EQ(clock->sleeperCount(), 0u);
    addEntry(3, addListenSecondsAgo(3, 400), "lastfm");
    clock->advance(PublishingService::pollingInterval);
    EXPECT_EQ(channel->writes().size(), 2u);
    EXPECT_TRUE(logged(SystemLogLevel::info, "Starting PublishingService"));
    EXPECT_TRUE(logged(SystemLogLevel::info, "Stopping PublishingService"));
}

TEST_F(PublishingServiceCycleTest, PublishesEntriesLeftInFlightByAnEarlierRunInTheFirstCycle) {
    const auto channel = addChannel(ChannelType::lastfm, "lastfm");
    // Stands for an entry whose publication was cut off when an earlier run of the program ended.
    addEntry(1, addListenSecondsAgo(1, 400), "lastfm", OutboxStatus::inFlight);

    service().start();
    waitForCycle();
    EXPECT_EQ(channel->writes(), listenIDs({1}));
    EXPECT_EQ(entry(1).status, OutboxStatus::completed);
    EXPECT_TRUE(logged(SystemLogLevel::info, "Reset 1 orphaned in-flight entries"));

    service().stop();
    // The reset belongs to every start, not just the first one of the object, so an entry stranded
    // between stop() and start() is picked up as well.
    addEntry(2, addListenSecondsAgo(2, 400), "lastfm", OutboxStatus::inFlight);
    service().start();
    waitForCycle();
    EXPECT_EQ(channel->writes(), listenIDs({1, 2}));
}

TEST_F(PublishingServiceCycleTest, StoppingDuringAWriteRequeuesTheEntryWithoutCountingAnAttempt) {
    const auto channel = addChannel(ChannelType::lastfm, "lastfm");
    addEntry(1, addListenSecondsAgo(1, 500), "lastfm");
    addEntry(2, addListenSecondsAgo(2, 400), "lastfm");
    // Lets the test wait until the write is under way. Without it stop() could come first, and the
    // case would not be tested.
    std::latch writing(1);
    channel->setWriteHook([&](const TrackWithContext&, std::stop_token stop) {
        writing.count_down();
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        // The condition is never true, so only the stop request ends this wait. The write then
        // fails the way a broken-off request does.
        stopped.wait(lock, stop, [] { return false; });
        throw std::runtime_error("The request was cancelled");
    });

    service().start();
    writing.wait();
    service().stop();

    EXPECT_EQ(channel->writes(), listenIDs({1}));
    EXPECT_EQ(entry(1).status, OutboxStatus::pending);
    // By its type the error would count as a passing fault with one attempt; the requested stop is
    // checked first and puts the entry back uncounted.
    EXPECT_EQ(entry(1).attempts, 0);
    // The run ended with the first entry, so the second was not begun.
    EXPECT_EQ(entry(2).status, OutboxStatus::pending);
}

TEST_F(PublishingServiceCycleTest, AnEntryThatAnotherProgramClaimedMeanwhileIsLeftToIt) {
    const auto channel = addChannel(ChannelType::lastfm, "lastfm");
    addEntry(1, addListenSecondsAgo(1, 500), "lastfm");
    addEntry(2, addListenSecondsAgo(2, 400), "lastfm");
    // Another program on the same file takes the second entry while this one writes the first.
    platform::DatabaseQueue otherConnection(database.path(), TrackDatabase::connectionConfiguration());
    const auto otherOutbox = OutboxPersistence::live(otherConnection);
    // At this moment the service has already fetched both entries as pending, so its list is out
    // of date for the second one. Only the claim in the database can reveal that.
    channel->setWriteHook([&](const TrackWithContext& track, std::stop_token) {
        if (track.listen.id == recordID(1)) {
            ASSERT_TRUE(otherOutbox.markInFlight(entryID(2)));
        }
    });

    service().processInstance(*channel);

    EXPECT_EQ(channel->writes(), listenIDs({1}));
    // The entry must stay in flight, as the claim belongs to the other connection.
    EXPECT_EQ(entry(2).status, OutboxStatus::inFlight);
    EXPECT_TRUE(logged(SystemLogLevel::info,
                       "[" + recordID(2).toString() + "] Skipping outbox entry — no longer pending"));
}

// Two runs for one instance, here one of the cycle and one asked for after a login, must not take
// the same entries: the second waits until the first has ended.
TEST_F(PublishingServiceCycleTest, RunsForOneInstanceNeverOverlap) {
    const auto channel = addChannel(ChannelType::lastfm, "lastfm");
    addEntry(1, addListenSecondsAgo(1, 500), "lastfm");
    addEntry(2, addListenSecondsAgo(2, 400), "lastfm");
    std::atomic<int> fetches = 0;
    const auto fetch = outbox.fetchPendingForInstance;
    // A run fetches only after it has taken the instance's slot, so the number of fetches tells
    // how many runs have got in.
    outbox.fetchPendingForInstance = [&fetches, fetch](const ChannelInstanceID& instanceID, double delay) {
        ++fetches;
        return fetch(instanceID, delay);
    };
    // The latch reports that the first write has begun, and the promise holds that write until the
    // test lets it go. The future is shared because the hook holding it has to be copyable.
    std::latch writing(1);
    std::promise<void> release;
    auto released = release.get_future().share();
    channel->setWriteHook([&writing, released](const TrackWithContext&, std::stop_token) {
        writing.count_down();
        released.wait();
    });

    service().start();
    writing.wait();
    // Needs a thread of its own, since processInstance() blocks until the cycle's run gives up the
    // slot.
    auto afterLogin = std::async(std::launch::async, [&] { service().processInstance(*channel); });
    // The second run has had ample time to begin; it must still be waiting for the first.
    EXPECT_EQ(afterLogin.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_EQ(fetches, 1);

    // Removed before the first write is released: the latch allows a single count, so the write of
    // the second entry must not reach the hook.
    channel->setWriteHook({});
    release.set_value();
    // Waits for the second run to end and would pass on an exception from it.
    afterLogin.get();
    waitForCycle();

    // Each listen appears once: the cycle's run published both, and the run that waited found
    // nothing pending.
    EXPECT_EQ(channel->writes(), listenIDs({1, 2}));
    EXPECT_EQ(channel->maxActiveWrites(), 1);
    EXPECT_EQ(entry(1).status, OutboxStatus::completed);
    EXPECT_EQ(entry(2).status, OutboxStatus::completed);
}

} // namespace
} // namespace orvell
