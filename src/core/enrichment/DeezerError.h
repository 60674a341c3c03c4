#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvell {

// How a Deezer lookup failed. what() is the localised description; two errors are equal when
// their cases are, and for apiError their codes and messages too.
class DeezerError : public std::runtime_error {
public:
    enum class Case { apiError, isrcNotFound, rateLimitExceeded, serviceOffline };

    explicit DeezerError(Case errorCase);
    // An error object of Deezer's (`message` as given), or a failed request (code -1, or the
    // HTTP status, with the failure's description).
    static DeezerError apiError(std::int64_t code, std::string message);

    Case errorCase() const { return case_; }
    // The values of apiError; 0 and empty for every other case.
    std::int64_t code() const { return code_; }
    const std::string& message() const { return message_; }

    std::string_view localizationKey() const;
    std::string englishText() const;

    // The case name, for apiError with its code and message in parentheses, for log lines.
    std::string caseDescription() const;

    friend bool operator==(const DeezerError& a, const DeezerError& b) {
        return a.case_ == b.case_ && a.code_ == b.code_ && a.message_ == b.message_;
    }

private:
    DeezerError(Case errorCase, std::int64_t code, std::string message);

    Case case_;
    std::int64_t code_;
    std::string message_;
};

// The message of an error object that carries none: "Unknown error", localised.
std::string deezerUnknownErrorText();

} // namespace orvell
