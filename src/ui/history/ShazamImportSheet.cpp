/*
 * Builds a window-modal dialog with three stacked panes and redraws it from the feature's phase.
 * The constructor creates all panes once and connects their controls to send_, which must hold a
 * callable. A click changes no pane by itself: it sends an action, and the dialog moves on when
 * render() is called with a state whose phase differs. render() keeps the last phase in phase_,
 * and reject() reads it to decide whether Escape means cancel or close.
 */
#include "ui/history/ShazamImportSheet.h"

#include "core/features/history/Overloaded.h"
#include "core/features/history/ShazamImportSummaryText.h"
#include "platform/l10n/Localized.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace orvell {

namespace {

using Feature = ShazamImportFeature;

// Joins the localization layer's std::string to Qt. fromStdString reads the bytes as UTF-8, which
// keeps characters such as the ellipsis intact.
QString text(std::string_view key, std::string_view english, std::string_view comment) {
    return QString::fromStdString(platform::localized(key, english, comment));
}

// Scales the inherited font instead of setting a fixed size, so headings follow the system font:
// 13 points becomes 18.2.
QLabel* title(const QString& value, QWidget* parent) {
    auto* label = new QLabel(value, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.4);
    label->setFont(font);
    return label;
}

// Plain text is forced because QLabel otherwise guesses the format, and a failure message that
// looks like HTML would be drawn as markup. Word wrap lets long text grow downwards in the
// fixed-width sheet.
QLabel* plain(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Appends a page to the stack and returns its layout for the caller to fill. The stack owns the
// page. Pages are numbered in the order of these calls, and render() selects them by that number:
// 0 for the settings, 1 for progress, 2 for the result.
QVBoxLayout* pane(QStackedWidget* panes) {
    auto* widget = new QWidget(panes);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    panes->addWidget(widget);
    return layout;
}

// Buttons at the trailing edge, in the given order.
void buttonRow(QVBoxLayout* layout, std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (auto* button : buttons)
        row->addWidget(button);
    // The row has no parent until this call, which hands it to the pane's layout and moves the
    // buttons from the stack to the pane's page.
    layout->addLayout(row);
}

// Used by the settings pane alone. The progress pane's Cancel has its own key, because there it
// stops a running import.
QString cancelText() {
    return text("history.shazamImport.configuration.cancel", "Cancel",
                "Shazam import sheet: standard Cancel.");
}

} // namespace

ShazamImportSheet::ShazamImportSheet(std::function<void(const Feature::Action&)> send, QWidget* parent)
    : QDialog(parent), send_(std::move(send)) {
    // Blocks input to the parent window only, so the program's other windows stay usable.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(text("history.shazamImport.configuration.title", "Import from Shazam Library",
                        "Shazam import sheet title. Keep \"Shazam\" as it is."));
    // With the margins of 20 on both sides, 420 pixels remain for the wrapped text.
    setFixedWidth(460);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    panes_ = new QStackedWidget(this);
    outer->addWidget(panes_);

    // The three pane() calls must stay in this order, as render() switches by index.
    auto* config = pane(panes_);
    config->addWidget(title(windowTitle(), panes_));
    auto* description = plain(panes_);
    description->setForegroundRole(QPalette::PlaceholderText);
    description->setText(
        text("history.shazamImport.configuration.description",
             "Reads every track in your iCloud Shazam library and adds it to the History list. "
             "Listens imported this way are never posted to now-playing channels (Mastodon, "
             "Bluesky, …).",
             "Shazam import sheet. Keep \"Shazam\", \"Mastodon\" and \"Bluesky\" and the ellipsis."));
    config->addWidget(description);
    scrobble_ = new QCheckBox(text("history.shazamImport.configuration.scrobble.toggle",
                                   "Scrobble imported tracks", "Shazam import sheet switch."),
                              panes_);
    mirror_ = new QCheckBox(text("history.shazamImport.configuration.mirror.toggle",
                                 "Mirror new Shazam entries automatically",
                                 "Shazam import sheet switch. Keep \"Shazam\" as it is."),
                            panes_);
    config->addWidget(scrobble_);
    config->addWidget(mirror_);
    auto* configCancel = new QPushButton(cancelText(), panes_);
    start_ = new QPushButton(text("history.shazamImport.configuration.start", "Start Import",
                                  "Shazam import sheet: starts the import."),
                             panes_);
    buttonRow(config, {configCancel, start_});

    auto* progress = pane(panes_);
    progress->addWidget(title(text("history.shazamImport.progress.title", "Importing from Shazam Library",
                                   "Shazam import sheet while importing. Keep \"Shazam\" as it is."),
                              panes_));
    progress_ = new QProgressBar(panes_);
    progress_->setTextVisible(false);
    progressLabel_ = plain(panes_);
    progress->addWidget(progress_);
    progress->addWidget(progressLabel_);
    auto* progressCancel = new QPushButton(
        text("history.shazamImport.progress.cancel", "Cancel", "Shazam import sheet: stops the import."),
        panes_);
    buttonRow(progress, {progressCancel});

    auto* result = pane(panes_);
    // Title, text and the Close caption start empty here, because they depend on the outcome and
    // render() fills them in.
    resultTitle_ = title({}, panes_);
    resultText_ = plain(panes_);
    result->addWidget(resultTitle_);
    result->addWidget(resultText_);
    close_ = new QPushButton(panes_);
    retry_ = new QPushButton(text("history.shazamImport.result.failure.retry", "Retry",
                                  "Shazam import sheet: runs a failed import again."),
                             panes_);
    buttonRow(result, {close_, retry_});

    // clicked is emitted for the user's clicks but not for setChecked(), so render() can set the
    // boxes without sending the change back as a new action.
    connect(scrobble_, &QCheckBox::clicked, this,
            [this](bool isOn) { send_(Feature::ScrobbleToggleChanged{isOn}); });
    connect(mirror_, &QCheckBox::clicked, this,
            [this](bool isOn) { send_(Feature::MirrorToggleChanged{isOn}); });
    connect(configCancel, &QPushButton::clicked, this, [this] { send_(Feature::CloseTapped{}); });
    connect(start_, &QPushButton::clicked, this, [this] { send_(Feature::StartTapped{}); });
    connect(progressCancel, &QPushButton::clicked, this, [this] { send_(Feature::CancelTapped{}); });
    connect(close_, &QPushButton::clicked, this, [this] { send_(Feature::CloseTapped{}); });
    connect(retry_, &QPushButton::clicked, this, [this] { send_(Feature::RetryTapped{}); });
}

