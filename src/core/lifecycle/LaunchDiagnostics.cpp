#include "core/lifecycle/LaunchDiagnostics.h"

#include "core/services/DiagnosticsSetup.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"
#include "plintha/views/Opening.h"
#include "plintha/views/QtDiagnosticsSharing.h"

#include <cstdint>
#include <memory>

namespace orvell {

namespace {

// This build neither starts at login nor has a baseline enrichment queue.
ApplicationDiagnosticsSources diagnosticsSources() {
    return {
        .isLaunchAtLoginEnabled = [] { return false; },
        .baselineQueueLength = [] { return std::int64_t{0}; },
    };
}

} // namespace

LaunchDiagnostics LaunchDiagnosticsKey::liveValue() {
    return [] {
        setUpDiagnostics(diagnosticsSources(),
                         platform::dependency<plintha::OpeningAddressesKey>().feedbackEmail,
                         plintha::DiagnosticsManager::Environment::live(
                             std::make_shared<plintha::QtDiagnosticsSharing>()));
    };
}

LaunchDiagnostics LaunchDiagnosticsKey::testValue() {
    return platform::unimplemented<void()>("LaunchDiagnostics");
}

} // namespace orvell
