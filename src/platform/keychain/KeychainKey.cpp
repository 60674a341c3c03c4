/*
 * Makes a new keychain on each call, backed by the Secret Service for live use and by memory for
 * tests.
 */
#include "platform/keychain/KeychainKey.h"

#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/SecretServiceKeychain.h"

namespace platform {

KeychainKey::Value KeychainKey::liveValue() {
    return std::make_shared<SecretServiceKeychain>();
}

KeychainKey::Value KeychainKey::testValue() {
    return std::make_shared<InMemoryKeychain>();
}

} // namespace platform
