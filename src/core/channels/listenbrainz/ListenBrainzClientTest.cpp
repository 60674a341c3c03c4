/*
 * Exercises the ListenBrainz client, its variant that takes a base URL with each call, the
 * credential store of the default instance and the error type they share. The network tests run
 * against ListenBrainzTestServer objects, which give queued answers and keep what they received,
 * so a test can tell a refusal by the server from one made before any request. Failures are turned
 * into values by failureOf, which lets one test go on after several of them. The keychain tests
 * reach one in-memory store both directly and through the client, so they check item names as well
 * as values.
 */
#include "core/channels/listenbrainz/ListenBrainzClient.h"
#include "core/channels/listenbrainz/LBCompatible1Client.h"
#include "core/channels/listenbrainz/ListenBrainzKeychainClient.h"

#include "core/channels/http/testing/ClientTestEnvironment.h"
#include "core/channels/scrobbling/testing/ListenBrainzTestServer.h"
#include "core/channels/scrobbling/testing/SampleListens.h"
#include "core/channels/scrobbling/testing/ServiceClientTesting.h"
#include "core/database/ServiceOrigin.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainKey.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using Case = ListenBrainzError::Case;

template <class Operation>
std::optional<ListenBrainzError> failureOf(Operation&& operation) {
    // The qualified name is needed: a plain failureOf here would find this template first and take
    // ListenBrainzError for its Operation type.
    return orvell::failureOf<ListenBrainzError>(std::forward<Operation>(operation));
}

TEST(ListenBrainzClient, CopiesOfTheClientShareOneSubmissionPause) {
    ClientTestEnvironment environment;
    ListenBrainzTestServer server("token");
    // Copying the client copies its closures, but these go on holding the same ListenBrainzAPI
    // object, which is where the pause is kept.
    const auto client = ListenBrainzClient::forwardingTo(std::make_shared<ListenBrainzAPI>(server.baseUrl()));
    const auto otherCaller = client;
    // One queued answer is enough, because the second submission has to be refused by the pause
    // and not by the server.
    server.queueAnswers({{429, {{"Retry-After", "30"}}}});

    EXPECT_EQ(failureOf([&] { client.submitListen(sampleListen(), "token", {}); })->errorCase(),
              Case::rateLimitExceeded);
    // A different operation on the other copy, so the test also shows that now-playing updates
    // fall under a pause caused by a finished listen.
    EXPECT_EQ(failureOf([&] { otherCaller.submitNowPlaying(sampleListen(), "token", {}); })->errorCase(),
              Case::rateLimitExceeded);
    // Only the first submission was sent; with a pause kept per copy this would be 2.
    EXPECT_EQ(server.http().requests().size(), 1u);
}

TEST(ListenBrainzClient, TheTestValueAnswersWithoutARequest) {
    // No server is set up for this test, since the answers come from the test value itself.
    const auto client = ListenBrainzClientKey::testValue();
    EXPECT_EQ(client.validateToken("token", {}), ListenBrainzClientKey::sampleUsername);
    EXPECT_EQ(client.getFeedback("alice", "mbid", "token", std::nullopt, {}), std::nullopt);
    EXPECT_TRUE(client.fetchRecentListens("alice", 0, 1, 5, "token", {}).empty());
    EXPECT_EQ(client.metadataLookup("A", "B", "token", std::nullopt, {}), std::nullopt);
}

TEST(ListenBrainzClient, ThePublicOriginsCanBeReplacedThroughTheirSettings) {
    const auto settings = platform::dependency<platform::UserDefaultsKey>();
    // The defaults have to be read first, as the same calls answer differently once the settings
    // below are stored.
    EXPECT_EQ(listenBrainzAPIOrigin(), "https://api.listenbrainz.org");
    EXPECT_EQ(listenBrainzWebsiteOrigin(), "https://listenbrainz.org");
    settings->set("listenBrainzAPIOrigin", std::string("http://127.0.0.1:8100"));
    // One space rather than an empty string, so a plain check for emptiness would not pass.
    settings->set("listenBrainzWebsiteOrigin", std::string(" "));
    EXPECT_EQ(listenBrainzAPIOrigin(), "http://127.0.0.1:8100");
    EXPECT_EQ(listenBrainzWebsiteOrigin(), "https://listenbrainz.org") << "a blank setting counts as none";
}

