/*
 * Listens for music on background tasks and keeps what the user sees in one state that is changed
 * on the main queue. The loop and the one-shot driver share one path: a cycle claims the state,
 * races a session against a time-out, and applies the outcome in a main-queue step. Each attempt
 * remembers the generation it began in, and its steps do nothing once that number has moved on.
 * Confirmed matches enter a queue that a single worker stores in order, retrying until the
 * database accepts them, and only then are they shown and passed to the channels.
 */
#include "core/recognition/MusicRecognitionService.h"

#include "core/clients/NotificationServiceClient.h"
#include "core/database/ChannelType.h"
#include "core/database/TrackWithContext.h"
#include "core/events/AppEvents.h"
#include "core/recognition/MainQueueHop.h"
#include "core/recognition/RecognitionStatusText.h"
#include "core/recognition/RecognitionTimeoutClock.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/Task.h"
#include "platform/database/DatabaseError.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/events/EventBus.h"
#include "platform/l10n/Localized.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/errortracking/ErrorTypeName.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace orvell {

namespace {

constexpr std::string_view selectedSettingsTabKey = "selectedSettingsTab";
constexpr std::string_view permissionsTab = "permissions";
// Applies while no minimumConfidence setting is stored.
constexpr double defaultMinimumConfidence = 0.5;
// The last resort of deduplicationWindow, when neither a usable song length nor a stored setting
// exists.
constexpr double defaultDeduplicationWindow = 300;

// The default argument is evaluated where logInfo is called, so the log names the caller's line
// and not this helper's.
void logInfo(std::string_view message, std::source_location location = std::source_location::current()) {
    plintha::log(MusicRecognitionService::category, message, location);
}

// Writes through logWarning, so these messages appear at warning level.
void logError(std::string_view message, std::source_location location = std::source_location::current()) {
    plintha::logWarning(MusicRecognitionService::category, message, location);
}

// An error as a developer reads it: its type and its text.
std::string plainDescription(const std::exception& error) {
    return plintha::errorTypeName(error) + ": " + error.what();
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Why a listen could not be stored, as a sentence for the user.
std::string listenSaveFailureReason(const std::exception& error) {
    // An error that is not a DatabaseError gets SQLITE_OK here, which matches neither special case
    // and so ends in the general sentence with the text of what().
    const auto* databaseError = dynamic_cast<const platform::DatabaseError*>(&error);
    const auto code = databaseError ? databaseError->resultCode() : SQLITE_OK;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return platform::localized("recognition.saveFailing.locked",
                                   "Another program keeps the history database locked.",
                                   "Why recognised songs cannot be stored: a lock held by another program");
    if (code == SQLITE_FULL)
        return platform::localized("recognition.saveFailing.diskFull", "The disk is full.",
                                   "Why recognised songs cannot be stored: no space left");
    return platform::localized(
        "recognition.saveFailing.other", "The history database cannot be written: {}.",
        "Why recognised songs cannot be stored; the argument is the database's message",
        databaseError ? databaseError->message() : std::string(error.what()));
}

// The first of the values offered from several threads; later ones are dropped.
template <class T>
class FirstOffered {
public:
    // Tests and sets the value under one lock, so of two threads arriving together exactly one
    // wins. The waiter is woken after the lock is released and can take it at once.
    void offer(T value) {
        {
            std::lock_guard lock(mutex_);
            if (value_) return;
            value_ = std::move(value);
        }
        arrived_.notify_all();
    }

    // Blocks without a limit of its own, so at least one thread must offer a value. The predicate
    // covers an offer made before the wait began. The value is copied out and stays set, which is
    // why a later offer is still dropped.
    T wait() {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [&] { return value_.has_value(); });
        return *value_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::optional<T> value_;
};

} // namespace

// Tells the observers once a main-queue step has changed the observable state.
class MusicRecognitionService::ChangeNotification {
public:
    // Copies the whole state at construction and compares it at destruction, so a step that ends
    // where it began tells nobody. Scopes can nest, as when stop() runs inside an onMain step;
    // then both see the difference and the observers are called twice. They run inside a
    // destructor and must not throw.
    explicit ChangeNotification(MusicRecognitionService& service)
        : service_(service), before_(service.state_) {}
    ~ChangeNotification() {
        if (!(service_.state_ == before_)) service_.notifyChanged();
    }

