// What every Keychain must do, run against the in-memory one and against a real Secret Service
// (the private GNOME Keyring that with-test-keyring.sh starts).
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/SecretServiceKeychain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace platform {
namespace {

// One implementation to test. The name becomes the suffix of the test names and is what SetUp
// compares, and make builds a new keychain for each test.
struct KeychainFactory {
    std::string name;
    std::function<std::unique_ptr<Keychain>()> make;
};

// Runs each test once per factory and talks to the keychain only through the Keychain interface,
// so both implementations face the same expectations.
class KeychainContractTest : public testing::TestWithParam<KeychainFactory> {
protected:
    // GTEST_FAIL returns from here with keychain still null. Being a fatal failure in SetUp, it
    // also makes GoogleTest skip the test body, so nothing is called through the null pointer.
    void SetUp() override {
        // Guards the user's own keyring: these tests write and delete items.
        if (GetParam().name == "SecretService" && std::getenv("ORVELL_TEST_KEYRING_PASSWORD") == nullptr) {
            GTEST_FAIL() << "run through ctest, which starts a private keyring (with-test-keyring.sh)";
        }
        keychain = GetParam().make();
    }

    // Names of this test's own, so tests sharing one keyring never see each other's items.
    std::string service(const std::string& name) const {
        // The current test's name includes the parameter: service("lastfm") in the first test
        // gives "orvell.test.addsReadsAndReplacesAnItem/InMemory.lastfm".
        return "orvell.test." + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
               "." + name;
    }

    std::unique_ptr<Keychain> keychain;
};

TEST_P(KeychainContractTest, addsReadsAndReplacesAnItem) {
    keychain->set(service("lastfm"), "sessionKey", "first");
    EXPECT_EQ(keychain->get(service("lastfm"), "sessionKey"), "first");

    keychain->set(service("lastfm"), "sessionKey", "second");
    EXPECT_EQ(keychain->get(service("lastfm"), "sessionKey"), "second");
}

TEST_P(KeychainContractTest, keepsTheValueExactly) {
    const std::string values[] = {"", "pässwörd 🔑", " padded\n", std::string(4096, 't')};
    for (const auto& value : values) {
        // Every round writes to the same account, so each value also has to replace the previous
        // one completely.
        keychain->set(service("values"), "token", value);
        EXPECT_EQ(keychain->get(service("values"), "token"), value);
    }
}

TEST_P(KeychainContractTest, aMissingItemReadsAsNothing) {
    EXPECT_EQ(keychain->get(service("never"), "accessToken"), std::nullopt);

    keychain->set(service("gone"), "accessToken", "token");
    keychain->remove(service("gone"), "accessToken");
    EXPECT_EQ(keychain->get(service("gone"), "accessToken"), std::nullopt);
    // The item is already gone here, so this second removal covers the rule that removing a
    // missing item succeeds.
    EXPECT_NO_THROW(keychain->remove(service("gone"), "accessToken"));
}

TEST_P(KeychainContractTest, addressesItemsByServiceAndAccount) {
    keychain->set(service("lbCompatible"), "accessToken", "one");
    // This service name begins with the other one, so an implementation that matched services by
    // prefix would mix the two up.
    keychain->set(service("lbCompatible:1a2b"), "accessToken", "two");
    keychain->set(service("lbCompatible"), "serverURL", "https://example.org");

    // Shares its service with "one", so the removal has to compare the account as well.
    keychain->remove(service("lbCompatible"), "serverURL");

    EXPECT_EQ(keychain->get(service("lbCompatible"), "accessToken"), "one");
    EXPECT_EQ(keychain->get(service("lbCompatible:1a2b"), "accessToken"), "two");
    EXPECT_EQ(keychain->get(service("lbCompatible"), "serverURL"), std::nullopt);
}

TEST_P(KeychainContractTest, removeAllRemovesOnlyThatServicesItems) {
    keychain->set(service("spotify"), "accessToken", "a");
    keychain->set(service("spotify"), "refreshToken", "r");
    keychain->set(service("deezer"), "accessToken", "d");

    // Two items match, so removing just the first match would not pass, and the account name
    // shared with deezer shows that the service decides.
    keychain->removeAll(service("spotify"));

    EXPECT_EQ(keychain->get(service("spotify"), "accessToken"), std::nullopt);
    EXPECT_EQ(keychain->get(service("spotify"), "refreshToken"), std::nullopt);
    EXPECT_EQ(keychain->get(service("deezer"), "accessToken"), "d");
    EXPECT_NO_THROW(keychain->removeAll(service("empty")));
}

// The last argument names the instances after their factory, and GoogleTest accepts only letters,
// digits and underscores there. "SecretService" must stay the same as the name SetUp checks, or
// the guard no longer applies.
INSTANTIATE_TEST_SUITE_P(
    Keychains, KeychainContractTest,
    testing::Values(KeychainFactory{"InMemory", [] { return std::make_unique<InMemoryKeychain>(); }},
                    KeychainFactory{"SecretService",
                                    [] { return std::make_unique<SecretServiceKeychain>(); }}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace platform
