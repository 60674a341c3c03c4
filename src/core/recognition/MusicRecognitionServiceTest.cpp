/*
 * Drives one service through whole recognition cycles and checks its state, its log lines and how
 * often sessions are made, cancelled or recovered. A typical test makes the service, begins a
 * cycle with the loop or a one-shot, feeds it a session result and asserts once the work has
 * settled. Time moves only by hand, on two clocks: the loop's pause, the save flash and the
 * recovery pause sleep on `clock`, the recognition time-out on `timeoutClock`. A test has to wait
 * until the expected sleeper is there before it advances a clock, as a sleep that begins
 * afterwards would miss the advance.
 */
#include "core/recognition/testing/RecognitionServiceFixture.h"

#include "core/database/ListenEvent.h"
#include "core/recognition/RecognitionSessionResult.h"

namespace orvell::testing {
namespace {

using platform::SystemLogLevel;

// Adds nothing to the fixture: it gives these tests a suite name of their own and serves as the
// base of the parameterised permission tests below.
class MusicRecognitionServiceTest : public RecognitionServiceTest {};

TEST_F(MusicRecognitionServiceTest, StartRunsTheLoopAndASecondStartDoesNothing) {
    auto& recognition = makeService();
    int changes = 0;
    // The callback works only while this observation lives, so it has to be kept in a variable;
    // dropped at once, `changes` would stay 0.
    const auto observation = recognition.observe([&] { ++changes; });

    startListening();
    recognition.start();

    EXPECT_TRUE(recognition.isListening());
    EXPECT_TRUE(recognition.isRecognizing());
    EXPECT_EQ(recognition.recognitionOrigin(), RecognitionOrigin::loop);
    // The first start() takes the generation from 0 to 1. A second start() that got past the guard
    // would take it on to 2 and so make the running cycle's result count for nothing.
    EXPECT_EQ(recognition.generation(), 1U);
    EXPECT_EQ(countLogged(SystemLogLevel::info, "Starting music recognition service"), 1U);
    // Pins only that the observer hears of the start, not how many calls that takes.
    EXPECT_GT(changes, 0);
    EXPECT_EQ(sessions.sessionsMade(), 1);
}

TEST_F(MusicRecognitionServiceTest, ListeningWithAnEmptyCatalogueSaysHowToFillItAndNotifiesOncePerRun) {
    catalogItems = 0;
    auto& recognition = makeService();
    const std::string hint = "The catalogue is empty: add music with orvell-catalog add ~/Music";

    startListening();
    answer(RecognitionNoMatch{});
    // The hint is what statusText() falls back on when there is nothing else to say, so the cycle
    // is ended before the text is read.
    ASSERT_TRUE(settle([&] { return !recognition.isRecognizing(); }));
    EXPECT_TRUE(recognition.showsEmptyCatalogHint());
    EXPECT_EQ(recognition.statusText(), hint);
    recognition.stop();
    EXPECT_EQ(recognition.statusText(), "");
    startListening();
    EXPECT_TRUE(recognition.showsEmptyCatalogHint());
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(notifications.size(), 1U) << "once per run, not at every start";
        EXPECT_EQ(notifications[0].first, "Nothing to recognise yet");
        EXPECT_NE(notifications[0].second.find("orvell-catalog add ~/Music"), std::string::npos);
    }

    recognition.stop();
    // The catalogue is asked again at each start, not once when the service is made, so the same
    // service drops the hint after music was added.
    catalogItems = 3;
    startListening();
    EXPECT_FALSE(recognition.showsEmptyCatalogHint());
}

TEST_F(MusicRecognitionServiceTest, TheLoopPausesAMinuteBetweenCyclesAndReusesItsSession) {
    auto& recognition = makeService();
    startListening();

    answer(RecognitionNoMatch{});
    // The origin belongs to a cycle, not to the loop: during the pause it is empty although the
    // service is still listening.
    EXPECT_EQ(recognition.recognitionOrigin(), std::nullopt);
    ASSERT_TRUE(settleSleepers(*clock, 1));
    // One second short of normalDelay: at 59 s the count of attempts is still 1, and the next
    // second completes the 60 s and brings the second attempt.
    clock->advance(std::chrono::seconds(59));
    EXPECT_EQ(sessions.attempts(), 1);
    nextLoopAttempt(Seconds(1));

    // A cycle without a match leaves the session usable, so the second cycle takes the one it has
    // instead of making another.
    EXPECT_EQ(sessions.sessionsMade(), 1);
    EXPECT_EQ(recognition.currentDelay(), MusicRecognitionService::normalDelay);
}

// One row of the permission table: the two statuses found by the check, and what has to follow.
// `microphoneLine` stands for the denial flag as well as for the log lines, as the two go
// together.
struct PermissionCase {
    MicrophoneAuthorizationStatus microphone;
    MusicAuthorizationStatus musicKit;
    bool starts;
    bool microphoneLine;
    bool musicKitLine;

