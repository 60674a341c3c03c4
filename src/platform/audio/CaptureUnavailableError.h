#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view captureUnavailableErrorDomain = "co.tavrin.Orvell.captureUnavailable";

// No input device or no working capture stream could be had. Its description is the generic one of
// an error without user info; `reason` says what failed, for the log.
class CaptureUnavailableError : public std::runtime_error {
public:
    static constexpr int code = 1;

    explicit CaptureUnavailableError(std::string reason);

    std::string_view domain() const { return captureUnavailableErrorDomain; }
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

} // namespace platform
