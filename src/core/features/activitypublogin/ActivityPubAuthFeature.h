#pragma once

#include "core/channels/activitypub/ActivityPubClient.h"
#include "core/channels/activitypub/ActivityPubKeychainClient.h"
#include "core/channels/activitypub/ActivityPubPendingLogin.h"
#include "core/channels/registry/ChannelConfigurationState.h"
#include "core/clients/OpenURLClient.h"
#include "core/features/login/LoginStatus.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/store/Effect.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace orvell {

// Connects one ActivityPub channel instance to a Mastodon or other ActivityPub account through
// the browser: the typed server or handle is registered with, its authorization page opened, and
// the callback that the "orvell://oauth/activitypub" route announces exchanged for a token. The
// account (token, server, user name) is written to the instance's keychain items together and only
// once it is verified; a failed or cancelled login leaves a connected account as it was.
//
// The host (the instance's configuration view) creates the feature with a keychain client bound
// to that instance, so the credentials land with it.
struct ActivityPubAuthFeature {
    using Idle = orvell::LoginIdle;
    // Checking the input, registering with the server.
    using Connecting = orvell::LoginConnecting;
    // The authorization page is open; waiting for the callback.
    using AwaitingBrowserAuth = orvell::LoginAwaitingBrowserAuth;
    // Exchanging the callback for a token and reading the account.
    using ExchangingToken = orvell::LoginExchangingToken;
    // `handle` is "@user@host".
    using Connected = orvell::LoginConnected;
    using Failed = orvell::LoginFailed;
    using AuthStatus =
        std::variant<Idle, Connecting, AwaitingBrowserAuth, ExchangingToken, Connected, Failed>;

    struct State {
        // A server address or a handle, as typed.
        std::string serverInput{};
        AuthStatus status = Idle{};
        // The login waiting for its callback, in memory only.
        std::optional<ActivityPubPendingLogin> pendingLogin{};
        friend bool operator==(const State&, const State&) = default;
    };

    struct OnAppear {
        friend bool operator==(const OnAppear&, const OnAppear&) = default;
    };
    struct ServerInputChanged {
        std::string text;
        friend bool operator==(const ServerInputChanged&, const ServerInputChanged&) = default;
    };
    struct ConnectButtonTapped {
        friend bool operator==(const ConnectButtonTapped&, const ConnectButtonTapped&) = default;
    };
    struct CancelAuthTapped {
        friend bool operator==(const CancelAuthTapped&, const CancelAuthTapped&) = default;
    };
    // Sent by the connect effect: the server registered the application.
    struct OAuthStarted {
        ActivityPubPendingLogin login;
        friend bool operator==(const OAuthStarted&, const OAuthStarted&) = default;
    };
    // A callback URL of the login route; acted on only while a login waits and only with that
    // login's state.
    struct OAuthURLReceived {
        std::string url;
        friend bool operator==(const OAuthURLReceived&, const OAuthURLReceived&) = default;
    };
    // Sent by the exchange effect: the server gave a token and named its account. Stored on the
    // main queue, so a Disconnect or Cancel that came first keeps it out of the keychain.
    struct AuthSucceeded {
        std::string accessToken;
        std::string username;
        friend bool operator==(const AuthSucceeded&, const AuthSucceeded&) = default;
    };
    struct AuthFailed {
        std::string message;
        friend bool operator==(const AuthFailed&, const AuthFailed&) = default;
    };
    struct DisconnectTapped {
        friend bool operator==(const DisconnectTapped&, const DisconnectTapped&) = default;
    };

    using Action = std::variant<OnAppear, ServerInputChanged, ConnectButtonTapped, CancelAuthTapped,
                                OAuthStarted, OAuthURLReceived, AuthSucceeded, AuthFailed, DisconnectTapped>;

    // The connect, browser, callback and exchange effects.
    enum class CancelID { auth };

    ActivityPubClient client = platform::dependency<ActivityPubClientKey>();
    ActivityPubKeychainClient keychain = platform::dependency<ActivityPubKeychainClientKey>();
    std::shared_ptr<ChannelConfigurationState> configurationState =
        platform::dependency<ChannelConfigurationStateKey>();
    OpenURLClient openURL = platform::dependency<OpenURLClientKey>();

    platform::Effect<Action> reduce(State& state, const Action& action);

    // The text the user is shown for a failed login step: a fixed text for a server that is no
    // Mastodon, no network, an unknown host and a failed secure connection; otherwise the error's
    // own description while it is shorter than 100 characters, else a general text.
    static std::string message(const std::exception& error);
};

// For test messages and store issues: tokens, client secrets and states appear only by length.
std::string describe(const ActivityPubAuthFeature::State& state);
std::string describe(const ActivityPubAuthFeature::OAuthStarted& action);
std::string describe(const ActivityPubAuthFeature::OAuthURLReceived& action);
std::string describe(const ActivityPubAuthFeature::AuthSucceeded& action);

} // namespace orvell
