#pragma once

#include "core/channels/framework/PublishFailure.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvell {

// The one error of the Bluesky side: signing in, checking the session, posting, and the stored
// account. what() is the localised description.
class BlueskyError : public std::runtime_error, public ClassifiedError {
public:
    enum class Case {
        loginFailed,
        postFailed,
        networkError,
        notAuthenticated,
        invalidHandle,
        tokenExpired,
        rateLimited,
        keychainWriteFailed,
    };

    // A case without a message; loginFailed, postFailed and networkError have functions of their own.
    explicit BlueskyError(Case errorCase);

    static BlueskyError loginFailed(std::string message);
    static BlueskyError postFailed(std::string message);
    // Keeps the underlying failure's description, which is all the error shows of it.
    static BlueskyError networkError(const std::exception& underlying);

    Case errorCase() const { return case_; }
    // The message of loginFailed and postFailed, the underlying failure's description of
    // networkError; empty for the other cases.
    const std::string& message() const { return message_; }
    std::string_view localizationKey() const;
    std::string englishText() const;

    bool isRateLimited() const { return case_ == Case::rateLimited; }
    // A rate limit pauses the instance; every other failure is tried again.
    PublishFailure publishFailure() const override;

    // Same case and, where the case has one, the same message or underlying description.
    friend bool operator==(const BlueskyError& a, const BlueskyError& b) {
        return a.case_ == b.case_ && a.message_ == b.message_;
    }

private:
    BlueskyError(Case errorCase, std::string message);

    Case case_;
    std::string message_;
};

} // namespace orvell
