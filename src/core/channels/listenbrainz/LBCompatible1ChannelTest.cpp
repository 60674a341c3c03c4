/*
 * Runs the channel with the live client against two local test servers and checks what arrives
 * there, what is recorded and logged, and what reaches error tracking. The fixture holds the
 * environment, the client override and the servers, and its channel helper builds an instance from
 * an ID, a base URL and a token. A test then queues server answers or moves the clock before it
 * calls the channel, so retries, pauses and failures run through the real request path.
 */
#include "core/channels/listenbrainz/LBCompatible1Channel.h"

#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"
#include "core/channels/scrobbling/testing/ListenBrainzTestServer.h"
#include "core/channels/scrobbling/testing/SampleListens.h"
#include "core/channels/scrobbling/testing/ServiceClientTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Case = ListenBrainzError::Case;
using Level = platform::SystemLogLevel;
using Publication = ChannelTestEnvironment::StoredPublication;

constexpr auto category = LBCompatible1Channel::logCategory;

// Fixes the error type for this file. The qualified call picks the shared helper in orvell, not
// this function of the same name.
template <class Operation>
std::optional<ListenBrainzError> failureOf(Operation&& operation) {
    return orvell::failureOf<ListenBrainzError>(std::forward<Operation>(operation));
}

class LBCompatible1ChannelTest : public testing::Test {
protected:
    LBCompatible1Channel channel(const std::string& instanceID, std::optional<std::string> baseURL,
                                 std::optional<std::string> storedToken, std::string name = "My server") {
        return environment.channel<LBCompatible1Channel>(
            instanceID, baseURL, ChannelTestEnvironment::item("userToken", storedToken), std::move(name));
    }

    ChannelTestEnvironment environment;
    // Members are built in order and destroyed in reverse, so this override starts after the
    // environment and ends before it. Channels take their client on construction and therefore
    // have to be built while it is in force.
    platform::DependencyScope client{[](platform::DependencyValues& values) {
        values.set<LBCompatible1ClientKey>(LBCompatible1ClientKey::liveValue());
    }};
    ListenBrainzTestServer first{"first-token"};
    ListenBrainzTestServer second{"second-token"};
};

TEST_F(LBCompatible1ChannelTest, EveryInstanceSendsToItsOwnServerWhateverTheSharedSettingSays) {
    // The shared setting names the first server throughout, so a channel that read it instead of
    // its own configuration would send the second instance's listens there.
    environment.settings().set("lbCompatible1BaseURL", first.baseUrl());
    // The trailing slash checks that the base URL is trimmed before a path such as
    // "/1/submit-listens" is appended.
    const auto one = channel("lbCompatible", first.baseUrl() + "/", "first-token", "First");
    const auto two = channel("lbCompatible:1A2B", second.baseUrl(), "second-token", "Second");

    one.write(sampleListen(), {});
    two.write(sampleListen(), {});
    two.updateNowPlaying(sampleListen(), {});

    ASSERT_EQ(first.accepted().size(), 1u);
    EXPECT_EQ(first.accepted()[0]["listen_type"], "single");
    ASSERT_EQ(second.accepted().size(), 2u);
    EXPECT_EQ(second.accepted()[1]["listen_type"], "playing_now");
    // Three requests were accepted but only two publications are stored, because Now Playing
    // leaves no record.
    EXPECT_THAT(environment.publications(),
                ElementsAre(Publication{sampleListen().listen.id, ChannelInstanceID{"lbCompatible"}},
                            Publication{sampleListen().listen.id, ChannelInstanceID{"lbCompatible:1A2B"}}));
    EXPECT_THAT(environment.logged(category, Level::info),
                ElementsAre(sampleListenPrefix() + "Scrobbled to First",
                            sampleListenPrefix() + "Scrobbled to Second",
                            sampleListenPrefix() + "Updated Now Playing on Second"));
    EXPECT_THAT(environment.errorHandler().reports(), IsEmpty());
}

