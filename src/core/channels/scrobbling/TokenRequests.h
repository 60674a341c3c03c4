#pragma once

#include "platform/http/HttpRequest.h"
#include "platform/http/HttpUrl.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"

#include <optional>
#include <string>
#include <string_view>

// Requests authorised with "Authorization: Token <token>", and the reading of a validate-token
// answer, as ListenBrainz and the servers that copy its API have them.
namespace orvell {

// A request with the token header and `query` appended to `url`. Nothing, after a warning under
// `category`, when the token holds a control character: sent, it could forge headers of its own.
std::optional<platform::HttpRequest> tokenAuthorizedRequest(std::string_view category, std::string method,
                                                            std::string url, const std::string& token,
                                                            const platform::HttpUrl::Parameters& query = {});

// The user name of a validate-token answer: Error(invalidToken) when the token is not valid,
// Error(invalidResponse) when the answer names no user; each verdict is logged under `category`.
template <class Error>
std::string validatedUsername(std::string_view category, bool valid,
                              const std::optional<std::string>& username) {
    if (!valid) {
        plintha::logWarning(category, "Token validation failed: token invalid");
        throw Error(Error::Case::invalidToken);
    }
    if (!username || plintha::isBlank(*username)) {
        plintha::logWarning(category, "Token validation failed: response has no username");
        throw Error(Error::Case::invalidResponse);
    }
    plintha::log(category, "Token validated successfully for user: " + *username);
    return *username;
}

} // namespace orvell
