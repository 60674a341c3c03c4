#include "core/lifecycle/LaunchDiagnostics.h"

#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"
#include "platform/l10n/Localized.h"
#include "plintha/diagnosing/DiagnosticsManager.h"
#include "plintha/views/Opening.h"
#include "plintha/views/QtDiagnosticsSharing.h"

#include <memory>

namespace orvell {

namespace {

plintha::DiagnosticsPresentationCopy presentationCopy() {
    using platform::localized;
    return {
        .savePanelTitle =
            localized("diagnostics.savePanel.title", "Save diagnostic report",
                      "Title of the diagnostics save dialog. It asks the Orvell user where to save a "
                      "diagnostic report."),
        .savePanelMessage = localized("diagnostics.savePanel.message",
                                      "⚠️ If you ran into a bug or problems, the report will help the "
                                      "author understand\nwhat went wrong. "
                                      "Please save it to your desktop, then add it to your email.\n\nIf you "
                                      "didn’t experience any issues, "
                                      "just click \"Cancel\".",
                                      "Message below the title of the diagnostics save dialog. It explains "
                                      "when to save the report and how "
                                      "to attach it to an email."),
        .manualAttachmentAlertTitle = localized(
            "diagnostics.manualAttachmentAlert.title", "Attach Diagnostics Report",
            "Title of the delayed diagnostics alert. It tells the Orvell user to manually attach the "
            "report when their email app did not add it automatically."),
        .manualAttachmentAlertMessage =
            [](const std::string& fileName) {
                return localized(
                    "diagnostics.manualAttachmentAlert.message %@",
                    "If your email client didn't automatically attach the report, please drag and "
                    "drop this file into the new email:\n\n{}\n\n👉🏼 I've opened a file manager "
                    "window highlighting it!",
                    "Message in the delayed diagnostics alert. The filename is the generated "
                    "diagnostic report that the Orvell user must attach to their new email.",
                    fileName);
            },
        .confirmationButtonTitle =
            localized("diagnostics.manualAttachmentAlert.confirmationButton", "OK",
                      "Confirmation button in the delayed diagnostics alert. It closes the "
                      "alert after the user reads the manual attachment instructions."),
    };
}

} // namespace

LaunchDiagnostics LaunchDiagnosticsKey::liveValue() {
    return [] {
        if (plintha::DiagnosticsManager::shared()) return;
        plintha::DiagnosticsManager::create(
            {}, presentationCopy(), platform::dependency<plintha::OpeningAddressesKey>().feedbackEmail,
            plintha::DiagnosticsManager::Environment::live(
                std::make_shared<plintha::QtDiagnosticsSharing>()));
    };
}

LaunchDiagnostics LaunchDiagnosticsKey::testValue() {
    return platform::unimplemented<void()>("LaunchDiagnostics");
}

} // namespace orvell
