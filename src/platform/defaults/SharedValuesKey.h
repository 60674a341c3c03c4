#pragma once

#include "platform/defaults/SharedValues.h"

#include <memory>

namespace platform {

// The flags that the windows of the process share. Live: SharedValues::shared(). Test: a map of
// the test's own.
struct SharedValuesKey {
    using Value = std::shared_ptr<SharedValues>;
    static Value liveValue() { return {std::shared_ptr<SharedValues>(), &SharedValues::shared()}; }
    static Value testValue() { return std::make_shared<SharedValues>(); }
};

} // namespace platform
