/*
 * Builds token-authorised requests, refusing a token that is unfit for a header before anything is
 * put together.
 */
#include "core/channels/scrobbling/TokenRequests.h"

#include "core/channels/http/ResponseDecoding.h"

#include <utility>

namespace orvell {

std::optional<platform::HttpRequest> tokenAuthorizedRequest(std::string_view category, std::string method,
                                                            std::string url, const std::string& token,
                                                            const platform::HttpUrl::Parameters& query) {
    if (!isSafeHeaderValue(token)) {
        plintha::logWarning(category, "Token refused: it holds a line break or another control character");
        return std::nullopt;
    }
    platform::HttpRequest request{.method = std::move(method), .url = std::move(url)};
    // The question mark is added without looking at the URL, so `url` must not carry a query of
    // its own when `query` has entries.
    if (!query.empty()) request.url += "?" + platform::HttpUrl::formEncode(query);
    request.headers.add("Authorization", "Token " + token);
    return request;
}

} // namespace orvell
