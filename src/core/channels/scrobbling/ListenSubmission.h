#pragma once

#include "core/database/TrackWithContext.h"
#include "plintha/strings/StringExtensions.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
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

// The API objects of the servers a client talks to, one per base URL, kept as long as the
// client: what an object keeps (the pause a server asked for after a rate limit, its connections)
// holds for every later call to that server. Thread-safe.
template <class API, class Error>
class ServerAPIs {
public:
    // The object for `baseURL`, made on first use. A blank base URL throws Error(notConfigured).
    std::shared_ptr<API> at(const std::string& baseURL) {
        if (plintha::isBlank(baseURL)) throw Error(Error::Case::notConfigured);
        std::lock_guard lock(mutex_);
        auto& api = apis_[baseURL];
        if (!api) api = std::make_shared<API>(baseURL);
        return api;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<API>> apis_;
};

// `operation` of the object of `servers` at each call's base URL.
template <class API, class Error>
ListenSubmissionToServer submissionToServer(std::shared_ptr<ServerAPIs<API, Error>> servers,
                                            ListenOperation<API> operation) {
    return [servers = std::move(servers), operation](const TrackWithContext& listen, const std::string& token,
                                                     const std::string& baseURL, std::stop_token stop) {
        ((*servers->at(baseURL)).*operation)(listen, token, stop);
    };
}

} // namespace orvell
