/*
 * Runs HttpSession with the real curl client against a local HTTP server, while a RecordingClock
 * stands in for the waits, so that the retry delays can be compared as numbers. The fixture's
 * handler serves scripted answers from answers_, and the tests check three things: what send
 * returns or throws, how many requests arrived and which waits were asked for. Most policies use a
 * random source of 0.0, which removes the jitter and makes the delays exact.
 */
#include "core/channels/http/HttpSession.h"

#include "core/channels/http/ServiceLog.h"
#include "core/channels/http/testing/RecordingClock.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/testing/TestHttpServer.h"
#include "platform/log/CapturingSystemLog.h"
#include "plintha/appdetails/AppDetails.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace orvell {
namespace {

using ::testing::ElementsAre;

// A server that answers with the given statuses in turn (the last one from then on), each with
// the headers given for it.
struct Answer {
    int status;
    platform::HttpHeaders headers{};
    std::string body{};
};

// The handler captures the fixture and reads answers_ when a request arrives, so a test may
// replace the answers later without registering the handler again. The fields it uses are declared
// before server_ and therefore outlive it.
class HttpSessionTest : public ::testing::Test {
protected:
    void answerInTurn(std::vector<Answer> answers) {
        answers_ = std::move(answers);
        const auto handler = [this](const httplib::Request&, httplib::Response& response) {
            // The index stops at the last answer: with two answers, the third request gets index
            // min(2, 1) = 1. The list must not be empty, or size() - 1 would wrap around.
            const auto index = std::min<std::size_t>(served_++, answers_.size() - 1);
            const auto& answer = answers_[index];
            response.status = answer.status;
            for (const auto& header : answer.headers)
                response.set_header(header.name, header.value);
            response.set_content(answer.body, "text/plain");
            // Runs after the request is counted and its answer filled in, but before the handler
            // returns and the answer can go out.
            if (onRequest_) onRequest_();
        };
        server_.server().Get("/resource", handler);
        server_.server().Post("/resource", handler);
        server_.server().Patch("/resource", handler);
    }

    platform::HttpRequest request(std::string method = "POST") const {
        return {.method = std::move(method), .url = server_.baseUrl() + "/resource", .body = "{}"};
    }

    JitteredRetryPolicy
    background(std::set<int> codes = JitteredRetryPolicy::defaultRetryableHTTPStatusCodes()) {
        // A random value of 0.0 cancels the jitter term, so the waits are the bare backoff: 3, 6,
        // 12 and 24 seconds.
        return JitteredRetryPolicy::background(std::move(codes), [] { return 0.0; });
    }

    std::vector<Answer> answers_;
    std::atomic<std::size_t> served_ = 0;
    std::function<void()> onRequest_;
    platform::TestHttpServer server_;
    std::shared_ptr<RecordingClock> clock_ = std::make_shared<RecordingClock>();
    HttpSession session_{std::make_shared<platform::CurlHttpClient>(), clock_, std::chrono::seconds(20)};
};

TEST_F(HttpSessionTest, RetriesA503AndReturnsTheSuccessThatFollows) {
    answerInTurn({{503}, {200, {}, "done"}});
    // This policy keeps the system's random source, so the test can only check a range.
    const auto policy =
        JitteredRetryPolicy::background(JitteredRetryPolicy::defaultRetryableHTTPStatusCodes());

    const auto response = session_.send(request(), &policy, {});

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "done");
    EXPECT_EQ(server_.requests().size(), 2u);
    ASSERT_EQ(clock_->sleepSeconds().size(), 1u);
    // The first backoff is 3.0 seconds, and the jitter may move it by a fifth either way: 3.0 -
    // 0.6 = 2.4 and 3.0 + 0.6 = 3.6.
    EXPECT_GE(clock_->sleepSeconds()[0], 2.4);
    EXPECT_LE(clock_->sleepSeconds()[0], 3.6);
}

