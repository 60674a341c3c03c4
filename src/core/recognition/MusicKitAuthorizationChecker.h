#pragma once

#include <functional>

namespace orvell {

// Whether the catalogue service may be used on the user's behalf.
enum class MusicAuthorizationStatus {
    notDetermined,
    denied,
    restricted,
    authorized,
};

// Reads the catalogue authorisation; never asks the user. Callable from any thread.
struct MusicKitAuthorizationChecker {
    std::function<MusicAuthorizationStatus()> currentStatus;
};

// Live: authorised, as the public catalogue search needs no user consent. Test: authorised, and
// nothing is reported.
struct MusicKitAuthorizationCheckerKey {
    using Value = MusicKitAuthorizationChecker;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
