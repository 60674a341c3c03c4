/*
 * Builds one line of the History inspector for a channel: an indicator, the name and at most one
 * control, with an error text below if there is one. Everything is decided in the constructor from
 * the given fields, and nothing updates the row later, so a changed state needs a new row. The
 * control comes from a chain of exclusive branches whose order sets the priority.
 */
#include "ui/history/HistoryChannelRow.h"

#include "core/features/history/HistoryFeature.h"
#include "platform/l10n/Localized.h"
#include "ui/shared/PlainTextLabel.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvell {

namespace {

bool isPosting(ChannelType type) {
    return type == ChannelType::activitypub || type == ChannelType::bluesky;
}

QString buttonText(std::string_view key, std::string_view english) {
    return QString::fromStdString(
        platform::localized(key, english, "Button of a channel row in the History inspector."));
}

} // namespace

HistoryChannelRow::HistoryChannelRow(Fields fields, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    const bool scrobbles = isScrobblingChannelType(fields.instance.channelType);
    auto* indicator = new QLabel(this);
    indicator->setFixedWidth(12);
    indicator->setAlignment(Qt::AlignCenter);
    indicator->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Other channels keep the empty label, whose fixed width lines their names up with those of
    // the scrobblers.
    if (scrobbles) {
        indicator->setText(fields.isScrobbled ? QStringLiteral("●") : QStringLiteral("○"));
        indicator->setForegroundRole(fields.isScrobbled ? QPalette::Highlight : QPalette::PlaceholderText);
    }
    line->addWidget(indicator);
    const auto name = QString::fromStdString(fields.instance.localizedDisplayName());
    auto* nameLabel = new QLabel(this);
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setToolTip(plintha::plainTextToolTip(name));
    nameLabel->setMinimumWidth(40);
    // The layout ignores the text's own width, so a long name cannot widen the row.
    nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Shortened once to 180 pixels, not again on resize; the tooltip keeps the full name.
    nameLabel->setText(nameLabel->fontMetrics().elidedText(name, Qt::ElideRight, 180));
    line->addWidget(nameLabel, 1);

    // Called by at most one branch, so `button_` is set once or stays null. The callback must not
    // be empty, as pressing the button would then throw `std::bad_function_call`.
    const auto makeButton = [this, line](const QString& text, bool enabled, std::function<void()> onPress) {
        button_ = new QPushButton(text, this);
        button_->setFlat(true);
        button_->setEnabled(enabled);
        connect(button_, &QPushButton::clicked, this, [onPress = std::move(onPress)] { onPress(); });
        line->addWidget(button_);
    };
    // Comes first so that the progress bar replaces "Scrobble now" and the same listen cannot be
    // sent again from this row meanwhile.
    if (scrobbles && !fields.isScrobbled && fields.isInFlight) {
        // A scrobble that waits for a slow or failing server shows that it is under way.
        auto* progress = new QProgressBar(this);
        progress->setObjectName("scrobbleProgress");
        // An empty range makes Qt show a busy indicator instead of a percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(60, 8);
        progress->setAccessibleName(QString::fromStdString(platform::localized(
            "history.inspector.channel.scrobbling", "Scrobbling…",
            "Accessibility label of the progress shown while a History scrobble is under way.")));
        line->addWidget(progress, 0, Qt::AlignVCenter);
    } else if (scrobbles && !fields.isScrobbled) {
        makeButton(buttonText("history.inspector.channel.scrobbleNow.action", "Scrobble now"), true,
                   fields.onAction);
    } else if (isPosting(fields.instance.channelType)) {
        if (fields.postNow)
            makeButton(buttonText("history.inspector.channel.postNow.action", "Post now"),
                       fields.postNow->isEnabled, fields.postNow->perform);
    } else if (fields.openTrack) {
        makeButton(buttonText("history.inspector.channel.openTrack.action", "Open track"),
                   fields.openTrack->isEnabled, fields.openTrack->perform);
    }
    layout->addLayout(line);
    // Independent of the branches above, so a failure can appear together with "Scrobble now".
    if (fields.errorMessage) {
        auto* error = new QLabel(QString::fromStdString(*fields.errorMessage), this);
        error->setTextFormat(Qt::PlainText);
        error->setWordWrap(true);
        error->setObjectName("channelError");
        error->setStyleSheet("color: red;");
        layout->addWidget(error);
    }
}

} // namespace orvell
