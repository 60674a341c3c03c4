/*
 * Drives the recognition service with scripted match results and checks which of them become
 * stored listens, and what follows a save: the event, the outbox rows, enrichment, the save flash
 * and Now Playing. A result passes the confidence threshold, then the optional second
 * confirmation, then the comparison with earlier listens, before it is stored. Tests move two
 * times by hand: the clock that pauses, flashes and retries sleep on, and the date that listens
 * are stamped with. Before the clock moves, the expected sleepers must be asleep on it, and state
 * filled from other threads is read under the fixture's mutex.
 */
#include "core/recognition/testing/RecognitionServiceFixture.h"

#include "core/channels/framework/testing/FakeChannel.h"
#include "core/database/ChannelInstance.h"
#include "core/database/ListenEvent.h"
#include "core/database/Track.h"
#include "core/events/AppEvents.h"
#include "platform/events/EventBus.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <filesystem>

namespace orvell::testing {
namespace {

using platform::SystemLogLevel;

// Another program's write lock on a database file, held until released.
class WriteLock {
public:
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without a write being needed, so other
    // connections cannot write until the transaction ends.
    explicit WriteLock(const std::filesystem::path& file) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &connection_), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(connection_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // The transaction is ended before the connection closes, so the lock is gone even when a test
    // returns early on a failed assertion.
    ~WriteLock() {
        release();
        sqlite3_close(connection_);
    }
    // A copy would share the connection pointer and close it a second time.
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    void release() {
        // Autocommit is off (0) only inside a transaction, so a second call, such as the
        // destructor's after an explicit release, does nothing.
        if (sqlite3_get_autocommit(connection_) == 0)
            sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

private:
    sqlite3* connection_ = nullptr;
};

platform::MatchedMediaItem withDuration(platform::MatchedMediaItem item, double seconds) {
    item.details.duration = seconds;
    return item;
}

// The channel type is a template argument, so one helper makes channels of different types.
// Channels given the same script record their calls in one place, told apart by instance ID.
template <ChannelType Type>
OutputChannelPtr fakeChannel(const std::string& instanceID, const std::string& name,
                             std::shared_ptr<FakeChannelScript> script) {
    return std::make_shared<const FakeChannel<Type>>(
        ChannelInstance{
            .instanceID = ChannelInstanceID{instanceID}, .channelType = Type, .displayName = name},
        ChannelKeychain(ChannelInstanceID{instanceID}), std::move(script));
}

class MatchConfirmationTest : public RecognitionServiceTest {
protected:
    MatchConfirmationTest() {
        // Delivery on the posting thread means the handler may run outside the test thread, so it
        // appends under the mutex.
        observation = platform::EventBus::shared().observe(AppEvents::trackRecognized(),
                                                           platform::Delivery::postingThread,
                                                           [this](const platform::Event& event) {
                                                               std::lock_guard lock(mutex);
                                                               recognizedEvents.push_back(event);
                                                           });
    }

    // Takes the mutex itself, so callers must not hold it; tests that lock it do so after their
    // last settleSaves.
    std::size_t eventCount() const {
        std::lock_guard lock(mutex);
        return recognizedEvents.size();
    }

    // Runs one loop cycle that answers `result` and waits until what it started has settled.
    void cycle(RecognitionSessionResult result) {
        // The first call starts the loop and later ones wake it from its pause. The pace left by
        // the previous answer picks the step: 10 seconds while a confirmation is pending,
        // otherwise 60.
        if (attemptsSoFar == 0)
            startListening();
        else
            nextLoopAttempt(
                Seconds(service->currentDelay() == MusicRecognitionService::confirmationDelay ? 10 : 60),
                expectedSleepers);
        answer(std::move(result));
    }

    // Waits until `count` listens are stored and announced.
    bool settleSaves(std::size_t count) {
        // The row and the event are counted separately, so a listen that is stored but not yet
        // announced does not satisfy this.
        return settle(
            [&] { return database.fetchAll<ListenEvent>().size() == count && eventCount() == count; });
    }

    // Guarded by the mutex, as the observer writes to it from the posting thread.
    std::vector<platform::Event> recognizedEvents;
    // Declared after the vector its handler fills, so it is destroyed first.
    platform::EventObservation observation;
    // Threads that sleep on the clock between two loop cycles.
    std::size_t expectedSleepers = 1;
};

// An absent minimum leaves the setting unwritten, so the service's own default applies.
struct ThresholdCase {
    std::optional<double> storedMinimum;
    float confidence;
    bool accepted;

    // GoogleTest finds this by argument-dependent lookup and uses it to describe the case when a
    // test fails.
    friend void PrintTo(const ThresholdCase& given, std::ostream* out) {
        *out << "minimum " << (given.storedMinimum ? std::to_string(*given.storedMinimum) : "absent")
             << ", confidence " << given.confidence;
    }
};

class ConfidenceThresholdTest : public MatchConfirmationTest,
                                public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(ConfidenceThresholdTest, AMatchAtTheThresholdIsAccepted) {
    const auto& given = GetParam();
    if (given.storedMinimum) defaults->set("minimumConfidence", *given.storedMinimum);
    auto& recognition = makeService();

    cycle(matchOf("A", given.confidence));

    if (given.accepted) {
        EXPECT_TRUE(settleSaves(1));
    } else {
        // The confidence is logged with two decimals, so 0.49 must appear as "(0.49)".
        EXPECT_TRUE(loggedInfo(fmt::format("Low confidence match rejected ({:.2f}): \"Title A\" by Artist A",
                                           given.confidence)));
        EXPECT_EQ(recognition.saveFlash(), std::nullopt);
    }
    EXPECT_TRUE(recognition.lastMatch().has_value()) << "kept whether it passes or not";
}

// The pairs sit on both sides of the limit: 0.5 passes the default and 0.49 does not, 0.75 passes
// a stored 0.75 and 0.74 does not. As 0.5 and 0.75 are exact in binary, those cases show that the
// limit itself is accepted, free of rounding.
INSTANTIATE_TEST_SUITE_P(Thresholds, ConfidenceThresholdTest,
                         ::testing::Values(ThresholdCase{std::nullopt, 0.5F, true},
                                           ThresholdCase{std::nullopt, 0.49F, false},
                                           ThresholdCase{0.75, 0.75F, true},
                                           ThresholdCase{0.75, 0.74F, false},
                                           // 0.7 has no exact binary form: in double it lies above
                                           // the matcher's single-precision 0.7.
                                           ThresholdCase{0.7, 0.7F, true}, ThresholdCase{0.3, 0.31F, true}));

TEST_F(MatchConfirmationTest, ARejectedMatchLeavesAPendingConfirmationAlone) {
    defaults->set("multiStepRecognitionEnabled", true);
    auto& recognition = makeService();
    cycle(matchOf("A"));

    // 0.2 lies below the default threshold, so B is turned away before it can replace A as the
    // candidate. The state must still read as it did after the first match.
    cycle(matchOf("B", 0.2F));

    EXPECT_EQ(recognition.confirmationState(), ConfirmationState::confirming("A", 1, 1));
    EXPECT_TRUE(loggedInfo("Low confidence match rejected (0.20): \"Title B\" by Artist B"));
}

TEST_F(MatchConfirmationTest, AListenIsQueuedForPublishingTheMomentItIsStored) {
    auto& recognition = makeService();
    startListening();
    sessions.send(matchOf("A"));
    // Runs the result on the main queue until the listen is stored, then quits at once, as a
    // crash or kill would: whatever is stored by then is all that the next launch finds.
    ASSERT_TRUE(settle([&] { return !database.fetchAll<ListenEvent>().empty(); }));
    const auto listen = database.fetchAll<ListenEvent>().at(0);
    // Read before shutDown, so that rows written during shutdown could not hide one that was
    // missing when the listen was stored.
    const auto queued = outboxInstancesOf(listen.id);

    recognition.shutDown();

    EXPECT_EQ(queued, routedInstanceIDs);
    std::lock_guard lock(mutex);
    EXPECT_EQ(routedSources, std::vector<ListenSource>{ListenSource::localRecognition});
}

TEST_F(MatchConfirmationTest, WithoutMultiPassTheFirstAcceptedMatchIsSavedAndHandedOn) {
    auto& recognition = makeService();

    cycle(matchOf("A"));

    ASSERT_TRUE(settleSaves(1));
    EXPECT_EQ(recognition.currentDelay(), MusicRecognitionService::normalDelay);
    const auto listen = database.fetchAll<ListenEvent>().at(0);
    const auto track = database.fetchAll<Track>().at(0);
    EXPECT_EQ(track.shazamID, "A");
    EXPECT_EQ(listen.source, ListenSource::localRecognition);
    EXPECT_EQ(recognition.saveFlash(), (SaveFlashState{"Title A", "Artist A", RecognitionOrigin::loop}));
    EXPECT_TRUE(loggedInfo("Track recognized: \"Title A\" by Artist A | Track: " + track.id.toString() +
                           " | Listen: " + listen.id.toString()));
    // Locked only now, because settleSaves above locks the same mutex through eventCount.
    std::lock_guard lock(mutex);
    EXPECT_EQ(enrichmentQueue, (std::vector<std::pair<platform::UUID, MusicKitBaselineEnrichmentPriority>>{
                                   {track.id, MusicKitBaselineEnrichmentPriority::high}}));
    EXPECT_EQ(enrichmentStarts, 1);
    EXPECT_EQ(outboxInstancesOf(listen.id), routedInstanceIDs);
    const auto& event = recognizedEvents.at(0);
    // The event carries the listen's ID as its object and the track's ID under "trackID". any_cast
    // throws if either is not exactly a platform::UUID.
    EXPECT_EQ(std::any_cast<platform::UUID>(event.object), listen.id);
    EXPECT_EQ(std::any_cast<platform::UUID>(event.userInfo.at("trackID")), track.id);
}

TEST_F(MatchConfirmationTest, WithMultiPassASecondMatchOfTheCandidateConfirmsIt) {
    defaults->set("multiStepRecognitionEnabled", true);
    auto& recognition = makeService();

    cycle(matchOf("A"));
    // One match is not enough here: A becomes the candidate, nothing is stored, and the loop
    // changes to the shorter confirmation pace.
    EXPECT_EQ(recognition.confirmationState(), ConfirmationState::confirming("A", 1, 1));
    EXPECT_EQ(recognition.confirmationOrigin(), RecognitionOrigin::loop);
    EXPECT_EQ(recognition.currentDelay(), MusicRecognitionService::confirmationDelay);
    EXPECT_TRUE(database.fetchAll<ListenEvent>().empty());

    // The pace is now confirmationDelay, so this cycle moves the clock by 10 seconds instead of
    // 60.
    cycle(matchOf("A"));

    ASSERT_TRUE(settleSaves(1));
    EXPECT_EQ(recognition.confirmationState(), ConfirmationState::idle());
    EXPECT_EQ(recognition.confirmationOrigin(), std::nullopt);
    EXPECT_EQ(recognition.currentDelay(), MusicRecognitionService::normalDelay);
    // The second match goes straight to the save, so the "1/2" line must not appear again.
    EXPECT_EQ(
        countLogged(SystemLogLevel::info, "Potential match: \"Title A\" by Artist A (1/2, confirming...)"),
        1U);
}

TEST_F(MatchConfirmationTest, ReplacementCandidatesCountTheirAttemptsUpToTwo) {
    defaults->set("multiStepRecognitionEnabled", true);
    auto& recognition = makeService();
    std::vector<ConfirmationState> states;

    // Every cycle brings a different song, so none is confirmed and each replaces the candidate
    // before it. The last number goes 1, 2, 1, 2: B counts as the second attempt of the round
    // begun by A, and C opens a new round that D continues.
    for (const auto* id : {"A", "B", "C", "D"}) {
        cycle(matchOf(id));
        states.push_back(recognition.confirmationState());
    }

    EXPECT_EQ(states, (std::vector<ConfirmationState>{ConfirmationState::confirming("A", 1, 1),
                                                      ConfirmationState::confirming("B", 1, 2),
                                                      ConfirmationState::confirming("C", 1, 1),
                                                      ConfirmationState::confirming("D", 1, 2)}));
    EXPECT_EQ(
        countLogged(SystemLogLevel::info, "Potential match: \"Title A\" by Artist A (1/2, confirming...)"),
        1U);
    // C also starts at attempt 1, yet as a replacement it adds no line of its own.
    EXPECT_EQ(serviceLog().size(), 2U) << "the start and the one potential-match line";
    EXPECT_EQ(recognition.currentDelay(), MusicRecognitionService::confirmationDelay);
}

TEST_F(MatchConfirmationTest, NoMatchOrAnErrorAbandonsTheConfirmation) {
    defaults->set("multiStepRecognitionEnabled", true);
    auto& recognition = makeService();
    cycle(matchOf("A"));

    cycle(RecognitionNoMatch{});
    EXPECT_EQ(recognition.confirmationState(), ConfirmationState::idle());
    EXPECT_EQ(recognition.currentDelay(), MusicRecognitionService::normalDelay);

    // Sets up a candidate again, since the no-match has cleared the first one and the error needs
    // something to abandon.
    cycle(matchOf("A"));
    cycle(RecognitionSessionError{
        .domain = "co.tavrin.Orvell.matching", .code = 300, .localizedDescription = "x"});
    EXPECT_EQ(recognition.confirmationState(), ConfirmationState::idle());
    EXPECT_EQ(recognition.confirmationOrigin(), std::nullopt);
    EXPECT_TRUE(database.fetchAll<ListenEvent>().empty());
}

TEST_F(MatchConfirmationTest, AConfirmationBegunByAOneShotIsSavedUnderTheOneShot) {
    defaults->set("multiStepRecognitionEnabled", true);
    defaults->set("oneShotLabelVerbosity", std::string("full"));
    auto& recognition = makeService();
    startListening();
    // Ends the loop's first attempt without a candidate, so the confirmation can only begin with
    // the one-shot.
    answer(RecognitionNoMatch{});
    recognition.recognizeNow();
    ASSERT_TRUE(settle([&] { return sessions.attempts() == 2; }));
    // Counted by hand because recognizeNow began this attempt, not one of the loop helpers.
    ++attemptsSoFar;
    answer(matchOf("A"));
    // The driver must be gone before the loop's next attempt, so that the second match reaches the
    // loop and not the one-shot.
    ASSERT_TRUE(settle([&] { return !recognition.oneShotDriver(); }));

    // The loop's pause began before the one-shot shortened the pace.
    nextLoopAttempt(Seconds(60));
    answer(matchOf("A"));

    ASSERT_TRUE(settleSaves(1));
    // The loop delivered the confirming match, but the origin stays that of the attempt which
    // found the candidate.
    EXPECT_EQ(recognition.saveFlash(), (SaveFlashState{"Title A", "Artist A", RecognitionOrigin::oneShot}));
    EXPECT_EQ(recognition.statusText(), "✓ Title A — Artist A");
}

TEST_F(MatchConfirmationTest, TheSameSongStillPlayingIsNotSavedAgainWithinTheWindow) {
    auto& recognition = makeService();
    cycle(matchOf("A"));
    ASSERT_TRUE(settleSaves(1));
    // The save started a flash timer, so it sleeps on the clock beside the loop's pause.
    expectedSleepers = 2;
    // The two date steps fall on either side of the window: 299 seconds after the first listen is
    // still inside, and 299 + 2 = 301 is outside.
    advanceDate(Seconds(299));

    cycle(matchOf("A"));
    // Waits for the log line first, so the counts below are read after the service has decided and
    // not before.
    ASSERT_TRUE(
        settle([&] { return loggedInfo("Track recognized (still playing): \"Title A\" by Artist A"); }));
    EXPECT_EQ(database.fetchAll<ListenEvent>().size(), 1U);
    EXPECT_EQ(eventCount(), 1U);

    advanceDate(Seconds(2));
    // Back to the loop's pause alone: the 60-second step outlasted the flash, and a repeat that is
    // not saved starts no new one.
    expectedSleepers = 1;
    cycle(matchOf("A"));
    ASSERT_TRUE(settleSaves(2));
    // The second listen refers to the same song, so no second track is added.
    EXPECT_EQ(database.fetchAll<Track>().size(), 1U);
    EXPECT_TRUE(recognition.saveFlash().has_value());
}

TEST_F(MatchConfirmationTest, AnotherSongInBetweenLetsTheSameSongCountAgain) {
    // The window is widened and the date is never advanced, so only B coming in between can
    // explain the third listen.
    defaults->set("deduplicationWindow", 600.0);
    makeService();
    cycle(matchOf("A"));
    ASSERT_TRUE(settleSaves(1));
    // Stays at two for the remaining cycles, because B's save starts a flash timer as well.
    expectedSleepers = 2;
    cycle(matchOf("B"));
    ASSERT_TRUE(settleSaves(2));

    cycle(matchOf("A"));

    ASSERT_TRUE(settleSaves(3));
}

TEST_F(MatchConfirmationTest, AnItemWithoutIdentifierIsSavedUnderAFreshOne) {
    makeService();
    auto match = matchOf("A");
    // Only the media item loses its identifier. The stored one must parse as a UUID, which "A"
    // would not.
    match.mediaItem->shazamID.reset();

    cycle(match);

    ASSERT_TRUE(settleSaves(1));
    const auto track = database.fetchAll<Track>().at(0);
    ASSERT_TRUE(track.shazamID);
    EXPECT_TRUE(platform::UUID::parse(*track.shazamID));
}

TEST_F(MatchConfirmationTest, AConfirmedMatchWithoutMediaItemIsDroppedSilently) {
    auto& recognition = makeService();
    auto match = matchOf("A");
    match.mediaItem.reset();

    cycle(match);

    // Nothing signals a dropped match, so queued work is run first to give a wrong save the chance
    // to show up.
    mainQueue().drain();
    EXPECT_TRUE(database.fetchAll<ListenEvent>().empty());
    EXPECT_EQ(recognition.confirmationState(), ConfirmationState::idle());
    EXPECT_EQ(serviceLog().size(), 1U) << "only the start";
}

TEST_F(MatchConfirmationTest, TheSaveFlashLastsEightSecondsFromItsLatestSave) {
    auto& recognition = makeService();
    cycle(matchOf("A"));
    ASSERT_TRUE(settle([&] { return recognition.saveFlash().has_value(); }));
    // The loop's pause and the flash timer must both be asleep before the clock moves. A timer
    // that began to sleep later would count its eight seconds from a later point.
    ASSERT_TRUE(settleSleepers(*clock, 2));

    clock->advance(Seconds(7));
    mainQueue().drain();
    EXPECT_TRUE(recognition.saveFlash().has_value());
    clock->advance(Seconds(1));
    ASSERT_TRUE(settle([&] { return !recognition.saveFlash().has_value(); }));
}

TEST_F(MatchConfirmationTest, ANewerFlashOutlivesTheTimerOfTheOlderOne) {
    defaults->set("oneShotLabelVerbosity", std::string("full"));
    auto& recognition = makeService();
    // Runs one attempt outside the loop. It waits for the label of its own song, because the label
    // of the previous one may still be showing, and for the driver to go, so that the next call
    // starts a new attempt.
    const auto oneShot = [&](const char* id) {
        recognition.recognizeNow();
        const int attempt = ++attemptsSoFar;
        ASSERT_TRUE(settle([&] { return sessions.attempts() == attempt; }));
        answer(matchOf(id));
        ASSERT_TRUE(settle([&] {
            return recognition.statusText() == fmt::format("✓ Title {} — Artist {}", id, id) &&
                   !recognition.oneShotDriver();
        }));
    };
    oneShot("A");
    ASSERT_TRUE(settleSleepers(*clock, 1));
    // Puts the two flashes five seconds apart: A's timer ends at 8 and B's at 5 + 8 = 13.
    clock->advance(Seconds(5));
    oneShot("B");
    ASSERT_TRUE(settleSleepers(*clock, 2));

    // The clock now stands at 12, past the end of A's timer and one second short of B's.
    clock->advance(Seconds(7));
    mainQueue().drain();
    EXPECT_EQ(recognition.statusText(), "✓ Title B — Artist B")
        << "the first timer has ended and cleared nothing";
    clock->advance(Seconds(1));
    EXPECT_TRUE(settle([&] { return recognition.statusText().empty(); }));
}

TEST_F(MatchConfirmationTest, AFailedLookUpIsLoggedReportedAndStopsEverythingElse) {
    lookupsFail = true;
    auto& recognition = makeService();

    cycle(matchOf("A"));

    ASSERT_TRUE(settle([&] { return !errorHandler->reports().empty(); }));
    const auto report = errorHandler->reports().at(0);
    EXPECT_EQ(report.what, "disk I/O error");
    EXPECT_EQ(report.metadata,
              (plintha::ErrorMetadata{{"shazamID", "A"}, {"title", "Title A"}, {"artist", "Artist A"}}));
    EXPECT_TRUE(loggedError("[A] Failed to save confirmed track: std::runtime_error: disk I/O error"));
    // The checks below expect nothing to have happened, so work still queued is run before them.
    mainQueue().drain();
    EXPECT_EQ(recognition.saveFlash(), std::nullopt);
    EXPECT_EQ(eventCount(), 0U);
    EXPECT_TRUE(database.fetchAll<ChannelOutbox>().empty());
    // The enrichment queue is shared with other threads, hence the lock, taken after eventCount
    // has released it.
    std::lock_guard lock(mutex);
    EXPECT_TRUE(enrichmentQueue.empty());
}

TEST_F(MatchConfirmationTest, AFailedRoutingIsLoggedAndTheListenIsStillStoredAndAnnounced) {
    routingFails = true;
    makeService();

    cycle(matchOf("A"));

    ASSERT_TRUE(settleSaves(1));
    // A routing failure costs only the outbox rows. It is logged as information and must not undo
    // the listen.
    EXPECT_TRUE(loggedInfo("Skipping channel enqueue: The channel registry is not loaded"));
    EXPECT_TRUE(database.fetchAll<ChannelOutbox>().empty());
}

TEST_F(MatchConfirmationTest, NowPlayingGoesOnlyToConfiguredInstancesThatCanShowIt) {
    const auto script = std::make_shared<FakeChannelScript>();
    const std::vector<OutputChannelPtr> enabled{
        fakeChannel<ChannelType::lastfm>("lastfm", "Last.fm", script),
        fakeChannel<ChannelType::listenbrainz>("listenbrainz", "ListenBrainz", script),
        fakeChannel<ChannelType::maloja>("maloja", "Maloja", script),
        fakeChannel<ChannelType::lbCompatible>("lbCompatible:0a1b", "Home", script),
    };
    registry.enabledInstances = [enabled] { return enabled; };
    // Of the four enabled instances one is refused here. The maloja instance is configured but
    // still expects no call, which leaves two.
    registry.isInstanceConfigured = [](const ChannelInstanceID& instanceID) {
        return instanceID != ChannelInstanceID{"listenbrainz"};
    };
    makeService();

    cycle(matchOf("A"));

    ASSERT_TRUE(settleSaves(1));
    const auto listenID = database.fetchAll<ListenEvent>().at(0).id;
    ASSERT_TRUE(settle([&] { return script->calls().size() == 2; }));
    auto calls = script->calls();
    // Sorted by instance because the order in which the channels are called is not part of what is
    // tested.
    std::ranges::sort(calls, {}, [](const auto& call) { return call.instanceID.rawValue; });
    EXPECT_EQ(calls, (std::vector<FakeChannelScript::Call>{
                         {"updateNowPlaying", ChannelInstanceID{"lastfm"}, listenID},
                         {"updateNowPlaying", ChannelInstanceID{"lbCompatible:0a1b"}, listenID},
                     }));
}

TEST_F(MatchConfirmationTest, AFailedNowPlayingIsLoggedPerChannel) {
    const auto script = std::make_shared<FakeChannelScript>();
    script->setFailure("updateNowPlaying", std::make_exception_ptr(std::runtime_error("offline")));
    const auto channel = fakeChannel<ChannelType::lastfm>("lastfm", "Last.fm", script);
    registry.enabledInstances = [channel] { return std::vector{channel}; };
    registry.isInstanceConfigured = [](const ChannelInstanceID&) { return true; };
    makeService();

    cycle(matchOf("A"));

    ASSERT_TRUE(settleSaves(1));
    const auto listenID = database.fetchAll<ListenEvent>().at(0).id;
    // Waited for separately, since a stored and announced listen does not mean that the channel
    // update has already failed and been logged.
    EXPECT_TRUE(settle([&] {
        return loggedError("[" + listenID.toString() +
                           "] Failed to update Now Playing on Last.fm: std::runtime_error: offline");
    }));
}

TEST_F(MatchConfirmationTest, ASongHeardWhileAnotherProgramLocksTheDatabaseIsStoredWithItsTimeAfterwards) {
    auto& recognition = makeService();
    // Taken after the service is made, so the lock stands in the way of the save and not of the
    // setup.
    WriteLock lock(database.path());
    // Noted before the match is sent, to be compared with the stored times after the date has
    // moved on.
    const auto heardAt = now();

    recognizeOnce(matchOf("A"));
    // The save waits out the busy timeout, fails and waits to be tried again.
    ASSERT_TRUE(settleSleepers(*clock, 1));
    ASSERT_EQ(errorHandler->reports().size(), 1U);
    EXPECT_NE(errorHandler->reports().at(0).what.find("database is locked"), std::string::npos);
    EXPECT_TRUE(database.fetchAll<ListenEvent>().empty());
    EXPECT_EQ(eventCount(), 0U);

    lock.release();
    // Separates the time of hearing from the time of storing by 30 seconds, so a listen stamped at
    // the retry would fail the checks below. The clock is advanced separately, as it is what wakes
    // the retry.
    advanceDate(Seconds(30));
    clock->advance(MusicRecognitionService::saveRetryDelay);

    ASSERT_TRUE(settleSaves(1));
    const auto listen = database.fetchAll<ListenEvent>().at(0);
    EXPECT_EQ(listen.recognizedAt, heardAt);
    EXPECT_EQ(database.fetchAll<Track>().at(0).firstHeardAt, heardAt);
    EXPECT_EQ(outboxInstancesOf(listen.id), routedInstanceIDs);
    EXPECT_EQ(recognition.saveFlash(), std::nullopt) << "stored late, it is no longer what plays";
    // Still the one report from the first failure: the retry that succeeded adds none.
    EXPECT_EQ(errorHandler->reports().size(), 1U);
}

TEST_F(MatchConfirmationTest, SongsHeardWhileTheDiskIsFullAreKeptInOrderAndTheUserIsToldOnceAfterAMinute) {
    disksFull = true;
    auto& recognition = makeService();
    const auto firstHeardAt = now();
    recognizeOnce(matchOf("A"));
    ASSERT_TRUE(settleSleepers(*clock, 1));
    // The same song a little later, then another one, while nothing can be stored.
    advanceDate(Seconds(100));
    recognizeOnce(matchOf("A"));
    advanceDate(Seconds(200));
    const auto secondHeardAt = now();
    recognizeOnce(matchOf("B"));

    // Wakes the waiting save and then waits until it sleeps again. Without that wait, the next
    // advance could pass before the retry had gone back to sleep and would wake nothing.
    const auto retry = [&] {
        clock->advance(MusicRecognitionService::saveRetryDelay);
        ASSERT_TRUE(settleSleepers(*clock, 1));
    };
    // Dividing one duration by another gives a plain count, so the test follows both constants if
    // they change.
    const auto retriesToNotice =
        MusicRecognitionService::saveFailureNotice / MusicRecognitionService::saveRetryDelay;
    // Starts at 1 and so makes one retry fewer than needed: with a quotient of n, the problem is
    // still empty after n - 1 retries and appears with the nth.
    for (int retried = 1; retried < retriesToNotice; ++retried)
        retry();
    EXPECT_EQ(recognition.saveProblem(), "");
    retry();
    EXPECT_EQ(recognition.saveProblem(), "Songs heard are not being saved. The disk is full.");
    // Further failures after the notice must not notify again.
    for (int more = 0; more < 3; ++more)
        retry();
    {
        // The block releases the mutex before the settle calls below, which need it for
        // eventCount.
        std::lock_guard lock(mutex);
        EXPECT_EQ(notifications, (std::vector<std::pair<std::string, std::string>>{
                                     {"Songs heard are not being saved",
                                      "The disk is full. Orvell keeps them and saves them as soon as it can; "
                                      "they are lost if it quits before then."}}));
    }
    EXPECT_EQ(errorHandler->reports().size(), 1U) << "one report, not one per attempt";
    EXPECT_TRUE(database.fetchAll<ListenEvent>().empty());

    disksFull = false;
    clock->advance(MusicRecognitionService::saveRetryDelay);

    ASSERT_TRUE(settleSaves(2));
    // Three songs were heard but two listens are stored: the second A, 100 seconds after the
    // first, is a repeat even though the first was not yet in the database when it was heard.
    const auto listens = database.fetchAll<ListenEvent>();
    EXPECT_EQ(listens.at(0).recognizedAt, firstHeardAt);
    EXPECT_EQ(listens.at(1).recognizedAt, secondHeardAt);
    EXPECT_TRUE(loggedInfo("Track recognized (still playing): \"Title A\" by Artist A"))
        << "compared with the first listen at the time it was heard, not when it could be stored";
    EXPECT_TRUE(settle([&] { return recognition.saveProblem().empty(); }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(notifications.size(), 1U);
}

TEST_F(MatchConfirmationTest, ASongOfKnownLengthIsOneListenUntilItsLengthAndTheMarginHavePassed) {
    constexpr double length = 420;
    const auto item = [&](const std::string& id) {
        // The length is set on a copy of the item, so every match built here differs from a plain
        // matchOf only by its duration.
        auto match = matchOf(id);
        match.mediaItem = withDuration(*match.mediaItem, length);
        return match;
    };
    makeService();
    recognizeOnce(item("A"));
    ASSERT_TRUE(settleSaves(1));

    // Times count from the first listen. With 420 seconds of length and a margin of 60, the song
    // is one listen up to and including 480 and a new one at 481. At 301 it would already have
    // counted again under the window used for songs without a set length.
    const std::vector<std::pair<Seconds, std::size_t>> heard{
        {Seconds(301), 1},
        {Seconds(480), 1},
        {Seconds(481), 2},
    };
    auto elapsed = Seconds(0);
    for (const auto& [at, listens] : heard) {
        // Moves by the difference only: 301, then 179, then 1 second. Hearing the song at 301 and
        // 480 must not restart the count, or 481 would still be a repeat.
        advanceDate(at - elapsed);
        elapsed = at;
        recognizeOnce(item("A"));
        EXPECT_TRUE(settleSaves(listens)) << at.count() << " s after the first listen";
    }
    // Ties the table to the constant: if the margin changes, this fails and shows that 480 and 481
    // have to change with it.
    EXPECT_EQ(MusicRecognitionService::deduplicationMarginSeconds, 480 - length);
}

} // namespace
} // namespace orvell::testing
