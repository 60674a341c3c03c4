#pragma once

#include <functional>

namespace orvell {

// Whether the application may record audio. Raw values are the system's own codes.
enum class MicrophoneAuthorizationStatus {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorized = 3,
};

// Restricted and denied mean recognition cannot capture; not yet determined may still work.
inline bool isMicrophoneAccessDenied(MicrophoneAuthorizationStatus status) {
    return status == MicrophoneAuthorizationStatus::restricted ||
           status == MicrophoneAuthorizationStatus::denied;
}

// Reads the microphone authorisation; never asks the user. Callable from any thread.
struct MicrophonePermissionChecker {
    std::function<MicrophoneAuthorizationStatus()> authorizationStatus;
};

// Live: authorised, as the desktop has no per-application microphone permission. Test: reports
// "MicrophonePermissionChecker.authorizationStatus" and answers authorised.
struct MicrophonePermissionCheckerKey {
    using Value = MicrophonePermissionChecker;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
