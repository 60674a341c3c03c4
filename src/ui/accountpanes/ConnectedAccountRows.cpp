/*
 * Builds the rows of a signed-in account and turns a test's state into the button's caption and
 * symbol and the error text, while the owner connects both buttons and hands the full state to
 * setTest() on each render.
 */
#include "ui/accountpanes/ConnectedAccountRows.h"

#include "ui/accountpanes/AccountPane.h"
#include "ui/channelpanes/ChannelPaneFrame.h"
#include "ui/channelpanes/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvell {

ConnectedAccountRows::ConnectedAccountRows(const Texts& texts, QWidget* parent)
    : QWidget(parent), texts_(texts) {
    auto* layout = stackRows(this, 0);
    auto* accountRow = new QHBoxLayout;
    accountRow->addWidget(makeSymbolLabel("checkmark.circle.fill", QColor("green"), this));
    accountRow->addWidget(new QLabel(texts.connectedAs, this));
    account_ = new QLabel(this);
    account_->setOpenExternalLinks(true);
    account_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    accountRow->addWidget(account_);
    accountRow->addStretch(1);
    layout->addLayout(accountRow);
    auto* buttons = new QHBoxLayout;
    testButton_ = new plintha::ProgressButton(texts.testConnection, this);
    disconnectButton_ = new QPushButton(texts.disconnect, this);
    buttons->addWidget(testButton_);
    buttons->addWidget(disconnectButton_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    failure_ = makeErrorLabel(this);
    failure_->setObjectName("failure");
    layout->addWidget(failure_);
}

void ConnectedAccountRows::setAccount(const QString& name, const std::optional<QString>& profile) {
    showAccount(*account_, name, profile);
}

void ConnectedAccountRows::setTest(bool isRunning, const std::optional<BackgroundCheck::Outcome>& outcome,
                                   const std::optional<std::string>& failure) {
    // An outcome holds an error text or nothing, so an outcome without a value is a pass. No
    // outcome at all means that no test has ended, and the button keeps its plain caption.
    const bool succeeded = !isRunning && outcome && !outcome->has_value();
    testButton_->setText(succeeded ? texts_.connectionOK : texts_.testConnection);
    testButton_->setSymbol(succeeded ? "checkmark.circle.fill" : QString(), QColor("green"));
    testButton_->setRunning(isRunning);
    // The owner's failure wins: with failure "a" and a test error "b" the label gets "a". A
    // running test hides the previous test's error but not that failure.
    showError(failure_, failure ? failure : (!isRunning && outcome) ? *outcome : std::nullopt);
}

} // namespace orvell