TEST_F(LBCompatible1ChannelTest, AFailedWriteIsReportedWithTheInstancesServerThenPassedOn) {
    // The status is queued several times because submissions go through a retrier, which may send
    // the same request again before the failure reaches the channel.
    first.queueAnswers({{503}, {503}, {503}, {503}, {503}});
    const auto publishing = channel("lbCompatible:1A2B", first.baseUrl(), "first-token");

    EXPECT_EQ(failureOf([&] { publishing.write(sampleListen(), {}); })->errorCase(), Case::serviceOffline);

    const auto reports = environment.errorHandler().reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].what, "ListenBrainz service is temporarily offline");
    // The "channel" entry holds the type, "lbCompatible", and not the instance ID
    // "lbCompatible:1A2B"; the base URL is what tells the instances apart here.
    EXPECT_EQ(reports[0].metadata,
              (plintha::ErrorMetadata{{"channel", "lbCompatible"},
                                      {"baseURL", first.baseUrl()},
                                      {"listenID", sampleListen().listen.id.toString()}}));
    EXPECT_THAT(environment.publications(), IsEmpty());
}

TEST_F(LBCompatible1ChannelTest, EachFailureOfTheServerBecomesItsError) {
    // The 429 has to stay last: it starts a pause of 30 seconds on this server, during which write
    // would refuse a later case before its answer was used.
    const std::vector<std::pair<ListenBrainzTestServer::Answer, Case>> cases{
        {{400, {}, R"({"code": 400, "error": "Invalid"})"}, Case::apiError},
        {{401}, Case::invalidToken},
        {{429, {{"Retry-After", "30"}}}, Case::rateLimitExceeded},
    };
    const auto publishing = channel("lbCompatible", first.baseUrl(), "first-token");
    for (const auto& [answer, error] : cases) {
        first.queueAnswers({answer});
        EXPECT_EQ(failureOf([&] { publishing.write(sampleListen(), {}); })->errorCase(), error);
    }
    // The instance's values are rebuilt freely; the pause belongs to the instance's server.
    const auto rebuilt = channel("lbCompatible", first.baseUrl(), "first-token");
    // One second before the pause ends, a newly built channel is still refused, so the pause lives
    // in the client's object for the server and not in the channel.
    environment.client().setNow(ClientTestEnvironment::defaultNow + std::chrono::seconds(29));
    EXPECT_EQ(failureOf([&] { rebuilt.write(sampleListen(), {}); })->errorCase(), Case::rateLimitExceeded);
    // Three cases gave three requests in total, which also shows that none of these statuses was
    // sent a second time by the retrier.
    EXPECT_EQ(first.http().requests().size(), cases.size()) << "refused without a request";

    // At exactly 30 seconds the listen goes out, since the client refuses only while the current
    // time is strictly before the end of the pause.
    environment.client().setNow(ClientTestEnvironment::defaultNow + std::chrono::seconds(30));
    rebuilt.write(sampleListen(), {});
    EXPECT_EQ(first.accepted().size(), 1u);
}

TEST_F(LBCompatible1ChannelTest, AFailedStoreIsReportedAfterTheListenWentOut) {
    environment.failPublicationStore(std::make_exception_ptr(std::runtime_error("disk full")));
    const auto publishing = channel("lbCompatible", first.baseUrl(), "first-token");

    EXPECT_THROW(publishing.write(sampleListen(), {}), std::runtime_error);

    // The server has the listen even though write threw, so a caller that simply repeats the write
    // sends it again.
    EXPECT_EQ(first.accepted().size(), 1u);
    const auto reports = environment.errorHandler().reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].what, "disk full");
    EXPECT_EQ(reports[0].metadata.size(), 3u);
}

