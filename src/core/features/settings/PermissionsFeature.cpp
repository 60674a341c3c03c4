/*
 * Runs the Permissions tab: it turns taps into permission requests or an opened settings page,
 * stores the answers, and builds the text shown for a status. A grant tap leaves the state alone
 * and returns an effect; the effect calls the client and sends the answer back as a second action,
 * which updates the status and may switch the tab. The section texts are worked out from a
 * permission and a status, so they can be built without a feature or a store.
 */
#include "core/features/settings/PermissionsFeature.h"

#include "core/events/SettingsTabID.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"
#include "plintha/appdetails/AppDetails.h"

#include <type_traits>

namespace orvell {

// The client is looked up once and held by value, so the feature keeps it unless the public field
// is assigned.
PermissionsFeature::PermissionsFeature() : client(platform::dependency<PermissionsClientKey>()) {}

PermissionsFeature::State PermissionsFeature::initialState() const {
    return {.micStatus = client.microphoneStatus(), .musicKitStatus = client.musicCatalogStatus()};
}

platform::Effect<PermissionsFeature::Action> PermissionsFeature::reduce(State& state, const Action& action) {
    using E = platform::Effect<Action>;
    // Reads the state by reference, so it must run after the new status is stored. If micStatus
    // has just become authorized while musicKitStatus is still notDetermined, the tab stays. Only
    // the two answer steps call it: a tab made with both already authorized does not switch by
    // itself.
    const auto switchToSettingsIfAllGranted = [&state] {
        if (state.micStatus == AuthorizationStatus::authorized &&
            state.musicKitStatus == AuthorizationStatus::authorized) {
            SelectedSettingsTab::set(SettingsTabID::settings);
        }
    };
    return std::visit(
        [&](const auto& step) -> E {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, GrantTapped>) {
                if (step.permission == Permission::microphone) {
                    // The request blocks, so it is called inside the effect and not in reduce. The
                    // lambda copies just the function it needs; it holds no reference to the state
                    // or the feature, which may have changed or gone by the time it runs.
                    return E::run([request = client.requestMicrophoneAccess](platform::Send<Action> send,
                                                                             std::stop_token) {
                        send(MicrophoneAnswered{request()});
                    });
                }
                // Whatever is not the microphone ends up here, so a third Permission value would
                // be requested as the music catalogue until it had its own branch.
                return E::run([request = client.requestMusicCatalogAccess](platform::Send<Action> send,
                                                                           std::stop_token) {
                    send(MusicCatalogAnswered{request()});
                });
            } else if constexpr (std::is_same_v<Step, OpenSystemSettingsTapped>) {
                // Called directly from reduce, since no answer comes back and the stored status
                // does not change.
                client.openSystemSettings(step.permission);
                return E::none();
            } else if constexpr (std::is_same_v<Step, MicrophoneAnswered>) {
                // A bool gives no reason for a refusal, so false becomes denied. The section then
                // changes from the grant button to the recovery steps and the settings button.
                state.micStatus =
                    step.isGranted ? AuthorizationStatus::authorized : AuthorizationStatus::denied;
                switchToSettingsIfAllGranted();
                return E::none();
            } else {
                // MusicCatalogAnswered is the one alternative left. A new action type would also
                // land here, and would compile if it had a matching status field, so it needs a
                // branch of its own above.
                state.musicKitStatus = step.status;
                switchToSettingsIfAllGranted();
                return E::none();
            }
        },
        action);
}

