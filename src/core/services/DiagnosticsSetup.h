#pragma once

#include "core/services/DiagnosticsChapters.h"
#include "plintha/diagnosing/DiagnosticsManager.h"

#include <memory>
#include <string>

namespace orvell {

// The texts of the report's save-and-share flow in the current language.
plintha::DiagnosticsPresentationCopy diagnosticsPresentationCopy();

// Makes the diagnostics manager once, with the application's chapters (the export folder is
// ExportsFolderAccessKey's) and texts, which readies the diagnostics log. `supportEmail` is
// where the report is sent; empty when the build has no feedback address. Later calls return the
// manager made first and change nothing.
std::shared_ptr<plintha::DiagnosticsManager>
setUpDiagnostics(ApplicationDiagnosticsSources sources, std::string supportEmail,
                 plintha::DiagnosticsManager::Environment environment);

} // namespace orvell
