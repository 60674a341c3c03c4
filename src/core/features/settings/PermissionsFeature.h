#pragma once

#include "core/features/settings/PermissionsClient.h"
#include "platform/store/Effect.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvell {

// The Permissions tab: one status per permission, read once when the tab is made and then
// changed only by its grant buttons (a change made elsewhere is seen when the tab is made again).
// Once both are authorised it sends the Settings window back to its Settings tab.
struct PermissionsFeature {
    struct State {
        AuthorizationStatus micStatus = AuthorizationStatus::notDetermined;
        AuthorizationStatus musicKitStatus = AuthorizationStatus::notDetermined;
        friend bool operator==(const State&, const State&) = default;
    };

    struct GrantTapped {
        Permission permission = Permission::microphone;
        friend bool operator==(const GrantTapped&, const GrantTapped&) = default;
    };
    struct OpenSystemSettingsTapped {
        Permission permission = Permission::microphone;
        friend bool operator==(const OpenSystemSettingsTapped&, const OpenSystemSettingsTapped&) = default;
    };
    struct MicrophoneAnswered {
        bool isGranted = false;
        friend bool operator==(const MicrophoneAnswered&, const MicrophoneAnswered&) = default;
    };
    struct MusicCatalogAnswered {
        AuthorizationStatus status = AuthorizationStatus::notDetermined;
        friend bool operator==(const MusicCatalogAnswered&, const MusicCatalogAnswered&) = default;
    };
    using Action =
        std::variant<GrantTapped, OpenSystemSettingsTapped, MicrophoneAnswered, MusicCatalogAnswered>;

    PermissionsClient client;

    PermissionsFeature();

    // The statuses the system gives now.
    State initialState() const;

    platform::Effect<Action> reduce(State& state, const Action& action);
};

// What the tab shows for a permission in a status; nothing for an authorised one.
struct PermissionSection {
    enum class Button { none, grant, openSystemSettings };

    std::string title{};
    std::string body{};
    // Numbered recovery steps, in Markdown (the application's name in bold).
    std::vector<std::string> steps{};
    Button button = Button::none;
};

std::optional<PermissionSection> permissionSection(Permission permission, AuthorizationStatus status);

std::string describe(const PermissionsFeature::State& state);

} // namespace orvell