namespace {

// Shared by the denied steps of both permissions. The asterisks are Markdown and stay around the
// inserted name: an application called Foo gives "Enable access for **Foo**".
std::string enableAppStep() {
    return platform::localized("permission.denied.step.enableApp %@", "Enable access for **{}**",
                               "Recovery step; the argument is the application's name, kept verbatim",
                               plintha::AppDetails::name());
}

PermissionSection microphoneSection(AuthorizationStatus status) {
    PermissionSection section{.title = platform::localized("permission.microphone.title",
                                                           "Microphone Access Required",
                                                           "Heading of the microphone section")};
    const auto name = plintha::AppDetails::name();
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a status is added. An unhandled status would show a title with no text or button.
    switch (status) {
    case AuthorizationStatus::notDetermined:
        section.body =
            platform::localized("permission.microphone.request.body %@",
                                "{} needs microphone access to recognize music playing around you.",
                                "Microphone not yet asked; the argument is the application's name", name);
        section.button = PermissionSection::Button::grant;
        break;
    case AuthorizationStatus::denied:
        section.body = platform::localized("permission.microphone.denied.body %@",
                                           "{} needs microphone access to recognize music playing around "
                                           "you. Permission was previously denied. "
                                           "To enable it, please:",
                                           "Microphone refused; keep the trailing colon", name);
        // The user follows these in order, and the body above ends in a colon that leads into
        // them.
        section.steps = {
            platform::localized("permission.microphone.denied.step.openSettings",
                                "Open **System Settings → Privacy & Security → Microphone**",
                                "Recovery step; keep the emphasis and arrows"),
            enableAppStep(),
            platform::localized("permission.microphone.denied.step.relaunch", "Relaunch the app",
                                "Recovery step"),
        };
        section.button = PermissionSection::Button::openSystemSettings;
        break;
    case AuthorizationStatus::restricted:
        // The steps stay empty and the button stays none, because the text sends the user to an
        // administrator instead.
        section.body = platform::localized(
            "permission.microphone.restricted.body %@",
            "Microphone access is restricted on this device. {} cannot recognize music without this "
            "permission. "
            "Contact your administrator if you believe this is an error.",
            "Microphone restricted by policy; the argument is the application's name", name);
        break;
    // permissionSection returns before calling this function for an authorized status; the case
    // keeps the switch complete.
    case AuthorizationStatus::authorized:
        break;
    }
    return section;
}

// Picks the same button for each status as microphoneSection, so a change to one usually concerns
// the other. The denied list differs: two steps here, with no relaunch.
PermissionSection musicCatalogSection(AuthorizationStatus status) {
    PermissionSection section{.title = platform::localized("permission.appleMusic.title",
                                                           "Media & Apple Music Access Required",
                                                           "Heading of the music catalogue section")};
    const auto name = plintha::AppDetails::name();
    switch (status) {
    case AuthorizationStatus::notDetermined:
        section.body = platform::localized(
            "permission.appleMusic.request.body %@",
            "{} needs access to Apple Music to look up album titles, release dates, and artist information "
            "for "
            "recognized tracks. No subscription is required.",
            "Music catalogue not yet asked; the argument is the application's name", name);
        section.button = PermissionSection::Button::grant;
        break;
    case AuthorizationStatus::denied:
        section.body = platform::localized(
            "permission.appleMusic.denied.body %@",
            "{} needs access to Apple Music to look up album titles, release dates, and artist information. "
            "Permission was previously denied. To enable it:",
            "Music catalogue refused; keep the trailing colon", name);
        section.steps = {
            platform::localized("permission.appleMusic.denied.step.openSettings",
                                "Open **System Settings → Privacy & Security → Media & Apple Music**",
                                "Recovery step; keep the emphasis and arrows"),
            enableAppStep(),
        };
        section.button = PermissionSection::Button::openSystemSettings;
        break;
    case AuthorizationStatus::restricted:
        section.body = platform::localized(
            "permission.appleMusic.restricted.body %@",
            "Media & Apple Music access is restricted on this device. {} cannot look up track details "
            "without this "
            "permission. Contact your administrator if you believe this is an error.",
            "Music catalogue restricted by policy; the argument is the application's name", name);
        break;
    case AuthorizationStatus::authorized:
        break;
    }
    return section;
}

// Fixed words that bypass localisation, so describe reads the same in every locale.
std::string_view text(AuthorizationStatus status) {
    switch (status) {
    case AuthorizationStatus::notDetermined:
        return "notDetermined";
    case AuthorizationStatus::restricted:
        return "restricted";
    case AuthorizationStatus::denied:
        return "denied";
    case AuthorizationStatus::authorized:
        return "authorized";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast; without it the
    // function would end with no value to return.
    return "?";
}

} // namespace

std::optional<PermissionSection> permissionSection(Permission permission, AuthorizationStatus status) {
    if (status == AuthorizationStatus::authorized) return std::nullopt;
    return permission == Permission::microphone ? microphoneSection(status) : musicCatalogSection(status);
}

std::string describe(const PermissionsFeature::State& state) {
    // A default State gives "mic=notDetermined musicKit=notDetermined".
    return "mic=" + std::string(text(state.micStatus)) +
           " musicKit=" + std::string(text(state.musicKitStatus));
}

} // namespace orvell