TEST(LBCompatible1Client, EachInstanceSendsToItsOwnServer) {
    ClientTestEnvironment environment;
    ListenBrainzTestServer first("first-token");
    ListenBrainzTestServer second("second-token");
    // One client value serves both servers, because the base URL travels with each call instead of
    // being fixed when the client is made.
    const auto client = LBCompatible1ClientKey::liveValue();

    // The base URL ends in a slash here and does not in the next call; the submission has to
    // arrive with either form.
    client.submitListen(sampleListen(), "first-token", first.baseUrl() + "/", {});
    client.submitNowPlaying(sampleListen(), "second-token", second.baseUrl(), {});

    // ASSERT instead of EXPECT ends the test here when nothing arrived, before element 0 of an
    // empty list is read.
    ASSERT_EQ(first.accepted().size(), 1u);
    EXPECT_EQ(first.accepted()[0]["listen_type"], "single");
    ASSERT_EQ(second.accepted().size(), 1u);
    EXPECT_EQ(second.accepted()[0]["listen_type"], "playing_now");
}

TEST(LBCompatible1Client, ABlankBaseURLFailsBeforeAnyRequest) {
    const auto client = LBCompatible1ClientKey::liveValue();
    // Empty, spaces only, and a mix with line break and tab all count as blank.
    for (const std::string blank : {"", "   ", " \n\t"}) {
        // A token check, a submission and a deletion are tried, so the rule is seen to hold beyond
        // submissions. The expected case is notConfigured, not networkError, because no request is
        // attempted.
        EXPECT_EQ(failureOf([&] { client.validateToken("token", blank, {}); })->errorCase(),
                  Case::notConfigured);
        EXPECT_EQ(failureOf([&] { client.submitListen(sampleListen(), "token", blank, {}); })->errorCase(),
                  Case::notConfigured);
        EXPECT_EQ(
            failureOf([&] { client.deleteListen(1, "msid", "token", std::nullopt, blank, {}); })->errorCase(),
            Case::notConfigured);
    }
}

// The pause a server asks for holds for every later call to it, through any copy of the client,
// until it has passed; another server is not held up by it.
TEST(LBCompatible1Client, ARateLimitPausesEveryLaterSubmissionToThatServer) {
    ClientTestEnvironment environment;
    ListenBrainzTestServer limited("token");
    ListenBrainzTestServer other("token");
    // The pause runs from defaultNow for 600 seconds, so 599 seconds later is still inside it and
    // 600 is the first moment outside.
    limited.queueAnswers({{429, {{"Retry-After", "600"}}}});
    const auto client = LBCompatible1ClientKey::liveValue();
    const auto copy = client;

    EXPECT_EQ(
        failureOf([&] { client.submitListen(sampleListen(), "token", limited.baseUrl(), {}); })->errorCase(),
        Case::rateLimitExceeded);
    // One second before the end, which would expose a pause that is cut short.
    environment.setNow(ClientTestEnvironment::defaultNow + std::chrono::seconds(599));
    EXPECT_EQ(
        failureOf([&] { copy.submitListen(sampleListen(), "token", limited.baseUrl(), {}); })->errorCase(),
        Case::rateLimitExceeded);
    EXPECT_EQ(failureOf([&] {
                  copy.submitNowPlaying(sampleListen(), "token", limited.baseUrl(), {});
              })->errorCase(),
              Case::rateLimitExceeded);
    EXPECT_EQ(limited.http().requests().size(), 1u) << "refused without a request";
    // The clock still stands at 599 seconds, inside the first server's pause, when this submission
    // goes through.
    client.submitListen(sampleListen(), "token", other.baseUrl(), {});
    EXPECT_EQ(other.accepted().size(), 1u);

    // The end of the pause is exclusive: at exactly 600 seconds submissions are sent again.
    environment.setNow(ClientTestEnvironment::defaultNow + std::chrono::seconds(600));
    copy.submitListen(sampleListen(), "token", limited.baseUrl(), {});
    // The queue held a single 429, so this submission is taken normally. The one answered with 429
    // does not count as accepted, which is why the size is 1 and not 2.
    EXPECT_EQ(limited.accepted().size(), 1u);
}

