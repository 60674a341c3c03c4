#include "plintha/errortracking/SentryClient.h"

#include "plintha/errortracking/SentryHttpObserver.h"
#include "plintha/errortracking/SentryTransaction.h"

#include "platform/concurrency/TestClock.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/HttpError.h"
#include "platform/http/testing/TestHttpServer.h"
#include "platform/log/CapturingSystemLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <stdexcept>

namespace plintha {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const platform::Date fixedDate{std::chrono::seconds(1'700'000'000)};

struct Envelope {
    json header;
    json itemHeader;
    std::string payloadText;
    json payload;
};

Envelope parseEnvelope(const std::string& body) {
    const auto first = body.find('\n');
    const auto second = body.find('\n', first + 1);
    Envelope envelope;
    envelope.header = json::parse(body.substr(0, first));
    envelope.itemHeader = json::parse(body.substr(first + 1, second - first - 1));
    envelope.payloadText = body.substr(second + 1);
    if (envelope.payloadText.ends_with('\n')) {
        envelope.payloadText.pop_back();
    }
    envelope.payload = json::parse(envelope.payloadText);
    return envelope;
}

// Holds every request in the handler until released, so a test controls when sending ends.
class Gate {
public:
    void enterAndWait() {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return isOpen_; });
    }
    bool waitForEntered(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return entered_ >= count; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        isOpen_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int entered_ = 0;
    bool isOpen_ = false;
};

class SentryClientTest : public testing::Test {
protected:
    SentryClientTest() {
        server.server().Post("/api/42/envelope/",
                             [this](const httplib::Request&, httplib::Response& response) {
                                 if (holdsRequests) {
                                     gate.enterAndWait();
                                 }
                                 response.set_content(R"({"id":"1"})", "application/json");
                             });
    }

    ~SentryClientTest() override { gate.open(); }

    std::string dsn() const { return "http://public@127.0.0.1:" + std::to_string(server.port()) + "/42"; }

    std::unique_ptr<SentryClient> makeClient(std::size_t capacity = SentryClient::defaultQueueCapacity,
                                             double tracesSampleRate = 0.0, double traceDraw = 0.0) {
        return std::make_unique<SentryClient>(
            SentryOptions{dsn(), "Beta", "2.1 (57) Linux", "57", tracesSampleRate},
            SentryClient::Dependencies{
                std::make_shared<platform::CurlHttpClient>(), platform::UUIDGenerator::incrementing(),
                platform::DateGenerator::constant(fixedDate), clock, [traceDraw] { return traceDraw; }},
            capacity);
    }

    std::vector<Envelope> envelopes() const {
        std::vector<Envelope> envelopes;
        for (const auto& request : server.requests()) {
            envelopes.push_back(parseEnvelope(request.body));
        }
        return envelopes;
    }