// Escape and closing the window both arrive here. The base class is not called, so the dialog
// stays open until its owner takes it down in answer to the action. Before the first render()
// there is no phase and the request is ignored.
void ShazamImportSheet::reject() {
    if (!phase_) return;
    // A running import has to be cancelled; in the settings and result phases there is nothing to
    // stop, so Close is enough.
    if (std::holds_alternative<Feature::ProgressState>(*phase_)) {
        send_(Feature::CancelTapped{});
    } else {
        send_(Feature::CloseTapped{});
    }
}

// Draws the phase if it differs from the one last drawn. Each handler sets everything in its pane
// that varies, because the panes are reused, for example when a failed import is retried.
// std::visit needs a handler for each phase, so a new one without a handler does not compile.
void ShazamImportSheet::render(const Feature::State& state) {
    if (phase_ == state.phase) return;
    phase_ = state.phase;
    std::visit(Overloaded{
                   [&](const Feature::ConfigState& config) {
                       scrobble_->setChecked(config.scrobbleImported);
                       mirror_->setChecked(config.mirrorNew);
                       start_->setDefault(true);
                       panes_->setCurrentIndex(0);
                   },
                   [&](const Feature::ProgressState& progress) {
                       // Before the first report the total is unknown.
                       progress_->setRange(0, std::max(progress.total, 0));
                       // The range is set first because QProgressBar ignores a value outside it. A
                       // total of 0 gives the range 0 to 0, which Qt draws as a busy bar; a total
                       // of 200 with 50 processed fills a quarter.
                       progress_->setValue(progress.total < 1 ? 0 : progress.processed);
                       progressLabel_->setVisible(progress.total >= 1);
                       progressLabel_->setText(QString::fromStdString(platform::localized(
                           "history.shazamImport.progress.count %lld %lld", "Processing {} of {}",
                           "Shazam import progress: entries processed, then all entries.", progress.processed,
                           progress.total)));
                       panes_->setCurrentIndex(1);
                   },
                   [&](const Feature::ResultState& result) {
                       // A null pointer means success, so this one test picks the title, colour,
                       // text and buttons below. The std::get for the summary is reached only when
                       // there is no failure, as it would throw otherwise.
                       const auto* failure = std::get_if<Feature::Failure>(&result.outcome);
                       resultTitle_->setText(failure ? text("history.shazamImport.result.failure.title",
                                                            "Import Failed", "Shazam import sheet title.")
                                                     : text("history.shazamImport.result.success.title",
                                                            "Import Complete", "Shazam import sheet title."));
                       resultText_->setForegroundRole(failure ? QPalette::PlaceholderText
                                                              : QPalette::WindowText);
                       resultText_->setText(QString::fromStdString(
                           failure ? failure->message
                                   : shazamImportSummaryText(
                                         std::get<ShazamImportClient::ImportSummary>(result.outcome))));
                       close_->setText(failure ? text("history.shazamImport.result.failure.close", "Close",
                                                      "Shazam import sheet: standard Close.")
                                               : text("history.shazamImport.result.success.close", "Close",
                                                      "Shazam import sheet: standard Close."));
                       // After a failure Retry is shown and Return triggers it; after a success it
                       // is hidden and Close becomes the default. Both flags are written each
                       // time, so nothing remains from an earlier result.
                       retry_->setVisible(failure != nullptr);
                       (failure ? retry_ : close_)->setDefault(true);
                       (failure ? close_ : retry_)->setDefault(false);
                       panes_->setCurrentIndex(2);
                   },
               },
               state.phase);
}

} // namespace orvell
