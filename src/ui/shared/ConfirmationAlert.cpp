#include "ui/shared/ConfirmationAlert.h"

namespace plintha {

ConfirmationAlert::ConfirmationAlert(QWidget* parent) : parent_(parent) {}

// Deleted before the owner's other members, so its closing never reaches a store already gone.
ConfirmationAlert::~ConfirmationAlert() {
    delete alert_;
}

QMessageBox* ConfirmationAlert::begin() {
    if (alert_ != nullptr) return nullptr;
    alert_ = new QMessageBox(parent_);
    alert_->setWindowModality(Qt::WindowModal);
    alert_->setTextFormat(Qt::PlainText);
    return alert_;
}

void ConfirmationAlert::close() {
    if (alert_ == nullptr) return;
    alert_->hide();
    alert_->deleteLater();
    alert_ = nullptr;
}

} // namespace plintha
