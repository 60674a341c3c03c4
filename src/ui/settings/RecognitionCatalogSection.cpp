/*
 * Shows the state of a recognition catalogue store in a group box and lets the user add a folder
 * to it. A click asks chooseFolder_ for a path and sends it to the store; render() then mirrors
 * the count, progress, summary and error from each new state. The count is requested again
 * whenever the section is shown or its window becomes active.
 */
#include "ui/settings/RecognitionCatalogSection.h"

#include "platform/l10n/Localized.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvell {

namespace {

QString text(std::string_view key, std::string_view english, std::string_view comment) {
    return QString::fromStdString(platform::localized(key, english, comment));
}

} // namespace

// The folder chooser starts as the desktop dialog opened at the home directory, with the section
// as the dialog's parent.
RecognitionCatalogSection::RecognitionCatalogSection(QWidget* parent)
    : QGroupBox(text("settings.catalog.section", "Recognition Catalogue", "Section header"), parent),
      chooseFolder_([](QWidget* parent) {
          return QFileDialog::getExistingDirectory(
              parent, text("settings.catalog.chooseFolder", "Add Music Folder", "Title of the folder dialog"),
              QDir::homePath());
      }),
      count_(new QLabel(this)), add_(new QPushButton(this)), progress_(new QProgressBar(this)),
      summary_(new QLabel(this)), error_(new QLabel(this)) {
    setObjectName("catalogSection");
    auto* layout = new QVBoxLayout(this);
    count_->setWordWrap(true);
    layout->addWidget(count_);
    add_->setText(text("settings.catalog.addFolder", "Add Music Folder…",
                       "Button that adds a folder's music to the recognition catalogue"));
    // In a dialog, Return can press an auto-default button; this keeps it from opening the folder
    // chooser that way.
    add_->setAutoDefault(false);
    layout->addWidget(add_, 0, Qt::AlignLeft);
    progress_->hide();
    layout->addWidget(progress_);
    summary_->hide();
    layout->addWidget(summary_);
    error_->setStyleSheet(QStringLiteral("color: #d03030;"));
    error_->setWordWrap(true);
    error_->hide();
    layout->addWidget(error_);
    connect(add_, &QPushButton::clicked, this, [this] {
        // The chooser is looked up at the time of the click, so one set after construction is
        // used. An empty path means the user cancelled, and nothing is sent.
        const auto folder = chooseFolder_(this);
        if (!folder.isEmpty()) store_.send(RecognitionCatalogFeature::AddFolderChosen{folder.toStdString()});
    });
    observation_ = store_.observe([this] { render(); });
    render();
}

void RecognitionCatalogSection::setFolderChooser(std::function<QString(QWidget* parent)> chooseFolder) {
    chooseFolder_ = std::move(chooseFolder);
}

void RecognitionCatalogSection::showEvent(QShowEvent* event) {
    QGroupBox::showEvent(event);
    store_.send(RecognitionCatalogFeature::OnAppear{});
}

void RecognitionCatalogSection::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    // The catalogue tool fills the catalogue from a terminal: coming back to the window counts again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        store_.send(RecognitionCatalogFeature::OnAppear{});
}

// Copies the whole state into the widgets, so it can run at any time and in any order of changes.
// The add button is disabled while a folder is being added, which prevents a second run from this
// button.
void RecognitionCatalogSection::render() {
    const auto& state = store_.state();
    count_->setText(QString::fromStdString(RecognitionCatalogFeature::countText(state)));
    add_->setEnabled(!state.isAdding);
    progress_->setVisible(state.isAdding);
    // A total of 0 gives the range 0 to 0, which QProgressBar shows as a busy indicator until the
    // total is known. With a total of 40 and 10 done, the bar stands at a quarter.
    progress_->setRange(0, static_cast<int>(state.total));
    progress_->setValue(static_cast<int>(state.done));
    summary_->setText(QString::fromStdString(state.summary.value_or("")));
    summary_->setVisible(state.summary.has_value());
    error_->setText(QString::fromStdString(state.error.value_or("")));
    error_->setVisible(state.error.has_value());
}

} // namespace orvell
