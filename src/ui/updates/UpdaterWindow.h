#pragma once

#include "platform/updater/UpdaterDelegates.h"

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QPushButton;

namespace orvell {

// The updater's standard window: shows a found update with "Install Update" (which opens the
// release's download page in the browser; nothing is run) and "Remind Me Later", and tells the
// user when a check they asked for found nothing or failed.
class UpdaterWindow final : public platform::UserDriver {
public:
    UpdaterWindow(QString appName, QString currentVersion);
    ~UpdaterWindow() override;

    void showUpdateFound(const platform::AppcastItem& item, platform::UserUpdateState state,
                         Reply reply) override;
    void showUpdateInFocus() override;
    void showUpdateNotFound() override;
    void showUpdaterError(const platform::UpdaterError& error) override;

    QDialog* dialog() const { return dialog_.get(); }

private:
    void showMessage(const QString& title, const QString& text);

    QString appName_;
    QString currentVersion_;
    std::unique_ptr<QDialog> dialog_;
};

} // namespace orvell
