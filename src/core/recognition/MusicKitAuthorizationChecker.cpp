/*
 * Grants catalogue access in live and test use alike, since the test value is the live one.
 */
#include "core/recognition/MusicKitAuthorizationChecker.h"

namespace orvell {

MusicKitAuthorizationChecker MusicKitAuthorizationCheckerKey::liveValue() {
    return {.currentStatus = [] { return MusicAuthorizationStatus::authorized; }};
}

MusicKitAuthorizationChecker MusicKitAuthorizationCheckerKey::testValue() {
    return liveValue();
}

} // namespace orvell
