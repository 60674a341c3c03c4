#pragma once

#include "core/channels/framework/PublishFailure.h"
#include "core/channels/http/HttpRequestError.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvell {

// What goes wrong with a Mastodon or other ActivityPub server, for the login, the channel and the
// manual post alike. what() is the localised description.
class ActivityPubError : public std::runtime_error, public ClassifiedError {
public:
    enum class Case {
        // The server refused the registration or the token exchange; carries its message.
        oauthFailed,
        // The post was not accepted (or its template could not be filled); carries the reason.
        postFailed,
        // No answer from the server; carries the failed request.
        networkError,
        notAuthenticated,
        invalidServerURL,
        invalidHandle,
        // The server keeps failing (5xx).
        serverNotReachable,
        // The server no longer accepts the access token.
        tokenExpired,
        rateLimited,
        keychainWriteFailed,
        // An "http://" address of a server that is not this computer: the authorization code and
        // the token would cross the network in the clear.
        insecureServerURL,
        // The answer is not one a Mastodon API gives (an HTML page, unreadable JSON).
        unsupportedServer,
        // The automatic post is longer than the server takes, even shortened at a word; carries
        // the server's limit.
        postTooLong,
    };

    explicit ActivityPubError(Case errorCase);
    static ActivityPubError oauthFailed(std::string message);
    static ActivityPubError postFailed(std::string message);
    static ActivityPubError networkError(HttpRequestError underlying);
    static ActivityPubError postTooLong(std::size_t characterLimit);

    Case errorCase() const { return case_; }
    // The payload of oauthFailed and postFailed; the limit's digits for postTooLong.
    const std::string& message() const { return message_; }
    const std::optional<HttpRequestError>& underlying() const { return underlying_; }
    std::string_view localizationKey() const;

    bool isRateLimited() const { return case_ == Case::rateLimited; }
    // A rate limit pauses the instance; a post too long fails at once, since trying it again
    // cannot help, and tells the user; every other failure is tried again.
    PublishFailure publishFailure() const override;

    friend bool operator==(const ActivityPubError& a, const ActivityPubError& b) {
        return a.case_ == b.case_ && a.message_ == b.message_;
    }

private:
    ActivityPubError(Case errorCase, std::string message, std::optional<HttpRequestError> underlying);

    Case case_;
    std::string message_;
    std::optional<HttpRequestError> underlying_;
};

} // namespace orvell
