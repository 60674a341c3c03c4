/*
 * Checks the live keychain client against the keychains a test environment hands out. Each test
 * seeds an instance, builds a client from it and then reads back through the client or straight
 * from the keychain, which relies on the client's copy and the test's object reaching the same
 * items.
 */
#include "core/channels/bluesky/BlueskyKeychainClient.h"

#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"
#include "platform/keychain/KeychainError.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvell {
namespace {

class BlueskyKeychainClientTest : public ::testing::Test {
protected:
    ChannelTestEnvironment environment;

    // Each value differs from its counterpart in oldAccount(), so an item left unwritten shows up
    // as an old value.
    void storeNew(const BlueskyKeychainClient& client) {
        client.store("access-2", "refresh-2", "new.bsky.social", "did:plc:new", "https://new.example",
                     "pw-2");
    }

    ChannelTestEnvironment::Items oldAccount() const {
        return {{"accessToken", "access-1"},           {"refreshToken", "refresh-1"},
                {"handle", "old.bsky.social"},         {"did", "did:plc:old"},
                {"serviceURL", "https://old.example"}, {"appPassword", "pw-1"}};
    }
};

TEST_F(BlueskyKeychainClientTest, anAccountCountsWithATokenAndAHandleWhateverTheyHold) {
    EXPECT_TRUE(BlueskyKeychainClient::live(
                    environment.instanceKeychain("bluesky", {{"accessToken", ""}, {"handle", ""}}))
                    .isAuthenticated());
    // A token without a handle is not an account.
    EXPECT_FALSE(BlueskyKeychainClient::live(environment.instanceKeychain("bluesky", {{"accessToken", "t"}}))
                     .isAuthenticated());
}

TEST_F(BlueskyKeychainClientTest, storeWritesEveryItemAndClearRemovesThem) {
    const auto keychain = environment.instanceKeychain("bluesky", oldAccount());
    const auto client = BlueskyKeychainClient::live(keychain);
    storeNew(client);
    EXPECT_EQ(client.accessToken(), "access-2");
    EXPECT_EQ(client.refreshToken(), "refresh-2");
    EXPECT_EQ(client.handle(), "new.bsky.social");
    EXPECT_EQ(client.did(), "did:plc:new");
    EXPECT_EQ(client.serviceURL(), "https://new.example");
    // The client has no reader for the password, so the keychain is asked directly.
    EXPECT_EQ(keychain.string("appPassword"), "pw-2");

    client.clear();
    // The second call finds the store already empty and must not throw.
    client.clear();
    EXPECT_EQ(client.accessToken(), std::nullopt);
    EXPECT_FALSE(client.isAuthenticated());
}

TEST_F(BlueskyKeychainClientTest, aForcedWriteFailureChangesNothing) {
    auto keychain = environment.instanceKeychain("bluesky", oldAccount());
    // Set before live() copies the keychain, so the client's copy is taken with the failure
    // switched on.
    keychain.setForceSetFailure(true);
    EXPECT_THROW(storeNew(BlueskyKeychainClient::live(keychain)), platform::KeychainError);
    // The first and the last item in write order stand for the six.
    EXPECT_EQ(keychain.string("accessToken"), "access-1");
    EXPECT_EQ(keychain.string("appPassword"), "pw-1");
}

} // namespace
} // namespace orvell