    // GoogleTest finds this by argument-dependent lookup and uses it to name the row in a failure;
    // without it the row would be shown as raw bytes.
    friend void PrintTo(const PermissionCase& given, std::ostream* out) {
        *out << "microphone " << static_cast<int>(given.microphone) << ", MusicKit "
             << static_cast<int>(given.musicKit);
    }
};

// A class of its own, because GoogleTest wants all tests of a suite to share one fixture class and
// the tests above do not take parameters.
class PermissionCheckTest : public MusicRecognitionServiceTest,
                            public ::testing::WithParamInterface<PermissionCase> {};

// Neither check cuts the other short: the row with both permissions missing expects both error
// lines, so that the user's log names everything that has to be granted.
TEST_P(PermissionCheckTest, StartChecksBothPermissions) {
    const auto& given = GetParam();
    microphoneStatus = given.microphone;
    musicKitStatus = given.musicKit;
    auto& recognition = makeService();

    recognition.start();

    EXPECT_EQ(recognition.isListening(), given.starts);
    EXPECT_EQ(recognition.isMicrophonePermissionDenied(), given.microphoneLine);
    EXPECT_EQ(loggedError("Microphone permission denied — cannot start recognition"), given.microphoneLine);
    EXPECT_EQ(loggedError("MusicKit not authorized — cannot start recognition"), given.musicKitLine);
    // The settings open once per refused start, even when both permissions are missing; opening
    // them per permission would put two entries in this list.
    EXPECT_EQ(shownSettingsTabs,
              given.starts ? std::vector<std::string>{} : std::vector<std::string>{"permissions"});
    EXPECT_EQ(inDiagnosticsLog("🟡 Microphone permission denied — cannot start recognition"),
              given.microphoneLine);
    recognition.stop();
}

// The rows treat an undecided status differently: a microphone that is not determined still lets
// the loop start, while MusicKit that is not determined is reported as not authorized. Restricted
// counts as denied for the microphone.
INSTANTIATE_TEST_SUITE_P(
    Statuses, PermissionCheckTest,
    ::testing::Values(PermissionCase{MicrophoneAuthorizationStatus::authorized,
                                     MusicAuthorizationStatus::authorized, true, false, false},
                      PermissionCase{MicrophoneAuthorizationStatus::notDetermined,
                                     MusicAuthorizationStatus::authorized, true, false, false},
                      PermissionCase{MicrophoneAuthorizationStatus::denied,
                                     MusicAuthorizationStatus::authorized, false, true, false},
                      PermissionCase{MicrophoneAuthorizationStatus::restricted,
                                     MusicAuthorizationStatus::authorized, false, true, false},
                      PermissionCase{MicrophoneAuthorizationStatus::authorized,
                                     MusicAuthorizationStatus::denied, false, false, true},
                      PermissionCase{MicrophoneAuthorizationStatus::denied,
                                     MusicAuthorizationStatus::notDetermined, false, true, true}));

TEST_F(MusicRecognitionServiceTest, AGrantedCheckClearsAnEarlierDenial) {
    microphoneStatus = MicrophoneAuthorizationStatus::denied;
    auto& recognition = makeService();
    recognition.recognizeNow();
    EXPECT_TRUE(recognition.isMicrophonePermissionDenied());
    EXPECT_FALSE(recognition.oneShotDriver());

    // The status is asked for at each call, so a permission granted while the service exists takes
    // effect without a new service. recognizeNow() goes through the check too, and a check that
    // passes takes back the denial flag.
    microphoneStatus = MicrophoneAuthorizationStatus::authorized;
    recognition.recognizeNow();

    EXPECT_FALSE(recognition.isMicrophonePermissionDenied());
    EXPECT_TRUE(recognition.oneShotDriver());
}

TEST_F(MusicRecognitionServiceTest, RecognizeNowDuringALoopCycleDoesNothing) {
    auto& recognition = makeService();
    startListening();

    recognition.recognizeNow();

    EXPECT_FALSE(recognition.oneShotDriver());
    EXPECT_EQ(recognition.recognitionOrigin(), RecognitionOrigin::loop);
    // The token rises with each one-shot that begins, so 0 shows that no driver was made at all,
    // not merely that one has already ended.
    EXPECT_EQ(recognition.oneShotDriverToken(), 0U);
}

TEST_F(MusicRecognitionServiceTest, ASecondRecognizeNowCancelsTheOneShotAndAThirdStartsAnew) {
    auto& recognition = makeService();
    recognition.recognizeNow();
    ASSERT_TRUE(settle([&] { return sessions.attempts() == 1; }));
    EXPECT_EQ(recognition.recognitionOrigin(), RecognitionOrigin::oneShot);
    // No label setting is made here, which gives the one-letter form; with the verbosity "full"
    // the same moment reads "Sampling…".
    EXPECT_EQ(recognition.statusText(), "S");

    recognition.recognizeNow();

    // Checked without settling: the cancelling call itself clears the driver and ends its cycle,
    // before the cancelled task has wound up.
    EXPECT_FALSE(recognition.oneShotDriver());
    EXPECT_FALSE(recognition.isRecognizing());
    EXPECT_EQ(recognition.recognitionOrigin(), std::nullopt);
    // Cancelling in the middle of a cycle raises the generation from 0 to 1, so whatever the
    // cancelled attempt still delivers belongs to an older generation and is ignored.
    EXPECT_EQ(recognition.generation(), 1U);
    EXPECT_GE(sessions.cancels(), 1);
    EXPECT_TRUE(loggedInfo("recognizeNow: cancelling active one-shot driver"));
    EXPECT_EQ(recognition.statusText(), "");

    recognition.recognizeNow();
    ASSERT_TRUE(settle([&] { return sessions.attempts() == 2; }));
    EXPECT_TRUE(recognition.oneShotDriver());
    // Two one-shots were begun by three calls: the first makes the token 1, the second only
    // cancels, the third makes it 2.
    EXPECT_EQ(recognition.oneShotDriverToken(), 2U);
    EXPECT_EQ(sessions.sessionsMade(), 2) << "the cancelled one-shot's session is not reused";
    answer(RecognitionNoMatch{});
    EXPECT_TRUE(settle([&] { return !recognition.oneShotDriver(); }));
}

TEST_F(MusicRecognitionServiceTest, StartDuringAOneShotCancelsItAndTheLoopBeginsAtOnce) {
    auto& recognition = makeService();
    recognition.recognizeNow();
    ASSERT_TRUE(settle([&] { return sessions.attempts() == 1; }));

    recognition.start();

    EXPECT_FALSE(recognition.oneShotDriver());
    // No clock is advanced here: the loop's first cycle follows at once, without a pause before
    // it.
    ASSERT_TRUE(settle([&] { return sessions.attempts() == 2; }));
    EXPECT_TRUE(recognition.isRecognizing());
    EXPECT_EQ(recognition.recognitionOrigin(), RecognitionOrigin::loop);
    EXPECT_GE(sessions.cancels(), 1);
    // The whole hand-over raises the generation once, from 0 to 1, and not once for the cancelled
    // one-shot and again for the start.
    EXPECT_EQ(recognition.generation(), 1U);
}

TEST_F(MusicRecognitionServiceTest, StopEndsEverythingButKeepsTheLastMatchAndTheDenialFlag) {
    auto& recognition = makeService();
    startListening();
    // Multi-step recognition is not switched on here, so a single match is enough for the listen
    // to be saved and the flash to appear.
    answer(matchOf("A"));
    ASSERT_TRUE(settle([&] { return recognition.saveFlash().has_value(); }));
    ASSERT_TRUE(settleSleepers(*clock, 2)) << "the loop's pause and the flash";
    const auto tokenBefore = recognition.saveFlashToken();

    recognition.stop();

    EXPECT_FALSE(recognition.isListening());
    EXPECT_FALSE(recognition.isRecognizing());
    EXPECT_EQ(recognition.saveFlash(), std::nullopt);
    // The flash's timer is not cancelled by stop() and sleeps on. The raised token marks it as
    // outdated, so that it cannot clear a flash shown later.
    EXPECT_EQ(recognition.saveFlashToken(), tokenBefore + 1);
    // start() made it 1 and stop() makes it 2, which cuts off any work begun under 1.
    EXPECT_EQ(recognition.generation(), 2U);
    EXPECT_EQ(recognition.confirmationState(), ConfirmationState::idle());
    EXPECT_EQ(recognition.currentDelay(), MusicRecognitionService::normalDelay);
    EXPECT_TRUE(recognition.lastMatch().has_value());
    // Between cycles the loop still holds its session for reuse, so stop() has one to cancel even
    // though no attempt is in progress.
    EXPECT_EQ(sessions.cancels(), 1);
    EXPECT_TRUE(loggedInfo("Stopping music recognition service"));
    ASSERT_TRUE(settle([&] { return clock->sleeperCount() == 1; })) << "the loop has ended";
    clock->advance(MusicRecognitionService::saveFlashDuration);
    mainQueue().drain();
    EXPECT_EQ(sessions.attempts(), 1);
}

TEST_F(MusicRecognitionServiceTest, ShutDownReturnsOnlyAfterEveryTaskHasEnded) {
    auto& recognition = makeService();
    startListening();
    answer(matchOf("A"));
    ASSERT_TRUE(settleSleepers(*clock, 2)) << "the loop's pause and the flash";
    // Accepted because the loop is in its pause, not in a cycle. The service now has a sleeping
    // loop, a flash timer and a one-shot driver to end together.
    recognition.recognizeNow();
    ASSERT_TRUE(settle([&] { return recognition.oneShotDriver().has_value(); }));

    // Nothing is settled after this call: shutDown() waits for the tasks itself, so no sleeper and
    // no session may be left once it returns.
    recognition.shutDown();

    EXPECT_FALSE(recognition.isListening());
    EXPECT_EQ(recognition.oneShotDriver(), std::nullopt);
    EXPECT_EQ(clock->sleeperCount(), 0U);
    EXPECT_EQ(timeoutClock->sleeperCount(), 0U);
    EXPECT_EQ(sessions.liveSessions(), 0);
    EXPECT_TRUE(loggedInfo("Stopping music recognition service"));
}

TEST_F(MusicRecognitionServiceTest, ShutDownWithNothingRunningLogsNothing) {
    auto& recognition = makeService();

    recognition.shutDown();

    // The "Stopping" line is logged only when there is something to stop, so quitting an idle
    // service leaves no trace.
    EXPECT_TRUE(serviceLog().empty());
}

TEST_F(MusicRecognitionServiceTest, AMatchThatArrivesAfterStopIsIgnored) {
    // Keeps the attempt alive after the cancellation, so that its result really arrives late. The
    // loop began under generation 1 and stop() moved on to 2, which is why the match must not
    // count.
    sessions.ignoresCancellation = true;
    auto& recognition = makeService();
    startListening();
    recognition.stop();

    sessions.send(matchOf("late"));
    // The attempt lets its session go when it ends.
    ASSERT_TRUE(settle([&] { return sessions.liveSessions() == 0; }));
    // Runs whatever the late result may have queued; without it a match taken up by mistake could
    // still be waiting while the checks below pass.
    mainQueue().drain();

    EXPECT_FALSE(recognition.lastMatch().has_value());
    EXPECT_EQ(recognition.saveFlash(), std::nullopt);
    EXPECT_TRUE(database.fetchAll<ListenEvent>().empty());
}

TEST_F(MusicRecognitionServiceTest, AResultOfACancelledOneShotIsIgnored) {
    sessions.ignoresCancellation = true;
    auto& recognition = makeService();
    recognition.recognizeNow();
    ASSERT_TRUE(settle([&] { return sessions.attempts() == 1; }));
    // Takes the place of stop() in the test above: cancelling a one-shot raises the generation as
    // well, so the late match is left out in the same way.
    recognition.recognizeNow();

    sessions.send(matchOf("late"));
    ASSERT_TRUE(settle([&] { return sessions.liveSessions() == 0; }));
    mainQueue().drain();

    EXPECT_FALSE(recognition.lastMatch().has_value());
    EXPECT_TRUE(database.fetchAll<ListenEvent>().empty());
}

TEST_F(MusicRecognitionServiceTest, TheFirstTimeOutDropsTheSessionWithoutRecovery) {
    auto& recognition = makeService();
    startListening();

    timeOut();

    EXPECT_EQ(recognition.consecutiveStalls(), 1);
    EXPECT_FALSE(recognition.isRecognitionDegraded());
    // One stall is below stallThreshold, which is 2, so nothing beyond the session is touched yet.
    EXPECT_EQ(recoveries, 0);
    EXPECT_EQ(sessions.cancels(), 1);
    EXPECT_TRUE(loggedError("Recognition timed out after 30s — cancelling session to recover"));
    nextLoopAttempt();
    // A session that timed out is cancelled and not used again; the next cycle has to make a
    // second one.
    EXPECT_EQ(sessions.sessionsMade(), 2);
}

TEST_F(MusicRecognitionServiceTest, TheTimeOutWaitsForItsClock) {
    auto& recognition = makeService();
    startListening();
    ASSERT_TRUE(settleSleepers(*timeoutClock, 1));

    // 29 s of the 30 s time-out: the attempt still runs and no stall is counted. The one second
    // that follows completes the time.
    timeoutClock->advance(std::chrono::seconds(29));
    mainQueue().drain();
    EXPECT_TRUE(recognition.isRecognizing());
    EXPECT_EQ(recognition.consecutiveStalls(), 0);

    timeoutClock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(settle([&] { return !recognition.isRecognizing(); }));
    EXPECT_EQ(recognition.consecutiveStalls(), 1);
}

TEST_F(MusicRecognitionServiceTest, ASecondStallDegradesRecoversAndASuccessfulRecoveryResetsTheCount) {
    recoverySucceeds = true;
    auto& recognition = makeService();
    startListening();
    timeOut();
    nextLoopAttempt();

    // Stalls of both kinds add to the same count: the time-out made it 1, this failed match
    // attempt makes it 2 and reaches the threshold. The log line takes its wording from the latest
    // stall.
    sessions.send(matchAttemptFailed());

    ASSERT_TRUE(settle([&] { return recoveries == 1; }));
    EXPECT_TRUE(recognition.isRecognitionDegraded());
    EXPECT_TRUE(
        loggedError("ShazamKit error 202 repeated 2 times — restarting the audio capture to recover"));
    ASSERT_TRUE(settleSleepers(*clock, 1));
    mainQueue().drain();
    EXPECT_EQ(recognition.consecutiveStalls(), 2) << "reset only after the pause that follows recovery";
    // Recovery and the pause after it are part of the cycle, so the service counts as recognizing
    // until both are over.
    EXPECT_TRUE(recognition.isRecognizing());
    clock->advance(MusicRecognitionService::recoveryPause);
    ASSERT_TRUE(settle([&] { return recognition.consecutiveStalls() == 0 && !recognition.isRecognizing(); }));
    // A successful recovery resets the count but does not prove that recognition works again; the
    // degradation stays until an attempt brings a healthy outcome.
    EXPECT_TRUE(recognition.isRecognitionDegraded());

    nextLoopAttempt();
    timeOut();
    EXPECT_EQ(recognition.consecutiveStalls(), 1);
    // The count began again at 0, so this time-out is stall 1 and no second recovery follows. Had
    // the count stayed at 2, it would now be 3 and past the threshold.
    EXPECT_EQ(recoveries, 1);
    // The first and the third stall log this line; the second, which reached the threshold, logged
    // the restart instead.
    EXPECT_EQ(
        countLogged(SystemLogLevel::error, "Recognition timed out after 30s — cancelling session to recover"),
        2U);

    nextLoopAttempt();
    answer(RecognitionNoMatch{});
    EXPECT_FALSE(recognition.isRecognitionDegraded());
    EXPECT_TRUE(loggedInfo("Recognition recovered after 1 consecutive stall(s)"));
}

TEST_F(MusicRecognitionServiceTest, AfterFailedRecoveriesAHealthyOutcomeClearsTheStallsAndTheDegradation) {
    auto& recognition = makeService();
    startListening();
    answer(matchAttemptFailed());
    EXPECT_TRUE(loggedError("ShazamKit error 202 (1/2) — possible shazamd stall"));
    nextLoopAttempt();
    ASSERT_TRUE(settleSleepers(*timeoutClock, 1));
    // The second stall reaches the threshold, so its cycle does not end with the time-out: it goes
    // on through the recovery and then sleeps 3 s on the other clock, which has to be advanced
    // separately.
    timeoutClock->advance(MusicRecognitionService::recognitionTimeout);
    ASSERT_TRUE(settle([&] { return recoveries == 1; }));
    EXPECT_TRUE(loggedError("Recognition timed out 2 times — restarting the audio capture to recover"));
    ASSERT_TRUE(settleSleepers(*clock, 1));
    clock->advance(MusicRecognitionService::recoveryPause);
    ASSERT_TRUE(settle([&] { return !recognition.isRecognizing(); }));
    // No recovery succeeded, so the count stays at 2 through the pause and the log line below says
    // "after 2".
    EXPECT_EQ(recognition.consecutiveStalls(), 2);
    EXPECT_TRUE(recognition.isRecognitionDegraded());

    nextLoopAttempt();
    // Finding no match is a healthy outcome: the attempt gave an answer, and that is what ends a
    // run of stalls.
    answer(RecognitionNoMatch{});

    EXPECT_TRUE(loggedInfo("Recognition recovered after 2 consecutive stall(s)"));
    EXPECT_EQ(recognition.consecutiveStalls(), 0);
    EXPECT_FALSE(recognition.isRecognitionDegraded());
}

TEST_F(MusicRecognitionServiceTest, AMatchAttemptFailureWithTheMicrophoneDeniedStopsListening) {
    auto& recognition = makeService();
    startListening();
    // Withdrawn only after the loop has started: a failed match attempt makes the service look at
    // the permission again before it takes the failure for a stall. That is why the count stays 0
    // and listening stops instead.
    microphoneStatus = MicrophoneAuthorizationStatus::denied;

    answer(matchAttemptFailed());

    EXPECT_FALSE(recognition.isListening());
    EXPECT_TRUE(recognition.isMicrophonePermissionDenied());
    EXPECT_EQ(recognition.consecutiveStalls(), 0);
    EXPECT_TRUE(loggedError("Microphone permission denied — stopping recognition"));
    EXPECT_EQ(shownSettingsTabs, std::vector<std::string>{"permissions"});
}

TEST_F(MusicRecognitionServiceTest, ALostCaptureDuringAOneShotWithTheMicrophoneDeniedStopsEverything) {
    auto& recognition = makeService();
    recognition.recognizeNow();
    ASSERT_TRUE(settle([&] { return sessions.attempts() == 1; }));
    microphoneStatus = MicrophoneAuthorizationStatus::restricted;

    answer(RecognitionSessionError::captureUnavailable());

    EXPECT_TRUE(recognition.isMicrophonePermissionDenied());
    EXPECT_FALSE(recognition.oneShotDriver());
    EXPECT_TRUE(loggedError("Microphone permission denied — stopping recognition"));
    // The loop was never on; a running one-shot is enough for the service to stop and to log it.
    EXPECT_TRUE(loggedInfo("Stopping music recognition service"));
}

TEST_F(MusicRecognitionServiceTest, AnUnavailableCaptureRebuildsTheSessionWithoutCountingAStall) {
    auto& recognition = makeService();
    startListening();

    answer(RecognitionSessionError::captureUnavailable("No audio input device is available"));

    EXPECT_TRUE(loggedError("Recognition capture unavailable — rebuilding session on next cycle"));
    // A missing capture is no stall, so it never adds up to a recovery however often it repeats;
    // the loop just goes on and tries again with a new session.
    EXPECT_EQ(recognition.consecutiveStalls(), 0);
    EXPECT_TRUE(recognition.isListening());
    EXPECT_EQ(recognition.captureProblem(), "No audio input device is available");
    nextLoopAttempt();
    EXPECT_EQ(sessions.sessionsMade(), 2);
    answer(RecognitionNoMatch{});
    // The problem text comes from the error itself and is cleared by the next attempt that gets an
    // answer, here one without a match.
    EXPECT_EQ(recognition.captureProblem(), "");
}

TEST_F(MusicRecognitionServiceTest, OtherErrorsAreLoggedAndTheSessionIsKept) {
    auto& recognition = makeService();
    startListening();
    auto otherCode = RecognitionSessionError::captureUnavailable();
    // Same error with another code: the code decides too, so this one is not taken for a lost
    // capture and is merely logged.
    otherCode.code = 2;

    answer(otherCode);
    nextLoopAttempt();
    answer(RecognitionSessionError{.domain = "co.tavrin.Orvell.matching",
                                   .code = 301,
                                   .localizedDescription = "The song catalogue is empty."});

    EXPECT_TRUE(loggedError("Recognition error: " + otherCode.localizedDescription));
    EXPECT_TRUE(loggedError("Recognition error: The song catalogue is empty."));
    EXPECT_EQ(recognition.consecutiveStalls(), 0);
    // Three errors or a hundred of this kind would change nothing here: neither of the two answers
    // drops the session, so the first one made is still in use.
    EXPECT_EQ(sessions.sessionsMade(), 1);
}

TEST_F(MusicRecognitionServiceTest, WithTheLoopOffAOneShotRunsCyclesEveryTenSecondsUntilItsConfirmationEnds) {
    defaults->set("multiStepRecognitionEnabled", true);
    defaults->set("oneShotLabelVerbosity", std::string("full"));
    auto& recognition = makeService();
    recognition.recognizeNow();
    ASSERT_TRUE(settle([&] { return sessions.attempts() == 1; }));
    EXPECT_EQ(recognition.statusText(), "Sampling…");

    answer(matchOf("A"));
    EXPECT_EQ(recognition.statusText(), "Confirming…");
    ASSERT_TRUE(settleSleepers(*clock, 1));
    clock->advance(std::chrono::seconds(10));
    ASSERT_TRUE(settle([&] { return sessions.attempts() == 2; }));
    // A different song does not confirm the candidate. B is the second attempt after A; C,
    // different again, begins a new confirmation, which the label shows by going back to
    // "Confirming…".
    answer(matchOf("B"));
    EXPECT_EQ(recognition.statusText(), "Still checking…");
    ASSERT_TRUE(settleSleepers(*clock, 1));
    // With the loop off the one-shot paces itself, with confirmationDelay between its cycles
    // instead of the loop's minute.
    clock->advance(std::chrono::seconds(10));
    ASSERT_TRUE(settle([&] { return sessions.attempts() == 3; }));
    answer(matchOf("C"));
    EXPECT_EQ(recognition.statusText(), "Confirming…");
    ASSERT_TRUE(settleSleepers(*clock, 1));
    clock->advance(std::chrono::seconds(10));
    ASSERT_TRUE(settle([&] { return sessions.attempts() == 4; }));
    // An empty answer ends the pending confirmation, and with nothing left to confirm and no loop
    // the driver ends as well.
    answer(RecognitionNoMatch{});

    EXPECT_TRUE(settle([&] { return !recognition.oneShotDriver(); }));
    EXPECT_EQ(recognition.confirmationState(), ConfirmationState::idle());
    EXPECT_EQ(recognition.statusText(), "");
}

TEST_F(MusicRecognitionServiceTest, WithTheLoopOnAOneShotEndsAfterOneCycleAndTheLoopConfirms) {
    defaults->set("multiStepRecognitionEnabled", true);
    auto& recognition = makeService();
    startListening();
    answer(RecognitionNoMatch{});
    recognition.recognizeNow();
    ASSERT_TRUE(settle([&] { return sessions.attempts() == 2; }));
    ++attemptsSoFar;

    answer(matchOf("A"));

    EXPECT_TRUE(settle([&] { return !recognition.oneShotDriver(); }));
    // The origin stays with whoever began the confirmation, although the loop is the one to finish
    // it.
    EXPECT_EQ(recognition.confirmationOrigin(), RecognitionOrigin::oneShot);
    // The pending confirmation shortens the loop's pause from 60 s to 10 s, so that the song is
    // checked again while it may still be playing.
    EXPECT_EQ(recognition.currentDelay(), MusicRecognitionService::confirmationDelay);
}

TEST_F(MusicRecognitionServiceTest, ShorthandLabelsCountTheConfirmationAttempts) {
    defaults->set("multiStepRecognitionEnabled", true);
    defaults->set("autoLoopLabelVerbosity", std::string("shorthand"));
    auto& recognition = makeService();
    startListening();
    EXPECT_EQ(recognition.statusText(), "") << "a loop cycle in progress shows nothing";

    std::vector<std::string> labels;
    // Three different songs in a row, so none confirms the one before: A opens a confirmation as
    // "1", B is its attempt "2", and C opens the next one as "1".
    for (const auto* id : {"A", "B", "C"}) {
        answer(matchOf(id));
        labels.push_back(recognition.statusText());
        // A confirmation is pending after each answer, so the next attempt comes after 10 s rather
        // than 60 s.
        nextLoopAttempt(Seconds(10));
    }

    EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "1"}));
}

} // namespace
} // namespace orvell::testing
