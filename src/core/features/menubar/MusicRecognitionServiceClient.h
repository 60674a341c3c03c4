#pragma once

#include "platform/store/StoreObservation.h"

#include <functional>
#include <string>

namespace orvell {

// What the menu bar shows of the recognition service.
struct MusicRecognitionStatus {
    // Continuous listening is on.
    bool isListening = false;
    // Continuous listening is restarting after a degraded state.
    bool isRecognitionDegraded = false;
    // Why audio capture cannot start, in words for the user; empty while it works.
    std::string captureProblem{};
    // Why the songs heard are not being stored, once that has lasted a while; empty while saving
    // works.
    std::string saveProblem{};
    // A recognition, of the loop or one-shot, is in progress.
    bool isRecognizing = false;
    // A one-shot recognition started by recognizeNow is running.
    bool isOneShotRunning = false;
    // Already localised, following the label verbosity settings; empty when nothing is to be shown.
    std::string statusText{};

    friend bool operator==(const MusicRecognitionStatus&, const MusicRecognitionStatus&) = default;
};

// The menu bar's way to the recognition service.
struct MusicRecognitionServiceClient {
    // Main queue.
    std::function<MusicRecognitionStatus()> status;
    // Calls `changed` on the main queue after each change of the status, while the observation
    // lives. Main queue.
    std::function<platform::StoreObservation(platform::StoreObservation::Callback changed)> observe;
    // Callable from any thread; the service carries them out on the main queue. start checks the
    // permissions and starts the listening loop; stop ends listening and any one-shot recognition;
    // recognizeNow cancels a running one-shot recognition, else starts one.
    std::function<void()> start;
    std::function<void()> stop;
    std::function<void()> recognizeNow;
};

// Live: installed by the application at start-up over its recognition service; until then every
// use reports that it is missing. Test: every operation reports
// "MusicRecognitionServiceClient.<operation>"; all but status and observe then throw.
struct MusicRecognitionServiceClientKey {
    using Value = MusicRecognitionServiceClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
