/*
 * Builds the error for a failed request through three factories, each of which pairs a kind and a
 * localised description with its evidence: the platform's error for a transport failure, the
 * response for the other two. The private constructor checks nothing, so the accessors rely on the
 * factories for that pairing.
 */
#include "core/channels/http/HttpRequestError.h"

#include "core/channels/http/RequestCredentials.h"
#include "platform/l10n/Localized.h"
#include "plintha/strings/UnicodeText.h"

#include <utility>

namespace orvell {

namespace {

std::string transportDescription(const platform::HttpError& error) {
    auto text = platform::localized(error.localizationKey(), error.englishText(),
                                    "Why a request to a web service got no response");
    // A detail is appended in brackets, as in "text (detail)"; an empty one leaves no empty pair
    // behind.
    if (!error.detail().empty()) text += " (" + error.detail() + ")";
    return text;
}

} // namespace

HttpRequestError::HttpRequestError(Kind kind, std::string description,
                                   std::optional<platform::HttpResponse> response,
                                   std::optional<platform::HttpError> transportError)
    : std::runtime_error(std::move(description)), kind_(kind), response_(std::move(response)),
      transportError_(std::move(transportError)) {}

HttpRequestError HttpRequestError::transport(platform::HttpError error) {
    // The text has to be read from the error before the error is moved into the result.
    auto description = transportDescription(error);
    return HttpRequestError(Kind::transport, std::move(description), std::nullopt, std::move(error));
}

HttpRequestError HttpRequestError::unacceptableStatus(platform::HttpResponse response) {
    auto description =
        platform::localized("http.error.unacceptableStatusCode", "Response status code was unacceptable: {}.",
                            "A web service answered with an error status; the argument is "
                            "the HTTP status code",
                            response.status);
    return HttpRequestError(Kind::unacceptableStatus, std::move(description), std::move(response),
                            std::nullopt);
}

HttpRequestError HttpRequestError::decodingFailed(platform::HttpResponse response, std::string reason) {
    auto description =
        platform::localized("http.error.responseDecodingFailed", "The response could not be decoded: {}.",
                            "A web service answered with something unexpected; the argument "
                            "says what was wrong, in English",
                            reason);
    return HttpRequestError(Kind::decodingFailed, std::move(description), std::move(response), std::nullopt);
}

std::optional<int> HttpRequestError::statusCode() const {
    // Reading response_ unchecked below depends on this test: unacceptableStatus is the only
    // factory that sets this kind, and it stores a response. A decoding failure has a response
    // too, yet yields no status here.
    if (kind_ != Kind::unacceptableStatus) return std::nullopt;
    return response_->status;
}

std::optional<std::string> HttpRequestError::responseText() const {
    // A transport failure has no response and ends here as well. The redaction below can only
    // remove the credentials listed in the response, so they must be filled in before the error is
    // built, as HttpSession::sendOnce does.
    if (!response_ || response_->body.empty() || !plintha::isValidUTF8(response_->body)) return std::nullopt;
    return withoutCredentials(response_->body, response_->requestCredentials);
}

} // namespace orvell
