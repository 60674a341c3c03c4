#pragma once

#include "platform/defaults/UserDefaults.h"

#include <memory>

namespace platform {

// The program's own settings suite. Live: none until the program sets its suite at start-up
// (reading it before throws std::logic_error). Test: a fresh in-memory suite for every test.
struct UserDefaultsKey {
    using Value = std::shared_ptr<UserDefaults>;
    static Value liveValue();
    static Value testValue();
};

} // namespace platform
