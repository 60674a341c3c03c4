#pragma once

#include "core/channels/registry/ChannelConfigurationState.h"
#include "core/channels/spotify/SpotifyAPI.h"
#include "core/channels/spotify/SpotifyClient.h"
#include "core/channels/spotify/SpotifyKeychainClient.h"
#include "core/clients/OpenURLClient.h"
#include "core/features/login/LoginStatus.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/store/Effect.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace orvell {

// Connects one Spotify channel instance to the user's Spotify account through the browser, with
// the OAuth authorization-code flow and a PKCE challenge: the authorization page of the user's own
// application (its client ID in the instance's keychain) is opened, the redirect that the
// "orvell://oauth/spotify" route hands over is checked against the pending state, and its code is
// exchanged for tokens, which are stored with the account's user ID and name.
//
// Tokens and names are written by the reducer, on the main queue, and only while the login that
// fetched them is still the one running: a cancel or a disconnect that came first keeps them out
// of the keychain. The host creates the feature with a keychain client bound to the instance it
// configures.
struct SpotifyAuthFeature {
    static constexpr const char* redirectURI = "orvell://oauth/spotify";
    static constexpr const char* scopes =
        "user-library-read user-library-modify playlist-read-private playlist-modify-public "
        "playlist-modify-private";

    using Idle = orvell::LoginIdle;
    // The authorization page is open; waiting for the redirect.
    using AwaitingBrowserAuth = orvell::LoginAwaitingBrowserAuth;
    // A valid redirect arrived; its code is being exchanged.
    using ExchangingToken = orvell::LoginExchangingToken;
    struct Connected {
        std::string text() const { return "connected"; }
        friend bool operator==(const Connected&, const Connected&) = default;
    };
    // `error` is shown to the user.
    using Failed = orvell::LoginFailed;
    using AuthStatus = std::variant<Idle, AwaitingBrowserAuth, ExchangingToken, Connected, Failed>;

    struct State {
        AuthStatus status = Idle{};
        std::optional<std::string> userID{};
        std::optional<std::string> username{};
        // Of the pending authorization; in memory only.
        std::optional<std::string> codeVerifier{};
        std::optional<std::string> expectedState{};
        friend bool operator==(const State&, const State&) = default;
    };

    struct OnAppear {
        friend bool operator==(const OnAppear&, const OnAppear&) = default;
    };
    struct ConnectButtonTapped {
        friend bool operator==(const ConnectButtonTapped&, const ConnectButtonTapped&) = default;
    };
    struct CancelAuthTapped {
        friend bool operator==(const CancelAuthTapped&, const CancelAuthTapped&) = default;
    };
    // The complete redirect URL, from the Spotify callback handler the host registers.
    struct OAuthCallbackReceived {
        std::string url;
        friend bool operator==(const OAuthCallbackReceived&, const OAuthCallbackReceived&) = default;
    };
    // Sent by the exchange effect: the tokens for the redirect's code.
    struct TokensReceived {
        SpotifyTokenResponse tokens;
        friend bool operator==(const TokensReceived&, const TokensReceived&) = default;
    };
    // Sent by the exchange effect; the failure's text.
    struct TokenExchangeFailed {
        std::string error;
        friend bool operator==(const TokenExchangeFailed&, const TokenExchangeFailed&) = default;
    };
    // Sent by the profile effect; both absent when the profile could not be read.
    struct UserProfileFetched {
        std::optional<std::string> id;
        std::optional<std::string> displayName;
        friend bool operator==(const UserProfileFetched&, const UserProfileFetched&) = default;
    };
    struct DisconnectTapped {
        friend bool operator==(const DisconnectTapped&, const DisconnectTapped&) = default;
    };

    using Action = std::variant<OnAppear, ConnectButtonTapped, CancelAuthTapped, OAuthCallbackReceived,
                                TokensReceived, TokenExchangeFailed, UserProfileFetched, DisconnectTapped>;

    // The browser, exchange and profile effects of the login.
    enum class CancelID { auth };

    platform::DateGenerator now = platform::dependency<platform::DateGeneratorKey>();
    SpotifyClient spotifyClient = platform::dependency<SpotifyClientKey>();
    SpotifyKeychainClient keychain = platform::dependency<SpotifyKeychainClientKey>();
    std::shared_ptr<ChannelConfigurationState> configurationState =
        platform::dependency<ChannelConfigurationStateKey>();
    OpenURLClient openURL = platform::dependency<OpenURLClientKey>();
    // Where the authorization page is.
    std::string accountsOrigin = SpotifyHosts::configured().accounts;
    // Fresh values for each authorization; throw when the system has no secure randomness.
    std::function<std::string()> generateCodeVerifier = &SpotifyAuthFeature::randomCodeVerifier;
    std::function<std::string()> generateState = &SpotifyAuthFeature::randomState;

    platform::Effect<Action> reduce(State& state, const Action& action);

    // 32 bytes from the secure random generator as base64url without padding: 43 characters.
    static std::string randomCodeVerifier();
    // A new UUID in upper-case text.
    static std::string randomState();
    // The S256 challenge: SHA-256 of the verifier, base64url without padding.
    static std::string codeChallenge(const std::string& verifier);
    // The authorization page with its seven query items in the order Spotify documents.
    static std::string authorizationURL(const std::string& accountsOrigin, const std::string& clientID,
                                        const std::string& challenge, const std::string& state);
};

// For test messages and store issues: tokens, verifiers and states appear only by length.
std::string describe(const SpotifyAuthFeature::State& state);
std::string describe(const SpotifyAuthFeature::TokensReceived& action);
std::string describe(const SpotifyAuthFeature::OAuthCallbackReceived& action);

} // namespace orvell
