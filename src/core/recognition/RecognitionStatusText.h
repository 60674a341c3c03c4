#pragma once

#include "core/events/RecognitionLabelVerbosity.h"
#include "core/recognition/ConfirmationState.h"

#include <optional>
#include <string>

namespace orvell {

// What the tray label shows of recognition.
struct RecognitionStatus {
    std::optional<SaveFlashState> saveFlash{};
    ConfirmationState confirmationState{};
    std::optional<RecognitionOrigin> confirmationOrigin{};
    bool isRecognizing = false;
    std::optional<RecognitionOrigin> recognitionOrigin{};
};

// The label for `status`, each part told as the verbosity of its origin asks: a saved track, then
// a pending confirmation, then a one-shot in progress; empty otherwise (a loop cycle in progress
// shows nothing).
std::string recognitionStatusText(const RecognitionStatus& status, RecognitionLabelVerbosity loopVerbosity,
                                  RecognitionLabelVerbosity oneShotVerbosity);

} // namespace orvell
