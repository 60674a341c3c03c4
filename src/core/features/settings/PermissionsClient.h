#pragma once

#include <functional>

namespace orvell {

// The two system permissions the application needs: the microphone, to recognise music, and the
// music catalogue, to look up albums, release dates and artists.
enum class Permission { microphone, musicCatalog };

enum class AuthorizationStatus { notDetermined, restricted, denied, authorized };

// What the system says about the permissions, and its prompts.
struct PermissionsClient {
    std::function<AuthorizationStatus()> microphoneStatus;
    std::function<AuthorizationStatus()> musicCatalogStatus;
    // Shows the system prompt when the status is not determined; true when access is granted. Blocks.
    std::function<bool()> requestMicrophoneAccess;
    // The status after the prompt. Blocks.
    std::function<AuthorizationStatus()> requestMusicCatalogAccess;
    // Opens the system settings page where the user changes the permission.
    std::function<void(Permission permission)> openSystemSettings;
};

// Live: Linux desktops ask for neither permission, so both are authorised and no prompt or page
// exists. Test: every operation reports "PermissionsClient.<operation>"; the statuses then answer
// not determined and the requests refuse.
struct PermissionsClientKey {
    using Value = PermissionsClient;
    static Value liveValue();
    static Value testValue();
};

// True while either permission is not authorised, asked afresh on every call.
bool needsPermissionsTab(const PermissionsClient& client);

} // namespace orvell
