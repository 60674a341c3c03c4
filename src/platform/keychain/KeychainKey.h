#pragma once

#include "platform/keychain/Keychain.h"

#include <memory>

namespace platform {

// The keychain services store credentials in. Live: the Secret Service. Test: an empty
// InMemoryKeychain, fresh for each test.
struct KeychainKey {
    using Value = std::shared_ptr<Keychain>;
    static Value liveValue();
    static Value testValue();
};

} // namespace platform