    Gate gate;
    std::atomic<bool> holdsRequests = false;
    platform::TestHttpServer server;
    std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
};

TEST_F(SentryClientTest, SendsAnErrorAsAnEnvelopeToTheProjectsEndpoint) {
    auto client = makeClient();
    client->captureError(std::runtime_error("disk full"), {{"operation", "publish"}, {"attempt", 2}});
    client->stop(10s);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/42/envelope/");
    EXPECT_EQ(requests[0].headers.value("X-Sentry-Auth"),
              "Sentry sentry_version=7, sentry_key=public, sentry_client=orvell-sentry/1.0");
    EXPECT_EQ(requests[0].headers.value("Content-Type"), "application/x-sentry-envelope");

    const auto envelope = parseEnvelope(requests[0].body);
    EXPECT_EQ(envelope.header["event_id"], "00000000000000000000000000000000");
    EXPECT_EQ(envelope.header["dsn"], dsn());
    EXPECT_EQ(envelope.header["sent_at"], "2023-11-14T22:13:20.000Z");
    EXPECT_EQ(envelope.itemHeader["type"], "event");
    EXPECT_EQ(envelope.itemHeader["length"], envelope.payloadText.size());

    const auto& event = envelope.payload;
    EXPECT_EQ(event["event_id"], "00000000000000000000000000000000");
    EXPECT_EQ(event["timestamp"], "2023-11-14T22:13:20.000Z");
    EXPECT_EQ(event["level"], "error");
    EXPECT_EQ(event["platform"], "native");
    EXPECT_EQ(event["environment"], "Beta");
    EXPECT_EQ(event["release"], "2.1 (57) Linux");
    EXPECT_EQ(event["dist"], "57");
    EXPECT_EQ(event["exception"]["values"][0]["type"], "std::runtime_error");
    EXPECT_EQ(event["exception"]["values"][0]["value"], "disk full");
    EXPECT_EQ(event["contexts"]["Custom Metadata"], json({{"operation", "publish"}, {"attempt", 2}}));
}

TEST_F(SentryClientTest, LaterEventsKeepTheLastMetadata) {
    auto client = makeClient();
    client->captureError(std::runtime_error("first"), {{"operation", "first"}});
    client->captureError(std::runtime_error("second"), {{"operation", "second"}});
    client->captureMessage("Initial launch after install/update");
    client->stop(10s);

    const auto sent = envelopes();
    ASSERT_EQ(sent.size(), 3u);
    const auto& message = sent[2].payload;
    EXPECT_EQ(message["level"], "info");
    EXPECT_EQ(message["message"]["formatted"], "Initial launch after install/update");
    EXPECT_FALSE(message.contains("exception"));
    EXPECT_EQ(message["contexts"]["Custom Metadata"]["operation"], "second");
    EXPECT_EQ(message["event_id"], "00000000000000000000000000000002");
}

TEST_F(SentryClientTest, AMessageBeforeAnyErrorHasNoMetadata) {
    auto client = makeClient();
    client->captureMessage("hello");
    client->stop(10s);

    const auto sent = envelopes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload["contexts"], json::object());
}

TEST_F(SentryClientTest, StopGivesUpAfterItsLimitAndDropsLaterEvents) {
    holdsRequests = true;
    auto client = makeClient();
    client->captureMessage("stuck");
    ASSERT_TRUE(gate.waitForEntered(1));

    std::jthread stopping([&client] { client->stop(5s); });
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(5s);
    stopping.join();

    client->captureMessage("after stop");
    gate.open();
    client.reset();
    EXPECT_LE(server.requests().size(), 1u);
}

TEST_F(SentryClientTest, EventsBeyondTheQueueAreDropped) {
    platform::ScopedCapturingSystemLog systemLog;
    holdsRequests = true;
    auto client = makeClient(2);
    client->captureMessage("in flight");
    ASSERT_TRUE(gate.waitForEntered(1));
    client->captureMessage("queued 1");
    client->captureMessage("queued 2");
    client->captureMessage("dropped");
    gate.open();
    client->stop(10s);

    std::vector<std::string> messages;
    for (const auto& envelope : envelopes()) {
        messages.push_back(envelope.payload["message"]["formatted"]);
    }
    EXPECT_THAT(messages, testing::ElementsAre("in flight", "queued 1", "queued 2"));
    ASSERT_EQ(systemLog.entries().size(), 1u);
    EXPECT_EQ(systemLog.entries()[0].message, "Error tracking cannot keep up; an event was dropped");
}

TEST_F(SentryClientTest, ARefusedEventIsLoggedWithoutTheDsn) {
    platform::ScopedCapturingSystemLog systemLog;
    auto client = std::make_unique<SentryClient>(
        SentryOptions{"http://public@127.0.0.1:" + std::to_string(server.port()) + "/7", "Dev", "1 Linux",
                      "1"},
        SentryClient::Dependencies{std::make_shared<platform::CurlHttpClient>(),
                                   platform::UUIDGenerator::incrementing(),
                                   platform::DateGenerator::constant(fixedDate), clock});
    client->captureMessage("to a project without an endpoint");
    client->stop(10s);

    ASSERT_EQ(systemLog.entries().size(), 1u);
    EXPECT_EQ(systemLog.entries()[0].message, "Error tracking refused an event with HTTP status 404");
}

// Error tracking watching the exchanges of the process with a web service of its own.
class SentryTracingTest : public SentryClientTest {
protected:
    SentryTracingTest() {
        service.server().Get("/ok", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("fine", "text/plain");
        });
        service.server().Get(R"(/status/(\d+))",
                             [](const httplib::Request& request, httplib::Response& response) {
                                 response.status = std::stoi(request.matches[1]);
                                 response.set_header("Set-Cookie", "session=cookie-secret");
                                 response.set_content("failed", "text/plain");
                             });
        platform::HttpExchangeObserver::install(std::make_shared<SentryHttpObserver>());
    }

    ~SentryTracingTest() override {
        platform::HttpExchangeObserver::install(nullptr);
        SentryClient::setCurrent(nullptr);
    }

    // Starts error tracking with the sampler drawing `traceDraw` every time.
    std::shared_ptr<SentryClient> start(double tracesSampleRate = 1.0, double traceDraw = 0.0) {
        std::shared_ptr<SentryClient> client =
            makeClient(SentryClient::defaultQueueCapacity, tracesSampleRate, traceDraw);
        SentryClient::setCurrent(client);
        return client;
    }

