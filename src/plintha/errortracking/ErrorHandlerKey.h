#pragma once

#include "plintha/errortracking/ErrorHandler.h"

#include <memory>

namespace plintha {

// The error handler of code that reports failures it passes on, e.g. a channel that reports a
// failed submission before its caller records it.
struct ErrorHandlerKey {
    using Value = std::shared_ptr<ErrorHandler>;
    // SentryReporter.
    static Value liveValue();
    // Reports "ErrorHandler.handle" as unimplemented.
    static Value testValue();
};

} // namespace plintha
