#pragma once

#include "platform/defaults/UserDefaults.h"

#include <memory>

namespace platform {

// The program's own settings suite. Live: UserDefaults::standard(). Test: an in-memory suite of
// the test's own.
struct UserDefaultsKey {
    using Value = std::shared_ptr<UserDefaults>;
    static Value liveValue() { return UserDefaults::standard(); }
    static Value testValue() { return UserDefaults::inMemory(); }
};

} // namespace platform
