/*
 * Fills a message box from a failure: its title serves as window title and main text, its message
 * as the informative text, and canRetry picks the buttons and the one Return presses.
 */
#include "ui/shell/StartupFailureDialog.h"

#include <QString>

namespace orvell {

StartupFailureDialog::StartupFailureDialog(const StartupFailure& failure) {
    setIcon(QMessageBox::Critical);
    setTextFormat(Qt::PlainText);
    setWindowTitle(QString::fromStdString(failure.title));
    setText(QString::fromStdString(failure.title));
    setInformativeText(QString::fromStdString(failure.message));
    if (failure.canRetry) {
        setStandardButtons(QMessageBox::Retry | QMessageBox::Close);
        setDefaultButton(QMessageBox::Retry);
    } else {
        setStandardButtons(QMessageBox::Close);
        setDefaultButton(QMessageBox::Close);
    }
}

} // namespace orvell
