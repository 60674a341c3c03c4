#pragma once

#include "core/channels/http/HttpRequestError.h"
#include "platform/http/HttpError.h"
#include "platform/http/HttpResponse.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace orvell {

// The wait a server asks for before the next request: the larger of the "X-RateLimit-Reset-In"
// and "Retry-After" values that are plain non-negative finite numbers of seconds. An HTTP date,
// a value with blanks around it or anything else unreadable is ignored. Nothing without a
// response or without a usable value.
std::optional<double> rateLimitDelay(const platform::HttpResponse* response);

// Exponential back-off with a ceiling, up to 20 % random jitter either way so that many clients
// do not retry in step, and the server's rate-limit delay as a lower bound. Immutable; one policy
// may serve any number of concurrent requests.
class JitteredRetryPolicy {
public:
    // Draws a number uniformly from the closed range -1 ... 1.
    using RandomSource = std::function<double()>;

    // The system's generator; safe from any thread.
    static RandomSource systemRandom();

    // 408, 500, 502, 503 and 504. Callers pass this set, or this set with 429.
    static const std::set<int>& defaultRetryableHTTPStatusCodes();

    // Submissions and enrichment lookups: up to 4 retries, 3 s growing to at most 30 s.
    static JitteredRetryPolicy background(std::set<int> retryableHTTPStatusCodes,
                                          RandomSource random = systemRandom());
    // Calls the user started: up to 3 retries, 1 s growing to at most 10 s.
    static JitteredRetryPolicy userAction(std::set<int> retryableHTTPStatusCodes,
                                          RandomSource random = systemRandom());

    unsigned retryLimit() const { return retryLimit_; }
    double exponentialBackoffBase() const { return 2; }
    // Seconds before the first retry.
    double exponentialBackoffScale() const { return backoffScale_; }
    const std::set<std::string, std::less<>>& retryableHTTPMethods() const;
    const std::set<int>& retryableHTTPStatusCodes() const { return retryableStatusCodes_; }
    const std::set<platform::HttpErrorCode>& retryableErrorCodes() const;
    double jitterFactor() const { return 0.2; }
    // Ceiling of the back-off in seconds; a server's rate-limit delay may exceed it.
    double maxDelay() const { return maxDelay_; }

    // Seconds to wait before retrying a `method` request that failed with `error` after it was
    // already retried `retryCount` times; nothing when it must not be retried.
    std::optional<double> retryDelay(unsigned retryCount, std::string_view method,
                                     const HttpRequestError& error) const;

private:
    JitteredRetryPolicy(unsigned retryLimit, double backoffScale, double maxDelay,
                        std::set<int> retryableStatusCodes, RandomSource random);

    bool isRetryable(std::string_view method, const HttpRequestError& error) const;

    unsigned retryLimit_;
    double backoffScale_;
    double maxDelay_;
    std::set<int> retryableStatusCodes_;
    RandomSource random_;
};

} // namespace orvell
