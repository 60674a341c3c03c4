/*
 * Builds a warning frame from a symbol, a column of texts and, when a check is passed in, a
 * button. The constructor creates the widgets once; afterwards only the error line and the
 * button's running state change. A click starts that state and hands the check a completion
 * callback, and calling it ends the state. The frame does not decide when it is itself shown.
 */
#include "ui/channelpanes/ChannelHealthBanner.h"

#include "platform/l10n/Localized.h"
#include "ui/shared/ProgressButton.h"
#include "ui/shared/Symbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace orvell {

namespace {

QString text(std::string_view key, std::string_view english, std::string_view comment) {
    return QString::fromStdString(platform::localized(key, english, comment));
}

// Plain text shows markup inside a service's error message as typed instead of rendering it. The
// fixed width gives word wrap a definite limit, so a long message makes the banner taller, not
// wider.
QLabel* wrappingLabel(const QString& content, QWidget* parent) {
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFixedWidth(240);
    return label;
}

} // namespace

ChannelHealthBanner::ChannelHealthBanner(Verify verify, QWidget* parent) : QFrame(parent) {
    setObjectName("channelHealthBanner");
    // The id selector matches the object name set just above. A rule without it would cascade to
    // the child labels and paint the background behind each of them as well.
    setStyleSheet("#channelHealthBanner { background: rgba(255, 149, 0, 26); border-radius: 8px; }");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto* symbol = new plintha::Symbol("exclamationmark.triangle.fill", this);
    symbol->setStyleSheet("color: orange;");
    row->addWidget(symbol, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* heading = wrappingLabel(
        text("channel.health.recentPublishFailures", "Recent publishes to this channel have failed.",
             "Heading in a channel health warning banner. It means recent attempts to send "
             "recognized tracks to this configured channel failed."),
        this);
    QFont bold = heading->font();
    bold.setWeight(QFont::DemiBold);
    heading->setFont(bold);
    column->addWidget(heading);
    // Starts empty and hidden, so a hidden line takes no room between the heading and the
    // explanation until setErrorMessage supplies a text.
    lastError_ = wrappingLabel({}, this);
    lastError_->setForegroundRole(QPalette::PlaceholderText);
    lastError_->hide();
    column->addWidget(lastError_);
    auto* autoClear = wrappingLabel(
        text("channel.health.autoClear", "This will clear automatically once a publish succeeds.",
             "Explanation in a channel health warning banner. It tells the user that the warning "
             "disappears after Orvell successfully sends a track to this channel."),
        this);
    autoClear->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(autoClear);
    row->addLayout(column);
    row->addStretch(1);

    if (verify) {
        verifyButton_ =
            new plintha::ProgressButton(text("channel.health.verify", "Verify",
                                    "Button in a channel health warning banner. It checks whether the "
                                    "configured channel connection works. Use a concise imperative label."),
                               this);
        row->addWidget(verifyButton_, 0, Qt::AlignTop);
        // The check moves into the click handler and lives as long as the connection, so it can
        // run again on later clicks.
        connect(verifyButton_, &QPushButton::clicked, this, [this, verify = std::move(verify)] {
            verifyButton_->setRunning(true);
            // The check may call back after the pane is gone. QPointer turns null when the button
            // is destroyed, so a late call does nothing. The callback touches a widget and
            // therefore has to arrive on the GUI thread.
            verify([button = QPointer<plintha::ProgressButton>(verifyButton_)] {
                if (button) button->setRunning(false);
            });
        });
    }
}

void ChannelHealthBanner::setErrorMessage(const std::optional<std::string>& errorMessage) {
    // Without a message only the visibility changes: the previous text stays in the hidden label
    // until a later call replaces it.
    lastError_->setVisible(errorMessage.has_value());
    if (errorMessage) {
        lastError_->setText(
            QString::fromStdString(platform::localized("channel.health.lastError", "Last error: {}",
                                                       "Detail in a channel health warning banner. The "
                                                       "interpolated error message comes from the channel or "
                                                       "remote service and must remain verbatim.",
                                                       *errorMessage)));
    }
}

} // namespace orvell
