#pragma once

#include "core/channels/lastfm/LastFMClient.h"
#include "core/channels/lastfm/LastFMCredentials.h"
#include "core/channels/registry/ChannelConfigurationState.h"
#include "core/clients/OpenURLClient.h"
#include "platform/concurrency/Clock.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/store/Effect.h"

#include <chrono>
#include <memory>
#include <string>
#include <variant>

namespace orvell {

// Connects one Last.fm channel instance to an account through the desktop authorisation flow: a
// request token, the authorisation page in the browser, then the token exchanged for a session
// (polled every 3 s, or at once when the user says they are done), stored in the instance's
// keychain items. Also forgets the credentials and checks a stored session.
//
// The host (the instance's configuration view) creates the feature with a keychain client bound
// to that instance, so the credentials land with it.
struct LastFMAuthFeature {
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    struct RequestingToken {
        friend bool operator==(const RequestingToken&, const RequestingToken&) = default;
    };
    // The authorisation page for `token` was opened; the user is expected to approve it there.
    struct WaitingForBrowser {
        std::string token;
        friend bool operator==(const WaitingForBrowser&, const WaitingForBrowser&) = default;
    };
    struct ExchangingToken {
        friend bool operator==(const ExchangingToken&, const ExchangingToken&) = default;
    };
    struct Authorized {
        std::string username;
        friend bool operator==(const Authorized&, const Authorized&) = default;
    };
    // `error` is shown to the user.
    struct Failed {
        std::string error;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    using AuthStatus =
        std::variant<Idle, RequestingToken, WaitingForBrowser, ExchangingToken, Authorized, Failed>;

    struct State {
        AuthStatus status = Idle{};
        friend bool operator==(const State&, const State&) = default;
    };

    struct OnAppear {
        friend bool operator==(const OnAppear&, const OnAppear&) = default;
    };
    struct ConnectClicked {
        friend bool operator==(const ConnectClicked&, const ConnectClicked&) = default;
    };
    struct CompleteAuthClicked {
        friend bool operator==(const CompleteAuthClicked&, const CompleteAuthClicked&) = default;
    };
    struct CancelAuthClicked {
        friend bool operator==(const CancelAuthClicked&, const CancelAuthClicked&) = default;
    };
    struct DisconnectClicked {
        friend bool operator==(const DisconnectClicked&, const DisconnectClicked&) = default;
    };
    struct TestConnectionClicked {
        friend bool operator==(const TestConnectionClicked&, const TestConnectionClicked&) = default;
    };
    struct TokenReceived {
        std::string token;
        friend bool operator==(const TokenReceived&, const TokenReceived&) = default;
    };
    struct TokenRequestFailed {
        std::string error;
        friend bool operator==(const TokenRequestFailed&, const TokenRequestFailed&) = default;
    };
    struct SessionReceived {
        std::string key;
        std::string username;
        friend bool operator==(const SessionReceived&, const SessionReceived&) = default;
    };
    struct AuthFailed {
        std::string error;
        friend bool operator==(const AuthFailed&, const AuthFailed&) = default;
    };
    struct TestConnectionResult {
        bool isValid = false;
        friend bool operator==(const TestConnectionResult&, const TestConnectionResult&) = default;
    };
    // Sent only by the feature's own effects: the pause after opening the page has ended.
    struct StartPolling {
        std::string token;
        friend bool operator==(const StartPolling&, const StartPolling&) = default;
    };
    // Sent only by the feature's own effects: one beat of the polling loop.
    struct PollTick {
        std::string token;
        friend bool operator==(const PollTick&, const PollTick&) = default;
    };

    using Action = std::variant<OnAppear, ConnectClicked, CompleteAuthClicked, CancelAuthClicked,
                                DisconnectClicked, TestConnectionClicked, TokenReceived, TokenRequestFailed,
                                SessionReceived, AuthFailed, TestConnectionResult, StartPolling, PollTick>;

    // polling: the poll timer; login: the requests of a running login, which Cancel and
    // Disconnect end so that no session arrives after them.
    enum class CancelID { polling, login };

    // The pause between opening the page and the start of polling, and the rhythm of polling.
    static constexpr std::chrono::seconds browserPause{5};
    static constexpr std::chrono::seconds pollInterval{3};

    LastFMClient client = platform::dependency<LastFMClientKey>();
    LastFMKeychainClient keychain = platform::dependency<LastFMKeychainClientKey>();
    OpenURLClient openURL = platform::dependency<OpenURLClientKey>();
    std::shared_ptr<ChannelConfigurationState> configurationState =
        platform::dependency<ChannelConfigurationStateKey>();
    std::shared_ptr<platform::Clock> clock = platform::dependency<platform::ClockKey>();

    platform::Effect<Action> reduce(State& state, const Action& action);
};

// For test messages and store issues: request tokens and session keys appear only by their length.
std::string describe(const LastFMAuthFeature::State& state);
std::string describe(const LastFMAuthFeature::TokenReceived& action);
std::string describe(const LastFMAuthFeature::TokenRequestFailed& action);
std::string describe(const LastFMAuthFeature::SessionReceived& action);
std::string describe(const LastFMAuthFeature::AuthFailed& action);
std::string describe(const LastFMAuthFeature::TestConnectionResult& action);
std::string describe(const LastFMAuthFeature::StartPolling& action);
std::string describe(const LastFMAuthFeature::PollTick& action);

} // namespace orvell