    platform::HttpResponse get(const std::string& path, platform::HttpHeaders headers = {}) {
        return platform::CurlHttpClient().send(
            {.url = service.baseUrl() + path, .headers = std::move(headers)});
    }

    platform::TestHttpServer service;
};

TEST_F(SentryTracingTest, ASampledTransactionArrivesWithASpanForEachExchange) {
    const auto client = start(0.25, 0.1);
    {
        SentryTransaction transaction("Publish to channel", "publish");
        transaction.setTag("channel", "listenbrainz");
        EXPECT_EQ(get("/ok?page=2").status, 200);
        EXPECT_EQ(get("/status/404").status, 404);
    }
    client->stop(10s);

    const auto sent = envelopes();
    ASSERT_EQ(sent.size(), 1u);
    const auto& envelope = sent[0];
    const auto& transaction = envelope.payload;
    EXPECT_EQ(envelope.itemHeader["type"], "transaction");
    EXPECT_EQ(transaction["type"], "transaction");
    EXPECT_EQ(transaction["transaction"], "Publish to channel");
    EXPECT_EQ(transaction["environment"], "Beta");
    EXPECT_EQ(transaction["tags"], json({{"channel", "listenbrainz"}}));
    const auto& trace = transaction["contexts"]["trace"];
    EXPECT_EQ(trace["op"], "publish");
    EXPECT_EQ(trace["status"], "ok");
    EXPECT_EQ(envelope.header["trace"], json({{"trace_id", trace["trace_id"]},
                                              {"public_key", "public"},
                                              {"release", "2.1 (57) Linux"},
                                              {"environment", "Beta"},
                                              {"transaction", "Publish to channel"},
                                              {"sample_rate", "0.25"},
                                              {"sampled", "true"}}));

    const auto& spans = transaction["spans"];
    ASSERT_EQ(spans.size(), 2u);
    const auto url = service.baseUrl() + "/ok";
    EXPECT_EQ(spans[0]["op"], "http.client");
    EXPECT_EQ(spans[0]["description"], "GET " + url);
    EXPECT_EQ(spans[0]["status"], "ok");
    EXPECT_EQ(spans[0]["trace_id"], trace["trace_id"]);
    EXPECT_EQ(spans[0]["parent_span_id"], trace["span_id"]);
    EXPECT_EQ(spans[0]["data"], json({{"url", url},
                                      {"http.request.method", "GET"},
                                      {"http.query", "page=2"},
                                      {"http.response.status_code", 200}}));
    EXPECT_EQ(spans[1]["status"], "not_found");
    EXPECT_NE(spans[0]["span_id"], spans[1]["span_id"]);
    EXPECT_NE(spans[0]["span_id"], trace["span_id"]);
}

TEST_F(SentryTracingTest, ATransactionTheSamplerLeavesOutSendsNothing) {
    const auto client = start(0.25, 0.25);
    {
        SentryTransaction transaction("Enrich track", "enrich");
        EXPECT_EQ(get("/ok").status, 200);
    }
    client->stop(10s);
    EXPECT_THAT(server.requests(), testing::IsEmpty());
}

TEST_F(SentryTracingTest, ExchangesOnAnotherThreadJoinTheTransactionThroughAScope) {
    const auto client = start();
    {
        SentryTransaction transaction("Enrich track", "enrich");
        std::jthread lookup([this, trace = SentryTransaction::current()] {
            const SentryTransaction::Scope scope(trace);
            get("/ok");
        });
        lookup.join();
        transaction.setFailed();
    }
    get("/ok");
    client->stop(10s);

    const auto sent = envelopes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload["spans"].size(), 1u);
    EXPECT_EQ(sent[0].payload["contexts"]["trace"]["status"], "internal_error");
}

TEST_F(SentryTracingTest, AnExchangeThatGetsNoResponseIsAFailedSpanAndNoEvent) {
    std::string closedUrl;
    {
        const platform::TestHttpServer closed;
        closedUrl = closed.baseUrl() + "/gone";
    }
    const auto client = start();
    {
        SentryTransaction transaction("Enrich track", "enrich");
        EXPECT_THROW(platform::CurlHttpClient().send({.url = closedUrl}), platform::HttpError);
    }
    client->stop(10s);

    const auto sent = envelopes();
    ASSERT_EQ(sent.size(), 1u);
    const auto& span = sent[0].payload["spans"][0];
    EXPECT_EQ(span["status"], "internal_error");
    EXPECT_FALSE(span["data"].contains("http.response.status_code"));
}

struct FailedStatusCase {
    int status;
    bool isReported;
};

class SentryFailedRequests : public SentryTracingTest,
                             public testing::WithParamInterface<FailedStatusCase> {};