// Gives each test the client together with the keychain behind it, so a test can plant or inspect
// items without going through the client. GoogleTest builds a new fixture object for each test.
class ListenBrainzKeychainClientTest : public testing::Test {
protected:
    // The cast gives a usable pointer only while the keychain dependency is an InMemoryKeychain;
    // the tests here rely on that.
    std::shared_ptr<platform::InMemoryKeychain> keychain =
        std::dynamic_pointer_cast<platform::InMemoryKeychain>(platform::dependency<platform::KeychainKey>());
    ListenBrainzKeychainClient client = ListenBrainzKeychainClientKey::liveValue();
    // Written out in full instead of being taken from the code under test, so a changed service
    // name, under which stored credentials would no longer be found, fails a test.
    const std::string service = "co.tavrin.Orvell.channel.listenbrainz";
};

TEST_F(ListenBrainzKeychainClientTest, KeepsTheDefaultInstancesItems) {
    client.setUserToken("token-1");
    client.setUsername("alice");

    // Reading the raw item pins the service and the key name; a round trip through the client
    // alone would pass with any names.
    EXPECT_EQ(keychain->get(service, "userToken"), "token-1");
    EXPECT_EQ(client.userToken(), "token-1");
    EXPECT_EQ(client.username(), "alice");
    EXPECT_TRUE(client.isAuthenticated());
}

TEST_F(ListenBrainzKeychainClientTest, AnEmptyStoredTokenStillCountsAsAuthenticated) {
    keychain->set(service, "userToken", "");
    EXPECT_TRUE(client.isAuthenticated());
    // The empty text has to come back as "" and not as std::nullopt, which would mean that no
    // token is stored.
    EXPECT_EQ(client.userToken(), "");
}

TEST_F(ListenBrainzKeychainClientTest, TheLegacyStoreIsTheOneOfTheTimeBeforeInstances) {
    keychain->set("co.tavrin.Orvell.ListenBrainz", "username", "old-alice");
    EXPECT_EQ(listenBrainzLegacyKeychain().service(), "co.tavrin.Orvell.ListenBrainz");
    EXPECT_EQ(listenBrainzLegacyKeychain().string("username"), "old-alice");
    // The old item is no fallback: the client looks only under its own service, so the name stored
    // above stays invisible to it.
    EXPECT_EQ(client.username(), std::nullopt);
}

TEST_F(ListenBrainzKeychainClientTest, AnotherInstancesItemsAreNotItsOwn) {
    // This service differs from the default one only by the suffix ":1A2B", so a lookup by prefix
    // would wrongly find the token.
    keychain->set("co.tavrin.Orvell.channel.listenbrainz:1A2B", "userToken", "token-2");
    EXPECT_FALSE(client.isAuthenticated());
    EXPECT_EQ(client.userToken(), std::nullopt);
}

TEST_F(ListenBrainzKeychainClientTest, ClearingRemovesBothItemsAndNeverFails) {
    // The store is still empty here, which shows that deleting absent items is no error.
    client.clear();
    client.setUserToken("token-1");
    client.setUsername("alice");
    client.clear();
    EXPECT_EQ(client.userToken(), std::nullopt);
    EXPECT_EQ(client.username(), std::nullopt);

    // From here on the keychain fails. Clearing stays quiet and reads answer as if nothing were
    // stored, but a write throws, so the caller learns that the token was not saved.
    keychain->setFailure(platform::KeychainErrorCode::unavailable);
    EXPECT_NO_THROW(client.clear());
    EXPECT_EQ(client.userToken(), std::nullopt);
    EXPECT_FALSE(client.isAuthenticated());
    EXPECT_THROW(client.setUserToken("token-1"), platform::KeychainError);
}

TEST(ListenBrainzError, OnlyTheRateLimitCaseIsARateLimit) {
    const auto transport =
        HttpRequestError::transport(platform::HttpError(platform::HttpErrorCode::timedOut));
    EXPECT_TRUE(ListenBrainzError(Case::rateLimitExceeded).isRateLimited());
    // The error's case decides, not the status: an apiError that carries 429 is still an apiError.
    EXPECT_FALSE(ListenBrainzError::apiError(429, "Too Many Requests").isRateLimited());
    EXPECT_FALSE(ListenBrainzError(Case::serviceOffline).isRateLimited());
    EXPECT_FALSE(ListenBrainzError::networkError(transport).isRateLimited());
}

