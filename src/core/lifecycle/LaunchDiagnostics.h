#pragma once

#include <functional>

namespace orvell {

// Sets up the diagnostics manager once, so that logging is ready; later calls change nothing.
using LaunchDiagnostics = std::function<void()>;

// Live: the application's DiagnosticsManager with its chapters, report texts, the configured
// feedback address and the desktop's sharing of the dependency values, unless one exists. Test: reports
// "LaunchDiagnostics".
struct LaunchDiagnosticsKey {
    using Value = LaunchDiagnostics;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