    ChangeNotification(const ChangeNotification&) = delete;
    ChangeNotification& operator=(const ChangeNotification&) = delete;

private:
    MusicRecognitionService& service_;
    const State before_;
};

// Looks up the dependencies once, so replacing one later does not reach an existing service. The
// notification client is the exception: it is looked up at the moment of use.
MusicRecognitionService::MusicRecognitionService(std::shared_ptr<plintha::ErrorHandler> errorHandler)
    : persistence_(platform::dependency<RecognitionPersistenceKey>()),
      sessionProvider_(platform::dependency<MusicRecognitionSessionProviderKey>()),
      clock_(platform::dependency<platform::ClockKey>()),
      timeoutClock_(platform::dependency<RecognitionTimeoutClockKey>()),
      shazamdRecovery_(platform::dependency<ShazamdRecoveryKey>()),
      micPermissionChecker_(platform::dependency<MicrophonePermissionCheckerKey>()),
      musicKitAuthChecker_(platform::dependency<MusicKitAuthorizationCheckerKey>()),
      userDefaults_(platform::dependency<platform::UserDefaultsKey>()),
      sharedValues_(platform::dependency<platform::SharedValuesKey>()),
      uuid_(platform::dependency<platform::UUIDGeneratorKey>()),
      date_(platform::dependency<platform::DateGeneratorKey>()),
      channelRegistry_(platform::dependency<ChannelRegistryKey>()),
      channelTypes_(platform::dependency<ChannelTypeCatalogKey>()),
      routing_(platform::dependency<ListenRoutingClientKey>()),
      baselineEnrichment_(platform::dependency<MusicKitBaselineEnrichmentClientKey>()),
      settingsWindowOpener_(platform::dependency<SettingsWindowOpenerKey>()),
      catalog_(platform::dependency<RecognitionCatalogClientKey>()), errorHandler_(std::move(errorHandler)) {}

// The tasks capture this, so they must have ended before the members go.
MusicRecognitionService::~MusicRecognitionService() {
    tasks_.cancelAndJoinAll();
}

// Brings a step from a background task to the main queue. The result is computed before the
// notification object is destroyed, so observers run after the operation and see its finished
// state.
template <class Operation>
auto MusicRecognitionService::onMain(std::stop_token stop, Operation operation) {
    return runOnMainQueue(std::move(stop), [this, operation = std::move(operation)]() mutable {
        ChangeNotification notification(*this);
        return operation();
    });
}

// The returned observation owns the callback, while observers_ only refers to it weakly; dropping
// the observation ends the calls. Expired entries are swept out at each new registration, so the
// list does not grow with observers long gone.
platform::StoreObservation MusicRecognitionService::observe(platform::StoreObservation::Callback changed) {
    auto callback = std::make_shared<platform::StoreObservation::Callback>(std::move(changed));
    std::erase_if(observers_, [](const auto& observer) { return observer.expired(); });
    observers_.push_back(callback);
    return platform::StoreObservation(std::move(callback));
}

void MusicRecognitionService::notifyChanged() {
    // Iterates over a copy, because a callback may call observe() and so change observers_ during
    // the walk. The locked pointer keeps a callback alive while it runs, even if it drops its own
    // observation.
    const auto observers = observers_;
    for (const auto& observer : observers) {
        if (const auto callback = observer.lock()) (*callback)();
    }
}

// Does nothing when the loop is already on. The permission check comes before any change, so a
// refused start leaves a running one-shot driver alone.
void MusicRecognitionService::start() {
    ChangeNotification notification(*this);
    if (recognitionTask_) return;
    if (!checkPermissionsOrNudge()) return;
    // The loop takes over from a one-shot. An attempt in flight is dropped, but a pending
    // confirmation is kept, together with its origin, for the loop to finish.
    if (state_.oneShotDriver) cancelOneShotDriver();
    // Makes whatever the dropped one-shot attempt still delivers stale.
    ++state_.generation;
    logInfo("Starting music recognition service");
    // handleMatchState refuses matches from the loop while this is false.
    state_.isListening = true;
    tellIfCatalogIsEmpty();
    recognitionTask_ = tasks_.start([this](std::stop_token stop) { runLoop(std::move(stop)); });
}

// Ends the loop and any one-shot and returns the listening state to rest. The save worker is not
// cancelled here, so tracks already confirmed are still stored; saveProblem is likewise left to
// that worker. Calling it when nothing runs is harmless apart from raising the generation and the
// flash token.
void MusicRecognitionService::stop() {
    ChangeNotification notification(*this);
    logInfo("Stopping music recognition service");
    if (recognitionTask_) tasks_.cancel(*recognitionTask_);
    recognitionTask_.reset();
    if (state_.oneShotDriver) tasks_.cancel(*state_.oneShotDriver);
    state_.oneShotDriver.reset();
    if (currentSession_) currentSession_->cancel();
    currentSession_.reset();
    state_.isListening = false;
    state_.showsEmptyCatalogHint = false;
    state_.isRecognitionDegraded = false;
    state_.captureProblem.clear();
    state_.confirmationState = ConfirmationState::idle();
    state_.confirmationOrigin.reset();
    state_.currentDelay = normalDelay;
    state_.consecutiveStalls = 0;
    // Has to be cleared here, because the closing step of the cancelled cycle sees a changed
    // generation and leaves the flag alone.
    state_.isRecognizing = false;
    state_.recognitionOrigin.reset();
    ++state_.generation;
    state_.saveFlash.reset();
    // Turns a flash timer that is still running into a no-op, since it compares its token before
    // clearing.
    ++state_.saveFlashToken;
}

// Unlike stop(), this waits for all tasks, the save worker included. A worker that is waiting to
// retry is cut short and abandons what it still holds.
void MusicRecognitionService::shutDown() {
    if (state_.isListening || state_.oneShotDriver) stop();
    tasks_.cancelAndJoinAll();
}

// Requires oneShotDriver to be set, as it is dereferenced unchecked. Returns true only if the
// driver had an attempt in flight that was dropped here. Between two passes, or while the attempt
// belongs to the loop, session and flags are not the driver's and stay untouched.
bool MusicRecognitionService::cancelOneShotDriver() {
    tasks_.cancel(*state_.oneShotDriver);
    state_.oneShotDriver.reset();
    if (state_.recognitionOrigin != RecognitionOrigin::oneShot) return false;
    if (currentSession_) currentSession_->cancel();
    currentSession_.reset();
    state_.isRecognizing = false;
    state_.recognitionOrigin.reset();
    return true;
}

// Works as a toggle: a call while a one-shot driver exists cancels it and starts nothing new.
// Without a driver, a call during a running attempt of the loop is ignored.
void MusicRecognitionService::recognizeNow() {
    ChangeNotification notification(*this);
    if (state_.oneShotDriver) {
        logInfo("recognizeNow: cancelling active one-shot driver");
        // The generation moves only when a one-shot attempt was dropped; raising it in other cases
        // would discard the result of a loop attempt in flight.
        if (cancelOneShotDriver()) ++state_.generation;
        // A confirmation begun by the loop survives the cancelled one-shot.
        if (state_.confirmationOrigin == RecognitionOrigin::oneShot) resetConfirmation();
        return;
    }
    if (state_.isRecognizing) return;
    if (!checkPermissionsOrNudge()) return;
    // Lets a driver recognise its own handle at the end: if driver 1 were replaced by driver 2,
    // driver 1 would find token 2 and leave the newer handle in place.
    const auto token = ++state_.oneShotDriverToken;
    state_.oneShotDriver =
        tasks_.start([this, token](std::stop_token stop) { runOneShotDriver(token, std::move(stop)); });
}

bool MusicRecognitionService::isMicrophoneAccessDenied() const {
    // The qualification is needed because the member of the same name hides the free function.
    return orvell::isMicrophoneAccessDenied(micPermissionChecker_.authorizationStatus());
}

// Both permissions are read before deciding, so both problems are logged when both exist. The two
// are not equally strict: an undetermined microphone status passes, while the catalogue status has
// to be authorized.
bool MusicRecognitionService::checkPermissionsOrNudge() {
    const bool microphoneDenied = isMicrophoneAccessDenied();
    const bool musicKitAuthorized =
        musicKitAuthChecker_.currentStatus() == MusicAuthorizationStatus::authorized;
    if (!microphoneDenied && musicKitAuthorized) {
        state_.isMicrophonePermissionDenied = false;
        return true;
    }
    if (microphoneDenied) {
        state_.isMicrophonePermissionDenied = true;
        logError("Microphone permission denied — cannot start recognition");
    }
    if (!musicKitAuthorized) logError("MusicKit not authorized — cannot start recognition");
    showPermissionsSettings();
    return false;
}

void MusicRecognitionService::showPermissionsSettings() {
    // The tab is chosen before the window is asked to open.
    sharedValues_->set(selectedSettingsTabKey, std::string(permissionsTab));
    settingsWindowOpener_.showSettings();
}

void MusicRecognitionService::handleMicrophonePermissionDeniedMidCycle(std::uint64_t myGeneration) {
    // Checked before stop(), which raises the generation itself; a stale attempt must not end a
    // session of listening that was started later.
    if (state_.generation != myGeneration) return;
    // stop() does not reset this flag, so it still tells the user why listening ended.
    state_.isMicrophonePermissionDenied = true;
    stop();
    logError("Microphone permission denied — stopping recognition");
    showPermissionsSettings();
}

// Cancellation is noticed at the loop condition, which is why the interrupted sleep needs no
// handling of its own.
void MusicRecognitionService::runLoop(std::stop_token stop) {
    while (!stop.stop_requested()) {
        runCycle(RecognitionOrigin::loop, stop);
        // Read anew after each cycle, because the cycle may have begun a confirmation and
        // shortened the wait, or ended one and restored normalDelay.
        const auto delay = onMain(stop, [this] { return state_.currentDelay; });
        try {
            clock_->sleepFor(delay, stop);
        } catch (const platform::CancellationError&) {
        }
    }
}

// Runs one pass and adds further ones for as long as a confirmation is pending. With two passes
// required, the first match leaves a candidate, the driver waits confirmationDelay, and a second
// match of the same song ends the wait for more.
void MusicRecognitionService::runOneShotDriver(std::uint64_t token, std::stop_token stop) {
    // A cancelled driver ends without its clean-up: whoever cancelled it has already let it go.
    runCycle(RecognitionOrigin::oneShot, stop);
    // With the loop on, the loop carries a pending confirmation on.
    const auto confirmationPending = [this] {
        return !recognitionTask_ && state_.confirmationState.isConfirming();
    };
    while (onMain(stop, confirmationPending)) {
        // A cancelled sleep is not caught here, so the exception leaves the function and skips the
        // clean-up below.
        clock_->sleepFor(confirmationDelay, stop);
        // Asked again after the sleep, since the loop may have started or the confirmation been
        // reset in the meantime.
        if (!onMain(stop, confirmationPending)) break;
        runCycle(RecognitionOrigin::oneShot, stop);
    }
    onMain(stop, [this, token] {
        if (token == state_.oneShotDriverToken && state_.oneShotDriver) state_.oneShotDriver.reset();
    });
}

// Claims isRecognizing in a main-queue step, runs the attempt off that queue, then releases the
// claim. If the claim is already held, the cycle ends at once without a result.
void MusicRecognitionService::runCycle(RecognitionOrigin origin, std::stop_token stop) {
    const auto cycleGeneration = onMain(stop, [this, origin, stop]() -> std::optional<std::uint64_t> {
        // The stop test belongs inside the step: a task cancelled just before it would otherwise
        // set the flag again after stop() had cleared it.
        if (stop.stop_requested() || state_.isRecognizing) return std::nullopt;
        state_.isRecognizing = true;
        state_.recognitionOrigin = origin;
        return state_.generation;
    });
    if (!cycleGeneration) return;
    performRecognition(stop);
    onMain(stop, [this, generation = *cycleGeneration] {
        // Whoever raised the generation has already released the flag, and a newer cycle may hold
        // it by now.
        if (state_.generation != generation) return;
        state_.isRecognizing = false;
        state_.recognitionOrigin.reset();
    });
}

// Makes one attempt and sorts its outcome: a time-out or failed match attempt counts as a stall, a
// capture failure discards the session, and everything else goes on to resultStep. Waiting and
// recovery happen on the calling task; only the short state changes hop to the main queue.
void MusicRecognitionService::performRecognition(std::stop_token stop) {
    struct Attempt {
        std::uint64_t generation = 0;
        std::shared_ptr<MusicRecognitionSession> session;
    };
    const auto attempt = onMain(stop, [this] {
        // A session is reused from attempt to attempt until a stall, a capture failure or a
        // cancellation drops it. Generation and session are taken in the same step so that they
        // belong together.
        if (!currentSession_) currentSession_ = sessionProvider_->makeSession();
        return Attempt{state_.generation, currentSession_};
    });
    const auto myGeneration = attempt.generation;
    attempt.session->prepare();
    if (stop.stop_requested()) return;
    const auto outcome = awaitOutcome(*attempt.session, stop);
    if (stop.stop_requested()) return;

    if (!outcome.result) {
        // stallStep decides on the main queue, while recover() sleeps and therefore runs out here
        // on the task.
        if (onMain(stop, [&] { return stallStep(StallKind::timeout, myGeneration); }))
            recover(myGeneration, stop);
        return;
    }
    const auto& result = *outcome.result;
    if (const auto* error = std::get_if<RecognitionSessionError>(&result)) {
        if (error->isCaptureUnavailable()) {
            // A capture failure with access denied is treated as a lost permission and stops
            // listening; with access granted the loop goes on and tries a new session.
            onMain(stop, [&] {
                if (isMicrophoneAccessDenied())
                    handleMicrophonePermissionDeniedMidCycle(myGeneration);
                else
                    captureUnavailableStep(*error, myGeneration);
            });
            return;
        }
        if (error->isMatchAttemptFailed()) {
            const bool wantsRecovery = onMain(stop, [&] {
                if (!isMicrophoneAccessDenied())
                    return stallStep(StallKind::matchAttemptFailed, myGeneration);
                handleMicrophonePermissionDeniedMidCycle(myGeneration);
                return false;
            });
            if (wantsRecovery) recover(myGeneration, stop);
            return;
        }
    }
    onMain(stop, [&] {
        // Any other session error arrives here too. The matcher did answer, so the run of stalls
        // ends even though resultStep then logs the error.
        healthyStep(myGeneration);
        resultStep(result, myGeneration);
    });
}

// Races the session's answer against the time-out and returns whichever is offered first; an
// Outcome without a result means the time-out won.
MusicRecognitionService::Outcome MusicRecognitionService::awaitOutcome(MusicRecognitionSession& session,
                                                                       std::stop_token stop) {
    // Declared outside the inner block because both tasks refer to it: the task objects are
    // destroyed first.
    FirstOffered<Outcome> first;
    Outcome outcome;
    {
        platform::Task answer([&](std::stop_token answerStop) {
            first.offer(Outcome{session.nextResult(std::move(answerStop))});
        });
        // Also a cut-short sleep yields the time-out: it only comes first when the whole attempt
        // is cancelled, and then nobody looks at it.
        platform::Task timeout([&](std::stop_token timeoutStop) {
            try {
                timeoutClock_->sleepFor(recognitionTimeout, timeoutStop);
            } catch (const platform::CancellationError&) {
            }
            first.offer(Outcome{});
        });
        // If stop was requested before this line, the callback runs right here, so the request is
        // not missed. Being declared last, it is removed before the tasks it refers to are
        // destroyed.
        std::stop_callback cancelBoth(stop, [&] {
            answer.cancel();
            timeout.cancel();
        });
        outcome = first.wait();
        // The first value settles the race; the loser is told to end early, and whatever it still
        // offers is dropped.
        answer.cancel();
        timeout.cancel();
    }
    if (!outcome.result) session.cancel();
    return outcome;
}

// Counts a stall and returns true when the caller should run recover(). With a stallThreshold of
// 3, for instance, the first two stalls return false and the third returns true, as does each
// later one until healthyStep or a successful recovery resets the count.
bool MusicRecognitionService::stallStep(StallKind kind, std::uint64_t myGeneration) {
    if (state_.generation != myGeneration) return false;
    const auto stalls = ++state_.consecutiveStalls;
    // Without a session the next attempt has to make a new one.
    currentSession_.reset();
    resetConfirmation();
    if (stalls < stallThreshold) {
        if (kind == StallKind::timeout) {
            logError(
                fmt::format("Recognition timed out after {}s — cancelling session to recover",
                            std::chrono::duration_cast<std::chrono::seconds>(recognitionTimeout).count()));
        } else {
            logError(
                fmt::format("ShazamKit error 202 ({}/{}) — possible shazamd stall", stalls, stallThreshold));
        }
        return false;
    }
    state_.isRecognitionDegraded = true;
    if (kind == StallKind::timeout)
        logError(
            fmt::format("Recognition timed out {} times — restarting the audio capture to recover", stalls));
    else
        logError(fmt::format(
            "ShazamKit error 202 repeated {} times — restarting the audio capture to recover", stalls));
    return true;
}

// The pause is taken whether or not recovery worked. After a failed recovery the count stays at or
// above the threshold, so the very next stall tries again; after a successful one it starts from
// zero, provided the generation is still the same.
void MusicRecognitionService::recover(std::uint64_t myGeneration, std::stop_token stop) {
    const bool recovered = shazamdRecovery_.recover();
    try {
        clock_->sleepFor(recoveryPause, stop);
    } catch (const platform::CancellationError&) {
    }
    if (!recovered) return;
    onMain(stop, [this, myGeneration] {
        if (state_.generation == myGeneration && state_.consecutiveStalls != 0) state_.consecutiveStalls = 0;
    });
}

void MusicRecognitionService::captureUnavailableStep(const RecognitionSessionError& error,
                                                     std::uint64_t myGeneration) {
    // The count of stalls is left as it is: a capture failure neither adds to it nor proves the
    // matcher well.
    if (state_.generation != myGeneration) return;
    state_.captureProblem =
        error.failureReason.empty() ? "Audio capture could not start" : error.failureReason;
    currentSession_.reset();
    resetConfirmation();
    logError("Recognition capture unavailable — rebuilding session on next cycle");
}

// Clears the warnings of earlier attempts as soon as one brings an answer, whether or not that
// answer is a match.
void MusicRecognitionService::healthyStep(std::uint64_t myGeneration) {
    if (state_.generation != myGeneration) return;
    if (state_.consecutiveStalls >= 1) {
        logInfo(fmt::format("Recognition recovered after {} consecutive stall(s)", state_.consecutiveStalls));
        state_.consecutiveStalls = 0;
    }
    state_.isRecognitionDegraded = false;
    state_.captureProblem.clear();
}

// Turns an answer into a save, a new confirmation state or a reset. The origin can be read from
// the state because runCycle releases it only after this step.
void MusicRecognitionService::resultStep(const RecognitionSessionResult& result, std::uint64_t myGeneration) {
    if (state_.generation != myGeneration) return;
    if (const auto* match = std::get_if<RecognitionMatchResult>(&result)) {
        auto confirmed = handleMatchState(*match, myGeneration, state_.recognitionOrigin);
        if (!confirmed) return;
        confirmAndSaveTrack(std::move(*confirmed));
    } else if (const auto* error = std::get_if<RecognitionSessionError>(&result)) {
        logError("Recognition error: " + error->localizedDescription);
        // An error or a miss breaks a pending confirmation, so the next match starts over.
        resetConfirmation();
    } else {
        resetConfirmation();
    }
}

// Falls back to the integer form, so a setting stored as the whole number 1 is read as 1.0 and not
// taken for missing.
double MusicRecognitionService::numberSetting(std::string_view key, double defaultValue) const {
    if (const auto value = userDefaults_->doubleValue(key)) return *value;
    if (const auto value = userDefaults_->integerValue(key)) return static_cast<double>(*value);
    return defaultValue;
}

void MusicRecognitionService::resetConfirmation() {
    state_.confirmationState = ConfirmationState::idle();
    state_.confirmationOrigin.reset();
    state_.currentDelay = normalDelay;
}

// Decides whether a match is ready to be saved. With one pass required, a good match is confirmed
// at once. With two, song A becomes the candidate and a second A confirms it. If B follows A
// instead, B becomes the candidate with attempts 2; if C then follows, the attempts would reach 3
// and return to 1.
std::optional<MusicRecognitionService::Confirmed>
MusicRecognitionService::handleMatchState(const RecognitionMatchResult& match, std::uint64_t generation,
                                          std::optional<RecognitionOrigin> origin) {
    if (generation != state_.generation) return std::nullopt;
    // A one-shot may match while listening is off; a loop match that arrives then is dropped.
    if (origin != RecognitionOrigin::oneShot && !state_.isListening) return std::nullopt;
    // Set before the confidence test, so lastMatch may hold a match that is rejected below.
    if (match.mediaItem) state_.lastMatch = match.mediaItem;
    // The fallback names serve the log lines here; what gets saved is the media item itself.
    const auto title = match.title.value_or("Unknown");
    const auto artist = match.artist.value_or("Unknown");
    const auto minimumConfidence = numberSetting("minimumConfidence", defaultMinimumConfidence);
    const int requiredPasses =
        userDefaults_->boolValue("multiStepRecognitionEnabled").value_or(false) ? 2 : 1;

    // The matcher reports single precision; a threshold compared in double would reject a match
    // whose confidence is the threshold itself (0.7 > 0.7f).
    if (static_cast<float>(minimumConfidence) > match.confidence) {
        logInfo(fmt::format("Low confidence match rejected ({:.2f}): {} by {}", match.confidence,
                            quoted(title), artist));
        // The confirmation is left alone, so a weak match neither supports nor replaces a pending
        // candidate.
        return std::nullopt;
    }

    std::optional<ConfirmationState> next;
    // An existing candidate is judged first, whatever requiredPasses says now: switching the
    // setting off in the middle of a confirmation still leaves it waiting for a second match.
    if (const auto* candidate = state_.confirmationState.candidate()) {
        if (match.shazamID != candidate->shazamID) {
            const int attempts = candidate->attempts + 1;
            next = ConfirmationState::confirming(match.shazamID, 1, attempts >= 3 ? 1 : attempts);
        }
    } else if (requiredPasses == 2) {
        next = ConfirmationState::confirming(match.shazamID, 1, 1);
    }

    if (next) {
        const bool begins = !state_.confirmationState.isConfirming();
        state_.confirmationState = *next;
        // Only the first candidate sets the origin and the shorter delay. A candidate that
        // replaces another inherits both.
        if (begins) {
            state_.confirmationOrigin = origin;
            state_.currentDelay = confirmationDelay;
            logInfo(fmt::format("Potential match: {} by {} ({}/{}, confirming...)", quoted(title), artist,
                                next->candidate()->matchCount, requiredPasses));
        }
        return std::nullopt;
    }

    // Taken before the reset clears it. A confirmation that a one-shot began and the loop finished
    // is thus still credited to the one-shot.
    const auto saveOrigin = state_.confirmationOrigin ? state_.confirmationOrigin : origin;
    resetConfirmation();
    // Such a match has ended the confirmation but offers nothing to store.
    if (!match.mediaItem) return std::nullopt;
    return Confirmed{*match.mediaItem, saveOrigin};
}

// Queues the listen and starts a worker if none is running. The time of hearing and the failure
// count are recorded now, so that a save that succeeds much later still carries the right time and
// can be recognised as late.
void MusicRecognitionService::confirmAndSaveTrack(Confirmed confirmed) {
    // An item without an identifier gets a fresh one, so the lookup by identifier will not tie it
    // to an earlier listen.
    auto shazamID = confirmed.item.shazamID ? *confirmed.item.shazamID : uuid_.generate().toString();
    bool startsWorker = false;
    {
        std::lock_guard lock(savesMutex_);
        pendingSaves_.push_back({.item = std::move(confirmed.item),
                                 .origin = confirmed.origin,
                                 .shazamID = std::move(shazamID),
                                 .recognizedAt = date_.now(),
                                 .failuresBefore = saveFailures_});
        // Read and set under the lock that the worker holds when it finds the queue empty and
        // gives up. Either that worker still sees this entry, or it has cleared the flag and a new
        // one is started.
        startsWorker = !saveWorkerRunning_;
        saveWorkerRunning_ = true;
    }
    if (startsWorker) tasks_.start([this](std::stop_token stop) { runSaveWorker(std::move(stop)); });
}

// Stores the queue from front to back and ends when it is empty. The stop token is not tested
// between saves, so at shutdown the remaining listens are still tried until one fails.
void MusicRecognitionService::runSaveWorker(std::stop_token stop) {
    for (;;) {
        PendingSave next;
        {
            std::lock_guard lock(savesMutex_);
            if (pendingSaves_.empty()) {
                saveWorkerRunning_ = false;
                return;
            }
            // Works on a copy and leaves the entry in the queue until it is stored. A failed
            // listen therefore stays first and later ones cannot overtake it. Additions go to the
            // back, so the front popped below is still the same entry.
            next = pendingSaves_.front();
        }
        if (storePending(next, stop)) {
            std::lock_guard lock(savesMutex_);
            pendingSaves_.pop_front();
            continue;
        }
        try {
            // Sleeps without holding the lock, so that new matches can be queued from the main
            // queue meanwhile.
            clock_->sleepFor(saveRetryDelay, stop);
        } catch (const platform::CancellationError&) {
            abandonPendingSaves();
            return;
        }
    }
}

// Returns true when the entry is finished with, which includes a duplicate that stores nothing.
// Only a failure of the lookup or the save returns false and leads to a retry; the steps after the
// try block run once the listen is safely decided and do not cause a second save.
bool MusicRecognitionService::storePending(const PendingSave& pending, std::stop_token stop) {
    std::optional<RecognitionResult> saved;
    try {
        // Checked as the listens are stored, in order, so that a song heard again while saving
        // failed is compared with its own first listen, at the time it was heard.
        if (const auto track = persistence_.fetchTrackByShazamID(pending.shazamID);
            track && persistence_.isDuplicate(track->id, deduplicationWindow(pending.item, *track),
                                              pending.recognizedAt)) {
            logInfo("Track recognized (still playing): " + quoted(pending.item.title.value_or("Unknown")) +
                    " by " + pending.item.artist.value_or("Unknown"));
        } else {
            saved = persistence_.saveRecognition(pending.item, routedInstanceIDs(), pending.recognizedAt);
        }
    } catch (const std::exception& error) {
        saveFailed(pending, error, stop);
        return false;
    }
    const bool onTime = saveWorked(pending, stop);
    // A duplicate leaves saved empty, so a song that is still playing is not flashed, enriched or
    // announced again.
    if (saved) handOn(pending, *saved, onTime, stop);
    return true;
}

// A listen counts as a repeat for the song's length plus a margin: a length of 200 gives 200 +
// deduplicationMarginSeconds. The item's own length takes precedence over the stored track's. A
// length that is zero, negative or not finite leads to the deduplicationWindow setting, then to
// 300.
double MusicRecognitionService::deduplicationWindow(const platform::MatchedMediaItem& item,
                                                    const Track& track) const {
    const auto duration = item.details.duration ? item.details.duration : track.duration;
    if (duration && std::isfinite(*duration) && *duration > 0) return *duration + deduplicationMarginSeconds;
    return numberSetting("deduplicationWindow", defaultDeduplicationWindow);
}

// Runs on the save worker after the listen is stored. Each visible step has its own catch, so a
// cancellation in one does not keep the enrichment from being queued.
void MusicRecognitionService::handOn(const PendingSave& pending, const RecognitionResult& saved, bool onTime,
                                     std::stop_token stop) {
    const auto title = pending.item.title.value_or("Unknown");
    const auto artist = pending.item.artist.value_or("Unknown");
    logInfo("Track recognized: " + quoted(title) + " by " + artist +
            " | Track: " + saved.track.id.toString() + " | Listen: " + saved.listen.id.toString());
    // The listen is stored and queued; a stop (quitting) now skips only what it would show.
    const auto show = [this, &stop](auto operation) {
        try {
            onMain(stop, std::move(operation));
        } catch (const platform::CancellationError&) {
        }
    };
    // A listen stored late is no longer what plays: it is neither flashed nor sent as now playing.
    if (onTime) show([&] { showSaveFlash(title, artist, pending.origin); });
    baselineEnrichment_.enqueue(saved.track.id, MusicKitBaselineEnrichmentPriority::high);
    baselineEnrichment_.startProcessingIfNeeded();
    if (onTime) show([&] { dispatchNowPlaying(saved.track, saved.listen); });
    // Posted for late listens as well, since it announces a stored listen and not what is playing
    // now.
    show([&] {
        platform::EventBus::shared().post(AppEvents::trackRecognized(), saved.listen.id,
                                          {{"trackID", saved.track.id}});
    });
}

// Counts the failure, reports it in detail once for each listen, and tells the user once for each
// run of failures. The members savingFailsSince_ and saveFailureTold_ are used without the lock
// because only the save worker reaches this code and saveWorked, and one worker runs at a time.
void MusicRecognitionService::saveFailed(const PendingSave& pending, const std::exception& error,
                                         std::stop_token stop) {
    const auto now = clock_->now();
    bool firstAttempt = false;
    {
        std::lock_guard lock(savesMutex_);
        ++saveFailures_;
        // Counted on the queue's own entry, because pending is the worker's copy and would start
        // from zero at the next try.
        firstAttempt = pendingSaves_.front().attempts++ == 0;
    }
    if (!savingFailsSince_) savingFailsSince_ = now;
    if (firstAttempt) {
        const auto title = pending.item.title.value_or("Unknown");
        const auto artist = pending.item.artist.value_or("Unknown");
        logError("[" + pending.shazamID + "] Failed to save confirmed track: " + plainDescription(error));
        errorHandler_->handle(error, {{"shazamID", pending.shazamID}, {"title", title}, {"artist", artist}});
    }
    // Measured from the first failure of the run, so a short lock that clears before
    // saveFailureNotice has passed never troubles the user.
    if (saveFailureTold_ || now - *savingFailsSince_ < saveFailureNotice) return;
    saveFailureTold_ = true;
    const auto reason = listenSaveFailureReason(error);
    try {
        onMain(stop, [this, &reason] {
            state_.saveProblem = platform::localized(
                "recognition.saveFailing.status", "Songs heard are not being saved. {}",
                "Tray tooltip line while recognised songs cannot be stored; the argument is the reason",
                reason);
            // Read now: the application installs its notifications after it made this service.
            platform::dependency<NotificationServiceClientKey>().postNotification(
                platform::localized("recognition.saveFailing.title", "Songs heard are not being saved",
                                    "Title of the notification when recognised songs cannot be stored"),
                platform::localized("recognition.saveFailing.body",
                                    "{} Orvell keeps them and saves them as soon as it can; they are lost "
                                    "if it quits before then.",
                                    "Body of the notification when recognised songs cannot be stored; the "
                                    "argument is the reason",
                                    reason),
                std::string("listenSaveFailing"), {});
        });
    } catch (const platform::CancellationError&) {
    }
}

// Ends a run of failures and says whether the listen was stored on time. A listen queued at count
// 4 is on time if the count is still 4; one failed try, its own or that of a listen ahead of it,
// makes it 5 and the listen late.
bool MusicRecognitionService::saveWorked(const PendingSave& pending, std::stop_token stop) {
    bool onTime = false;
    {
        std::lock_guard lock(savesMutex_);
        onTime = saveFailures_ == pending.failuresBefore;
    }
    savingFailsSince_.reset();
    // The status line is set only once the user has been told, so otherwise there is nothing to
    // clear and the hop is spared.
    if (!saveFailureTold_) return onTime;
    saveFailureTold_ = false;
    logInfo("Saving recognised tracks works again");
    try {
        onMain(stop, [this] { state_.saveProblem.clear(); });
    } catch (const platform::CancellationError&) {
    }
    return onTime;
}

// Logs each listen that is given up, so that the loss can be traced. Clearing the flag with the
// queue under one lock keeps the rule that no flag is set without a worker.
void MusicRecognitionService::abandonPendingSaves() {
    std::lock_guard lock(savesMutex_);
    for (const auto& pending : pendingSaves_) {
        logError("[" + pending.shazamID + "] Quitting before the confirmed track could be saved: " +
                 quoted(pending.item.title.value_or("Unknown")) + " by " +
                 pending.item.artist.value_or("Unknown"));
    }
    pendingSaves_.clear();
    saveWorkerRunning_ = false;
}

std::vector<ChannelInstanceID> MusicRecognitionService::routedInstanceIDs() const {
    // A listen whose routing failed is still worth keeping, unpublished.
    try {
        return routing_.routedInstanceIDs(ListenSource::localRecognition);
    } catch (const std::exception& error) {
        logInfo(std::string("Skipping channel enqueue: ") + error.what());
        return {};
    }
}

// Shows the saved song and starts a timer to remove it. If flash 8 replaces flash 7 before its
// time is up, the timer of 7 finds token 8 and leaves the newer flash standing.
void MusicRecognitionService::showSaveFlash(const std::string& title, const std::string& artist,
                                            std::optional<RecognitionOrigin> origin) {
    const auto token = ++state_.saveFlashToken;
    state_.saveFlash = SaveFlashState{title, artist, origin.value_or(RecognitionOrigin::oneShot)};
    tasks_.start([this, token](std::stop_token stop) {
        try {
            clock_->sleepFor(saveFlashDuration, stop);
        } catch (const platform::CancellationError&) {
        }
        onMain(stop, [this, token] {
            if (state_.saveFlashToken == token) state_.saveFlash.reset();
        });
    });
}

// Sends the song to the channels that are enabled, configured and able to show what is playing.
void MusicRecognitionService::dispatchNowPlaying(const Track& track, const ListenEvent& listen) {
    std::vector<OutputChannelPtr> channels;
    for (auto& channel : channelRegistry_.enabledInstances()) {
        if (channelTypes_.description(channel->channelType())
                .capabilities.contains(ChannelCapability::nowPlaying) &&
            channelRegistry_.isInstanceConfigured(channel->instanceID()))
            channels.push_back(std::move(channel));
    }
    if (channels.empty()) return;
    const TrackWithContext context{.track = track, .listen = listen};
    for (auto& channel : channels) {
        // Each channel gets its own task and its own copy of the context, so a slow one holds up
        // neither the others nor the main queue, and a failure is logged without affecting the
        // rest.
        tasks_.start([channel = std::move(channel), context](std::stop_token stop) {
            try {
                channel->updateNowPlaying(context, stop);
            } catch (const std::exception& error) {
                logError("[" + context.listen.id.toString() + "] Failed to update Now Playing on " +
                         channel->displayName() + ": " + plainDescription(error));
            }
        });
    }
}

// Refreshes the hint at each start of listening, but posts the notification at most once in the
// life of this service.
void MusicRecognitionService::tellIfCatalogIsEmpty() {
    try {
        state_.showsEmptyCatalogHint = catalog_.itemCount() == 0;
    } catch (const std::exception& error) {
        // An unreadable catalogue is the matcher's to report, at the first attempt.
        logInfo(std::string("Cannot count the recognition catalogue: ") + error.what());
        state_.showsEmptyCatalogHint = false;
    }
    if (!state_.showsEmptyCatalogHint || emptyCatalogTold_) return;
    emptyCatalogTold_ = true;
    // Read now: the application installs its notifications after it made this service.
    platform::dependency<NotificationServiceClientKey>().postNotification(
        platform::localized("recognition.emptyCatalog.title", "Nothing to recognise yet",
                            "Title of the notification when listening starts with an empty catalogue"),
        platform::localized(
            "recognition.emptyCatalog.body",
            "Orvell recognises only the songs in its catalogue, which is empty. Add your music "
            "folders in Settings, under Recognition Catalogue, or in a terminal with: orvell-catalog add "
            "~/Music",
            "Body of the notification when listening starts with an empty catalogue"),
        std::string("emptyRecognitionCatalog"), {});
}

// The empty-catalogue hint is a fallback: it appears only when there is no other status to show.
std::string MusicRecognitionService::statusText() const {
    auto text = recognitionStatusText({.saveFlash = state_.saveFlash,
                                       .confirmationState = state_.confirmationState,
                                       .confirmationOrigin = state_.confirmationOrigin,
                                       .isRecognizing = state_.isRecognizing,
                                       .recognitionOrigin = state_.recognitionOrigin},
                                      RecognitionLabelVerbositySettings::autoLoop(*userDefaults_),
                                      RecognitionLabelVerbositySettings::oneShot(*userDefaults_));
    if (text.empty() && state_.showsEmptyCatalogHint)
        text = platform::localized("recognition.emptyCatalog.status",
                                   "The catalogue is empty: add music with orvell-catalog add ~/Music",
                                   "Status beside the tray icon while listening with an empty catalogue");
    return text;
}

} // namespace orvell
