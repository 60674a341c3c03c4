/*
 * Checks that all four keychain operations throw KeychainError with the unavailable code when the
 * session bus address leads nowhere.
 */
#include "platform/keychain/KeychainError.h"
#include "platform/keychain/SecretServiceKeychain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace platform {

// Stays outside the unnamed namespace so that GoogleTest's argument-dependent lookup finds it.
void PrintTo(KeychainErrorCode code, std::ostream* stream) {
    *stream << keychainErrorCodeName(code);
}

namespace {

// A process of its own: GLib keeps the first session bus connection for the process's lifetime.
TEST(SecretServiceKeychain, withoutASecretServiceEveryOperationFailsAsUnavailable) {
    // Has to come before the first keychain call, because that is when the process connects to the
    // bus. The final 1 overwrites an address already in the environment.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvell-test-bus", 1);
    SecretServiceKeychain keychain;

    const std::pair<const char*, std::function<void()>> operations[] = {
        {"get", [&] { keychain.get("orvell.test", "accessToken"); }},
        {"set", [&] { keychain.set("orvell.test", "accessToken", "token"); }},
        {"remove", [&] { keychain.remove("orvell.test", "accessToken"); }},
        {"removeAll", [&] { keychain.removeAll("orvell.test"); }},
    };
    for (const auto& [name, operation] : operations) {
        try {
            operation();
            // Records the failure without ending the test, so the remaining operations are still
            // tried.
            ADD_FAILURE() << name << " did not fail";
        } catch (const KeychainError& error) {
            EXPECT_EQ(error.code(), KeychainErrorCode::unavailable) << name << ": " << error.what();
        }
    }
}

} // namespace
} // namespace platform
