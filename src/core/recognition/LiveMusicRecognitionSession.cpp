/*
 * Runs recognition attempts one after another: nextResult() marks the shared state as waiting,
 * opens a capture that feeds a new match session, blocks until a verdict arrives and closes the
 * capture. Verdicts come from the matcher through the delegate, from failed set-up or from
 * cancel(), and all pass through State::resolve(), where the first one wins. Attempt numbers keep
 * a late verdict of an earlier match session from ending the current attempt.
 */
#include "core/recognition/LiveMusicRecognitionSession.h"

#include "core/database/TrackDatabase.h"
#include "core/events/SettingsKeys.h"
#include "platform/audio/CaptureUnavailableError.h"
#include "platform/audio/PulseAudioCapture.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/matching/CatalogLoader.h"
#include "platform/matching/CatalogStore.h"
#include "platform/matching/MatchingError.h"
#include "plintha/diagnosing/Log.h"

#include <string>
#include <utility>

namespace orvell {

namespace {

constexpr std::string_view category = "LiveMusicRecognitionSession";

// The loader is a static made at the first call and shared by all live sessions. If no container
// folder is found then, the null loader stays for the rest of the process and each later call
// throws catalogInvalid.
platform::CatalogProvider liveCatalog() {
    return [] {
        static const auto loader = [] {
            const auto folder = TrackDatabase::appGroupContainer();
            return folder
                       ? std::make_shared<platform::CatalogLoader>(*folder / platform::CatalogStore::fileName)
                       : nullptr;
        }();
        if (!loader) throw platform::MatchingError(platform::MatchingErrorCode::catalogInvalid);
        return loader->load();
    };
}

// Takes the first media item alone; a match without items counts as no match. An item without an
// identifier gets a newly generated one at each match, so such results cannot be recognised as the
// same track by their shazamID.
RecognitionSessionResult matchResult(const platform::Match& match, const platform::UUIDGenerator& uuid) {
    if (match.mediaItems.empty()) return RecognitionNoMatch{};
    const auto& item = match.mediaItems.front();
    return RecognitionMatchResult{
        .shazamID = item.shazamID ? *item.shazamID : uuid.generate().toString(),
        .title = item.title,
        .artist = item.artist,
        .confidence = item.confidence,
        .mediaItem = item,
    };
}

} // namespace

// The dependencies are looked up once, when the engine is made; the lambda keeps the defaults
// store and reads the setting from it at each call.
RecognitionEngine RecognitionEngine::live() {
    return {
        .enumerator = platform::dependency<AudioInputDeviceEnumeratorKey>(),
        .openCapture = [](std::uint32_t deviceID,
                          platform::AudioBufferHandler handler) -> std::unique_ptr<platform::AudioCapture> {
            return platform::PulseAudioCapture::open(deviceID, std::move(handler));
        },
        .catalog = liveCatalog(),
        .uuid = platform::dependency<platform::UUIDGeneratorKey>(),
        .chosenInput =
            [defaults = platform::dependency<platform::UserDefaultsKey>()] {
                return SettingsKeys::inputDeviceName.read(*defaults);
            },
    };
}

// Hands the match sessions' verdicts to the state; the match sessions hold it weakly.
class LiveMusicRecognitionSession::DelegateProxy final : public platform::MatchSessionDelegate {
public:
    DelegateProxy(std::weak_ptr<State> state, platform::UUIDGenerator uuid, std::uint64_t attempt)
        : state_(std::move(state)), uuid_(std::move(uuid)), attempt_(attempt) {}

    void didFindMatch(platform::MatchSession& session, const platform::Match& match) override {
        report(session, matchResult(match, uuid_));
    }

    void didNotFindMatch(platform::MatchSession& session,
                         const std::optional<platform::MatchingError>& error) override {
        if (!error) return report(session, RecognitionNoMatch{});
        report(session, RecognitionSessionError{.domain = std::string(error->domain()),
                                                .code = error->code(),
                                                .localizedDescription = error->what()});
    }

private:
    void report(const platform::MatchSession&, RecognitionSessionResult result) {
        // If the session is already gone, the weak pointer is empty and the verdict is dropped.
        if (const auto state = state_.lock()) state->resolve(std::move(result), attempt_);
    }

