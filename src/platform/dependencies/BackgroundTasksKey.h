#pragma once

#include "platform/concurrency/OwnedTasks.h"

#include <memory>

namespace platform {

// The tasks of views that go away before their work ends: a view starts its work here and, when it
// goes, only cancels it, so the main queue never waits for a task that may be waiting for it. The
// set is ended (every task cancelled and joined) when the application quits. Live and test: a set
// of its own; the application sets the one it ends at quit.
struct BackgroundTasksKey {
    using Value = std::shared_ptr<OwnedTasks>;
    static Value liveValue();
    static Value testValue();
};

} // namespace platform
