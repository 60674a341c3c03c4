/*
 * Builds the texts of the diagnostics flow and hands them, with the report's chapters, to the
 * single diagnostics manager. Most texts are looked up when the copy is built; the two that name
 * the saved report are functions, looked up when they are called with its file name or path. The
 * setup passes the chapters a way to reach the exports folder rather than the folder itself, and
 * gives its sources, address and environment away by moving them.
 */
#include "core/services/DiagnosticsSetup.h"

#include "core/channels/files/ExportsFolderAccessKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"

#include <utility>

namespace orvell {

// Each lookup passes a key, the English text and a note for translators, so a change of wording
// should keep the note true. The fields are designated initializers, which C++ requires in the
// order the struct declares them: a new text has to go in at its declared place, not at the end.
plintha::DiagnosticsPresentationCopy diagnosticsPresentationCopy() {
    return {
        .savePanelTitle = platform::localized("diagnostics.savePanel.title", "Save diagnostic report",
                                              "Title of the sandboxed diagnostics save panel. It asks the "
                                              "Orvell user where to save a diagnostic report."),
        .savePanelMessage = platform::localized("diagnostics.savePanel.message",
                                                "\u26a0\ufe0f If you ran into a bug or problems, the report "
                                                "will help the author understand\nwhat went "
                                                "wrong. Please save it to your desktop, then add it to your "
                                                "email.\n\nIf you didn\u2019t experience any "
                                                "issues, just click \"Cancel\".",
                                                "Message below the title of the sandboxed diagnostics save "
                                                "panel. It explains when to save the report and "
                                                "how to attach it to an email."),
        .manualAttachmentAlertTitle =
            platform::localized("diagnostics.manualAttachmentAlert.title", "Attach Diagnostics Report",
                                "Title of the delayed diagnostics alert. It tells the Orvell user to "
                                "manually attach the report when their "
                                "email app did not add it automatically."),
        .manualAttachmentAlertMessage =
            [](const std::string& fileName) {
                // The name is known only after a report exists, hence a function. The name goes in
                // as the last argument and fills the {} of the English text, while the %@ belongs
                // to the key. With "report.zip", the line between the blank lines reads
                // "report.zip".
                return platform::localized("diagnostics.manualAttachmentAlert.message %@",
                                           "If your email client didn't automatically attach the report, "
                                           "please drag and drop this file into "
                                           "the new email:\n\n{}\n\n\U0001f449\U0001f3fc I've opened your "
                                           "file manager at it!",
                                           "Message in the delayed diagnostics alert. The filename is the "
                                           "generated diagnostic report that the "
                                           "Orvell user must attach to their new email.",
                                           fileName);
            },
        .confirmationButtonTitle =
            platform::localized("diagnostics.manualAttachmentAlert.confirmationButton", "OK",
                                "Confirmation button in the delayed diagnostics alert. It closes the alert "
                                "after the user reads the manual "
                                "attachment instructions."),
        .manualAttachmentMailBody =
            [](const std::string& filePath) {
                // This one takes the full path, unlike the alert above, which takes the file name:
                // the reader of the mail has to find the file without a file manager window. The
                // line breaks at the start leave room to write above the request.
                return platform::localized("diagnostics.manualAttachmentMail.body %@",
                                           "\n\n\nPlease attach the diagnostics report to this email. "
                                           "It is saved at:\n{}",
                                           "Body of the email started when the mail program cannot attach "
                                           "the diagnostics report itself. The path is where the report "
                                           "was saved.",
                                           filePath);
            },
        .reportFailedTitle =
            platform::localized("diagnostics.reportFailedAlert.title", "Diagnostics Report Not Saved",
                                "Title of the alert shown when the diagnostics report could not "
                                "be made or saved."),
        .reportFailedMessage =
            platform::localized("diagnostics.reportFailedAlert.message",
                                "The diagnostics report could not be made or saved. Check that your Desktop "
                                "folder can be written to, then try again.",
                                "Message of the alert shown when the diagnostics report could not be made or "
                                "saved and the build has no address to send feedback to."),
    };
}

// The arguments are taken by value and moved on, so the caller's copies are used up even when a
// manager already exists.
std::shared_ptr<plintha::DiagnosticsManager>
setUpDiagnostics(ApplicationDiagnosticsSources sources, std::string supportEmail,
                 plintha::DiagnosticsManager::Environment environment) {
    // The chapters and texts are built before createOnce runs, on later calls too. The folder
    // access is looked up once, here, and kept in the lambda's capture; the reference the lambda
    // returns is to the object that capture points to, so a dependency replaced afterwards is not
    // picked up.
    return plintha::DiagnosticsManager::createOnce(
        applicationChapters(std::move(sources),
                            [folderAccess = platform::dependency<ExportsFolderAccessKey>()]()
                                -> const ExportsFolderAccess& { return *folderAccess; }),
        diagnosticsPresentationCopy(), std::move(supportEmail), std::move(environment));
}

} // namespace orvell
