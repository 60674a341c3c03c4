/*
 * Checks the live keychain client against the test environment's keychain. Each test gets its
 * client from the fixture, which first fills the keychain with the items the test names, and then
 * looks at the results through the client or directly through the keychain. The parameterised
 * cases cover incomplete accounts; the single tests cover storing, failing writes and clearing.
 */
#include "core/channels/activitypub/ActivityPubKeychainClient.h"

#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"
#include "platform/keychain/KeychainError.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvell {
namespace {

using Items = ChannelTestEnvironment::Items;

class ActivityPubKeychainClientTest : public ::testing::Test {
protected:
    // Also replaces the fixture's keychain, so a test can inspect or change the same instance the
    // client works on. Call it before using the keychain member.
    ActivityPubKeychainClient client(const Items& items = {}) {
        keychain = environment.instanceKeychain("activitypub:0A7F", items);
        return ActivityPubKeychainClient::live(keychain);
    }

    ChannelTestEnvironment environment;
    // Only a starting value, needed to construct the member; client() assigns the environment's
    // keychain over it.
    ChannelKeychain keychain{ChannelInstanceID{"activitypub:0A7F"}};
};

TEST_F(ActivityPubKeychainClientTest, AStoredAccountGivesItsHandleAndHost) {
    const auto account = client();
    // The port and the path are there to show that neither reaches the handle or the host.
    account.store("token", "https://mastodon.example:8443/path", "alice");

    EXPECT_TRUE(account.isAuthenticated());
    EXPECT_EQ(account.accessToken(), "token");
    EXPECT_EQ(account.fullHandle(), "@alice@mastodon.example");
    EXPECT_EQ(account.serverHost(), "mastodon.example");
    EXPECT_EQ(keychain.string("username"), "alice") << "the items of the client's own instance";
}

// The items to start from and what the three derived functions should make of them.
struct ItemsCase {
    const char* name;
    Items items;
    bool isAuthenticated;
    std::optional<std::string> fullHandle;
    std::optional<std::string> serverHost;
};

class ActivityPubKeychainItemsTest : public ActivityPubKeychainClientTest,
                                     public ::testing::WithParamInterface<ItemsCase> {};

TEST_P(ActivityPubKeychainItemsTest, DerivesWhatTheItemsAllow) {
    const auto account = client(GetParam().items);
    EXPECT_EQ(account.isAuthenticated(), GetParam().isAuthenticated);
    EXPECT_EQ(account.fullHandle(), GetParam().fullHandle);
    EXPECT_EQ(account.serverHost(), GetParam().serverHost);
}

// The derived values do not depend on each other. NoToken still has a handle, because that needs
// just the user and the server, while BareHostIsNoURL counts as authenticated although its server
// text has no host to offer. EmptyTokenCountsAsPresent pins down that presence, not content,
// decides isAuthenticated.
INSTANTIATE_TEST_SUITE_P(
    Keychains, ActivityPubKeychainItemsTest,
    ::testing::Values(ItemsCase{"Empty", {}, false, std::nullopt, std::nullopt},
                      ItemsCase{"NoUsername",
                                {{"accessToken", "t"}, {"serverURL", "https://a.example"}},
                                true,
                                std::nullopt,
                                "a.example"},
                      ItemsCase{"BareHostIsNoURL",
                                {{"accessToken", "t"}, {"serverURL", "a.example"}, {"username", "u"}},
                                true,
                                std::nullopt,
                                std::nullopt},
                      ItemsCase{"EmptyTokenCountsAsPresent",
                                {{"accessToken", ""}, {"serverURL", ""}},
                                true,
                                std::nullopt,
                                std::nullopt},
                      ItemsCase{"NoToken",
                                {{"serverURL", "https://a.example"}, {"username", "u"}},
                                false,
                                "@u@a.example",
                                "a.example"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ActivityPubKeychainClientTest, AForcedWriteFailureStoresNothing) {
    auto account = client({{"accessToken", "old"}});
    keychain.setForceSetFailure(true);
    // The client keeps its own copy of the keychain, so it is built again after the failure is
    // switched on.
    account = ActivityPubKeychainClient::live(keychain);

    EXPECT_THROW(account.store("new", "https://a.example", "u"), platform::KeychainError);
    EXPECT_THROW(account.setServerURL("https://a.example"), platform::KeychainError);
    // store writes the token first and stops at its failure, so the old token survives and no
    // server URL appears.
    EXPECT_EQ(account.accessToken(), "old");
    EXPECT_EQ(account.serverURL(), std::nullopt);
}

TEST_F(ActivityPubKeychainClientTest, ClearRemovesEveryItemOfTheInstance) {
    const auto account = client({{"accessToken", "t"}, {"serverURL", "https://a.example"}, {"extra", "x"}});
    account.clear();
    // The second call runs on an instance that is already empty and must not throw either.
    account.clear();
    EXPECT_FALSE(account.isAuthenticated());
    // "extra" is not an item the client knows, which shows that clear empties the whole instance
    // and not just its own three keys.
    EXPECT_EQ(keychain.string("extra"), std::nullopt);
}

} // namespace
} // namespace orvell
