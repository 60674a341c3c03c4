#pragma once

#include <QIcon>
#include <QPushButton>
#include <QTimer>

namespace plintha {

// A button whose action runs for a while: while it runs the button is disabled and shows a turning
// progress indicator ahead of its label. Otherwise it may carry a symbol there, such as the check
// mark of "Connection OK".
class ProgressButton : public QPushButton {
public:
    explicit ProgressButton(const QString& text, QWidget* parent = nullptr);

    void setRunning(bool isRunning);
    bool isRunning() const { return isRunning_; }
    // The symbol ahead of the label while the action does not run; none for an empty name.
    void setSymbol(const QString& systemName, const QColor& color = {});

private:
    void showFrame();

    bool isRunning_ = false;
    int frame_ = 0;
    QIcon symbol_;
    QTimer turning_;
};

} // namespace plintha
