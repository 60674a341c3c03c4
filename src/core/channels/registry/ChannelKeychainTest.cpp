/*
 * Checks the keychain wrapper that every channel instance stores its credentials through: the
 * service names it derives, the separation between instances, and what it does when the keychain
 * refuses. An in-memory keychain stands behind it and can be told to fail with a chosen error.
 * Both log outputs are captured, because a failed deletion of a single item is visible to nobody
 * except through the log.
 */
#include "core/channels/framework/ChannelKeychain.h"

#include "core/channels/registry/StandardChannels.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainError.h"
#include "platform/keychain/KeychainKey.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orvell {
namespace {

using platform::KeychainError;
using platform::KeychainErrorCode;
using platform::SystemLogLevel;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ChannelKeychainTest : public ::testing::Test {
protected:
    ChannelKeychainTest() { diagnostics_.start(); }

    // Filtered by category, so that lines from other parts of the program cannot change the
    // expected counts and positions.
    std::vector<std::pair<SystemLogLevel, std::string>> systemLog() const {
        std::vector<std::pair<SystemLogLevel, std::string>> lines;
        for (const auto& entry : diagnostics_.systemLogEntries()) {
            if (entry.category == "ChannelKeychain") lines.emplace_back(entry.level, entry.message);
        }
        return lines;
    }

    std::vector<std::string> diagnosticsLog() const {
        std::vector<std::string> texts;
        for (const auto& entry : diagnostics_.entries())
            texts.push_back(entry.text);
        return texts;
    }

    // Declared before the scope that registers it, since members are initialised in this order and
    // the scope's function hands over this pointer.
    std::shared_ptr<platform::InMemoryKeychain> keychain_ = std::make_shared<platform::InMemoryKeychain>();
    platform::DependencyScope dependencies_{
        [this](platform::DependencyValues& values) { values.set<platform::KeychainKey>(keychain_); }};
    plintha::ScopedDiagnosticsLog diagnostics_;
};

// Service names begin with the app's own identifier, taken from AppDetails so that the
// expectations do not depend on its value.
std::string bundled(const std::string& suffix) {
    return plintha::AppDetails::idString() + suffix;
}

TEST_F(ChannelKeychainTest, NamesTheServiceOfEachInstanceAndOfEachLegacyStore) {
    struct Case {
        ChannelKeychain keychain;
        std::string instanceID;
        std::string service;
    };
    // The first two rows show the regular form, \".channel.\" plus the full instance identifier.
    // Of the legacy stores, four have a suffix of their own, such as \".LastFM\" for lastfm;
    // spotify and customRocksky get the regular form built from the raw type name.
    const std::vector<Case> cases{
        {ChannelKeychain(ChannelInstanceID{"lastfm"}), "lastfm", bundled(".channel.lastfm")},
        {ChannelKeychain(ChannelInstanceID{"lbCompatible:0A1B"}), "lbCompatible:0A1B",
         bundled(".channel.lbCompatible:0A1B")},
        {legacyKeychain(ChannelType::lastfm), "lastfm", bundled(".LastFM")},
        {legacyKeychain(ChannelType::listenbrainz), "listenbrainz", bundled(".ListenBrainz")},
        {legacyKeychain(ChannelType::lbCompatible), "lbCompatible", bundled(".LBCompatible1")},
        {legacyKeychain(ChannelType::activitypub), "activitypub", bundled(".ActivityPub")},
        {legacyKeychain(ChannelType::spotify), "spotify", bundled(".channel.spotify")},
        {legacyKeychain(ChannelType::customRocksky), "customRocksky", bundled(".channel.customRocksky")},
    };
    for (const auto& [keychain, instanceID, service] : cases) {
        EXPECT_EQ(keychain.instanceID().rawValue, instanceID);
        EXPECT_EQ(keychain.service(), service);
        EXPECT_FALSE(keychain.forceSetFailure());
    }
}

// The same key under two instances of one type must give two items. The third write replaces only
// the first instance's value, and the direct read from the keychain confirms the service under
// which the second one was stored.
TEST_F(ChannelKeychainTest, InstancesOfOneTypeKeepTheirOwnItems) {
    const ChannelKeychain first(ChannelInstanceID{"lbCompatible"});
    const ChannelKeychain second(ChannelInstanceID{"lbCompatible:1A2B"});

    first.set("token-one", "userToken");
    second.set("token-two", "userToken");
    first.set("token-three", "userToken");

    EXPECT_EQ(first.string("userToken"), "token-three");
    EXPECT_EQ(second.string("userToken"), "token-two");
    EXPECT_EQ(keychain_->get(bundled(".channel.lbCompatible:1A2B"), "userToken"), "token-two");
}

TEST_F(ChannelKeychainTest, ReadsAMissingItemOrOneWithoutTextAsNothing) {
    const ChannelKeychain keychain(ChannelInstanceID{"lastfm"});
    EXPECT_EQ(keychain.string("sessionKey"), std::nullopt);

    keychain.set("secret", "sessionKey");
    // The item exists, but reading it now reports unexpected data. That one error is treated like
    // a missing item, unlike the codes in the next test.
    keychain_->setFailure(KeychainErrorCode::unexpectedData);
    EXPECT_EQ(keychain.string("sessionKey"), std::nullopt);
}

// A locked or unavailable keychain must not look like a signed-out account, so these three codes
// reach the caller with the code unchanged.
TEST_F(ChannelKeychainTest, AReadThatFailsOtherwiseIsAnErrorNotAMissingItem) {
    const ChannelKeychain keychain(ChannelInstanceID{"lastfm"});
    keychain.set("secret", "sessionKey");

    for (const auto code : {KeychainErrorCode::interactionNotAllowed, KeychainErrorCode::unavailable,
                            KeychainErrorCode::failure}) {
        keychain_->setFailure(code);
        try {
            keychain.string("sessionKey");
            ADD_FAILURE() << "no error for " << platform::keychainErrorCodeName(code);
        } catch (const KeychainError& error) {
            EXPECT_EQ(error.code(), code);
        }
    }
}

TEST_F(ChannelKeychainTest, AForcedSetFailureThrowsTheLockedErrorAndStoresNothing) {
    ChannelKeychain keychain(ChannelInstanceID{"activitypub"});
    keychain.set("old", "accessToken");
    // The switch belongs to this ChannelKeychain object and affects only set: the reads at the end
    // of the test still work.
    keychain.setForceSetFailure(true);

    try {
        keychain.set("new", "accessToken");
        ADD_FAILURE() << "set succeeded";
    } catch (const KeychainError& error) {
        EXPECT_EQ(error.code(), KeychainErrorCode::interactionNotAllowed);
    }
    // The second key had no value before, so the test covers both a refused overwrite, which keeps
    // \"old\", and a refused first write, which leaves nothing.
    EXPECT_THROW(keychain.set("new", "serverURL"), KeychainError);

    EXPECT_EQ(keychain.string("accessToken"), "old");
    EXPECT_EQ(keychain.string("serverURL"), std::nullopt);
}

TEST_F(ChannelKeychainTest, DeletingAnItemThatIsNotThereLogsOnlyTheDeletion) {
    const ChannelKeychain keychain(ChannelInstanceID{"lastfm"});
    keychain.set("secret", "sessionKey");

    // This key was never stored. Its deletion logs the same single info line as the one that
    // removes a real item, with no error line after it.
    keychain.deleteItem("username");
    keychain.deleteItem("sessionKey");

    EXPECT_EQ(keychain.string("sessionKey"), std::nullopt);
    const auto service = bundled(".channel.lastfm");
    EXPECT_THAT(systemLog(),
                ElementsAre(std::pair(SystemLogLevel::info,
                                      "Auth: deleting key username from keychain service " + service),
                            std::pair(SystemLogLevel::info,
                                      "Auth: deleting key sessionKey from keychain service " + service)));
}

// A caller of deleteItem cannot learn of the failure from the call itself; the second log line is
// the only sign that the credential is still there.
TEST_F(ChannelKeychainTest, AFailedDeletionIsLoggedAndSwallowed) {
    const ChannelKeychain keychain(ChannelInstanceID{"lastfm"});
    keychain.set("secret", "sessionKey");
    keychain_->setFailure(KeychainErrorCode::interactionNotAllowed);

    EXPECT_NO_THROW(keychain.deleteItem("sessionKey"));

    const auto service = bundled(".channel.lastfm");
    const auto failure =
        "Auth: delete of key sessionKey FAILED for keychain service " + service + " — credential may persist";
    const auto lines = systemLog();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].first, SystemLogLevel::error);
    // The in-memory keychain adds the bracketed detail to its error, and the log line has to pass
    // on the complete message.
    EXPECT_EQ(lines[1].second, failure + ": " +
                                   KeychainError(KeychainErrorCode::interactionNotAllowed).what() +
                                   " (failure switched on for the test)");
    EXPECT_THAT(diagnosticsLog().back(), HasSubstr("🔴 Auth: delete of key sessionKey FAILED"));
    // Clearing the failure makes the item readable again, which shows that the deletion really
    // left it in place, as the log line says.
    keychain_->setFailure(std::nullopt);
    EXPECT_EQ(keychain.string("sessionKey"), "secret");
}

