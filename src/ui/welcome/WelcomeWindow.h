#pragma once

#include <QWidget>

class QPushButton;

namespace orvell {

// The Welcome window shown at first launch: what the tray menu, the History window, the channels,
// the widget and notifications, and the Settings window are for, each with a way there and its
// documentation, and "Let's go!", which alone marks the window seen.
class WelcomeWindow : public QWidget {
public:
    explicit WelcomeWindow(QWidget* parent = nullptr);

    QPushButton& finishButton() const { return *finish_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPushButton* finish_;
};

} // namespace orvell