    std::weak_ptr<State> state_;
    platform::UUIDGenerator uuid_;
    std::uint64_t attempt_;
};

// The matcher passes its attempt number, while set-up failures and cancel() pass none and address
// whichever attempt waits. With attempt 2 active, a verdict numbered 1 returns at the first check
// and changes nothing.
void LiveMusicRecognitionSession::State::resolve(RecognitionSessionResult result,
                                                 std::optional<std::uint64_t> attempt) {
    {
        std::lock_guard lock(mutex);
        if (attempt && (activeAttempt == 0 || activeAttempt != *attempt)) return;
        activeAttempt = 0;
        // Set even when nobody waits, so that a cancel() arriving after this is not kept for the
        // next attempt.
        hasResolved = true;
        if (!waiting) return;
        waiting = false;
        verdict = std::move(result);
    }
    resumed.notify_all();
}

LiveMusicRecognitionSession::LiveMusicRecognitionSession(RecognitionEngine engine)
    : engine_(std::move(engine)), state_(std::make_shared<State>()) {}

LiveMusicRecognitionSession::~LiveMusicRecognitionSession() {
    stopCapture();
}

// Must not run twice at the same time on one session, as the capture and match session members are
// used without a lock.
RecognitionSessionResult LiveMusicRecognitionSession::nextResult(std::stop_token stop) {
    {
        std::lock_guard lock(state_->mutex);
        // Has to come before the stop callback is registered: an already stopped token calls
        // cancel() at once, and a leftover true from the previous attempt would make cancel()
        // ignore it.
        state_->hasResolved = false;
    }
    // May run cancel() right here on this thread, which takes the state's mutex, so the mutex must
    // not be held at this point.
    std::stop_callback cancelOnStop(stop, [this] { cancel(); });
    {
        std::lock_guard lock(state_->mutex);
        // Consumes a cancel that came early; clearing the flag makes it count for one attempt.
        if (state_->isCancelled) {
            state_->isCancelled = false;
            state_->hasResolved = true;
            return RecognitionNoMatch{};
        }
        state_->waiting = true;
        state_->verdict.reset();
    }
    startCapture();
    RecognitionSessionResult result = [&] {
        std::unique_lock lock(state_->mutex);
        // The predicate also covers a verdict stored while startCapture() was still running, when
        // its notification found no waiter.
        state_->resumed.wait(lock, [&] { return state_->verdict.has_value(); });
        auto verdict = std::move(*state_->verdict);
        state_->verdict.reset();
        return verdict;
    }();
    stopCapture();
    return result;
}

// A waiting attempt ends with no match. Before an attempt has resolved, the cancel is remembered
// for the next check in nextResult(); after it has resolved, nothing happens. The lock is released
// before resolve() takes it again; a verdict that slips in between wins, and resolve() then finds
// nobody waiting.
void LiveMusicRecognitionSession::cancel() {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->waiting) {
            if (!state_->hasResolved) state_->isCancelled = true;
            return;
        }
    }
    // Capture stops on the attempt's own thread once it has its verdict.
    state_->resolve(RecognitionNoMatch{});
}

void LiveMusicRecognitionSession::startCapture() {
    {
        std::lock_guard lock(state_->mutex);
        // A cancel may have ended the attempt since nextResult() released the lock; the device is
        // then not opened at all.
        if (!state_->waiting) return;
    }
    const auto deviceID = preferredCaptureDeviceID(
        engine_.enumerator.currentInputs(), engine_.chosenInput ? engine_.chosenInput() : std::string());
    if (!deviceID) {
        plintha::logWarning(category, "No audio input device available to capture for recognition");
        return state_->resolve(
            RecognitionSessionError::captureUnavailable("No audio input device is available"));
    }
    if (auto failure = buildCapture(*deviceID))
        return state_->resolve(RecognitionSessionError::captureUnavailable(std::move(*failure)));
    {
        std::lock_guard lock(state_->mutex);
        // A verdict may also arrive while the device is being opened, in which case the new
        // capture is closed straight away.
        if (state_->waiting) return;
    }
    stopCapture();
}

std::optional<std::string> LiveMusicRecognitionSession::buildCapture(std::uint32_t deviceID) {
    std::uint64_t attempt = 0;
    {
        std::lock_guard lock(state_->mutex);
        attempt = ++state_->attemptCount;
        state_->activeAttempt = attempt;
    }
    auto delegate = std::make_shared<DelegateProxy>(state_, engine_.uuid, attempt);
    auto matchSession = std::make_shared<platform::MatchSession>(engine_.catalog, delegate);
    // Replacing the previous match session ends its thread; never under the state's lock, which
    // its last callback may be waiting for. The session holds its delegate weakly.
    delegateProxy_ = std::move(delegate);
    matchSession_ = matchSession;
    try {
        // Audio in an unusable format is not handed on: it is reported below as capture-unavailable,
        // not as the matcher's format error.
        auto capture = engine_.openCapture(
            deviceID, [matchSession](const platform::PcmBufferView& buffer, platform::AudioTime time) {
                if (buffer.format.isUsable()) matchSession->matchStreamingBuffer(buffer, time);
            });
        if (!capture || !capture->format().isUsable()) {
            plintha::logWarning(
                category, "Input device reported an unusable stream format; reporting capture-unavailable");
            // The local capture is destroyed on return, which closes the device; capture_ is set
            // only for a usable format.
            return "The audio input gives sound in a format that cannot be used";
        }
        capture_ = std::move(capture);
        return std::nullopt;
    } catch (const platform::CaptureUnavailableError& error) {
        plintha::logWarning(category, "Could not start the recognition capture stream: " + error.reason());
        return "Audio capture could not start: " + error.reason();
    }
}

// Does nothing without a capture, so it may be called twice in one attempt. The match session
// stays until the next attempt replaces it, and its late verdicts are turned away by resolve().
void LiveMusicRecognitionSession::stopCapture() {
    capture_.reset();
}

std::shared_ptr<MusicRecognitionSession> LiveMusicRecognitionSessionProvider::makeSession() const {
    return std::make_shared<LiveMusicRecognitionSession>(RecognitionEngine::live());
}

} // namespace orvell
