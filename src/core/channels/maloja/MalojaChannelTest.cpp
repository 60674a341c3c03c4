/*
 * Tests MalojaChannel from its stored settings down to the requests a local test server receives.
 * The fixture puts a real MalojaAPI behind the client dependency, so writing a listen runs the
 * payload, HTTP and error code together. The tests then compare the server's requests, the stored
 * publications and the log. They also cover missing settings, operations Maloja lacks, and when a
 * type or an instance counts as configured.
 */
#include "core/channels/maloja/MalojaChannel.h"

#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"
#include "core/channels/scrobbling/testing/MalojaTestServer.h"
#include "core/channels/scrobbling/testing/SampleListens.h"
#include "core/channels/scrobbling/testing/ServiceClientTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using nlohmann::json;
using testing::ElementsAre;
using testing::IsEmpty;
using Case = MalojaError::Case;
using Answer = MalojaTestServer::Answer;
using Publication = ChannelTestEnvironment::StoredPublication;

const std::string apiKey = "maloja-key";

template <class Operation>
std::optional<MalojaError> failureOf(Operation&& operation) {
    return orvell::failureOf<MalojaError>(std::forward<Operation>(operation));
}

class MalojaChannelTest : public testing::Test {
protected:
    // Builds a channel from a server address and a stored key, either of which may be absent. The
    // default instance ID is the plain "maloja".
    MalojaChannel channel(std::optional<std::string> baseURL, std::optional<std::string> storedKey,
                          const std::string& instanceID = "maloja") {
        return environment.channel<MalojaChannel>(instanceID, baseURL,
                                                  ChannelTestEnvironment::item("apiKey", storedKey));
    }

    // The order matters: the environment is set up before the client scope below creates a
    // MalojaAPI, which reads the clock dependency. That scope in turn has to be in force before a
    // test builds a channel, because the channel takes its client on construction.
    ChannelTestEnvironment environment;
    MalojaTestServer server{apiKey};
    platform::DependencyScope client{[](platform::DependencyValues& values) {
        values.set<MalojaClientKey>(MalojaClient::forwardingTo(std::make_shared<MalojaAPI>()));
    }};
};

TEST_F(MalojaChannelTest, WritingScrobblesTheListenAndStoresThePublication) {
    auto listen = sampleListen();
    listen.track.duration = 215.9;

    channel(server.baseUrl(), apiKey).write(listen, {});

    ASSERT_EQ(server.requests().size(), 1u);
    // Parsed JSON is compared, so field order does not count here. The sample listen has no album,
    // and 215.9 seconds arrive as 215.
    EXPECT_EQ(json::parse(server.requests()[0].body),
              json::parse(R"({"key": "maloja-key", "artists": ["Massive Attack"], "title": "Teardrop",
                              "length": 215, "time": 1700000000})"));
    EXPECT_THAT(environment.publications(),
                ElementsAre(Publication{listen.listen.id, ChannelInstanceID{"maloja"}}));
    EXPECT_THAT(environment.logged(MalojaChannel::logCategory, platform::SystemLogLevel::info),
                ElementsAre("[" + listen.listen.id.toString() + "] Scrobbled to Maloja"));
}

// `storedKey` defaults to the key the server accepts, so only the row about a wrong key has to set
// it.
struct FailureCase {
    std::string name;
    std::vector<Answer> answers;
    MalojaError error;
    std::string storedKey = apiKey;
};

// No row may leave a publication behind, which the check after the loop confirms for all of them
// at once.
TEST_F(MalojaChannelTest, EachFailureOfTheServerBecomesItsErrorAndNothingIsStored) {
    const auto offline = MalojaError(Case::serviceOffline);
    // The offline row mixes 503, 500, 502 and 504 to show that each is retried; the error comes
    // after the fifth answer.
    const std::vector<FailureCase> cases{
        {"wrong key", {}, MalojaError(Case::invalidApiKey), "wrong"},
        {"bad request",
         {{400, "{}"}},
         MalojaError::apiError(400, "Response status code was unacceptable: 400.")},
        {"failure in a successful answer",
         {{200, R"({"status": "error", "error": {"type": "duplicate", "desc": "Already scrobbled"}})"}},
         MalojaError::apiError(0, "Already scrobbled")},
        {"rate limited after the retries",
         {{429, ""}, {429, ""}, {429, ""}, {429, ""}, {429, ""}},
         MalojaError(Case::rateLimitExceeded)},
        {"offline after the retries", {{503, ""}, {500, ""}, {502, ""}, {504, ""}, {503, ""}}, offline},
    };
    for (const auto& testCase : cases) {
        server.queue(testCase.answers);
        const auto error =
            failureOf([&] { channel(server.baseUrl(), testCase.storedKey).write(sampleListen(), {}); });
        EXPECT_EQ(error, testCase.error) << testCase.name;
        // isRateLimitRefusal must hold for the rate-limit row and for no other. The test on
        // `error` first avoids dereferencing an empty optional.
        EXPECT_EQ(error && isRateLimitRefusal(*error), testCase.error.errorCase() == Case::rateLimitExceeded)
            << testCase.name;
    }
    EXPECT_THAT(environment.publications(), IsEmpty());
}

TEST_F(MalojaChannelTest, TheServerIsCheckedBeforeTheKeyAndNothingIsSentWithoutEither) {
    // A server setting of nothing but whitespace counts as missing. The key is missing as well, so
    // notConfigured proves which check comes first.
    EXPECT_EQ(failureOf([&] { channel(" \t\n", std::nullopt).write(sampleListen(), {}); }),
              MalojaError(Case::notConfigured));
    EXPECT_EQ(failureOf([&] { channel(std::nullopt, apiKey).write(sampleListen(), {}); }),
              MalojaError(Case::notConfigured));
    EXPECT_EQ(failureOf([&] { channel(server.baseUrl(), std::nullopt).write(sampleListen(), {}); }),
              MalojaError(Case::notAuthenticated));
    EXPECT_THAT(server.requests(), IsEmpty());
}

// These calls must return quietly without a request, even with a valid server and key.
TEST_F(MalojaChannelTest, NowPlayingLikeUnlikeAndDeleteSendNothing) {
    const auto publishing = channel(server.baseUrl(), apiKey);
    publishing.updateNowPlaying(sampleListen(), {});
    publishing.like(sampleListen(), {});
    publishing.unlike(sampleListen(), {});
    publishing.deleteListen(sampleListen(), {});
    EXPECT_THAT(server.requests(), IsEmpty());
    const auto actions = publishing.trackActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].id, "scrobble");
}

// The steps depend on each other: the type is unconfigured until the first channel() call stores a
// key, and the later checks rely on that key being there.
TEST_F(MalojaChannelTest, TheTypeNeedsOnlyTheKeyWhileAnInstanceAlsoNeedsItsServer) {
    EXPECT_EQ(MalojaChannel::defaultDisplayName(), "Maloja");
    EXPECT_FALSE(MalojaChannel::isTypeConfigured());
    const auto withoutServer = channel(std::nullopt, "");
    EXPECT_TRUE(MalojaChannel::isTypeConfigured()) << "an empty key counts";
    // The same stored key satisfies the type but not this instance, which has no server.
    EXPECT_FALSE(withoutServer.isConfigured());
    EXPECT_TRUE(channel(server.baseUrl(), "").isConfigured());
    // A second instance with a server but no key stays unconfigured, so it does not borrow the key
    // stored for "maloja".
    EXPECT_FALSE(channel(server.baseUrl(), std::nullopt, "maloja:1A2B").isConfigured());
}

} // namespace
} // namespace orvell