TEST_F(HttpSessionTest, WaitsAsLongAsARateLimitedServerAsks) {
    answerInTurn({{429, {{"Retry-After", "120"}}}, {429, {{"X-RateLimit-Reset-In", "45"}}}, {200}});
    auto codes = JitteredRetryPolicy::defaultRetryableHTTPStatusCodes();
    // 429 is not among the default codes; without this the first answer would end the request.
    codes.insert(429);
    const auto policy = background(codes);

    EXPECT_EQ(session_.send(request(), &policy, {}).status, 200);

    // Both waits exceed the backoffs of 3 and 6 seconds and also the policy's limit of 30, which
    // binds the backoff but not what a server asks for.
    EXPECT_THAT(clock_->sleepSeconds(), ElementsAre(120.0, 45.0));
}

TEST_F(HttpSessionTest, GivesUpAfterTheRetryLimitWithTheLastAnswer) {
    answerInTurn({{503, {}, "still down"}});
    const auto policy = background();

    try {
        session_.send(request(), &policy, {});
        FAIL() << "a 503 must fail";
    } catch (const HttpRequestError& error) {
        EXPECT_EQ(error.kind(), HttpRequestError::Kind::unacceptableStatus);
        EXPECT_EQ(error.statusCode(), 503);
        EXPECT_EQ(error.responseText(), "still down");
    }
    // Four retries after the first attempt make five requests, with a wait before each retry and
    // none after the last failure.
    EXPECT_EQ(server_.requests().size(), 5u);
    EXPECT_THAT(clock_->sleepSeconds(), ElementsAre(3.0, 6.0, 12.0, 24.0));
}

TEST_F(HttpSessionTest, AServerEchoingTheRequestIsLoggedWithoutItsCredentialsAndCut) {
    const auto echo = [](const httplib::Request& request, httplib::Response& response) {
        response.status = 400;
        // Sends back the target, the Authorization header and the body, so credentials from all
        // three places reach the logged text. The 3000 dots make it long enough to be cut.
        response.set_content(request.target + " " + request.get_header_value("Authorization") + " " +
                                 request.body + " " + std::string(3000, '.'),
                             "text/plain");
    };
    server_.server().Post("/echo", echo);
    platform::HttpRequest post{.method = "POST",
                               .url = server_.baseUrl() + "/echo?artist=Air&api_key=key%2B1",
                               .body = "sk=session+key&password=p%40ss&track=La"};
    post.headers.add("Authorization", "Token tok-123");
    platform::ScopedCapturingSystemLog log;

    try {
        session_.send(post, nullptr, {});
        FAIL() << "a 400 must fail";
    } catch (const HttpRequestError& error) {
        logServerResponse("Test", "Echo", error);
    }

    ASSERT_EQ(log.entries().size(), 1u);
    const auto line = log.entries()[0].message;
    // Each credential is looked for in its plain and its encoded spelling, including + for a
    // space, since an echo may contain either.
    for (const auto* secret : {"tok-123", "key+1", "key%2B1", "session key", "session+key", "p@ss", "p%40ss"})
        EXPECT_EQ(line.find(secret), std::string::npos) << secret;
    // The artist and track values stay readable, which shows that only the credentials are
    // replaced.
    EXPECT_THAT(line,
                ::testing::StartsWith("Echo server response: /echo?artist=Air&api_key=[redacted] [redacted] "
                                      "sk=[redacted]&password=[redacted]&track=La ..."));
    EXPECT_THAT(line, ::testing::EndsWith("bytes in all)"));
    // The 30 extra characters leave room for the closing note on the size of the whole body.
    EXPECT_LE(line.size(), std::string("Echo server response: ").size() + maximumLoggedBodySize + 30);
}

// One request that must fail without a retry; withPolicy false sends it with a null policy.
struct NoRetryCase {
    std::string name;
    std::string method;
    int status;
    bool withPolicy;
};

