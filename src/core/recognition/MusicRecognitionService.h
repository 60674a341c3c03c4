#pragma once

#include "core/channels/registry/ChannelRegistry.h"
#include "core/channels/registry/StandardChannels.h"
#include "core/database/ListenEvent.h"
#include "core/database/Track.h"
#include "core/persistence/RecognitionPersistence.h"
#include "core/recognition/ConfirmationState.h"
#include "core/recognition/ListenRoutingClient.h"
#include "core/recognition/MicrophonePermissionChecker.h"
#include "core/recognition/MusicKitAuthorizationChecker.h"
#include "core/recognition/MusicKitBaselineEnrichmentClient.h"
#include "core/recognition/MusicRecognitionSession.h"
#include "core/recognition/RecognitionCatalogClient.h"
#include "core/recognition/SettingsWindowOpener.h"
#include "core/recognition/ShazamdRecovery.h"
#include "platform/concurrency/Clock.h"
#include "platform/concurrency/OwnedTasks.h"
#include "platform/defaults/SharedValues.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/dependencies/UUIDGenerator.h"
#include "platform/foundation/Date.h"
#include "platform/matching/MatchedMediaItem.h"
#include "platform/store/StoreObservation.h"
#include "plintha/errortracking/ErrorHandler.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// Listens to the music around the user and turns each recognised song into a listen: a loop that
// the user switches on and off, a one-shot recognition on request, time-outs and recovery from
// stalls, permission checks, and the confirmation, saving and hand-over of matches.
//
// Its state lives on the main queue: call every member there, and observe() to hear of changes.
// The loop, the one-shot driver, the saves and the timers are tasks the service owns; they hop to
// the main queue for every state access, and a generation counter makes the results of a cycle
// that start(), stop() or a cancelled one-shot overtook count for nothing.
class MusicRecognitionService {
public:
    using Duration = platform::Clock::Duration;

    static constexpr std::string_view category = "MusicRecognitionService";
    static constexpr Duration normalDelay = std::chrono::seconds(60);
    static constexpr Duration confirmationDelay = std::chrono::seconds(10);
    static constexpr Duration recognitionTimeout = std::chrono::seconds(30);
    static constexpr Duration recoveryPause = std::chrono::seconds(3);
    static constexpr Duration saveFlashDuration = std::chrono::seconds(8);
    // Stalls in a row from which the recognition daemon is ended.
    static constexpr int stallThreshold = 2;
    // The pause before a listen that could not be stored is tried again.
    static constexpr Duration saveRetryDelay = std::chrono::seconds(5);
    // Saving that has failed this long is told to the user, once until it works again.
    static constexpr Duration saveFailureNotice = std::chrono::minutes(1);
    // A track of known length counts as still playing for its length plus this margin after the
    // listen that began it. That listen was stored when the song was first recognised, already some
    // way in, so the length alone covers the rest of the play at normal speed; the margin takes up
    // what the catalogue's length misses (a version that runs a little longer, a short pause of the
    // player). It stays at one loop pause, so that a repeat of the song still counts within a cycle
    // or two of its start. Tracks of unknown length keep the "deduplicationWindow" setting.
    static constexpr double deduplicationMarginSeconds = 60;

    // Reads its dependencies now; `errorHandler` takes the failed saves.
    explicit MusicRecognitionService(std::shared_ptr<plintha::ErrorHandler> errorHandler);
    // Cancels every task and waits for it.
    ~MusicRecognitionService();

    MusicRecognitionService(const MusicRecognitionService&) = delete;
    MusicRecognitionService& operator=(const MusicRecognitionService&) = delete;

    // Switches the listening loop on, unless it runs or permissions are missing; a running
    // one-shot gives way to it. With an empty catalogue it says so in the status text, and the
    // first time in a run in a desktop notification too.
    void start();
    // Switches the loop and any one-shot off and forgets a pending confirmation and stalls.
    void stop();
    // For quitting: stops whatever runs, one-shot included, and waits until every task has ended.
    // A confirmed listen is still saved and queued for publishing; only what it would show is
    // skipped. Listens that cannot be stored then are logged as lost.
    void shutDown();
    // Starts a one-shot recognition, which works with the loop on or off; while one runs, cancels
    // it instead. Does nothing while a loop cycle is in progress.
    void recognizeNow();

    // The text beside the tray icon; empty when nothing is to be shown. While listening with an empty
    // catalogue and nothing else to say, how to fill the catalogue.
    std::string statusText() const;

