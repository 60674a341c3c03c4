#include "core/publishing/PublishingService.h"

#include "core/channels/http/testing/RecordingClock.h"
#include "core/channels/listenbrainz/LBCompatible1Client.h"
#include "core/publishing/testing/PublishingServiceFixture.h"
#include "platform/http/testing/TestHttpServer.h"
#include "plintha/errortracking/testing/SentryTestServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvell {
namespace {

using namespace std::chrono_literals;

// A ListenBrainz-compatible server on 127.0.0.1 that answers every submission with 500 while it is
// down, counting them, and accepts it otherwise, counting each listen it accepted by its time.
class FlakyListenServer {
public:
    FlakyListenServer() {
        server_.server().Post("/1/submit-listens",
                              [this](const httplib::Request& request, httplib::Response& response) {
                                  if (isDown) {
                                      ++refused;
                                      response.status = 500;
                                      return;
                                  }
                                  const auto body = nlohmann::json::parse(request.body);
                                  if (body["listen_type"] == "single") {
                                      std::lock_guard lock(mutex_);
                                      ++accepted_[body["payload"][0]["listened_at"].get<std::int64_t>()];
                                  }
                                  response.set_content(R"({"status": "ok"})", "application/json");
                              });
    }

    std::string baseUrl() const { return server_.baseUrl(); }
    // How often each listen, by its time, was accepted.
    std::map<std::int64_t, int> accepted() const {
        std::lock_guard lock(mutex_);
        return accepted_;
    }

    std::atomic<bool> isDown = false;
    std::atomic<int> refused = 0;

private:
    mutable std::mutex mutex_;
    std::map<std::int64_t, int> accepted_;
    platform::TestHttpServer server_;
};

// A ListenBrainz-compatible instance that sends through the live client to one server and stores
// its publication as the real channel does.
class ServerChannel final : public OutputChannel {
public:
    ServerChannel(LBCompatible1Client client, std::string baseURL, ChannelPublicationPersistence publications)
        : OutputChannel(ChannelInstanceID{"lbCompatible"}, "My server", {{"baseURL", baseURL}}),
          client_(std::move(client)), baseURL_(std::move(baseURL)), publications_(std::move(publications)) {}

    ChannelType channelType() const override { return ChannelType::lbCompatible; }
    bool isConfigured() const override { return true; }
    std::vector<ChannelTrackAction> trackActions() const override { return {}; }
    void write(const TrackWithContext& track, std::stop_token stop) const override {
        client_.submitListen(track, "token", baseURL_, stop);
        publications_.store(track.listen.id, instanceID(), std::nullopt, std::nullopt);
    }

private:
    LBCompatible1Client client_;
    std::string baseURL_;
    ChannelPublicationPersistence publications_;
};

class PublishingOutageTest : public testing::PublishingServiceTest {
protected:
    // One minute on, for the cycles' clock and for the listens' dates alike.
    void nextMinute() {
        now += 1min;
        nextCycle();
    }

