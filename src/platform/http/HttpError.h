#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// The ways an exchange can fail that a caller (a retry policy above all) must tell apart.
enum class HttpErrorCode {
    timedOut,
    cannotFindHost,
    cannotConnectToHost,
    networkConnectionLost,
    secureConnectionFailed,
    badServerResponse,
    cancelled,
    badURL,
    // A method, header name or header value that would change the request's framing.
    invalidRequest,
    // The request's peer filter refused every address of the server.
    refusedAddress,
    // The body is longer than the request allows.
    responseTooLarge,
    other,
};

std::string_view httpErrorCodeName(HttpErrorCode code);

class HttpError : public std::runtime_error {
public:
    // `detail` is the transport's own account, for the log.
    explicit HttpError(HttpErrorCode code, std::string detail = {});

    HttpErrorCode code() const { return code_; }
    // e.g. "http.error.timedOut"
    std::string localizationKey() const;
    std::string_view englishText() const;
    const std::string& detail() const { return detail_; }

private:
    HttpErrorCode code_;
    std::string detail_;
};

} // namespace platform
