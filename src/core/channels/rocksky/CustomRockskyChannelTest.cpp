/*
 * Runs CustomRockskyChannel through its live client against two local test servers, each with its
 * own token. The fixture supplies the environment that captures logs, publications and error
 * reports, and the tests compare these with what the servers received. Covered are the separation
 * of instances, the reporting of failures, the order of the checks before a request, and the
 * operations that do nothing.
 */
#include "core/channels/rocksky/CustomRockskyChannel.h"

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
using Case = RockskyError::Case;
using Level = platform::SystemLogLevel;
using Publication = ChannelTestEnvironment::StoredPublication;

constexpr auto category = CustomRockskyChannel::logCategory;

// Fixes the error type, so that the tests can pass just the operation; the qualified name inside
// avoids a call to this template itself.
template <class Operation>
std::optional<RockskyError> failureOf(Operation&& operation) {
    return orvell::failureOf<RockskyError>(std::forward<Operation>(operation));
}

class CustomRockskyChannelTest : public testing::Test {
protected:
    // An empty optional leaves out the server or the token altogether, which the tests keep apart
    // from a blank or empty value.
    CustomRockskyChannel channel(const std::string& instanceID, std::optional<std::string> baseURL,
                                 std::optional<std::string> storedToken, std::string name = "My Rocksky") {
        return environment.channel<CustomRockskyChannel>(
            instanceID, baseURL, ChannelTestEnvironment::item("userToken", storedToken), std::move(name));
    }

    ChannelTestEnvironment environment;
    // Puts the live client in force, so that the calls go through RockskyAPI and reach the servers
    // below. Channels take their dependencies when they are constructed, so this scope must exist
    // before channel() is called.
    platform::DependencyScope client{[](platform::DependencyValues& values) {
        values.set<CustomRockskyClientKey>(CustomRockskyClientKey::liveValue());
    }};
    ListenBrainzTestServer first{"first-token"};
    ListenBrainzTestServer second{"second-token"};
};

TEST_F(CustomRockskyChannelTest, TwoInstancesPublishIndependentlyToTheirOwnServers) {
    const auto one = channel("customRocksky:0A0A", first.baseUrl(), "first-token", "Home");
    const auto two = channel("customRocksky:1B1B", second.baseUrl(), "second-token", "Club");

    // Each instance does something different, so a listen sent to the wrong server shows up in the
    // type that this server accepted.
    one.write(sampleListen(), {});
    two.updateNowPlaying(sampleListen(), {});

    ASSERT_EQ(first.accepted().size(), 1u);
    EXPECT_EQ(first.accepted()[0]["listen_type"], "single");
    ASSERT_EQ(second.accepted().size(), 1u);
    EXPECT_EQ(second.accepted()[0]["listen_type"], "playing_now");
    // Only the written listen is recorded; now playing leaves no publication.
    EXPECT_THAT(environment.publications(),
                ElementsAre(Publication{sampleListen().listen.id, ChannelInstanceID{"customRocksky:0A0A"}}));
    EXPECT_THAT(environment.logged(category, Level::info),
                ElementsAre(sampleListenPrefix() + "Scrobbled to Home",
                            sampleListenPrefix() + "Updated Now Playing on Club"));
}

TEST_F(CustomRockskyChannelTest, AFailedWriteIsReportedWithItsThreeEntriesThenPassedOn) {
    // Submissions are retried after a 429, so a single refusal might be overcome; five in a row
    // make the write fail for good.
    first.queueAnswers({{429}, {429}, {429}, {429}, {429}});
    const auto publishing = channel("customRocksky:0A0A", first.baseUrl(), "first-token");

    const auto error = failureOf([&] { publishing.write(sampleListen(), {}); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), Case::rateLimitExceeded);
    EXPECT_TRUE(isRateLimitRefusal(*error));
    const auto reports = environment.errorHandler().reports();
    // One report for the whole write, however many attempts the client made.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].metadata,
              (plintha::ErrorMetadata{{"channel", "customRocksky"},
                                      {"baseURL", first.baseUrl()},
                                      {"listenID", sampleListen().listen.id.toString()}}));
    EXPECT_THAT(environment.publications(), IsEmpty());

    // The server accepts again from here on, so the next failure comes from storing the
    // publication.
    environment.failPublicationStore(std::make_exception_ptr(std::runtime_error("disk full")));
    EXPECT_THROW(publishing.write(sampleListen(), {}), std::runtime_error);
    // An error that is no RockskyError is reported too, and it reaches the caller with its own
    // type.
    EXPECT_EQ(environment.errorHandler().reports().size(), 2u);
    EXPECT_EQ(environment.errorHandler().reports()[1].what, "disk full");
}

TEST_F(CustomRockskyChannelTest, TheTokenIsCheckedBeforeTheServerAndNeitherFailureIsReported) {
    // Both the token and the server are missing, so the error shows which one is checked first.
    EXPECT_EQ(failureOf([&] {
                  channel("customRocksky:0A0A", std::nullopt, std::nullopt).write(sampleListen(), {});
              }),
              RockskyError(Case::notAuthenticated));
    // A server made up of blanks counts as none, even though the configuration holds a value.
    const auto blank = channel("customRocksky:1B1B", " \n\t", "first-token");
    EXPECT_FALSE(blank.isConfigured());
    EXPECT_EQ(failureOf([&] { blank.write(sampleListen(), {}); }), RockskyError(Case::notConfigured));
    // Neither call may throw: the first instance lacks a server, the second a token.
    blank.updateNowPlaying(sampleListen(), {});
    channel("customRocksky:2C2C", first.baseUrl(), std::nullopt).updateNowPlaying(sampleListen(), {});

    EXPECT_THAT(first.http().requests(), IsEmpty());
    EXPECT_THAT(environment.errorHandler().reports(), IsEmpty());
}

TEST_F(CustomRockskyChannelTest, AStoredTokenThatCouldForgeHeadersIsRefusedBeforeAnyRequest) {
    // The line break would start a header of its own if the token were copied into the request as
    // it is.
    const auto forged = channel("customRocksky:0A0A", first.baseUrl(), "first-token\nX-Injected: 1");
    EXPECT_EQ(failureOf([&] { forged.write(sampleListen(), {}); }), RockskyError(Case::invalidToken));
    // Now playing stays silent only when the token is missing; one that is present but unusable
    // throws.
    EXPECT_EQ(failureOf([&] { forged.updateNowPlaying(sampleListen(), {}); }),
              RockskyError(Case::invalidToken));
    EXPECT_THAT(first.http().requests(), IsEmpty());
}

TEST_F(CustomRockskyChannelTest, AnswersForTheTypeAndTheInstance) {
    EXPECT_EQ(CustomRockskyChannel::defaultDisplayName(), "Custom Rocksky instance");
    // Even an item stored for the bare type does not make the type configured.
    environment.instanceKeychain("customRocksky", {{"userToken", "t"}});
    EXPECT_FALSE(CustomRockskyChannel::isTypeConfigured());
    // The empty string is a stored token, unlike an absent one, and the blanks around the server
    // are tolerated.
    const auto configured = channel("customRocksky:0A0A", " " + first.baseUrl() + " ", "");
    EXPECT_TRUE(configured.isConfigured()) << "blanks around the server and an empty token count";
    // These calls have nothing to do on such a server; the check below makes sure that they send
    // no request.
    configured.like(sampleListen(), {});
    configured.unlike(sampleListen(), {});
    configured.deleteListen(sampleListen(), {});
    EXPECT_THAT(first.http().requests(), IsEmpty());
    const auto actions = configured.trackActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].id, "scrobble");
}

} // namespace
} // namespace orvell
