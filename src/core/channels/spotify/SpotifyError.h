#pragma once

#include "core/channels/framework/PublishFailure.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace orvell {

// The error of every Spotify operation: a refused or failed Web API request, missing application
// credentials, an account that is not connected. what() is the localised description.
class SpotifyError : public std::runtime_error, public ClassifiedError {
public:
    enum class Case {
        apiError,
        invalidToken,
        rateLimited,
        serviceOffline,
        noResult,
        notConfigured,
        notAuthenticated,
    };

    // A case without payload; apiError has a function of its own.
    explicit SpotifyError(Case errorCase);

    // `code` is the HTTP status, or -1 when no status came back.
    static SpotifyError apiError(int code, std::string message);

    Case errorCase() const { return case_; }
    // The payload of apiError; 0 and empty for the other cases.
    int code() const { return code_; }
    const std::string& message() const { return message_; }
    std::string_view localizationKey() const;
    std::string englishText() const;
    // The case as code names it, for log lines: "rateLimited", or
    // apiError(code: 404, message: "Not found").
    std::string debugDescription() const;

    bool isRateLimited() const { return case_ == Case::rateLimited; }

    // Whether the token endpoint refused the grant itself ("invalid_grant", or 401): the refresh
    // token is revoked or unknown, unlike a failure of the network or the service.
    bool refusesGrant() const { return refusesGrant_; }
    SpotifyError refusingGrant() const;
    // A rate limit pauses the instance; every other failure is tried again.
    PublishFailure publishFailure() const override;

    friend bool operator==(const SpotifyError& a, const SpotifyError& b) {
        return a.case_ == b.case_ && a.code_ == b.code_ && a.message_ == b.message_;
    }

private:
    SpotifyError(Case errorCase, int code, std::string message);

    Case case_;
    int code_;
    std::string message_;
    bool refusesGrant_ = false;
};

} // namespace orvell
