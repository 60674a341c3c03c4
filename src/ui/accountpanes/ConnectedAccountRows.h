#pragma once

#include "ui/accountpanes/BackgroundCheck.h"
#include "ui/shared/ProgressButton.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace orvell {

// The rows of a connected account: "Connected as" and the account (a link to its profile when
// there is one), the connection test and Disconnect, and under them the test's or the
// disconnection's failure.
class ConnectedAccountRows final : public QWidget {
public:
    struct Texts {
        QString connectedAs;
        QString testConnection;
        QString connectionOK;
        QString disconnect;
    };

    ConnectedAccountRows(const Texts& texts, QWidget* parent = nullptr);

    void setAccount(const QString& name, const std::optional<QString>& profile);
    // `outcome` is the last test's, nothing while none has ended; `failure` is shown before it.
    void setTest(bool isRunning, const std::optional<BackgroundCheck::Outcome>& outcome,
                 const std::optional<std::string>& failure);

    plintha::ProgressButton* testButton() const { return testButton_; }
    QPushButton* disconnectButton() const { return disconnectButton_; }

private:
    Texts texts_;
    QLabel* account_;
    plintha::ProgressButton* testButton_;
    QPushButton* disconnectButton_;
    QLabel* failure_;
};

} // namespace orvell
