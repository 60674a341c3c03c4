#pragma once

#include <QMessageBox>

namespace plintha {

// The window-modal alert a view shows while its state asks for a confirmation: made once when the
// state starts asking and closed when it stops, whatever ended it (one of its buttons, Escape or
// the state itself).
class ConfirmationAlert {
public:
    explicit ConfirmationAlert(QWidget* parent);
    ~ConfirmationAlert();
    ConfirmationAlert(const ConfirmationAlert&) = delete;
    ConfirmationAlert& operator=(const ConfirmationAlert&) = delete;

    // A new plain-text alert for the caller to fill and open, or null while one is already open.
    QMessageBox* begin();
    void close();
    QMessageBox* alert() const { return alert_; }
    bool isOpen() const { return alert_ != nullptr; }

private:
    QWidget* parent_;
    QMessageBox* alert_ = nullptr;
};

} // namespace plintha
