#pragma once

#include <stdexcept>
#include <string_view>

namespace platform {

inline constexpr std::string_view matchingErrorDomain = "co.tavrin.Orvell.matching";

// Why the matcher could not give a verdict on the audio. Raw values are the error codes.
enum class MatchingErrorCode {
    invalidAudioFormat = 100,
    catalogInvalid = 300,
    catalogEmpty = 301,
};

class MatchingError : public std::runtime_error {
public:
    explicit MatchingError(MatchingErrorCode code);

    MatchingErrorCode errorCode() const { return code_; }
    std::string_view domain() const { return matchingErrorDomain; }
    int code() const { return static_cast<int>(code_); }
    std::string_view localizationKey() const;

private:
    MatchingErrorCode code_;
};

} // namespace platform
