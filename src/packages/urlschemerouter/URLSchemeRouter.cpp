/*
 * Takes a URL from parsing through its routes to a callback. handle checks the scheme, builds one
 * decoder for the query, reads both callback addresses from it and runs the routes whose path
 * matches. A returned result goes to succeed, an exception to fail. Both use openCallback, which
 * alone decides whether an address may be opened and adds the items to it.
 */
#include "packages/urlschemerouter/URLSchemeRouter.h"

#include "platform/dependencies/DependencyValues.h"
#include "platform/http/HttpUrl.h"
#include "plintha/desktop/UrlOpener.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/urls/URLComponents.h"

#include <algorithm>
#include <cctype>

namespace urlschemerouter {

namespace {

constexpr std::string_view category = "URLSchemeRouter";

// Joins nested keys with dots: {"a", "b"} gives "a.b".
std::string joined(const std::vector<std::string>& path) {
    std::string text;
    for (const auto& key : path) {
        if (!text.empty()) text += '.';
        text += key;
    }
    return text;
}

// The text ends up in what() of DecodingError and so in "errorMessage" of the error callback.
// dataCorrupted has no wording of its own and uses the error's description.
std::string describe(const QueryItemDecodingError& error) {
    switch (error.kind()) {
    case QueryItemDecodingError::Kind::keyNotFound:
        return "Required parameter \"" + error.key() + "\" not found.";
    case QueryItemDecodingError::Kind::valueNotFound:
        return "Required value for parameter \"" + joined(error.codingPath()) + "\" not found.";
    case QueryItemDecodingError::Kind::typeMismatch:
        return "Value for parameter \"" + joined(error.codingPath()) + "\" has incorrect type.";
    case QueryItemDecodingError::Kind::dataCorrupted:
        break;
    }
    return error.what();
}

// The casts are needed because std::tolower is undefined for negative char values other than EOF.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

// describe reads the member, since the parameter has been moved from by then; this relies on
// decodingError_ being declared before description_.
URLSchemeRouter::DecodingError::DecodingError(QueryItemDecodingError decodingError)
    : decodingError_(std::move(decodingError)), description_(describe(decodingError_)) {}

// The opener is looked up once, here, and kept in the lambda.
URLSchemeRouter::URLSchemeRouter(std::string scheme, ErrorHandler onError, DecodingStrategies strategies)
    : openURL(
          [opener = platform::dependency<plintha::UrlOpenerKey>()](const std::string& url) { opener(url); }),
      scheme_(std::move(scheme)), errorHandler_(std::move(onError)), strategies_(std::move(strategies)) {}

bool URLSchemeRouter::handle(std::string_view url) {
    const auto components = plintha::URLComponents::parse(url);
    if (!components || !components->scheme || *components->scheme != scheme_) return false;

    // The callback names contain no underscore, so the snake case strategy leaves them readable
    // under the same keys.
    const QueryItemDecoder decoder(components->query ? parseQueryItems(*components->query) : QueryItems{},
                                   strategies_);
    std::optional<std::string> xSuccess;
    std::optional<std::string> xError;
    try {
        xSuccess = decoder.decodeIfPresent<std::string>("x-success");
        xError = decoder.decodeIfPresent<std::string>("x-error");
    } catch (const QueryItemDecodingError&) {
        xSuccess.reset();
        xError.reset();
    }

    // Routes are compared with the decoded path: "/a%20b" matches a route registered as "/a b".
    const auto path = platform::HttpUrl::percentDecode(components->path);
    for (auto& route : routes_) {
        // The loop does not stop at a match, so routes registered under the same path all run, in
        // the order they were added, each reporting its own outcome.
        if (route.path != path) continue;
        try {
            // The route runs before succeed is entered, so a handler that throws opens no success
            // callback.
            succeed(xSuccess, route.run(decoder));
        } catch (const std::exception& error) {
            fail(xError, error);
        }
    }
    return true;
}

void URLSchemeRouter::succeed(const std::optional<std::string>& xSuccess, const QueryItems& output) const {
    if (xSuccess) openCallback("x-success", *xSuccess, output);
}

void URLSchemeRouter::fail(const std::optional<std::string>& xError, const std::exception& error) const {
    // The error handler is the fallback: it is called only when there is no "x-error" item or
    // openCallback refused it.
    if (xError && openCallback("x-error", *xError, {{"errorCode", "0"}, {"errorMessage", error.what()}}))
        return;
    if (errorHandler_) errorHandler_(error);
}

bool URLSchemeRouter::openCallback(std::string_view itemName, const std::string& callback,
                                   const QueryItems& items) const {
    auto components = plintha::URLComponents::parse(callback);
    if (!components) return false;
    // Schemes are case-insensitive, so "HTTPS" passes too. An address without a host is refused
    // like one with another scheme.
    if (!components->scheme || !equalsIgnoringCase(*components->scheme, "https") ||
        components->host().empty()) {
        plintha::logWarning(category, "Ignoring the " + std::string(itemName) +
                                          " callback: only https addresses are opened, not \"" +
                                          components->scheme.value_or("") + ":\"");
        return false;
    }
    // Without items the callback keeps its query as it is; appending an empty text would leave a
    // trailing "&".
    if (!items.empty()) {
        const auto added = encodeQueryItems(items);
        // The callback's own items come first: "id=7" becomes "id=7&errorCode=0&errorMessage=...".
        // A missing or empty query is replaced, which avoids a leading "&".
        components->query =
            components->query && !components->query->empty() ? *components->query + "&" + added : added;
    }
    openURL(components->string());
    return true;
}

} // namespace urlschemerouter
