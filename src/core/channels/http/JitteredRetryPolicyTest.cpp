/*
 * Checks whether a failed request is retried and how long the wait is. Small builders make the
 * failures: responseWith feeds statusFailure, while transportFailure wraps an error code and has
 * no response. Where a wait is computed, the random draw comes from fixedDraw, so the expected
 * seconds can be worked out by hand; the last test samples the system generator instead.
 * rateLimitDelay is first checked by itself, then again through retryDelay, where its result
 * competes with the back-off. An empty optional from retryDelay means no retry, which is not the
 * same as a wait of zero.
 */
#include "core/channels/http/JitteredRetryPolicy.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvell {
namespace {

using platform::HttpErrorCode;

platform::HttpResponse responseWith(int status, platform::HttpHeaders headers = {}) {
    return {.status = status, .headers = std::move(headers)};
}

HttpRequestError statusFailure(int status, platform::HttpHeaders headers = {}) {
    return HttpRequestError::unacceptableStatus(responseWith(status, std::move(headers)));
}

HttpRequestError transportFailure(HttpErrorCode code) {
    return HttpRequestError::transport(platform::HttpError(code));
}

JitteredRetryPolicy::RandomSource fixedDraw(double r) {
    return [r] { return r; };
}

std::set<int> withRateLimit() {
    // `auto` drops the const reference, so 429 goes into a copy and the shared default set stays
    // as it is.
    auto codes = JitteredRetryPolicy::defaultRetryableHTTPStatusCodes();
    codes.insert(429);
    return codes;
}

struct HeaderCase {
    std::string name;
    platform::HttpHeaders headers;
    // Nothing means that no header was usable; 0.0 is a usable value and must stay distinct from
    // it.
    std::optional<double> delay;
};

// Each header is judged alone: -1 beside 4 yields 4, because a bad value is dropped and does not
// spoil the good one. The text must be a number as a whole, so "5 " and "2,5" give nothing instead
// of 5 or 2. "1e300" passes because the limit is finiteness, not size.
TEST(RateLimitDelay, ReadsTheLargerOfTheTwoHeadersWhenTheyHoldPlainNumbers) {
    const std::vector<HeaderCase> cases{
        {"no headers", {}, std::nullopt},
        {"both", {{"X-RateLimit-Reset-In", "5"}, {"Retry-After", "7"}}, 7.0},
        {"reset-in larger", {{"X-RateLimit-Reset-In", "9"}, {"Retry-After", "7"}}, 9.0},
        {"reset-in alone", {{"X-RateLimit-Reset-In", "2.5"}}, 2.5},
        {"names in any case", {{"retry-after", "3"}}, 3.0},
        {"zero", {{"Retry-After", "0"}}, 0.0},
        {"exponent", {{"Retry-After", "1e2"}}, 100.0},
        {"negative", {{"Retry-After", "-3"}}, std::nullopt},
        {"negative beside a usable one", {{"X-RateLimit-Reset-In", "-1"}, {"Retry-After", "4"}}, 4.0},
        {"leading blank", {{"Retry-After", " 5"}}, std::nullopt},
        {"leading tab", {{"Retry-After", "\t5"}}, std::nullopt},
        {"trailing blank", {{"Retry-After", "5 "}}, std::nullopt},
        {"empty", {{"Retry-After", ""}}, std::nullopt},
        {"HTTP date", {{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}}, std::nullopt},
        {"decimal comma", {{"Retry-After", "2,5"}}, std::nullopt},
        {"infinite", {{"Retry-After", "inf"}}, std::nullopt},
        {"not a number", {{"Retry-After", "nan"}}, std::nullopt},
        {"huge but finite", {{"Retry-After", "1e300"}}, 1e300},
    };
    for (const auto& testCase : cases) {
        const auto response = responseWith(429, testCase.headers);
        // Comparing optionals covers both outcomes at once: two empty ones are equal, and an empty
        // one differs from any number.
        EXPECT_EQ(rateLimitDelay(&response), testCase.delay) << testCase.name;
    }
    EXPECT_EQ(rateLimitDelay(nullptr), std::nullopt);
}

struct BackoffCase {
    bool background;
    unsigned retryCount;
    double draw;
    std::optional<double> delay;
};

TEST(JitteredRetryPolicy, BacksOffExponentiallyWithJitterUpToTheRetryLimit) {
    const std::vector<BackoffCase> cases{
        {true, 0, 0, 3.0},   {true, 0, -1, 2.4}, {true, 0, 1, 3.6},           {true, 1, -1, 4.8},
        {true, 1, 1, 7.2},   {true, 2, -1, 9.6}, {true, 2, 1, 14.4},          {true, 3, -1, 19.2},
        {true, 3, 0, 24.0},  {true, 3, 1, 28.8}, {true, 4, 0, std::nullopt},  {true, 9, 0, std::nullopt},
        {false, 0, -1, 0.8}, {false, 0, 1, 1.2}, {false, 1, -1, 1.6},         {false, 1, 1, 2.4},
        {false, 2, -1, 3.2}, {false, 2, 1, 4.8}, {false, 3, 0, std::nullopt},
    };
    for (const auto& testCase : cases) {
        const auto codes = JitteredRetryPolicy::defaultRetryableHTTPStatusCodes();
        const auto policy = testCase.background
                                ? JitteredRetryPolicy::background(codes, fixedDraw(testCase.draw))
                                : JitteredRetryPolicy::userAction(codes, fixedDraw(testCase.draw));
        const auto delay = policy.retryDelay(testCase.retryCount, "POST", statusFailure(503));
        // ASSERT ends the test on a mismatch, so past this point both optionals hold a value or
        // both are empty, and the expected one can be dereferenced below.
        ASSERT_EQ(delay.has_value(), testCase.delay.has_value())
            << (testCase.background ? "background" : "user action") << " retry " << testCase.retryCount;
        if (delay) {
            // Products such as 3 * 0.8 are not exact in binary, hence the tolerance.
            EXPECT_NEAR(*delay, *testCase.delay, 1e-9) << "retry " << testCase.retryCount;
        }
    }
}

// The random source is left at its default because no wait is computed here. The {503} check shows
// that the preset adds no codes of its own to the caller's set.
TEST(JitteredRetryPolicy, PresetsCarryTheirLimits) {
    const auto background = JitteredRetryPolicy::background({503});
    EXPECT_EQ(background.retryLimit(), 4u);
    EXPECT_EQ(background.exponentialBackoffScale(), 3.0);
    EXPECT_EQ(background.maxDelay(), 30.0);
    EXPECT_EQ(background.retryableHTTPStatusCodes(), std::set<int>{503});
    const auto userAction = JitteredRetryPolicy::userAction({});
    EXPECT_EQ(userAction.retryLimit(), 3u);
    EXPECT_EQ(userAction.exponentialBackoffScale(), 1.0);
    EXPECT_EQ(userAction.maxDelay(), 10.0);
    EXPECT_EQ(JitteredRetryPolicy::defaultRetryableHTTPStatusCodes(),
              (std::set<int>{408, 500, 502, 503, 504}));
}

// Method names are matched in exact case: "POST" passes and "post" is refused. The method counts
// for both kinds of failure, so a timeout does not let PATCH through either.
TEST(JitteredRetryPolicy, RetriesTheStandardMethodsAndPostButNeverPatch) {
    const auto policy =
        JitteredRetryPolicy::background(JitteredRetryPolicy::defaultRetryableHTTPStatusCodes(), fixedDraw(0));
    for (const auto* method : {"DELETE", "GET", "HEAD", "OPTIONS", "PUT", "TRACE", "POST"}) {
        EXPECT_TRUE(policy.retryDelay(0, method, statusFailure(503))) << method;
        EXPECT_TRUE(policy.retryDelay(0, method, transportFailure(HttpErrorCode::timedOut))) << method;
    }
    for (const auto* method : {"PATCH", "CONNECT", "post"}) {
        EXPECT_FALSE(policy.retryDelay(0, method, statusFailure(503))) << method;
        EXPECT_FALSE(policy.retryDelay(0, method, transportFailure(HttpErrorCode::timedOut))) << method;
    }
}

// The empty status set shows that transport failures are judged by their own code, apart from the
// statuses the caller names. The expected 1.0 is the user-action scale at retry 0 without jitter.
TEST(JitteredRetryPolicy, RetriesTransientTransportFailuresOnly) {
    const auto policy = JitteredRetryPolicy::userAction({}, fixedDraw(0));
    for (const auto code : {HttpErrorCode::timedOut, HttpErrorCode::cannotFindHost,
                            HttpErrorCode::cannotConnectToHost, HttpErrorCode::networkConnectionLost,
                            HttpErrorCode::secureConnectionFailed, HttpErrorCode::badServerResponse}) {
        EXPECT_EQ(policy.retryDelay(0, "POST", transportFailure(code)), 1.0)
            << platform::httpErrorCodeName(code);
    }
    for (const auto code : {HttpErrorCode::cancelled, HttpErrorCode::badURL, HttpErrorCode::invalidRequest,
                            HttpErrorCode::other}) {
        EXPECT_FALSE(policy.retryDelay(0, "POST", transportFailure(code)))
            << platform::httpErrorCodeName(code);
    }
}

TEST(JitteredRetryPolicy, RetriesOnlyTheStatusesTheCallerNamed) {
    const auto standard =
        JitteredRetryPolicy::background(JitteredRetryPolicy::defaultRetryableHTTPStatusCodes(), fixedDraw(0));
    for (const int status : {408, 500, 502, 503, 504}) {
        EXPECT_TRUE(standard.retryDelay(0, "GET", statusFailure(status))) << status;
    }
    for (const int status : {400, 401, 404, 429, 501}) {
        // The Retry-After header shows that a server's delay may lengthen a wait but cannot make a
        // status retryable.
        EXPECT_FALSE(standard.retryDelay(0, "GET", statusFailure(status, {{"Retry-After", "1"}}))) << status;
    }
    // The caller's set stands in place of the defaults, so 404 is retried once named, after the
    // plain 3 s of a first background retry.
    const auto with404 = JitteredRetryPolicy::background({404}, fixedDraw(0));
    EXPECT_EQ(with404.retryDelay(0, "GET", statusFailure(404)), 3.0);
}

// GET at retry count 0 would allow a retry, so the refusal comes from the failure itself.
TEST(JitteredRetryPolicy, AnAnswerThatDidNotDecodeIsNotRetried) {
    const auto policy = JitteredRetryPolicy::background(withRateLimit(), fixedDraw(0));
    EXPECT_FALSE(
        policy.retryDelay(0, "GET", HttpRequestError::decodingFailed(responseWith(200), "not JSON")));
}

// With a draw of 1 the first back-off is 3 * 1.2 = 3.6 s, so 120 and 45 win as the larger values,
// and they come back without jitter. At retry 2 it is 12 * 1.2 = 14.4 s, which beats the 1 s asked
// for.
TEST(JitteredRetryPolicy, WaitsAtLeastAsLongAsTheServerAsks) {
    const auto policy = JitteredRetryPolicy::background(withRateLimit(), fixedDraw(1));
    // Beyond the ceiling of the back-off: a server's delay is not capped.
    EXPECT_EQ(policy.retryDelay(0, "POST", statusFailure(503, {{"Retry-After", "120"}})), 120.0);
    // 429 gets a wait here because withRateLimit added it; under the default set it is refused
    // whatever its headers say.
    EXPECT_EQ(policy.retryDelay(0, "POST", statusFailure(429, {{"X-RateLimit-Reset-In", "45"}})), 45.0);
    // Shorter than the back-off: the back-off stands.
    EXPECT_NEAR(*policy.retryDelay(2, "POST", statusFailure(503, {{"Retry-After", "1"}})), 14.4, 1e-9);
}

// The range checks alone would pass for a constant, so the draws are also gathered in a set. More
// than 900 distinct values out of 1000 are demanded, which leaves room for some repeats.
TEST(JitteredRetryPolicy, TheSystemDrawStaysWithinTheClosedRange) {
    const auto draw = JitteredRetryPolicy::systemRandom();
    std::set<double> seen;
    for (int index = 0; index < 1000; ++index) {
        const double r = draw();
        ASSERT_GE(r, -1.0);
        ASSERT_LE(r, 1.0);
        seen.insert(r);
    }
    EXPECT_GT(seen.size(), 900u);
}

} // namespace
} // namespace orvell
