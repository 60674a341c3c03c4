#pragma once

#include "core/channels/http/JitteredRetryPolicy.h"
#include "platform/concurrency/Clock.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/HttpResponse.h"

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace orvell {

// The time-out of a request whose client sets none of its own.
inline constexpr std::chrono::duration<double> defaultRequestTimeout{60.0};

// What the web-service clients send their requests through: an HttpClient with a per-request
// time-out and default headers, whose answers are accepted only with a 2xx status, and whose
// failures are retried as the request's retry policy allows. Every response, the failed ones
// included, names the credentials its request carried so that no log shows them. Copies share the client and
// clock; safe to use from many threads at once.
class HttpSession {
public:
    HttpSession(std::shared_ptr<platform::HttpClient> client, std::shared_ptr<platform::Clock> clock,
                std::chrono::duration<double> requestTimeout);

    // The 2xx response to `request`, after as many retries as `retryPolicy` (none when null)
    // grants, each after the policy's delay on the session's clock. Throws HttpRequestError with
    // the last failure: a response of another status, or none. A stop request ends the exchange or
    // the wait for a retry at once with a transport error of kind cancelled.
    platform::HttpResponse send(platform::HttpRequest request, const JitteredRetryPolicy* retryPolicy,
                                std::stop_token stop) const;

    std::chrono::milliseconds requestTimeout() const { return requestTimeout_; }

private:
    platform::HttpResponse sendOnce(const platform::HttpRequest& request,
                                    const std::vector<std::string>& credentials,
                                    const std::stop_token& stop) const;

    std::shared_ptr<platform::HttpClient> client_;
    std::shared_ptr<platform::Clock> clock_;
    std::chrono::milliseconds requestTimeout_;
};

// A session over libcurl that waits for retries on the clock dependency, with `requestTimeout`
// for each request.
HttpSession makeHTTPSession(std::chrono::duration<double> requestTimeout);

// A number of seconds as a duration, held to a span that the clocks and dates can add without
// overflow (about 31 years); a server that asks for longer is waited for that long.
std::chrono::nanoseconds boundedSeconds(double seconds);

} // namespace orvell