// The Rocksky errors share these cases and classify alike; an apiError without a status (-1) is
// how Rocksky reports a request that got no answer.
TEST(ListenBrainzError, PassingFaultsAreRetriedWhileRefusalsAndSetUpFaultsStopTheEntry) {
    using enum PublishFailureKind;
    const auto transport =
        HttpRequestError::transport(platform::HttpError(platform::HttpErrorCode::networkConnectionLost));
    // For apiError the status decides: 501, 408 and -1 are retried, while 400 and 413 are
    // permanent. The set-up cases wait for the user, and so does invalidResponse, whose message
    // asks to verify the base URL.
    expectFailureKinds<ListenBrainzError>({
        {ListenBrainzError::networkError(transport), retry},
        {ListenBrainzError(Case::serviceOffline), retry},
        {ListenBrainzError::apiError(501, "Not Implemented"), retry},
        {ListenBrainzError::apiError(408, "Request Timeout"), retry},
        {ListenBrainzError::apiError(-1, "no answer"), retry},
        {ListenBrainzError(Case::rateLimitExceeded), rateLimited},
        {ListenBrainzError::apiError(400, "Invalid listen"), permanent},
        {ListenBrainzError::apiError(413, "Payload Too Large"), permanent},
        {ListenBrainzError(Case::invalidToken), needsUser},
        {ListenBrainzError(Case::notAuthenticated), needsUser},
        {ListenBrainzError(Case::notConfigured), needsUser},
        {ListenBrainzError(Case::invalidResponse), needsUser},
    });
}

TEST(ListenBrainzError, EveryCaseHasItsKeyAndEnglishText) {
    const auto transport =
        HttpRequestError::transport(platform::HttpError(platform::HttpErrorCode::timedOut));
    // The texts are compared with their placeholders filled in. An empty API message leaves the
    // colon and space at the end, as in the first row. The key need not repeat the case name:
    // rateLimitExceeded uses "rateLimited".
    expectErrorTexts<ListenBrainzError>({
        {ListenBrainzError::apiError(404, ""), "channel.error.listenBrainz.apiError",
         "ListenBrainz API error 404: "},
        {ListenBrainzError::networkError(transport), "channel.error.listenBrainz.networkError",
         "Network error: The request timed out."},
        {ListenBrainzError(Case::notConfigured), "channel.error.listenBrainz.notConfigured",
         "ListenBrainz-compatible channel has not been configured"},
        {ListenBrainzError(Case::notAuthenticated), "channel.error.listenBrainz.notAuthenticated",
         "Not authenticated with ListenBrainz"},
        {ListenBrainzError(Case::invalidToken), "channel.error.listenBrainz.invalidToken",
         "ListenBrainz token is invalid"},
        {ListenBrainzError(Case::rateLimitExceeded), "channel.error.listenBrainz.rateLimited",
         "ListenBrainz rate limit exceeded"},
        {ListenBrainzError(Case::serviceOffline), "channel.error.listenBrainz.serviceOffline",
         "ListenBrainz service is temporarily offline"},
        {ListenBrainzError(Case::invalidResponse), "channel.error.listenBrainz.invalidResponse",
         "The server returned an unexpected response. Verify the API Base URL is correct and points to a "
         "ListenBrainz-compatible endpoint."},
    });
}

TEST(ListenBrainzError, NetworkErrorsAreEqualWhateverTheirCause) {
    const auto timedOut = HttpRequestError::transport(platform::HttpError(platform::HttpErrorCode::timedOut));
    const auto lost =
        HttpRequestError::transport(platform::HttpError(platform::HttpErrorCode::networkConnectionLost));
    EXPECT_EQ(ListenBrainzError::networkError(timedOut), ListenBrainzError::networkError(lost));
    EXPECT_EQ(ListenBrainzError::apiError(400, "a"), ListenBrainzError::apiError(400, "a"));
    // Same case and status, so the message alone makes these two unequal.
    EXPECT_NE(ListenBrainzError::apiError(400, "a"), ListenBrainzError::apiError(400, "b"));
    EXPECT_NE(ListenBrainzError::apiError(400, "a"), ListenBrainzError(Case::invalidToken));
}

} // namespace
} // namespace orvell
