#include "plintha/errortracking/SentryClient.h"

#include "platform/concurrency/TestClock.h"
#include "platform/http/CurlHttpClient.h"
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

    std::unique_ptr<SentryClient> makeClient(std::size_t capacity = SentryClient::defaultQueueCapacity) {
        return std::make_unique<SentryClient>(
            SentryOptions{dsn(), "Beta", "2.1 (57) Linux", "57"},
            SentryClient::Dependencies{std::make_shared<platform::CurlHttpClient>(),
                                       platform::UUIDGenerator::incrementing(),
                                       platform::DateGenerator::constant(fixedDate), clock},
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
