/*
 * Logs in to a Mastodon-style server over OAuth, checks the account, reads the server's post
 * length limit and publishes posts. A login takes two calls in order: startOAuth registers an
 * application and builds the authorization address, then completeOAuth trades the code in the
 * callback for an access token, using the client details kept in the pending login. The remaining
 * methods take that token as an argument. Requests share one session and use one of two retriers,
 * and failed requests become an ActivityPubError through one mapping, except where the limit
 * lookup passes over a refusal.
 */
#include "core/channels/activitypub/ActivityPubAPI.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/desktop/Opening.h"

#include "core/channels/activitypub/ActivityPubServer.h"
#include "core/channels/http/ResponseDecoding.h"
#include "core/channels/http/ServiceLog.h"
#include "platform/foundation/UUID.h"
#include "platform/http/HttpUrl.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/urls/URLComponents.h"
#include "plintha/urls/URLExtensions.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <utility>

namespace orvell {

namespace {

using nlohmann::json;
constexpr auto category = ActivityPubAPI::logCategory;

// Which request failed, for the error a refusal becomes.
enum class Exchange { login, account, post };

// The server's own account of a refusal: Mastodon answers {"error": ...}, its OAuth endpoints
// {"error": ..., "error_description": ...}.
std::optional<std::string> serverMessage(const HttpRequestError& error) {
    const auto text = error.responseText();
    if (!text) return std::nullopt;
    // With exceptions turned off, text that is not JSON parses to a discarded value, which is no
    // object, so an HTML error page ends in nullopt instead of a throw.
    const auto body = json::parse(*text, nullptr, false);
    if (!body.is_object()) return std::nullopt;
    // The description comes first because it is the readable one: {"error": "invalid_grant",
    // "error_description": "The code has expired"} gives the second text. A value that is not a
    // string is passed over.
    for (const auto* key : {"error_description", "error"}) {
        const auto found = body.find(key);
        if (found != body.end() && found->is_string()) return found->get<std::string>();
    }
    return std::nullopt;
}

// The order of the checks decides the result: rate limit and server trouble are told apart by
// status alone, then a refused token, and only what remains is explained by the server's message.
// A 422 with {"error": "Text is too long"} becomes postFailed for a post and oauthFailed for the
// other two exchanges.
ActivityPubError activityPubError(const HttpRequestError& error, Exchange exchange) {
    using Case = ActivityPubError::Case;
    switch (error.kind()) {
    case HttpRequestError::Kind::transport:
        return ActivityPubError::networkError(error);
    case HttpRequestError::Kind::decodingFailed:
        return ActivityPubError(Case::unsupportedServer);
    case HttpRequestError::Kind::unacceptableStatus:
        break;
    }
    // Only an unacceptable status gets past the switch, and the dereference relies on such an
    // error carrying its status code.
    const auto status = *error.statusCode();
    if (status == 429) return ActivityPubError(Case::rateLimited);
    if (status >= 500) return ActivityPubError(Case::serverNotReachable);
    // During a login no access token is in use yet, so a 401 or 403 there concerns the client or
    // the code and goes on to the server's message.
    if (exchange != Exchange::login && (status == 401 || status == 403))
        return ActivityPubError(Case::tokenExpired);
    const auto message = serverMessage(error);
    // A web server that is no Mastodon answers its own error pages.
    if (!message) return ActivityPubError(Case::unsupportedServer);
    return exchange == Exchange::post ? ActivityPubError::postFailed(*message)
                                      : ActivityPubError::oauthFailed(*message);
}

platform::HttpRequest formPost(std::string url, const platform::HttpUrl::Parameters& parameters) {
    platform::HttpRequest request{
        .method = "POST", .url = std::move(url), .body = platform::HttpUrl::formEncode(parameters)};
    request.headers.add("Content-Type", "application/x-www-form-urlencoded");
    request.headers.add("Accept", "application/json");
    return request;
}

void authorize(platform::HttpRequest& request, const std::string& accessToken) {
    request.headers.add("Authorization", "Bearer " + accessToken);
}

// Used for the log line only, which names the server without the rest of its address; an address
// that does not parse is logged as unknown.
std::string host(const std::string& serverURL) {
    const auto components = plintha::URLComponents::parse(serverURL);
    return components ? components->host() : std::string("unknown");
}

} // namespace

// Registration, token exchange and the account check retry under the user-action policy, since
// someone is waiting for them; the limit lookup and posting use the background policy.
ActivityPubAPI::ActivityPubAPI()
    : session_(makeHTTPSession(defaultRequestTimeout)),
      loginRetrier_(JitteredRetryPolicy::userAction(JitteredRetryPolicy::defaultRetryableHTTPStatusCodes())),
      postRetrier_(JitteredRetryPolicy::background(JitteredRetryPolicy::defaultRetryableHTTPStatusCodes())) {}

ActivityPubPendingLogin ActivityPubAPI::startOAuth(const std::string& serverURL, std::stop_token stop) {
    const auto endpoint = activityPubEndpoint(serverURL, "/api/v1/apps");
    plintha::log(category, "Registering the application with " + host(serverURL));
    platform::HttpUrl::Parameters registration{{"client_name", std::string(clientName)},
                                               {"redirect_uris", std::string(redirectURI)},
                                               {"scopes", std::string(scopes)}};
    // The server shows the application's home page beside its registration; a build without one
    // sends none.
    if (const auto website = platform::dependency<plintha::OpeningAddressesKey>().website; !website.empty())
        registration.emplace_back("website", website);
    const auto request = formPost(endpoint, registration);
    // The redirect address is kept with the login because OAuth expects the token request to
    // repeat the one used for authorization.
    ActivityPubPendingLogin login{.serverURL = serverURL,
                                  .redirectURI = std::string(redirectURI),
                                  .state = platform::UUID::random().toString()};
    try {
        // Inside this block the name stands for the returned ID and secret and hides the form
        // parameters, which the request already carries in encoded form.
        const auto registration = decodeJSONResponse<std::pair<std::string, std::string>>(
            session_.send(request, &loginRetrier_, stop), [](const json& object) {
                return std::pair(requiredString(object, "client_id"),
                                 requiredString(object, "client_secret"));
            });
        login.clientID = registration.first;
        login.clientSecret = registration.second;
    } catch (const HttpRequestError& error) {
        const auto mapped = activityPubError(error, Exchange::login);
        logFailure(category, std::string("Application registration failed: ") + mapped.what());
        throw mapped;
    }
    // Built only after registration, as it needs the client ID. Nothing is sent here: the address
    // is for the user's browser, and the client secret stays out of it.
    login.authorizationURL = activityPubEndpoint(serverURL, "/oauth/authorize") + "?" +
                             platform::HttpUrl::formEncode({{"client_id", login.clientID},
                                                            {"redirect_uri", login.redirectURI},
                                                            {"response_type", "code"},
                                                            {"scope", std::string(scopes)},
                                                            {"state", login.state}});
    return login;
}

// Needs the pending login that startOAuth returned for the same server, since the code is valid
// only for that client ID and redirect address.
std::string ActivityPubAPI::completeOAuth(const ActivityPubPendingLogin& login,
                                          const std::string& callbackURL, std::stop_token stop) {
    // A callback that cannot be parsed counts as one without parameters. It then fails like a
    // declined login, such as ?error=access_denied, before a request is sent.
    const auto query = plintha::queryParameters(callbackURL).value_or(std::map<std::string, std::string>{});
    const auto code = query.find("code");
    if (code == query.end() || code->second.empty()) {
        throw ActivityPubError::oauthFailed("The callback carries no authorization code");
    }
    const auto request =
        formPost(activityPubEndpoint(login.serverURL, "/oauth/token"), {{"grant_type", "authorization_code"},
                                                                        {"code", code->second},
                                                                        {"client_id", login.clientID},
                                                                        {"client_secret", login.clientSecret},
                                                                        {"redirect_uri", login.redirectURI},
                                                                        {"scope", std::string(scopes)}});
    try {
        return decodeJSONResponse<std::string>(
            session_.send(request, &loginRetrier_, stop),
            [](const json& object) { return requiredString(object, "access_token"); });
    } catch (const HttpRequestError& error) {
        const auto mapped = activityPubError(error, Exchange::login);
        logFailure(category, std::string("Token exchange failed: ") + mapped.what());
        throw mapped;
    }
}

// Returns the account's name and proves the token at the same time: a 401 or 403 is mapped as an
// account exchange and so becomes tokenExpired.
std::string ActivityPubAPI::verifyCredentials(const std::string& serverURL, const std::string& accessToken,
                                              std::stop_token stop) {
    platform::HttpRequest request{.url =
                                      activityPubEndpoint(serverURL, "/api/v1/accounts/verify_credentials")};
    request.headers.add("Accept", "application/json");
    authorize(request, accessToken);
    try {
        return decodeJSONResponse<std::string>(session_.send(request, &loginRetrier_, stop),
                                               [](const json& object) {
                                                   // The plain username is preferred; acct is the
                                                   // fallback and is required, so an answer with
                                                   // neither does not pass as a verified account.
                                                   if (auto username = optionalString(object, "username"))
                                                       return std::move(*username);
                                                   return requiredString(object, "acct");
                                               });
    } catch (const HttpRequestError& error) {
        const auto mapped = activityPubError(error, Exchange::account);
        logFailure(category, std::string("Verifying the account failed: ") + mapped.what());
        throw mapped;
    }
}

// Asks the newer instance endpoint first and the older one next. If v2 answers 404 and v1 reports
// max_characters 5000, the result is 5000; if neither gives a usable limit, the default applies.
std::size_t ActivityPubAPI::statusCharacterLimit(const std::string& serverURL, const std::string& accessToken,
                                                 std::stop_token stop) {
    for (const auto* path : {"/api/v2/instance", "/api/v1/instance"}) {
        platform::HttpRequest request{.url = activityPubEndpoint(serverURL, path)};
        request.headers.add("Accept", "application/json");
        authorize(request, accessToken);
        try {
            const auto limit = decodeJSONResponse<std::optional<std::int64_t>>(
                session_.send(request, &postRetrier_, stop),
                [](const json& object) -> std::optional<std::int64_t> {
                    // Each level may be absent, and a gap at any of them gives nullopt instead of
                    // an error, so the loop moves on to the next path.
                    const auto* configuration = optionalObject(object, "configuration");
                    const auto* statuses =
                        configuration ? optionalObject(*configuration, "statuses") : nullptr;
                    return statuses ? optionalInteger(*statuses, "max_characters") : std::nullopt;
                });
            // Zero or a negative number is ignored; cast to size_t, -1 would turn into an enormous
            // limit.
            if (limit && *limit > 0) return static_cast<std::size_t>(*limit);
        } catch (const HttpRequestError& error) {
            const auto status = error.statusCode();
            // A server that is unreachable, busy or failing has said nothing about its limit, so
            // the error is thrown rather than settling for the default: a 503 throws, a 404
            // continues. The status is read only for the kind of error that has one.
            const bool unanswered = error.kind() == HttpRequestError::Kind::transport ||
                                    (error.kind() == HttpRequestError::Kind::unacceptableStatus &&
                                     (*status == 429 || *status >= 500));
            // Any other refusal or answer means the server does not describe itself there.
            if (unanswered) throw activityPubError(error, Exchange::account);
        }
    }
    return defaultStatusCharacterLimit;
}

// Returns the ID of the new post. Failures are thrown without being logged here, unlike those of
// the login methods.
std::string ActivityPubAPI::publishPost(const std::string& serverURL, const std::string& accessToken,
                                        const std::string& text, ActivityPubPostVisibility visibility,
                                        const std::string& idempotencyKey, std::stop_token stop) {
    auto request = formPost(activityPubEndpoint(serverURL, "/api/v1/statuses"),
                            {{"status", text}, {"visibility", std::string(rawValue(visibility))}});
    authorize(request, accessToken);
    // The retrier may send the request again after an answer was lost. Mastodon recognises the
    // repeated key and returns the first post instead of creating a second, so a caller that tries
    // the same post again must pass the same key.
    request.headers.add("Idempotency-Key", idempotencyKey);
    try {
        return decodeJSONResponse<std::string>(
            session_.send(request, &postRetrier_, stop),
            [](const json& object) { return requiredString(object, "id"); });
    } catch (const HttpRequestError& error) {
        throw activityPubError(error, Exchange::post);
    }
}

} // namespace orvell
