/*
 * Answers whether recording is allowed: the live checker grants it without asking the system, the
 * test one goes through platform::unimplemented.
 */
#include "core/recognition/MicrophonePermissionChecker.h"

#include "platform/dependencies/Unimplemented.h"

namespace orvell {

MicrophonePermissionChecker MicrophonePermissionCheckerKey::liveValue() {
    return {.authorizationStatus = [] { return MicrophoneAuthorizationStatus::authorized; }};
}

MicrophonePermissionChecker MicrophonePermissionCheckerKey::testValue() {
    // Built on the first call; later calls return copies of it.
    static const MicrophonePermissionChecker checker{
        .authorizationStatus = platform::unimplemented<MicrophoneAuthorizationStatus()>(
            "MicrophonePermissionChecker.authorizationStatus", MicrophoneAuthorizationStatus::authorized)};
    return checker;
}

} // namespace orvell
