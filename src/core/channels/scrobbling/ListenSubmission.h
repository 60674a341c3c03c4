#pragma once

#include "core/database/TrackWithContext.h"
#include "plintha/strings/StringExtensions.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>

// The shapes the scrobbling clients share for sending one listen, and their forwarding to an API object.
namespace orvell {

// Sends a listen with the user's token.
using ListenSubmission =
    std::function<void(const TrackWithContext& listen, const std::string& token, std::stop_token stop)>;

// The same to the server at a base URL the caller names.
using ListenSubmissionToServer = std::function<void(const TrackWithContext& listen, const std::string& token,
                                                    const std::string& baseURL, std::stop_token stop)>;

template <class API>
using ListenOperation = void (API::*)(const TrackWithContext&, const std::string&, std::stop_token);

// `operation` of the one API object `api`, which every copy shares: a client's operation that
// forwards its arguments unchanged.
template <class API, class Result, class... Arguments>
std::function<Result(Arguments...)> forwarded(std::shared_ptr<API> api,
                                              Result (API::*operation)(Arguments...)) {
    return [api = std::move(api), operation](Arguments... arguments) -> Result {
        return ((*api).*operation)(std::forward<Arguments>(arguments)...);
    };
}

template <class API, class Result, class... Arguments>
std::function<Result(Arguments...)> forwarded(std::shared_ptr<API> api,
                                              Result (API::*operation)(Arguments...) const) {
    return [api = std::move(api), operation](Arguments... arguments) -> Result {
        return ((*api).*operation)(std::forward<Arguments>(arguments)...);
    };
}

// Runs `operation` on a new `API` object at `baseURL`, so that nothing carries over between calls.
// A blank base URL throws Error(notConfigured) before anything is sent.
template <class API, class Error, class Operation>
decltype(auto) onServerAt(const std::string& baseURL, Operation&& operation) {
    if (plintha::isBlank(baseURL)) throw Error(Error::Case::notConfigured);
    API api(baseURL);
    return std::forward<Operation>(operation)(api);
}

// `operation` of a new API object at each call's base URL.
template <class API, class Error>
ListenSubmissionToServer submissionToServer(ListenOperation<API> operation) {
    return [operation](const TrackWithContext& listen, const std::string& token, const std::string& baseURL,
                       std::stop_token stop) {
        onServerAt<API, Error>(baseURL, [&](API& api) { (api.*operation)(listen, token, stop); });
    };
}

} // namespace orvell
