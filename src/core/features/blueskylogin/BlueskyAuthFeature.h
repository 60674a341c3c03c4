#pragma once

#include "core/channels/bluesky/BlueskyClient.h"
#include "core/channels/bluesky/BlueskyKeychainClient.h"
#include "core/channels/bluesky/BlueskySession.h"
#include "core/channels/registry/ChannelConfigurationState.h"
#include "core/features/login/LoginStatus.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/store/Effect.h"

#include <exception>
#include <memory>
#include <string>
#include <variant>

namespace orvell {

// Signs a Bluesky channel instance in with a handle and an app password, shows the connected
// handle, restores it when the pane appears, and signs out.
//
// The host (the instance's configuration pane) binds `keychain` to that instance's store. The
// session is stored when the sign-in's result reaches the store on the main queue, so a sign-out
// in the meantime, which cancels the sign-in and drops its result, leaves nothing stored.
struct BlueskyAuthFeature {
    using Idle = orvell::LoginIdle;
    using Connecting = orvell::LoginConnecting;
    // `handle` as shown: "@" and the handle the service returned.
    using Connected = orvell::LoginConnected;
    using Failed = orvell::LoginFailed;
    using AuthStatus = std::variant<Idle, Connecting, Connected, Failed>;

    struct State {
        std::string handleInput{};
        std::string appPasswordInput{};
        AuthStatus status = Idle{};
        friend bool operator==(const State&, const State&) = default;
    };

    struct HandleInputChanged {
        std::string text;
        friend bool operator==(const HandleInputChanged&, const HandleInputChanged&) = default;
    };
    struct AppPasswordInputChanged {
        std::string text;
        friend bool operator==(const AppPasswordInputChanged&, const AppPasswordInputChanged&) = default;
    };
    // Sent only by the sign-in: the session and the app password it was made with, to be stored.
    struct LoginSucceeded {
        BlueskySession session;
        std::string appPassword;
        friend bool operator==(const LoginSucceeded&, const LoginSucceeded&) = default;
    };
    // Sent only by the sign-in: the text shown to the user.
    struct LoginFailed {
        std::string message;
        friend bool operator==(const LoginFailed&, const LoginFailed&) = default;
    };
    struct OnAppear {
        friend bool operator==(const OnAppear&, const OnAppear&) = default;
    };
    struct ConnectButtonTapped {
        friend bool operator==(const ConnectButtonTapped&, const ConnectButtonTapped&) = default;
    };
    struct DisconnectTapped {
        friend bool operator==(const DisconnectTapped&, const DisconnectTapped&) = default;
    };

    using Action = std::variant<HandleInputChanged, AppPasswordInputChanged, LoginSucceeded, LoginFailed,
                                OnAppear, ConnectButtonTapped, DisconnectTapped>;

    enum class CancelID { auth };

    BlueskyClient client = platform::dependency<BlueskyClientKey>();
    BlueskyKeychainClient keychain = platform::dependency<BlueskyKeychainClientKey>();
    std::shared_ptr<ChannelConfigurationState> configurationState =
        platform::dependency<ChannelConfigurationStateKey>();

    platform::Effect<Action> reduce(State& state, const Action& action);

    // The text the user sees for a failed sign-in.
    static std::string userMessage(const std::exception& error);
};

// For test messages and store issues: passwords and tokens appear only by their length.
std::string describe(const BlueskyAuthFeature::State& state);
std::string describe(const BlueskyAuthFeature::AppPasswordInputChanged& action);
std::string describe(const BlueskyAuthFeature::LoginSucceeded& action);

} // namespace orvell
