#pragma once

#include <string>
#include <variant>

namespace orvell {

// The states every account login of a channel's configuration view passes through; a login with
// more steps adds its own states beside these. Each says how it reads in the diagnostics log.
struct LoginIdle {
    std::string text() const;
    friend bool operator==(const LoginIdle&, const LoginIdle&) = default;
};

struct LoginConnecting {
    std::string text() const;
    friend bool operator==(const LoginConnecting&, const LoginConnecting&) = default;
};

// A browser login: the authorization page is open and its redirect is awaited.
struct LoginAwaitingBrowserAuth {
    std::string text() const;
    friend bool operator==(const LoginAwaitingBrowserAuth&, const LoginAwaitingBrowserAuth&) = default;
};

// A browser login: the redirect arrived and is being exchanged for a token.
struct LoginExchangingToken {
    std::string text() const;
    friend bool operator==(const LoginExchangingToken&, const LoginExchangingToken&) = default;
};

struct LoginConnected {
    // As shown to the user, e.g. "@user@host".
    std::string handle;
    std::string text() const;
    friend bool operator==(const LoginConnected&, const LoginConnected&) = default;
};

// `error` is shown to the user.
struct LoginFailed {
    std::string error;
    std::string text() const;
    friend bool operator==(const LoginFailed&, const LoginFailed&) = default;
};

// The log text of whichever state a login's status holds.
template <typename... States>
std::string loginStatusText(const std::variant<States...>& status) {
    return std::visit([](const auto& state) { return state.text(); }, status);
}

} // namespace orvell
