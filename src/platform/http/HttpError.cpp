/*
 * Gives an HttpErrorCode its texts: an English sentence, an identifier, and a localization key
 * built from that identifier. The constructor joins the sentence and the detail into the what()
 * message and also keeps code and detail apart, so callers need not parse the message. Neither
 * switch has a default, which lets a compiler warn about an enumerator without a text; `other` and
 * values outside the enumeration reach the return after the switch.
 */
#include "platform/http/HttpError.h"

namespace platform {

namespace {
std::string_view englishTextOf(HttpErrorCode code) {
    switch (code) {
    case HttpErrorCode::timedOut:
        return "The request timed out.";
    case HttpErrorCode::cannotFindHost:
        return "A server with the specified hostname could not be found.";
    case HttpErrorCode::cannotConnectToHost:
        return "Could not connect to the server.";
    case HttpErrorCode::networkConnectionLost:
        return "The network connection was lost.";
    case HttpErrorCode::secureConnectionFailed:
        return "A secure connection to the server cannot be made.";
    case HttpErrorCode::badServerResponse:
        return "The server returned a bad response.";
    case HttpErrorCode::cancelled:
        return "The request was cancelled.";
    case HttpErrorCode::badURL:
        return "The URL is not valid.";
    case HttpErrorCode::invalidRequest:
        return "The request has a method or header that cannot be sent.";
    case HttpErrorCode::refusedAddress:
        return "The server's address may not be reached from here.";
    case HttpErrorCode::responseTooLarge:
        return "The response is too large.";
    case HttpErrorCode::other:
        break;
    }
    return "The request failed.";
}

// With timedOut and the detail "x" this gives "The request timed out. (x)"; an empty detail adds
// no brackets.
std::string messageOf(HttpErrorCode code, const std::string& detail) {
    std::string message(englishTextOf(code));
    if (!detail.empty()) message += " (" + detail + ")";
    return message;
}
} // namespace

// The result views a string literal and stays valid for the whole run. These names become part of
// the localization keys, so renaming one changes its key.
std::string_view httpErrorCodeName(HttpErrorCode code) {
    switch (code) {
    case HttpErrorCode::timedOut:
        return "timedOut";
    case HttpErrorCode::cannotFindHost:
        return "cannotFindHost";
    case HttpErrorCode::cannotConnectToHost:
        return "cannotConnectToHost";
    case HttpErrorCode::networkConnectionLost:
        return "networkConnectionLost";
    case HttpErrorCode::secureConnectionFailed:
        return "secureConnectionFailed";
    case HttpErrorCode::badServerResponse:
        return "badServerResponse";
    case HttpErrorCode::cancelled:
        return "cancelled";
    case HttpErrorCode::badURL:
        return "badURL";
    case HttpErrorCode::invalidRequest:
        return "invalidRequest";
    case HttpErrorCode::refusedAddress:
        return "refusedAddress";
    case HttpErrorCode::responseTooLarge:
        return "responseTooLarge";
    case HttpErrorCode::other:
        break;
    }
    return "other";
}

// The base class is initialised first, so messageOf reads the detail before it is moved into the
// member.
HttpError::HttpError(HttpErrorCode code, std::string detail)
    : std::runtime_error(messageOf(code, detail)), code_(code), detail_(std::move(detail)) {}

// For timedOut the key is "http.error.timedOut".
std::string HttpError::localizationKey() const {
    return "http.error." + std::string(httpErrorCodeName(code_));
}

// Leaves out the detail, unlike what().
std::string_view HttpError::englishText() const {
    return englishTextOf(code_);
}

} // namespace platform
