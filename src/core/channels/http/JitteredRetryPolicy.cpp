/*
 * Decides whether a failed request is sent again and after how long. retryDelay checks the retry
 * limit, then the method and the kind of failure, and only then works out a jittered exponential
 * backoff, which a longer wait requested by the server replaces. background and userAction differ
 * only in their limits and scale, and the random source is passed in so that tests can fix the
 * jitter.
 */
#include "core/channels/http/JitteredRetryPolicy.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <random>
#include <utility>

namespace orvell {

namespace {

// Numbers in rate-limit headers are written in the C locale whatever the user's locale is.
locale_t cLocale() {
    // Created on first use and kept for the life of the process, so it is never freed.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool startsWithBlank(std::string_view text) {
    // front() needs a non-empty text; secondsValue checks for that first.
    return std::string_view(" \t\n\v\f\r").find(text.front()) != std::string_view::npos;
}

// The whole text as a C-locale floating-point number. Infinite values are refused: they would
// make the wait unbounded.
std::optional<double> secondsValue(const std::string& text) {
    // strtod_l would skip leading blanks, so they are refused here to keep to the whole text.
    if (text.empty() || startsWithBlank(text)) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = strtod_l(text.c_str(), &end, cLocale());
    // Text left over after the number refuses the value, so "12s" or a Retry-After given as a date
    // yields none. A number too large for a double becomes infinite and is refused too.
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace

std::optional<double> rateLimitDelay(const platform::HttpResponse* response) {
    if (response == nullptr) return std::nullopt;
    std::optional<double> delay;
    for (const auto* name : {"X-RateLimit-Reset-In", "Retry-After"}) {
        const auto text = response->headers.value(name);
        if (!text) continue;
        const auto value = secondsValue(*text);
        // With both headers present the longer wait counts: 45 and 120 give 120. A negative or
        // unreadable value is passed over, while 0 is a valid delay.
        if (value && *value >= 0) delay = std::max(delay.value_or(0), *value);
    }
    return delay;
}

JitteredRetryPolicy::RandomSource JitteredRetryPolicy::systemRandom() {
    return [] {
        // A double holds every integer up to 2^53 exactly, so k converts without rounding. The
        // result covers -1 to 1 with both ends included: k = 0 gives -1 and k = 2^52 gives 0.
        constexpr std::uint64_t range = std::uint64_t{1} << 53;
        // One generator per thread, so policies used on several threads need no lock.
        thread_local std::mt19937_64 generator{std::random_device{}()};
        const auto k = std::uniform_int_distribution<std::uint64_t>(0, range)(generator);
        if (k == range) return 1.0;
        return 2.0 * static_cast<double>(k) / static_cast<double>(range) - 1.0;
    };
}

const std::set<int>& JitteredRetryPolicy::defaultRetryableHTTPStatusCodes() {
    static const std::set<int> codes{408, 500, 502, 503, 504};
    return codes;
}

JitteredRetryPolicy::JitteredRetryPolicy(unsigned retryLimit, double backoffScale, double maxDelay,
                                         std::set<int> retryableStatusCodes, RandomSource random)
    : retryLimit_(retryLimit), backoffScale_(backoffScale), maxDelay_(maxDelay),
      retryableStatusCodes_(std::move(retryableStatusCodes)), random_(std::move(random)) {}

JitteredRetryPolicy JitteredRetryPolicy::background(std::set<int> retryableHTTPStatusCodes,
                                                    RandomSource random) {
    // Four retries, a first backoff of 3 seconds and at most 30 before jitter.
    return JitteredRetryPolicy(4, 3.0, 30.0, std::move(retryableHTTPStatusCodes), std::move(random));
}

JitteredRetryPolicy JitteredRetryPolicy::userAction(std::set<int> retryableHTTPStatusCodes,
                                                    RandomSource random) {
    return JitteredRetryPolicy(3, 1.0, 10.0, std::move(retryableHTTPStatusCodes), std::move(random));
}

const std::set<std::string, std::less<>>& JitteredRetryPolicy::retryableHTTPMethods() const {
    // PATCH is left out, so even a 503 to it is final. The comparison is case-sensitive: "get"
    // would not match.
    static const std::set<std::string, std::less<>> methods{"DELETE", "GET",   "HEAD", "OPTIONS",
                                                            "PUT",    "TRACE", "POST"};
    return methods;
}

const std::set<platform::HttpErrorCode>& JitteredRetryPolicy::retryableErrorCodes() const {
    using enum platform::HttpErrorCode;
    static const std::set<platform::HttpErrorCode> codes{
        timedOut,         cannotFindHost, cannotConnectToHost, networkConnectionLost, secureConnectionFailed,
        badServerResponse};
    return codes;
}

bool JitteredRetryPolicy::isRetryable(std::string_view method, const HttpRequestError& error) const {
    if (!retryableHTTPMethods().contains(method)) return false;
    // A body that failed to decode also has a response, normally with a 2xx status that is not in
    // the set; lacking a transport error as well, it is not retried.
    if (const auto& response = error.response();
        response && retryableStatusCodes_.contains(response->status)) {
        return true;
    }
    const auto& transportError = error.transportError();
    return transportError && retryableErrorCodes().contains(transportError->code());
}

std::optional<double> JitteredRetryPolicy::retryDelay(unsigned retryCount, std::string_view method,
                                                      const HttpRequestError& error) const {
    // Counting from 0, a limit of 4 grants retries for counts 0 to 3 and refuses at 4.
    if (retryCount >= retryLimit_ || !isRetryable(method, error)) return std::nullopt;
    const double backoff =
        std::min(maxDelay_, std::pow(exponentialBackoffBase(), retryCount) * backoffScale_);
    // The jitter is applied after the cap, in proportion to the backoff. The lower bound of 0
    // keeps the wait from turning negative, however large the factor.
    const double jittered = std::max(0.0, backoff + jitterFactor() * backoff * random_());
    const auto rateLimit = rateLimitDelay(error.response() ? &*error.response() : nullptr);
    // The server can lengthen the wait but not shorten it: against a backoff of 3 seconds, a
    // request for 120 gives 120 and a request for 1 still gives 3.
    if (rateLimit && *rateLimit >= jittered) return rateLimit;
    return jittered;
}

} // namespace orvell