TEST_F(HttpSessionTest, FailsAtOnceWhereThePolicyDoesNotRetry) {
    answerInTurn({{503}});
    const std::vector<NoRetryCase> cases{
        {"rate limit not in the set", "POST", 429, true},
        {"client error", "GET", 404, true},
        {"PATCH", "PATCH", 503, true},
        {"no policy", "POST", 503, false},
    };
    const auto policy = background();
    for (const auto& testCase : cases) {
        // Each answer asks for a wait of one second, to show that Retry-After alone does not bring
        // about a retry.
        answers_ = {{testCase.status, {{"Retry-After", "1"}}}};
        served_ = 0;
        const auto before = server_.requests().size();
        try {
            session_.send(request(testCase.method), testCase.withPolicy ? &policy : nullptr, {});
            ADD_FAILURE() << testCase.name << " must fail";
        } catch (const HttpRequestError& error) {
            EXPECT_EQ(error.statusCode(), testCase.status) << testCase.name;
        }
        // The server's record grows over all the cases, so each case counts only what it added.
        EXPECT_EQ(server_.requests().size() - before, 1u) << testCase.name;
    }
    EXPECT_TRUE(clock_->sleeps().empty());
}

TEST_F(HttpSessionTest, RetriesWhenTheServerCannotBeReached) {
    std::string unreachable;
    {
        // The server is gone at the end of this block, which leaves a URL whose port nobody
        // listens on.
        platform::TestHttpServer closed;
        unreachable = closed.baseUrl() + "/resource";
    }
    // The empty set of status codes shows that connection failures are retried whatever codes are
    // given. This policy grants three retries with a backoff starting at one second: 1, 2 and 4.
    const auto policy = JitteredRetryPolicy::userAction({}, [] { return 0.0; });

    try {
        session_.send({.method = "POST", .url = unreachable}, &policy, {});
        FAIL() << "a closed port must fail";
    } catch (const HttpRequestError& error) {
        EXPECT_EQ(error.kind(), HttpRequestError::Kind::transport);
        EXPECT_EQ(error.transportError()->code(), platform::HttpErrorCode::cannotConnectToHost);
        EXPECT_FALSE(error.statusCode());
    }
    EXPECT_THAT(clock_->sleepSeconds(), ElementsAre(1.0, 2.0, 4.0));
}

TEST_F(HttpSessionTest, AStopWhileWaitingToRetryEndsWithCancellation) {
    answerInTurn({{503}, {200}});
    std::stop_source stop;
    // The stop comes while the server is still handling the first request, so it may reach the
    // client during the exchange or at the wait for the retry. Both must end in the same cancelled
    // error, and the 200 must never be served.
    onRequest_ = [&stop] { stop.request_stop(); };
    const auto policy = background();

    try {
        session_.send(request(), &policy, stop.get_token());
        FAIL() << "a stopped request must fail";
    } catch (const HttpRequestError& error) {
        EXPECT_EQ(error.transportError()->code(), platform::HttpErrorCode::cancelled);
    }
    // The server may not have recorded the request yet when the cancelled client returns.
    EXPECT_EQ(served_, 1u);
}

TEST_F(HttpSessionTest, SendsTheApplicationAsUserAgentUnlessTheRequestNamesOne) {
    answerInTurn({{200}});
    session_.send(request(), nullptr, {});
    // send works on its own copy of the request, so the default header added there never shows up
    // in the caller's object.
    auto own = request();
    own.headers.add("User-Agent", "Custom/1");
    session_.send(own, nullptr, {});

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].headers.value("User-Agent"),
              plintha::AppDetails::name() + "/" + plintha::AppDetails::version());
    EXPECT_EQ(requests[1].headers.value("User-Agent"), "Custom/1");
    EXPECT_EQ(session_.requestTimeout(), std::chrono::seconds(20));
}

TEST(BoundedSeconds, HoldsHugeAndInvalidWaitsToARepresentableSpan) {
    EXPECT_EQ(boundedSeconds(2.5), std::chrono::milliseconds(2500));
    EXPECT_EQ(boundedSeconds(-1), std::chrono::nanoseconds(0));
    EXPECT_EQ(boundedSeconds(std::nan("")), std::chrono::nanoseconds(0));
    // Held to 1e9 seconds, the longest wait allowed.
    EXPECT_EQ(boundedSeconds(1e300), std::chrono::seconds(1'000'000'000));
}

} // namespace
} // namespace orvell
