/*
 * Checks that a switched-on failure reaches all four item operations and leaves the stored item
 * alone.
 */
#include "platform/keychain/InMemoryKeychain.h"

#include <gtest/gtest.h>

#include <functional>

namespace platform {
namespace {

TEST(InMemoryKeychain, aSwitchedOnFailureFailsEveryOperationAndChangesNothing) {
    InMemoryKeychain keychain;
    // Stored before the failure is switched on, because set throws afterwards.
    keychain.set("service", "kept", "old");
    keychain.setFailure(KeychainErrorCode::interactionNotAllowed);

    const std::function<void()> operations[] = {
        [&] { keychain.set("service", "kept", "new"); },
        [&] { keychain.get("service", "kept"); },
        [&] { keychain.remove("service", "kept"); },
        [&] { keychain.removeAll("service"); },
    };
    for (const auto& operation : operations) {
        try {
            operation();
            ADD_FAILURE() << "no KeychainError";
        } catch (const KeychainError& error) {
            EXPECT_EQ(error.code(), KeychainErrorCode::interactionNotAllowed);
        }
    }

    // A failing set that still wrote would show up here as "new", and a removal that still erased
    // as nullopt.
    keychain.setFailure(std::nullopt);
    EXPECT_EQ(keychain.get("service", "kept"), "old");
}

} // namespace
} // namespace platform