TEST_F(ChannelKeychainTest, DeletingAllRemovesEveryItemOfTheServiceOnly) {
    const ChannelKeychain keychain(ChannelInstanceID{"activitypub"});
    const ChannelKeychain other(ChannelInstanceID{"activitypub:00FF"});
    keychain.set("token", "accessToken");
    keychain.set("https://example.social", "serverURL");
    other.set("other-token", "accessToken");

    keychain.deleteAll();
    // The second call finds the service empty and must neither throw nor skip its warning, hence
    // the two equal lines expected below.
    keychain.deleteAll();

    EXPECT_EQ(keychain.string("accessToken"), std::nullopt);
    EXPECT_EQ(keychain.string("serverURL"), std::nullopt);
    EXPECT_EQ(other.string("accessToken"), "other-token");
    const auto warning = "Auth: deleting ALL keys from keychain service " + bundled(".channel.activitypub");
    // The warning is written before the deletion and at error level in the system log even when
    // all goes well; the diagnostics log marks the same text with a yellow sign.
    EXPECT_THAT(systemLog(), ElementsAre(std::pair(SystemLogLevel::error, warning),
                                         std::pair(SystemLogLevel::error, warning)));
    EXPECT_EQ(diagnosticsLog().back(), "🟡 " + warning);
}

// In contrast to deleteItem, deleteAll logs the failure and also throws it, so the caller decides
// whether to go on.
TEST_F(ChannelKeychainTest, AFailedDeleteAllIsLoggedAndThrown) {
    const ChannelKeychain keychain(ChannelInstanceID{"activitypub"});
    keychain_->setFailure(KeychainErrorCode::unavailable);

    EXPECT_THROW(keychain.deleteAll(), KeychainError);

    const auto lines = systemLog();
    // Two lines: the announcement made before the attempt, then the failure.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].first, SystemLogLevel::error);
    EXPECT_THAT(lines[1].second, HasSubstr("Auth: deleteAll FAILED for keychain service " +
                                           bundled(".channel.activitypub") + " — credentials may persist: "));
    EXPECT_THAT(diagnosticsLog().back(), HasSubstr("🔴 Auth: deleteAll FAILED"));
}

} // namespace
} // namespace orvell
