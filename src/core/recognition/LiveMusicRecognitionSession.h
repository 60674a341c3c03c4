#pragma once

#include "core/recognition/AudioInputDeviceEnumerator.h"
#include "core/recognition/MusicRecognitionSession.h"
#include "platform/audio/AudioCapture.h"
#include "platform/dependencies/UUIDGenerator.h"
#include "platform/matching/MatchSession.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace orvell {

// Starts recording from an input device; throws platform::CaptureUnavailableError when it cannot.
using AudioCaptureOpener = std::function<std::unique_ptr<platform::AudioCapture>(
    std::uint32_t deviceID, platform::AudioBufferHandler handler)>;

// What a live session listens with and matches against.
struct RecognitionEngine {
    AudioInputDeviceEnumerator enumerator;
    AudioCaptureOpener openCapture;
    platform::CatalogProvider catalog;
    // Stands in for a matched item without an identifier.
    platform::UUIDGenerator uuid;
    // The input the user chose, read at each attempt; empty or absent: the preferred one.
    std::function<std::string()> chosenInput{};

    // The dependencies' device enumerator and identifiers, the sound server's capture, the
    // catalogue file in the application's data folder and the input chosen in the settings.
    static RecognitionEngine live();
};

// A session over the audio capture and the streaming matcher. Each attempt records from the
// preferred input device into a new match session and returns the first verdict; the device is
// open only while an attempt waits. Attempts that find no device or cannot record end with the
// capture-unavailable error.
class LiveMusicRecognitionSession final : public MusicRecognitionSession {
public:
    explicit LiveMusicRecognitionSession(RecognitionEngine engine);
    ~LiveMusicRecognitionSession() override;

    LiveMusicRecognitionSession(const LiveMusicRecognitionSession&) = delete;
    LiveMusicRecognitionSession& operator=(const LiveMusicRecognitionSession&) = delete;

    // All set-up happens per attempt.
    void prepare() override {}
    RecognitionSessionResult nextResult(std::stop_token stop) override;
    void cancel() override;

private:
    // What the attempt's thread, cancel() and the matcher's thread share, under its mutex.
    struct State {
        std::mutex mutex;
        std::condition_variable resumed;
        // An attempt waits for its verdict; whoever clears this hands the verdict over, so it is
        // handed over exactly once.
        bool waiting = false;
        std::optional<RecognitionSessionResult> verdict;
        // The attempt whose match session's verdict counts (0: none); earlier ones are ignored.
        // Numbered before the match session exists, since its thread may report at once.
        std::uint64_t activeAttempt = 0;
        std::uint64_t attemptCount = 0;
        // cancel() came while no attempt waited and the current one had not resolved.
        bool isCancelled = false;
        bool hasResolved = false;

        // Ends the attempt with `result` when `attempt` is the active one (or always, with none).
        void resolve(RecognitionSessionResult result, std::optional<std::uint64_t> attempt = std::nullopt);
    };
    class DelegateProxy;

    void startCapture();
    // Why the capture could not be built, in words for the user; none once it runs.
    std::optional<std::string> buildCapture(std::uint32_t deviceID);
    void stopCapture();

    RecognitionEngine engine_;
    std::shared_ptr<State> state_;
    // Touched only by the thread that runs the attempt.
    std::shared_ptr<DelegateProxy> delegateProxy_;
    std::shared_ptr<platform::MatchSession> matchSession_;
    std::unique_ptr<platform::AudioCapture> capture_;
};

class LiveMusicRecognitionSessionProvider final : public MusicRecognitionSessionProvider {
public:
    std::shared_ptr<MusicRecognitionSession> makeSession() const override;
};

} // namespace orvell
