#pragma once

#include "core/channels/framework/PublishFailure.h"
#include "core/channels/http/HttpRequestError.h"
#include "platform/l10n/Localized.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace orvell {

struct ServiceErrorText {
    std::string_view key;
    // With "{}" for the code and message of apiError, or the description of networkError.
    std::string_view english;
};

// The error enumeration of one scrobbling service. Every such enumeration has the cases apiError
// (code and message) and networkError (the failed request), the rest carry nothing; `Traits`
// names them and gives their texts:
//
//     struct Traits {
//         enum class Case { apiError, networkError, ..., rateLimitExceeded, ... };
//         static constexpr std::string_view comment = "...";  // for translators
//         static std::string_view caseName(Case);
//         static ServiceErrorText text(Case);
//         // How the outbox treats a failed publication of a case other than
//         // rateLimitExceeded, networkError and serviceOffline; `code` is apiError's.
//         static PublishFailureKind failureKind(Case, std::int64_t code);
//     };
//
// Traits may also name one case whose text takes a reason ("{}"):
//
//         static constexpr Case reasonCase = Case::trackIgnored;
//
// what() is the localised description. Two errors are equal when their cases are, and for
// apiError their codes and messages, for the reason case their reasons too; network errors are
// equal whatever their cause.
// What a request the server answered with `status` means for its outbox entry: a refusal (4xx but
// 408, which is a time-out) stops it, anything else is a passing fault.
constexpr PublishFailureKind failureKindOfStatus(std::int64_t status) {
    const bool refused = status >= 400 && status < 500 && status != 408;
    return refused ? PublishFailureKind::permanent : PublishFailureKind::retry;
}

template <class Traits>
class ServiceError : public std::runtime_error, public ClassifiedError {
public:
    using Case = typename Traits::Case;

    // A case without values; apiError and networkError are made by their functions below.
    explicit ServiceError(Case errorCase) : ServiceError(errorCase, 0, {}, std::nullopt) {}

    static ServiceError apiError(std::int64_t code, std::string message) {
        return ServiceError(Case::apiError, code, std::move(message), std::nullopt);
    }
    static ServiceError networkError(HttpRequestError underlying) {
        return ServiceError(Case::networkError, 0, {}, std::move(underlying));
    }
    static ServiceError withReason(std::string reason) requires requires { Traits::reasonCase; }
    { return ServiceError(Traits::reasonCase, 0, std::move(reason), std::nullopt); }

    // How the scrobbling services read a failed request's status: `unauthorized` for 401,
    // rateLimitExceeded for 429, serviceOffline for 500, 502, 503 and 504 (not 501), and apiError
    // with the status and the failure's description for any other. Nothing for a failure without
    // a status, which each service maps its own way.
    static std::optional<ServiceError> fromStatus(const HttpRequestError& error, Case unauthorized) {
        const auto status = error.statusCode();
        if (!status) return std::nullopt;
        switch (*status) {
        case 401:
            return ServiceError(unauthorized);
        case 429:
            return ServiceError(Case::rateLimitExceeded);
        case 500:
        case 502:
        case 503:
        case 504:
            return ServiceError(Case::serviceOffline);
        default:
            return apiError(*status, error.description());
        }
    }

    Case errorCase() const { return case_; }
    // The values of apiError; 0 and empty for every other case, but the reason case's message is
    // its reason.
    std::int64_t code() const { return code_; }
    const std::string& message() const { return message_; }
    // The failed request of networkError.
    const std::optional<HttpRequestError>& underlying() const { return underlying_; }

    std::string_view localizationKey() const { return Traits::text(case_).key; }
    std::string englishText() const { return format(Traits::text(case_).english); }
    bool isRateLimited() const { return case_ == Case::rateLimitExceeded; }
    // A rate limit pauses the instance, no network and a server down are passing faults; the
    // service's traits say what its other cases mean.
    PublishFailure publishFailure() const override {
        switch (case_) {
        case Case::rateLimitExceeded:
            return {.kind = PublishFailureKind::rateLimited};
        case Case::networkError:
        case Case::serviceOffline:
            return {.kind = PublishFailureKind::retry};
        default:
            return {.kind = Traits::failureKind(case_, code_)};
        }
    }

    // The case with its values, e.g. `apiError(code: 0, message: "Unknown error")`, for log lines.
    std::string caseDescription() const {
        switch (case_) {
        case Case::apiError:
            return fmt::format("apiError(code: {}, message: \"{}\")", code_, message_);
        case Case::networkError:
            return fmt::format("networkError(underlying: {})", underlying_->description());
        default:
            if (takesReason(case_))
                return fmt::format("{}(reason: \"{}\")", Traits::caseName(case_), message_);
            return std::string(Traits::caseName(case_));
        }
    }

    friend bool operator==(const ServiceError& a, const ServiceError& b) {
        if (a.case_ != b.case_) return false;
        if (takesReason(a.case_)) return a.message_ == b.message_;
        return a.case_ != Case::apiError || (a.code_ == b.code_ && a.message_ == b.message_);
    }

private:
    static constexpr bool takesReason(Case errorCase) {
        if constexpr (requires { Traits::reasonCase; }) {
            return errorCase == Traits::reasonCase;
        } else {
            return false;
        }
    }

    ServiceError(Case errorCase, std::int64_t code, std::string message,
                 std::optional<HttpRequestError> underlying)
        : std::runtime_error(localizedText(errorCase, code, message, underlying)), case_(errorCase),
          code_(code), message_(std::move(message)), underlying_(std::move(underlying)) {}

    static std::string localizedText(Case errorCase, std::int64_t code, const std::string& message,
                                     const std::optional<HttpRequestError>& underlying) {
        const auto text = Traits::text(errorCase);
        switch (errorCase) {
        case Case::apiError:
            return platform::localized(text.key, text.english, Traits::comment, code, message);
        case Case::networkError:
            return platform::localized(text.key, text.english, Traits::comment,
                                       underlying ? underlying->description() : std::string());
        default:
            if (takesReason(errorCase))
                return platform::localized(text.key, text.english, Traits::comment, message);
            return platform::localized(text.key, text.english, Traits::comment);
        }
    }

    std::string format(std::string_view english) const {
        switch (case_) {
        case Case::apiError:
            return fmt::format(fmt::runtime(english), code_, message_);
        case Case::networkError:
            return fmt::format(fmt::runtime(english), underlying_ ? underlying_->description() : "");
        default:
            if (takesReason(case_)) return fmt::format(fmt::runtime(english), message_);
            return std::string(english);
        }
    }

    Case case_;
    std::int64_t code_;
    std::string message_;
    std::optional<HttpRequestError> underlying_;
};

} // namespace orvell
