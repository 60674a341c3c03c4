/*
 * Runs the account store, the pane's client and the Last.fm client together against a test server
 * and a test keychain. Most tests build a store, change its key through the pane and then look at
 * three places: the key source the store reports, the items in the keychain and the requests that
 * reached the server. The Last.fm clients here ask the store for its API again at each call, which
 * is how a saved or removed key reaches a client that already exists.
 */
#include "core/channels/lastfm/LastFMAPIAccount.h"

#include "core/channels/lastfm/LastFMAPIAccountClient.h"
#include "core/channels/lastfm/LastFMClient.h"
#include "core/channels/lastfm/LastFMCredentials.h"
#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"
#include "core/channels/scrobbling/testing/LastFMTestServer.h"
#include "core/channels/scrobbling/testing/SampleListens.h"
#include "core/channels/scrobbling/testing/ServiceClientTesting.h"
#include "core/persistence/ChannelInstancePersistence.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/keychain/KeychainKey.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orvell {
namespace {

const std::string apiKey = "0123456789abcdef0123456789abcdef";
const std::string sharedSecret = "the-users-own-shared-secret";

// Gives each test its own keychain, logs, server and list of channel instances. A store made here
// reads the server's origin through the fixture, so it must not be used after the fixture is gone.
class LastFMAPIAccountTest : public testing::Test {
protected:
    LastFMAPIAccountTest() { diagnostics.start(); }

    // The default pair is empty, which stands for a build without a key. The origin is passed as a
    // function and asked for later, not copied here.
    std::shared_ptr<const LastFMAPIAccounts> accounts(LastFMAPIKeyPair buildKey = {}) const {
        return std::make_shared<const LastFMAPIAccounts>(std::move(buildKey),
                                                         platform::dependency<platform::KeychainKey>(),
                                                         [this] { return server.origin(); });
    }

    // Spells the service name out instead of using the constant, so a change of the name under
    // which users' keys are already stored fails a test.
    std::optional<std::string> storedItem(const std::string& item) const {
        return environment.keychain().get(plintha::AppDetails::idString() + ".LastFM.APIAccount", item);
    }

    static ChannelInstance instance(const std::string& instanceID, ChannelType type) {
        return {.instanceID = ChannelInstanceID{instanceID}, .channelType = type, .displayName = instanceID};
    }

    bool logged(const std::string& text) const {
        for (const auto& entry : diagnostics.entries())
            if (entry.text == text) return true;
        return false;
    }

