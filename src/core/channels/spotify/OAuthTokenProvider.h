#pragma once

#include "core/channels/framework/ChannelKeychain.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/foundation/Date.h"

#include <exception>
#include <functional>
#include <condition_variable>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace orvell {

// The names of an instance's three token items.
struct OAuthCredentialKeys {
    std::string accessToken;
    std::string refreshToken;
    std::string tokenExpiresAt;
};

// What a refresh grant gives.
struct OAuthTokenResult {
    std::string accessToken;
    // Absent when the service issued none; the stored one then stays.
    std::optional<std::string> refreshToken;
    platform::Date expiresAt;
};

// Why no valid user token could be had. Carries no text of its own beyond the underlying error's.
class OAuthTokenError : public std::runtime_error {
public:
    enum class Case { refreshFailed, noRefreshToken };

    static OAuthTokenError refreshFailed(std::exception_ptr underlying);
    static OAuthTokenError noRefreshToken();

    Case errorCase() const { return case_; }
    // The refresh's own failure, for refreshFailed.
    const std::exception_ptr& underlying() const { return underlying_; }

private:
    OAuthTokenError(Case errorCase, std::string description, std::exception_ptr underlying);

    Case case_;
    std::exception_ptr underlying_;
};

// An expiry as the token items hold it: UTC, whole seconds, "Z" ("2024-03-01T12:00:00Z").
std::string tokenExpiryText(platform::Date date);
// Nothing for text of any other form, fractional seconds and offsets included.
std::optional<platform::Date> parseTokenExpiry(const std::string& text);

// Hands out a valid user access token of one channel instance, read from its keychain on every
// request (so a login that stored new tokens is seen at once), and refreshes it through the
// service's handler when it is missing or expires within a minute. Callers that ask during a
// refresh wait for that one refresh. Safe from any thread.
class OAuthTokenProvider {
public:
    // The service's refresh grant for the stored refresh token. Throws its failure.
    using RefreshHandler = std::function<OAuthTokenResult(const std::string& refreshToken)>;
    // Whether a failure of the handler means the service refused the grant itself (a revoked or
    // unknown refresh token), after which the stored tokens are worthless.
    using GrantRefusal = std::function<bool(const std::exception_ptr& failure)>;

    OAuthTokenProvider(ChannelKeychain keychain, OAuthCredentialKeys keys, RefreshHandler refreshHandler,
                       GrantRefusal isGrantRefused);

    // Throws OAuthTokenError. A refusal of the grant deletes the three items; any other failure of
    // the refresh (no network, a server error, a rate limit) keeps them for the next try. Storing
    // the new tokens failing deletes them, as the old refresh token may be spent. A stop request
    // ends the wait with platform::CancellationError; the refresh itself goes on and is stored.
    std::string validAccessToken(std::stop_token stop = {});

    // Writes the result's items; a missing refresh token leaves the stored one. Throws the
    // keychain's error, with the items written before it kept.
    void store(const OAuthTokenResult& result) const;

    static constexpr std::chrono::seconds expiryMargin{60};

private:
    struct Refresh {
        bool done = false;
        std::string accessToken;
        std::exception_ptr failure;
    };

    std::optional<std::string> storedValidToken() const;
    void refresh(Refresh& refresh);
    void deleteTokens() const;

    ChannelKeychain keychain_;
    OAuthCredentialKeys keys_;
    RefreshHandler refreshHandler_;
    GrantRefusal isGrantRefused_;
    platform::DateGenerator date_;

    std::mutex mutex_;
    std::condition_variable_any finished_;
    // The one refresh in flight.
    std::shared_ptr<Refresh> activeRefresh_;
};

} // namespace orvell
