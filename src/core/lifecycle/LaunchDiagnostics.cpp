/*
 * Hands the diagnostics setup its sources, feedback address and environment. Making the live value
 * sets nothing up; that happens when the returned function is called.
 */
#include "core/lifecycle/LaunchDiagnostics.h"

#include "core/clients/LaunchAtLoginClient.h"
#include "core/enrichment/MusicKitBaselineEnrichmentService.h"
#include "core/services/DiagnosticsSetup.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"
#include "plintha/desktop/Opening.h"

namespace orvell {

namespace {

ApplicationDiagnosticsSources diagnosticsSources() {
    // Both entries are closures, so a report shows the login setting and queue length of the
    // moment it asks, not those of the launch.
    return {
        .isLaunchAtLoginEnabled = [] { return platform::dependency<LaunchAtLoginClientKey>().isEnabled(); },
        .baselineQueueLength = [] { return MusicKitBaselineEnrichmentService::queueDepth(); },
    };
}

} // namespace

LaunchDiagnostics LaunchDiagnosticsKey::liveValue() {
    // The address is looked up inside the function, so a dependency value set before the call
    // still counts.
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