    bool isListening() const { return state_.isListening; }
    // Recognition has stalled at least twice in a row.
    bool isRecognitionDegraded() const { return state_.isRecognitionDegraded; }
    bool isMicrophonePermissionDenied() const { return state_.isMicrophonePermissionDenied; }
    // Why audio capture cannot start, in words for the user; empty while it works.
    const std::string& captureProblem() const { return state_.captureProblem; }
    // Why the songs heard are not being stored, in words for the user, once saving has failed for
    // saveFailureNotice; empty while it works. The songs wait in memory meanwhile.
    const std::string& saveProblem() const { return state_.saveProblem; }
    bool isRecognizing() const { return state_.isRecognizing; }
    bool showsEmptyCatalogHint() const { return state_.showsEmptyCatalogHint; }
    std::optional<RecognitionOrigin> recognitionOrigin() const { return state_.recognitionOrigin; }
    // Who began the pending confirmation.
    std::optional<RecognitionOrigin> confirmationOrigin() const { return state_.confirmationOrigin; }
    const std::optional<SaveFlashState>& saveFlash() const { return state_.saveFlash; }
    const std::optional<platform::MatchedMediaItem>& lastMatch() const { return state_.lastMatch; }
    const ConfirmationState& confirmationState() const { return state_.confirmationState; }
    // The loop's pause between two cycles.
    Duration currentDelay() const { return state_.currentDelay; }
    // Set while a one-shot recognition runs, which recognizeNow() then cancels.
    std::optional<platform::OwnedTasks::ID> oneShotDriver() const { return state_.oneShotDriver; }
    std::uint64_t saveFlashToken() const { return state_.saveFlashToken; }
    std::uint64_t oneShotDriverToken() const { return state_.oneShotDriverToken; }
    int consecutiveStalls() const { return state_.consecutiveStalls; }
    std::uint64_t generation() const { return state_.generation; }

    // Calls `changed` on the main queue after the state above changed, while the observation
    // lives.
    [[nodiscard]] platform::StoreObservation observe(platform::StoreObservation::Callback changed);

private:
    struct State {
        bool isListening = false;
        bool isRecognitionDegraded = false;
        bool isMicrophonePermissionDenied = false;
        std::string captureProblem;
        std::string saveProblem;
        bool isRecognizing = false;
        std::optional<RecognitionOrigin> recognitionOrigin;
        std::optional<RecognitionOrigin> confirmationOrigin;
        std::optional<SaveFlashState> saveFlash;
        std::optional<platform::MatchedMediaItem> lastMatch;
        ConfirmationState confirmationState;
        Duration currentDelay = normalDelay;
        std::optional<platform::OwnedTasks::ID> oneShotDriver;
        std::uint64_t saveFlashToken = 0;
        std::uint64_t oneShotDriverToken = 0;
        int consecutiveStalls = 0;
        std::uint64_t generation = 0;
        // Listening started with nothing in the catalogue to recognise.
        bool showsEmptyCatalogHint = false;

        friend bool operator==(const State&, const State&) = default;
    };
    class ChangeNotification;
    enum class StallKind { timeout, matchAttemptFailed };
    struct Outcome {
        // None when the attempt timed out.
        std::optional<RecognitionSessionResult> result;
    };
    struct Confirmed {
        platform::MatchedMediaItem item;
        std::optional<RecognitionOrigin> origin;
    };
    // A confirmed match waiting to be stored.
    struct PendingSave {
        platform::MatchedMediaItem item;
        std::optional<RecognitionOrigin> origin;
        std::string shazamID;
        // When the match was confirmed: the listen's time, however late it is stored.
        platform::Date recognizedAt;
        // The failed saves before it was queued; more by the time it is stored mean that it was
        // stored late, when what it would show is no longer what plays.
        std::uint64_t failuresBefore = 0;
        int attempts = 0;
    };

