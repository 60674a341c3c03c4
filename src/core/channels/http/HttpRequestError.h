#pragma once

#include "platform/http/HttpError.h"
#include "platform/http/HttpResponse.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace orvell {

// How a request sent through an HttpSession failed: no response at all, a response whose status
// is not 2xx, or a 2xx response whose body does not read as the caller expects. Service clients
// map these onto their own error enumerations.
class HttpRequestError : public std::runtime_error {
public:
    enum class Kind { transport, unacceptableStatus, decodingFailed };

    static HttpRequestError transport(platform::HttpError error);
    static HttpRequestError unacceptableStatus(platform::HttpResponse response);
    // `reason` is for the log, e.g. "the body is empty".
    static HttpRequestError decodingFailed(platform::HttpResponse response, std::string reason);

    Kind kind() const { return kind_; }
    // Present for an unacceptable status only; a body that does not decode carries no status.
    std::optional<int> statusCode() const;
    // The response, when one arrived.
    const std::optional<platform::HttpResponse>& response() const { return response_; }
    const std::optional<platform::HttpError>& transportError() const { return transportError_; }
    // The response's body when it is non-empty UTF-8 text: the server's own account of a failure,
    // with the request's credentials redacted, as a server may echo what it was sent.
    std::optional<std::string> responseText() const;

    // The localised description, the same text as what().
    std::string description() const { return what(); }

private:
    HttpRequestError(Kind kind, std::string description, std::optional<platform::HttpResponse> response,
                     std::optional<platform::HttpError> transportError);

    Kind kind_;
    std::optional<platform::HttpResponse> response_;
    std::optional<platform::HttpError> transportError_;
};

} // namespace orvell