TEST_F(LBCompatible1ChannelTest, WithoutServerOrTokenNothingIsSent) {
    // A base URL of white space counts as none, but the report keeps it exactly as configured.
    const auto noServer = channel("lbCompatible", " \n", "first-token");
    EXPECT_FALSE(noServer.isConfigured());
    EXPECT_EQ(failureOf([&] { noServer.write(sampleListen(), {}); })->errorCase(), Case::notConfigured);
    ASSERT_EQ(environment.errorHandler().reports().size(), 1u);
    EXPECT_EQ(environment.errorHandler().reports()[0].metadata.at("baseURL"), " \n");

    // With no "baseURL" key at all the channel falls back to an empty string, which takes the same
    // path to notConfigured and is reported as such.
    const auto noKey = channel("lbCompatible:1A2B", std::nullopt, "first-token");
    EXPECT_EQ(failureOf([&] { noKey.write(sampleListen(), {}); })->errorCase(), Case::notConfigured);
    EXPECT_EQ(environment.errorHandler().reports().at(1).metadata.at("baseURL"), "");

    const auto noToken = channel("lbCompatible:2B3C", first.baseUrl(), std::nullopt);
    EXPECT_FALSE(noToken.isConfigured());
    EXPECT_EQ(failureOf([&] { noToken.write(sampleListen(), {}); })->errorCase(), Case::notAuthenticated);
    // The two reports are those of the two instances without a server; the token is checked before
    // the block that reports failures.
    EXPECT_EQ(environment.errorHandler().reports().size(), 2u) << "a missing token is not reported";
    noToken.updateNowPlaying(sampleListen(), {});

    EXPECT_THAT(first.http().requests(), IsEmpty());
}

TEST_F(LBCompatible1ChannelTest, AnEmptyStoredTokenIsSentForTheServerToJudge) {
    const auto publishing = channel("lbCompatible", first.baseUrl(), "");
    EXPECT_TRUE(publishing.isConfigured());
    // The token item exists, so the channel does not stop at notAuthenticated; the single request
    // shows that invalidToken comes from the server's answer.
    EXPECT_EQ(failureOf([&] { publishing.write(sampleListen(), {}); })->errorCase(), Case::invalidToken);
    EXPECT_EQ(first.http().requests().size(), 1u);
}

// These calls end without an error as well as without a request, so callers need not ask first
// whether the channel supports them.
TEST_F(LBCompatible1ChannelTest, LikeUnlikeAndDeleteDoNothing) {
    const auto publishing = channel("lbCompatible", first.baseUrl(), "first-token");
    publishing.like(sampleListen(), {});
    publishing.unlike(sampleListen(), {});
    publishing.deleteListen(sampleListen(), {});
    EXPECT_THAT(first.http().requests(), IsEmpty());
    EXPECT_EQ(publishing.publishBatchLimit(), std::nullopt);
    const auto actions = publishing.trackActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].id, "scrobble");
}

TEST_F(LBCompatible1ChannelTest, TheDefaultNameComesFromItsSettingUnlessThatIsBlank) {
    EXPECT_EQ(LBCompatible1Channel::defaultDisplayName(), "ListenBrainz-compatible");
    environment.settings().set("lbCompatible1DisplayName", std::string("\n"));
    EXPECT_EQ(LBCompatible1Channel::defaultDisplayName(), "ListenBrainz-compatible");
    environment.settings().set("lbCompatible1DisplayName", std::string("  Koito  "));
    EXPECT_EQ(LBCompatible1Channel::defaultDisplayName(), "  Koito  ");
}

// Adds one condition at a time: nothing stored, then a token alone, then a token with a blank
// server, and finally both. Only the last step is configured, and the token's content plays no
// part in it.
TEST_F(LBCompatible1ChannelTest, TheTypeIsConfiguredByTheSharedServerAndTheDefaultInstancesToken) {
    EXPECT_FALSE(LBCompatible1Channel::isTypeConfigured());
    environment.instanceKeychain("lbCompatible", {{"userToken", ""}});
    EXPECT_FALSE(LBCompatible1Channel::isTypeConfigured());
    environment.settings().set("lbCompatible1BaseURL", std::string("   "));
    EXPECT_FALSE(LBCompatible1Channel::isTypeConfigured());
    environment.settings().set("lbCompatible1BaseURL", std::string("https://lb.example.org"));
    EXPECT_TRUE(LBCompatible1Channel::isTypeConfigured());
}

} // namespace
} // namespace orvell
