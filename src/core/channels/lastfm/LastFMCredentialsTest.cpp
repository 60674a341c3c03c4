/*
 * Runs the credential clients over an in-memory keychain and compares what they return, what the
 * keychain holds and what reaches the diagnostics log. The fixture shares one keychain between the
 * tests' direct access and the live client, so an item written on one side can be read on the
 * other. Refusals are provoked through the keychain's failure setting, or through a
 * ChannelKeychain that is told to fail.
 */
#include "core/channels/lastfm/LastFMCredentials.h"

#include "platform/dependencies/DependencyValues.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainError.h"
#include "platform/keychain/KeychainKey.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orvell {
namespace {

using testing::ElementsAre;

// The bundle identifier followed by lastFMLegacyKeychainService.
const std::string legacyService = "co.tavrin.Orvell.LastFM";

class LastFMCredentialsTest : public testing::Test {
protected:
    // The log starts after all members are built, so entries come from the test body.
    LastFMCredentialsTest() { diagnostics.start(); }

    std::vector<std::string> diagnosticsTexts() const {
        std::vector<std::string> texts;
        for (const auto& entry : diagnostics.entries())
            texts.push_back(entry.text);
        return texts;
    }

    plintha::ScopedDiagnosticsLog diagnostics;
    // The cast gives null if the dependency in force is of another type; the tests rely on the
    // in-memory one for setFailure and direct access.
    std::shared_ptr<platform::InMemoryKeychain> keychain =
        std::dynamic_pointer_cast<platform::InMemoryKeychain>(platform::dependency<platform::KeychainKey>());
    LastFMKeychainClient legacy = LastFMKeychainClientKey::liveValue();
};

TEST_F(LastFMCredentialsTest, TheLiveValueKeepsTheLegacyItemsAndLogsOnlyLengths) {
    legacy.setSessionKey("a-session-key-nobody-may-read");
    legacy.setUsername("alice");

    EXPECT_EQ(keychain->get(legacyService, "sessionKey"), "a-session-key-nobody-may-read");
    EXPECT_EQ(legacy.sessionKey(), "a-session-key-nobody-may-read");
    EXPECT_EQ(legacy.username(), "alice");
    EXPECT_TRUE(legacy.isAuthenticated());
    // ElementsAre allows exactly these two lines in this order, so the reads above have logged
    // nothing and the key's text appears nowhere. The 29 is the number of characters in the
    // session key.
    EXPECT_THAT(diagnosticsTexts(), ElementsAre("Auth[legacy]: write sessionKey, length=29",
                                                "Auth[legacy]: write username, length=5"));
}

TEST_F(LastFMCredentialsTest, ASessionKeyAloneAuthenticates) {
    // Written directly as empty text: what counts is that the item exists, not what it contains.
    keychain->set(legacyService, "sessionKey", "");
    EXPECT_TRUE(legacy.isAuthenticated());
    EXPECT_EQ(legacy.username(), std::nullopt);
}

TEST_F(LastFMCredentialsTest, ClearingForgetsBothItemsAndNeverFails) {
    // Clearing an empty store must work too; its warning is the first line of the log checked
    // below.
    legacy.clear();
    keychain->set(legacyService, "sessionKey", "k");
    keychain->set(legacyService, "username", "u");
    legacy.clear();

    EXPECT_EQ(legacy.sessionKey(), std::nullopt);
    EXPECT_EQ(legacy.username(), std::nullopt);
    EXPECT_FALSE(legacy.isAuthenticated());
    EXPECT_EQ(diagnosticsTexts().front(), "🟡 Auth[legacy]: clear — deleting sessionKey + username");
    // From here on the keychain refuses access, and neither clearing nor reading may let that out
    // as an exception.
    keychain->setFailure(platform::KeychainErrorCode::interactionNotAllowed);
    EXPECT_NO_THROW(legacy.clear());
    EXPECT_FALSE(legacy.isAuthenticated()) << "an unreadable keychain reads as no session";
}

TEST_F(LastFMCredentialsTest, ARefusedWriteIsLoggedAndThrown) {
    keychain->setFailure(platform::KeychainErrorCode::interactionNotAllowed);

    EXPECT_THROW(legacy.setSessionKey("k"), platform::KeychainError);

    const auto texts = diagnosticsTexts();
    // One line for the attempt and one for the failure. Only the start of the second is compared,
    // as the rest is the exception's own text.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Auth[legacy]: write sessionKey, length=1");
    EXPECT_THAT(texts[1], testing::StartsWith("🔴 Auth[legacy]: write sessionKey FAILED: "));
}

TEST_F(LastFMCredentialsTest, ABoundClientKeepsTheItemsOfItsInstance) {
    ChannelKeychain instance(ChannelInstanceID{"lastfm:0A7F"});
    const auto bound = LastFMKeychainClient::boundTo(instance);
    bound.setSessionKey("k");
    bound.setUsername("bob");
    // An item the client knows nothing of, written with the value first and the item name second;
    // it shows that clearing reaches the whole instance.
    instance.set("other", "extra");

    EXPECT_EQ(keychain->get("co.tavrin.Orvell.channel.lastfm:0A7F", "sessionKey"), "k");
    EXPECT_EQ(bound.username(), "bob");
    // The key stored for the instance must not appear in the legacy store.
    EXPECT_FALSE(legacy.isAuthenticated());
    bound.clear();
    EXPECT_FALSE(bound.isAuthenticated());
    EXPECT_EQ(instance.string("extra"), std::nullopt) << "clearing deletes every item of the instance";

    auto refusing = instance;
    // Set before boundTo, because the closures copy the keychain. `bound` holds an earlier copy,
    // and its read shows that the refused write stored nothing.
    refusing.setForceSetFailure(true);
    EXPECT_THROW(LastFMKeychainClient::boundTo(refusing).setSessionKey("k"), platform::KeychainError);
    EXPECT_FALSE(bound.isAuthenticated());
}

TEST(LastFMKeychainClientKey, TheTestValueKeepsNothing) {
    const auto client = LastFMKeychainClientKey::testValue();
    client.setSessionKey("k");
    client.setUsername("u");
    client.clear();
    EXPECT_EQ(client.sessionKey(), std::nullopt);
    EXPECT_EQ(client.username(), std::nullopt);
    EXPECT_FALSE(client.isAuthenticated());
}

} // namespace
} // namespace orvell