    // Before the diagnostics log, whose capture of the system log is then the innermost.
    ChannelTestEnvironment environment;
    plintha::ScopedDiagnosticsLog diagnostics;
    // Knows exactly one key pair, the one the tests save as the user's own. Another key or another
    // secret is therefore refused by the server itself.
    LastFMTestServer server{apiKey, sharedSecret};
    platform::DependencyScope instances{[](platform::DependencyValues& values) {
        // Signing out asks the persistence for fetchAll alone, so the other operations keep their
        // test values. Two Last.fm instances and one of another service show that the sign-out
        // reaches more than the first match and still spares the rest.
        auto persistence = ChannelInstancePersistenceKey::testValue();
        persistence.fetchAll = [] {
            return std::vector{instance("lastfm", ChannelType::lastfm),
                               instance("lastfm-2", ChannelType::lastfm),
                               instance("listenbrainz", ChannelType::listenbrainz)};
        };
        values.set<ChannelInstancePersistenceKey>(std::move(persistence));
    }};
};

// An empty request list matters as much as the error: the failure must come from the client, with
// the code Last.fm uses for an invalid key, and not from a server's answer.
TEST_F(LastFMAPIAccountTest, WithoutAnyKeyEveryCallFailsBeforeARequest) {
    const auto store = accounts();
    const auto client = LastFMClient::forwardingTo([store] { return store->currentAPI(); });

    EXPECT_EQ(store->source(), LastFMAPIAccountSource::none);
    EXPECT_EQ(failureOf<LastFMError>([&] { client.scrobble(sampleListen(), "session", {}); }),
              LastFMError::apiError(LastFMAPI::invalidAPIKeyCode, "Invalid API key"));
    EXPECT_TRUE(server.http().requests().empty());
}

// The client is made while there is no key and is never rebuilt. The login and the scrobble
// succeed only if it picks up the pair saved afterwards.
TEST_F(LastFMAPIAccountTest, TheUsersOwnKeySignsTheLoginAndTheScrobbleWithoutARestart) {
    const auto store = accounts();
    const auto client = LastFMClient::forwardingTo([store] { return store->currentAPI(); });
    const auto pane = LastFMAPIAccountClient::over(store);

    pane.save({apiKey, sharedSecret}, {});
    // Stands for the user's approval in the browser; without it the server refuses to exchange the
    // token for a session.
    server.authoriseToken();
    const auto session = client.getSession(client.getToken({}), {});
    client.scrobble(sampleListen(), session.key, {});

    EXPECT_EQ(pane.source(), LastFMAPIAccountSource::user);
    EXPECT_EQ(storedItem("apiKey"), apiKey);
    EXPECT_EQ(storedItem("sharedSecret"), sharedSecret);
    // The test server answers only calls signed with this pair's secret.
    EXPECT_EQ(server.calls("track.scrobble").size(), 1u);
    EXPECT_EQ(server.calls("track.scrobble").at(0).parameters.at("api_key"), apiKey);
    EXPECT_NE(client.authURL("t").find("api_key=" + apiKey), std::string::npos);
    for (const auto& line : diagnostics.entries())
        EXPECT_EQ(line.text.find(sharedSecret), std::string::npos) << line.text;
    // Without an entry the loop below would pass without having checked anything.
    ASSERT_FALSE(diagnostics.systemLogEntries().empty());
    for (const auto& line : diagnostics.systemLogEntries())
        EXPECT_EQ(line.message.find(sharedSecret), std::string::npos) << line.message;
}

// The first four pairs are malformed and must fail before a request; the last two are well formed
// and must be refused by the server. One pane serves all the cases, so a pair kept by mistake
// would also show in the cases after it.
TEST_F(LastFMAPIAccountTest, APairThatCannotBeUsedIsRefusedAndNothingIsStored) {
    struct Case {
        LastFMAPIKeyPair pair;
        std::string message;
        bool asksLastFM;
    };
    const std::vector<Case> cases{
        {{"", sharedSecret},
         "Enter both the API key and the shared secret of your Last.fm API account.",
         false},
        {{apiKey, ""}, "Enter both the API key and the shared secret of your Last.fm API account.", false},
        {{apiKey + "\n", sharedSecret},
         "The API key or the shared secret contains a line break or another control character. Copy them "
         "again "
         "from your Last.fm API account page.",
         false},
        {{apiKey, "secret\twith tab"},
         "The API key or the shared secret contains a line break or another control character. Copy them "
         "again "
         "from your Last.fm API account page.",
         false},
        {{"ffffffffffffffffffffffffffffffff", sharedSecret}, "Last.fm does not know this API key.", true},
        {{apiKey, "another-secret"},
         "Last.fm refused the shared secret: it does not belong to this API key.",
         true},
    };
    const auto pane = LastFMAPIAccountClient::over(accounts());
    for (const auto& step : cases) {
        SCOPED_TRACE(step.message);
        // The server keeps the requests of earlier cases, so only growth since this point tells
        // whether this pair was sent.
        const auto before = server.http().requests().size();
        try {
            pane.save(step.pair, {});
            ADD_FAILURE() << "saved";
        } catch (const LastFMAPIAccountError& error) {
            EXPECT_EQ(std::string(error.what()), step.message);
        }
        EXPECT_EQ(server.http().requests().size() > before, step.asksLastFM);
        EXPECT_EQ(storedItem("apiKey"), std::nullopt);
        EXPECT_EQ(pane.source(), LastFMAPIAccountSource::none);
    }
}

// Removal has to clear both Last.fm sessions, leave the ListenBrainz one and make the existing
// client fail again.
TEST_F(LastFMAPIAccountTest, RemovingTheKeySignsEveryLastFMAccountOutAndCallsFailAgain) {
    const auto store = accounts();
    const auto client = LastFMClient::forwardingTo([store] { return store->currentAPI(); });
    const auto pane = LastFMAPIAccountClient::over(store);
    pane.save({apiKey, sharedSecret}, {});
    // All three instances get the same credentials, so the channel type is the only thing that can
    // decide which are cleared.
    for (const auto* instanceID : {"lastfm", "lastfm-2", "listenbrainz"})
        environment.instanceKeychain(instanceID, {{"sessionKey", "s"}, {"username", "alice"}});

    pane.remove();

    EXPECT_EQ(pane.source(), LastFMAPIAccountSource::none);
    EXPECT_EQ(storedItem("apiKey"), std::nullopt);
    EXPECT_FALSE(LastFMKeychainClient::boundTo(environment.instanceKeychain("lastfm")).isAuthenticated());
    EXPECT_FALSE(LastFMKeychainClient::boundTo(environment.instanceKeychain("lastfm-2")).isAuthenticated());
    EXPECT_EQ(ChannelKeychain(ChannelInstanceID{"listenbrainz"}).string("sessionKey"), "s");
    EXPECT_TRUE(logged("Signed out of Last.fm: the API account was removed"));
    EXPECT_EQ(failureOf<LastFMError>([&] { client.getToken({}); }),
              LastFMError::apiError(LastFMAPI::invalidAPIKeyCode, "Invalid API key"));
}

// The user's pair is written straight to the keychain before the store exists, so the store could
// find it. The build key must still be the one reported and used for signing.
TEST_F(LastFMAPIAccountTest, AKeyGivenAtBuildTimeWinsOverTheUsersOwn) {
    environment.keychain().set(plintha::AppDetails::idString() + ".LastFM.APIAccount", "apiKey", "users-key");
    environment.keychain().set(plintha::AppDetails::idString() + ".LastFM.APIAccount", "sharedSecret", "x");
    const auto store = accounts({apiKey, sharedSecret});

    EXPECT_EQ(store->source(), LastFMAPIAccountSource::build);
    EXPECT_EQ(store->currentAPI()->apiKey(), apiKey);
}

} // namespace
} // namespace orvell