    FlakyListenServer server;
};

// The server is down for ten minutes; listens recognised before and during that time, and one
// whose send a quit broke off, all reach it once it is back, each exactly once.
TEST_F(PublishingOutageTest, EveryListenOfAnOutageIsPublishedOnceTheServerIsBack) {
    const auto client = LBCompatible1ClientKey::liveValue();
    {
        // The retries within an attempt wait on a clock of their own that never holds them up, so
        // the cycles' clock alone counts the outage's minutes. The server's API object is made now.
        const platform::DependencyScope httpClock([](platform::DependencyValues& values) {
            values.set<platform::ClockKey>(std::make_shared<RecordingClock>());
        });
        client.submitNowPlaying({}, "token", server.baseUrl(), {});
    }
    const auto channel = std::make_shared<ServerChannel>(client, server.baseUrl(), publications);
    addChannel(channel);
    std::vector<std::int64_t> listenTimes;
    const auto recognise = [&](std::uint8_t number, std::chrono::seconds ago) {
        const auto listen = addListen(number, addTrack(number), now - ago);
        service().enqueue(listen.id, ListenSource::localRecognition);
        listenTimes.push_back(
            std::chrono::duration_cast<std::chrono::seconds>(listen.recognizedAt.time_since_epoch()).count());
    };
    recognise(1, 400s);
    server.isDown = true;

    service().start();
    waitForCycle();
    for (std::uint8_t minute = 1; minute <= 10; ++minute) {
        recognise(minute + 1, 0s);
        if (minute == 5) {
            // Quit mid-send: the entry is left in flight, and the next start finds it so.
            endService();
            database.queue().write([](platform::Database& db) {
                db.execute("UPDATE channel_outbox SET status = 'inFlight' WHERE rowid = 1");
            });
            service().start();
            waitForCycle();
        }
        nextMinute();
    }
    EXPECT_TRUE(server.accepted().empty());
    EXPECT_GT(server.refused, 0);
    for (const auto& entry : database.fetchAll<ChannelOutbox>())
        EXPECT_NE(entry.status, OutboxStatus::failed);

    server.isDown = false;
    for (int minute = 11; minute <= 20; ++minute)
        nextMinute();

    std::map<std::int64_t, int> once;
    for (const auto time : listenTimes)
        once[time] = 1;
    EXPECT_EQ(server.accepted(), once);
    for (const auto& entry : database.fetchAll<ChannelOutbox>())
        EXPECT_EQ(entry.status, OutboxStatus::completed);
}

// Error tracking on, as a beta records it, against a server of its own.
class PublishingTracesTest : public PublishingOutageTest {
protected:
    plintha::SentryTestServer tracking{now};
};

TEST_F(PublishingTracesTest, APublicationIsTracedWithItsRequestAndTheServersFailureReported) {
    const auto client = [baseURL = server.baseUrl()] {
        // Retries within an attempt must not wait on the cycles' clock.
        const platform::DependencyScope httpClock([](platform::DependencyValues& values) {
            values.set<platform::ClockKey>(std::make_shared<RecordingClock>());
        });
        auto client = LBCompatible1ClientKey::liveValue();
        client.submitNowPlaying({}, "token", baseURL, {});
        return client;
    }();
    addChannel(std::make_shared<ServerChannel>(client, server.baseUrl(), publications));
    server.isDown = true;
    service().enqueue(addListen(1, addTrack(1), now - 400s).id, ListenSource::localRecognition);

    service().start();
    waitForCycle();
    endService();

    const auto items = tracking.sentItems();
    ASSERT_EQ(items.count("transaction"), 1u);
    const auto& transaction = items.find("transaction")->second;
    EXPECT_EQ(transaction["transaction"], "Publish to channel");
    EXPECT_EQ(transaction["contexts"]["trace"]["op"], "publish");
    EXPECT_EQ(transaction["contexts"]["trace"]["status"], "internal_error");
    EXPECT_EQ(transaction["tags"]["instanceID"], "lbCompatible");
    ASSERT_FALSE(transaction["spans"].empty());
    for (const auto& span : transaction["spans"]) {
        EXPECT_EQ(span["op"], "http.client");
        EXPECT_EQ(span["description"], "POST " + server.baseUrl() + "/1/submit-listens");
        EXPECT_EQ(span["data"]["http.response.status_code"], 500);
    }
    const auto events = items.equal_range("event");
    ASSERT_EQ(std::distance(events.first, events.second), std::ssize(transaction["spans"]));
    for (auto event = events.first; event != events.second; ++event) {
        EXPECT_EQ(event->second["exception"]["values"][0]["type"], "HTTPClientError");
        EXPECT_EQ(event->second["request"]["headers"]["Authorization"], "[Filtered]");
        EXPECT_EQ(event->second["contexts"]["trace"]["trace_id"],
                  transaction["contexts"]["trace"]["trace_id"]);
    }
}

} // namespace
} // namespace orvell