TEST_P(SentryFailedRequests, OnlyServerErrorsBecomeEvents) {
    const auto client = start();
    const auto status = GetParam().status;
    get("/status/" + std::to_string(status));
    client->stop(10s);

    const auto sent = envelopes();
    if (!GetParam().isReported) {
        EXPECT_THAT(sent, testing::IsEmpty());
        return;
    }
    ASSERT_EQ(sent.size(), 1u);
    const auto& event = sent[0].payload;
    const auto message = "HTTP Client Error with status code: " + std::to_string(status);
    EXPECT_EQ(sent[0].itemHeader["type"], "event");
    EXPECT_EQ(event["level"], "error");
    EXPECT_EQ(event["message"]["formatted"], message);
    EXPECT_EQ(event["exception"]["values"][0]["type"], "HTTPClientError");
    EXPECT_EQ(event["exception"]["values"][0]["value"], message);
    EXPECT_EQ(event["contexts"]["response"]["status_code"], status);
    EXPECT_EQ(event["contexts"]["response"]["body_size"], 6);
    EXPECT_EQ(event["request"]["url"], service.baseUrl() + "/status/" + std::to_string(status));
    EXPECT_EQ(event["request"]["method"], "GET");
}

INSTANTIATE_TEST_SUITE_P(Statuses, SentryFailedRequests,
                         testing::Values(FailedStatusCase{500, true}, FailedStatusCase{503, true},
                                         FailedStatusCase{599, true}, FailedStatusCase{200, false},
                                         FailedStatusCase{404, false}, FailedStatusCase{429, false},
                                         FailedStatusCase{499, false}),
                         [](const auto& info) { return std::to_string(info.param.status); });

TEST_F(SentryTracingTest, SecretsOfAFailedExchangeNeverLeaveTheProcess) {
    const auto client = start();
    {
        SentryTransaction transaction("Publish to channel", "publish");
        client->captureError(std::runtime_error("earlier"), {{"operation", "publish"}});
        const auto authority = "http://user:password-secret@127.0.0.1:" + std::to_string(service.port());
        platform::CurlHttpClient().send(
            {.url = authority + "/status/502?api_key=key-secret&sk=session-secret&page=1",
             .headers = {{"Authorization", "Bearer bearer-secret"}, {"X-Api-Key", "header-secret"}}});
    }
    client->stop(10s);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_THAT(request.body, testing::Not(testing::HasSubstr("-secret")));
    }
    const auto event = parseEnvelope(requests[1].body).payload;
    EXPECT_EQ(event["request"]["url"],
              "http://[Filtered]@127.0.0.1:" + std::to_string(service.port()) + "/status/502");
    EXPECT_EQ(event["request"]["query_string"], "api_key=[Filtered]&sk=[Filtered]&page=1");
    EXPECT_EQ(event["request"]["headers"]["Authorization"], "[Filtered]");
    EXPECT_EQ(event["request"]["headers"]["X-Api-Key"], "[Filtered]");
    EXPECT_EQ(event["contexts"]["response"]["headers"]["Set-Cookie"], "[Filtered]");
    EXPECT_EQ(event["contexts"]["Custom Metadata"]["operation"], "publish");
    const auto transaction = parseEnvelope(requests[2].body).payload;
    EXPECT_EQ(event["contexts"]["trace"]["trace_id"], transaction["contexts"]["trace"]["trace_id"]);
    EXPECT_EQ(transaction["spans"][0]["data"]["http.query"], "api_key=[Filtered]&sk=[Filtered]&page=1");
}

TEST_F(SentryTracingTest, TheServiceFailingItsOwnEnvelopesIsNotReportedToIt) {
    const auto client = start();
    const platform::HttpRequest envelope{
        .method = "POST", .url = "http://127.0.0.1:" + std::to_string(server.port()) + "/api/42/envelope/"};
    const platform::HttpResponse refusal{.status = 503};
    {
        SentryTransaction transaction("Publish to channel", "publish");
        SentryHttpObserver().exchangeEnded({.request = envelope, .response = &refusal});
    }
    client->stop(10s);

    const auto sent = envelopes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_THAT(sent[0].payload["spans"], testing::IsEmpty());
}

TEST(SentryClient, RejectsAnInvalidDsn) {
    EXPECT_THROW(SentryClient(SentryOptions{"nonsense", "Dev", "1", "1"},
                              SentryClient::Dependencies{std::make_shared<platform::CurlHttpClient>(),
                                                         platform::UUIDGenerator::incrementing(),
                                                         platform::DateGenerator::constant(fixedDate),
                                                         std::make_shared<platform::TestClock>()}),
                 std::invalid_argument);
}

} // namespace
} // namespace plintha
