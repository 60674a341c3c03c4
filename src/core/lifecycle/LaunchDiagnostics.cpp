#include "core/lifecycle/LaunchDiagnostics.h"

#include "core/enrichment/MusicKitBaselineEnrichmentService.h"
#include "core/services/DiagnosticsSetup.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"
#include "plintha/desktop/Opening.h"

namespace orvell {

namespace {

// This build does not start at login.
ApplicationDiagnosticsSources diagnosticsSources() {
    return {
        .isLaunchAtLoginEnabled = [] { return false; },
        .baselineQueueLength = [] { return MusicKitBaselineEnrichmentService::queueDepth(); },
    };
}

} // namespace

LaunchDiagnostics LaunchDiagnosticsKey::liveValue() {
    return [] {
        setUpDiagnostics(diagnosticsSources(),
                         platform::dependency<plintha::OpeningAddressesKey>().feedbackEmail,
                         plintha::DiagnosticsManager::Environment::live());
    };
}

LaunchDiagnostics LaunchDiagnosticsKey::testValue() {
    return platform::unimplemented<void()>("LaunchDiagnostics");
}

} // namespace orvell
