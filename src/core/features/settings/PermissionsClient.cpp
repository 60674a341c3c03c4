/*
 * Fills the permissions client with functions, one set for live use and one for tests, and decides
 * from a client's two statuses whether the Permissions tab is needed. With the live set the answer
 * is constantly no; a test replaces the functions it expects to be called.
 */
#include "core/features/settings/PermissionsClient.h"

#include "platform/dependencies/Unimplemented.h"
#include "plintha/diagnosing/Log.h"

namespace orvell {

// Designated initialisers must follow the field order of PermissionsClient. A function left out
// would be empty and throw std::bad_function_call when called.
PermissionsClient PermissionsClientKey::liveValue() {
    return {
        .microphoneStatus = [] { return AuthorizationStatus::authorized; },
        .musicCatalogStatus = [] { return AuthorizationStatus::authorized; },
        .requestMicrophoneAccess = [] { return true; },
        .requestMusicCatalogAccess = [] { return AuthorizationStatus::authorized; },
        .openSystemSettings =
            [](Permission) {
                plintha::log("Permissions", "This desktop has no settings page for application permissions");
            },
    };
}

PermissionsClient PermissionsClientKey::testValue() {
    return {
        .microphoneStatus = platform::unimplemented<AuthorizationStatus()>(
            "PermissionsClient.microphoneStatus", AuthorizationStatus::notDetermined),
        .musicCatalogStatus = platform::unimplemented<AuthorizationStatus()>(
            "PermissionsClient.musicCatalogStatus", AuthorizationStatus::notDetermined),
        .requestMicrophoneAccess =
            platform::unimplemented<bool()>("PermissionsClient.requestMicrophoneAccess", false),
        .requestMusicCatalogAccess = platform::unimplemented<AuthorizationStatus()>(
            "PermissionsClient.requestMusicCatalogAccess", AuthorizationStatus::notDetermined),
        .openSystemSettings =
            platform::unimplemented<void(Permission)>("PermissionsClient.openSystemSettings"),
    };
}

bool needsPermissionsTab(const PermissionsClient& client) {
    // The music catalogue is asked only if the microphone is authorized, since || stops at the
    // first true side.
    return client.microphoneStatus() != AuthorizationStatus::authorized ||
           client.musicCatalogStatus() != AuthorizationStatus::authorized;
}

} // namespace orvell