    // Main queue.
    // Cancels the running one-shot driver and ends its cycle when one is in progress; true then.
    bool cancelOneShotDriver();
    bool checkPermissionsOrNudge();
    void tellIfCatalogIsEmpty();
    void showPermissionsSettings();
    void resetConfirmation();
    void handleMicrophonePermissionDeniedMidCycle(std::uint64_t myGeneration);
    bool stallStep(StallKind kind, std::uint64_t myGeneration);
    void captureUnavailableStep(const RecognitionSessionError& error, std::uint64_t myGeneration);
    void healthyStep(std::uint64_t myGeneration);
    void resultStep(const RecognitionSessionResult& result, std::uint64_t myGeneration);
    std::optional<Confirmed> handleMatchState(const RecognitionMatchResult& match, std::uint64_t generation,
                                              std::optional<RecognitionOrigin> origin);
    void showSaveFlash(const std::string& title, const std::string& artist,
                       std::optional<RecognitionOrigin> origin);
    void dispatchNowPlaying(const Track& track, const ListenEvent& listen);
    // Where a new listen goes; none when the routing fails, which is logged.
    std::vector<ChannelInstanceID> routedInstanceIDs() const;
    void notifyChanged();

    // Tasks; each hops to the main queue for state.
    void runLoop(std::stop_token stop);
    void runOneShotDriver(std::uint64_t token, std::stop_token stop);
    void runCycle(RecognitionOrigin origin, std::stop_token stop);
    void performRecognition(std::stop_token stop);
    Outcome awaitOutcome(MusicRecognitionSession& session, std::stop_token stop);
    void recover(std::uint64_t myGeneration, std::stop_token stop);
    // Main queue: queues the listen and starts the save worker unless it runs.
    void confirmAndSaveTrack(Confirmed confirmed);
    // Stores the pending listens in order; one that fails stays first and is tried again.
    void runSaveWorker(std::stop_token stop);
    // Stores the listen, or leaves it out as a repeat; false when it must be tried again.
    bool storePending(const PendingSave& pending, std::stop_token stop);
    void handOn(const PendingSave& pending, const RecognitionResult& saved, bool onTime,
                std::stop_token stop);
    void saveFailed(const PendingSave& pending, const std::exception& error, std::stop_token stop);
    // After a save that worked; whether no save failed since `pending` was queued.
    bool saveWorked(const PendingSave& pending, std::stop_token stop);
    void abandonPendingSaves();
    double deduplicationWindow(const platform::MatchedMediaItem& item, const Track& track) const;

    // Runs `operation` on the main queue and waits for it; throws platform::CancellationError once
    // `stop` is requested.
    template <class Operation>
    auto onMain(std::stop_token stop, Operation operation);

    bool isMicrophoneAccessDenied() const;
    double numberSetting(std::string_view key, double defaultValue) const;

    // Dependencies, read once when the service is made.
    const RecognitionPersistence persistence_;
    const std::shared_ptr<const MusicRecognitionSessionProvider> sessionProvider_;
    const std::shared_ptr<platform::Clock> clock_;
    const std::shared_ptr<platform::Clock> timeoutClock_;
    const ShazamdRecovery shazamdRecovery_;
    const MicrophonePermissionChecker micPermissionChecker_;
    const MusicKitAuthorizationChecker musicKitAuthChecker_;
    const std::shared_ptr<platform::UserDefaults> userDefaults_;
    const std::shared_ptr<platform::SharedValues> sharedValues_;
    const platform::UUIDGenerator uuid_;
    const platform::DateGenerator date_;
    const ChannelRegistry channelRegistry_;
    const ChannelTypeCatalog channelTypes_;
    const ListenRoutingClient routing_;
    const MusicKitBaselineEnrichmentClient baselineEnrichment_;
    const SettingsWindowOpener settingsWindowOpener_;
    const RecognitionCatalogClient catalog_;
    const std::shared_ptr<plintha::ErrorHandler> errorHandler_;

    // Main queue.
    State state_;
    // The user hears of an empty catalogue once per run, not at every start.
    bool emptyCatalogTold_ = false;
    std::optional<platform::OwnedTasks::ID> recognitionTask_;
    std::shared_ptr<MusicRecognitionSession> currentSession_;
    std::vector<std::weak_ptr<platform::StoreObservation::Callback>> observers_;

    std::mutex savesMutex_;
    // Guarded by savesMutex_: the listens waiting to be stored, oldest first.
    std::deque<PendingSave> pendingSaves_;
    bool saveWorkerRunning_ = false;
    std::uint64_t saveFailures_ = 0;
    // The save worker's: since when saving fails, and whether the user has been told.
    std::optional<platform::Clock::Instant> savingFailsSince_;
    bool saveFailureTold_ = false;

    // Last, so that every task has ended before anything it uses goes away.
    platform::OwnedTasks tasks_;
};

} // namespace orvell
