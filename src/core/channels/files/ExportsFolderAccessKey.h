#pragma once

#include "core/channels/files/ExportsFolderAccess.h"

#include <memory>

namespace orvell {

// The export folder of the Files channel. Live: none until the application makes it over its
// settings at start-up (reading it before throws std::logic_error). Test: a fresh one over the
// test's settings (platform::UserDefaultsKey).
struct ExportsFolderAccessKey {
    using Value = std::shared_ptr<ExportsFolderAccess>;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
