#pragma once

#include "core/database/ChannelInstance.h"
#include "core/database/ChannelInstanceID.h"
#include "core/features/channelpanes/ChannelValidationState.h"
#include "platform/concurrency/Clock.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/store/Effect.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

namespace orvell {

// The account a token or key belongs to, as the service's check answers.
struct TokenAccount {
    std::string username;
    // The account's decentralised identifier, for services that give one.
    std::optional<std::string> did{};
};

// How one kind of token pane checks a token: the service's check and what is kept beside it.
struct TokenPaneService {
    // Throws the service's error, whose what() is shown to the user.
    std::function<TokenAccount(const std::string& token, const ChannelInstance& instance,
                               std::stop_token stop)>
        check;
    // Whether the keychain item "did" belongs to the token, so a token without one must not keep
    // the DID of an account saved before.
    bool keepsDID = false;
    // The service's own error for a channel without a stored token (the banner's Verify).
    std::function<std::exception_ptr()> notAuthenticated;
    // For servers checked at the instance's "baseURL" that the pane itself asks for: the texts shown
    // when Save or Test finds no stored address, and the error Verify throws then. Empty for the
    // others, whose client reports a missing address itself.
    struct MissingAddress {
        std::string beforeSave;
        std::string beforeTest;
        std::function<std::exception_ptr()> verifyError;
    };
    std::optional<MissingAddress> missingAddress{};
};

// The connection section of a pane that takes a pasted token (ListenBrainz, a ListenBrainz-
// compatible server, Rocksky, a custom Rocksky server): the token being typed, the stored account
// and the last save or test. The token and the account name are keychain items of the instance.
//
// The pane sends `Show` with the selected instance whenever it changes. A new instance starts the
// section afresh: the typed token is dropped, checks still running for the previous instance are
// cancelled, and results that arrive for another instance are dropped.
struct TokenPaneFeature {
    struct State {
        std::optional<ChannelInstance> instance;
        std::string tokenInput;
        ChannelValidationState validation = ValidationIdle{};
        // Present while the instance is connected.
        std::optional<std::string> storedUsername;
        // While a connection test runs; a second one does not start meanwhile.
        bool isTesting = false;

        bool canSave() const;
        friend bool operator==(const State&, const State&) = default;
    };

    struct Show {
        ChannelInstance instance;
        friend bool operator==(const Show&, const Show&) = default;
    };
    // The pane came on screen: the stored account is read again, as it may have changed meanwhile.
    struct Appeared {
        friend bool operator==(const Appeared&, const Appeared&) = default;
    };
    struct TokenChanged {
        std::string text;
        friend bool operator==(const TokenChanged&, const TokenChanged&) = default;
    };
    struct SaveTapped {
        friend bool operator==(const SaveTapped&, const SaveTapped&) = default;
    };
    struct TestTapped {
        friend bool operator==(const TestTapped&, const TestTapped&) = default;
    };
    struct DisconnectTapped {
        friend bool operator==(const DisconnectTapped&, const DisconnectTapped&) = default;
    };
    // Sent by the feature's effects; each names the instance it was started for.
    struct StoredAccountLoaded {
        ChannelInstanceID instanceID;
        std::optional<std::string> username;
        friend bool operator==(const StoredAccountLoaded&, const StoredAccountLoaded&) = default;
    };
    struct Saved {
        ChannelInstanceID instanceID;
        std::string username;
        friend bool operator==(const Saved&, const Saved&) = default;
    };
    struct Disconnected {
        ChannelInstanceID instanceID;
        friend bool operator==(const Disconnected&, const Disconnected&) = default;
    };
    struct TestSucceeded {
        ChannelInstanceID instanceID;
        friend bool operator==(const TestSucceeded&, const TestSucceeded&) = default;
    };
    // A test that found no stored token: the pane goes back to the entry state.
    struct TokenMissing {
        ChannelInstanceID instanceID;
        friend bool operator==(const TokenMissing&, const TokenMissing&) = default;
    };
    struct Failed {
        ChannelInstanceID instanceID;
        std::string message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };

    using Action =
        std::variant<Show, Appeared, TokenChanged, SaveTapped, TestTapped, DisconnectTapped,
                     StoredAccountLoaded, Saved, Disconnected, TestSucceeded, TokenMissing, Failed>;

    enum class CancelID { instanceWork };

    // A successful test never shows its result sooner than this after the click.
    static constexpr std::chrono::milliseconds minimumTestDuration{1500};

    TokenPaneService service;
    std::shared_ptr<platform::Clock> clock = platform::dependency<platform::ClockKey>();
    // Called on the main queue after credentials of the instance were stored or removed, so the
    // Channels window reloads its instances.
    std::function<void()> authCompleted = [] {};

    platform::Effect<Action> reduce(State& state, const Action& action);

    // The health banner's check: the stored token against the service, then one publishing pass
    // for the instance. Throws when no token is stored or the check fails; blocks, so call it off
    // the main queue.
    static void verify(const TokenPaneService& service, const ChannelInstance& instance,
                       std::stop_token stop);

    // The typed token with blanks and tabs trimmed; nullopt when it is blank.
    static std::optional<std::string> trimmedToken(const std::string& text);
    // Why a trimmed token or key cannot be stored (a line break or another control character in
    // it), or nothing when it can.
    static std::optional<std::string> refusal(const std::string& token);
};

std::string describe(const TokenPaneFeature::State& state);
std::string describe(const TokenPaneFeature::TokenChanged& action);
std::string describe(const TokenPaneFeature::Show& action);

} // namespace orvell
