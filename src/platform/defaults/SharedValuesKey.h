#pragma once

#include "platform/defaults/SharedValues.h"

#include <memory>

namespace platform {

// The flags the windows of this process share. Live: one set for the process. Test: a fresh,
// empty set for every test.
struct SharedValuesKey {
    using Value = std::shared_ptr<SharedValues>;
    static Value liveValue();
    static Value testValue();
};

} // namespace platform
