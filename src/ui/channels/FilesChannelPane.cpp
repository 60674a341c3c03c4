/*
 * Builds the pane in which the user picks the export folder, switches the file formats and has all
 * files written again. Gestures on the switches leave as Channels tab actions through send_, and
 * the changed instance comes back through present(), which keeps it and calls render(). A change
 * of folder access also ends in render(), so the widgets are brought up to date in one place.
 * Regeneration runs in the background and renders when it starts and when it finishes.
 */
#include "ui/channels/FilesChannelPane.h"

#include "core/channels/files/ExportsFolderAccessKey.h"
#include "core/channels/files/FilesChannel.h"
#include "core/features/channelpanes/FolderPathText.h"
#include "ui/channels/PaneText.h"
#include "ui/services/ExportFolderPicker.h"
#include "ui/shared/Symbol.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace orvell {

namespace {

// Each of the two folder blocks needs a button of its own with this text, since a widget can have
// only one parent.
QPushButton* changeFolderButton(QWidget* parent) {
    return new QPushButton(paneText("channel.configuration.files.changeFolder", "Change Folder…", "Button."),
                           parent);
}

} // namespace

// Creates and connects the widgets but shows no values yet: there is no instance until present()
// is called, and render() returns early until then.
FilesChannelPane::FilesChannelPane(Send send, QWidget* parent) : ChannelPane(parent), send_(std::move(send)) {
    frame_ = new ChannelPaneFrame(
        {QString::fromStdString(localizedLabel(ChannelType::files)),
         paneText("channel.configuration.files.enable", "Enable file export",
                  "Switch in the Files channel pane."),
         platform::localized("channel.configuration.files.description",
                             "Automatically stores info about recognized tracks on your local drive. "
                             "[Learn more…]({}/orvell/channel-files/)",
                             "Hint in the Files channel pane. Keep the Markdown link.",
                             std::string(documentationOrigin))},
        {}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    frame_->enableSwitch()->setToolTip(
        paneText("channel.files.export.help", "Export recognized tracks to local files", "Tooltip."));
    frame_->onEnabledChanged([this](bool isOn) { send_(ChannelsTabFeature::SetEnabled{isOn}); });

    auto* folder = frame_->addSection(
        paneText("channel.configuration.files.outputFolder", "Output Folder", "Section heading."));
    auto* folderLayout = new QVBoxLayout(folder);
    // This block and folderRequired_ are alternatives in the same place. Both are built once, and
    // render() shows exactly one of them.
    folderReady_ = new QWidget(folder);
    auto* readyLayout = new QVBoxLayout(folderReady_);
    readyLayout->setContentsMargins(0, 0, 0, 0);
    location_ = new QLabel(folderReady_);
    // A folder name may contain characters that look like markup; plain text shows the path
    // exactly as it is.
    location_->setTextFormat(Qt::PlainText);
    readyLayout->addWidget(location_);
    auto* readyButtons = new QHBoxLayout;
    auto* change = changeFolderButton(folderReady_);
    auto* open = new QPushButton(
        paneText("channel.configuration.files.openFinder", "Show in File Manager", "Button."), folderReady_);
    readyButtons->addWidget(change);
    readyButtons->addWidget(open);
    readyButtons->addStretch(1);
    readyLayout->addLayout(readyButtons);
    folderLayout->addWidget(folderReady_);

    folderRequired_ = new QWidget(folder);
    auto* requiredLayout = new QVBoxLayout(folderRequired_);
    requiredLayout->setContentsMargins(0, 0, 0, 0);
    auto* warning = new QHBoxLayout;
    auto* symbol = new plintha::Symbol("exclamationmark.triangle.fill", folderRequired_);
    symbol->setStyleSheet("color: #d4a000;");
    warning->addWidget(symbol);
    warning->addWidget(new QLabel(paneText("channel.configuration.files.folderRequired",
                                           "Select a folder to enable file exports", "Warning."),
                                  folderRequired_),
                       1);
    requiredLayout->addLayout(warning);
    auto* choose = changeFolderButton(folderRequired_);
    choose->setDefault(true);
    requiredLayout->addWidget(choose, 0, Qt::AlignLeft);
    folderLayout->addWidget(folderRequired_);
    // A child of the section and not of either block, so a refusal can be shown whichever of the
    // two is visible.
    folderRefusal_ = makeErrorLabel(folder);
    folderLayout->addWidget(folderRefusal_);

    auto* formats = frame_->addSection(
        paneText("channel.configuration.files.exportFormats", "Export Formats", "Section heading."));
    auto* formatsLayout = new QVBoxLayout(formats);
    jsonl_ = new QCheckBox(paneText("channel.configuration.files.jsonl", "JSONL", "Switch."), formats);
    jsonl_->setToolTip(paneText("channel.files.jsonl.help",
                                "Export to JSON Lines format (one JSON object per line)", "Tooltip."));
    csv_ = new QCheckBox(paneText("channel.configuration.files.csv", "CSV", "Switch."), formats);
    csv_->setToolTip(
        paneText("channel.files.csv.help", "Export to CSV format (comma-separated values)", "Tooltip."));
    formatsLayout->addWidget(jsonl_);
    formatsLayout->addWidget(csv_);
    regenerate_ = new plintha::ProgressButton(
        paneText("channel.configuration.files.regenerateAllFiles", "Regenerate all files", "Button."),
        formats);
    formatsLayout->addWidget(regenerate_, 0, Qt::AlignLeft);
    regenerateFailure_ = makeErrorLabel(formats);
    formatsLayout->addWidget(regenerateFailure_);
    formatsLayout->addWidget(
        makeHint(platform::localized("channel.configuration.files.regenerate.description",
                                     "Fully regenerates all exported files across all months. "
                                     "Use this if files were accidentally deleted or damaged.",
                                     "Hint under the regenerate button."),
                 formats));

    // Hands over the folder picker as a callback and takes no result here. The outcome reaches the
    // pane through the folder observation at the end of the constructor. Both Change Folder
    // buttons share this handler.
    const auto chooseFolder = [this] {
        platform::dependency<ExportsFolderAccessKey>()->requestFolderAccess(
            [this] { return chooseExportFolder(this); });
    };
    connect(change, &QPushButton::clicked, this, chooseFolder);
    connect(choose, &QPushButton::clicked, this, chooseFolder);
    connect(open, &QPushButton::clicked, this, [] { FilesChannel::openFolderInFinder(); });
    // toggled also fires when code changes the box, not only on a click, which is why render()
    // blocks the signals of both format switches. The choice is sent as the text "true" or
    // "false".
    connect(jsonl_, &QCheckBox::toggled, this, [this](bool isOn) {
        send_(ChannelsTabFeature::UpdateConfig{std::string(FilesChannel::jsonlKey), isOn ? "true" : "false"});
    });
    connect(csv_, &QCheckBox::toggled, this, [this](bool isOn) {
        send_(ChannelsTabFeature::UpdateConfig{std::string(FilesChannel::csvKey), isOn ? "true" : "false"});
    });
    connect(regenerate_, &QPushButton::clicked, this, [this] { regenerate(); });
    // Set up last, when every widget that render() touches has been created.
    folderObservation_ = platform::dependency<ExportsFolderAccessKey>()->observe([this] { render(); });
}

FilesChannelPane::~FilesChannelPane() = default;

// Keeps a copy of the instance, so that a later change of folder access can render again without a
// new call from the window.
void FilesChannelPane::present(const ChannelInstance& instance, const ChannelsTabFeature::State&) {
    instance_ = instance;
    frame_->setInstance(instance);
    render();
}

// Can be called again at any time: it derives what is shown from the kept instance, the folder
// access and the running state, and sends nothing itself.
void FilesChannelPane::render() {
    if (!instance_) return;
    const auto access = platform::dependency<ExportsFolderAccessKey>();
    const bool isGranted = access->isGranted();
    // Permission alone is not enough, a folder must be known as well. With access granted but no
    // bookmark URL, the pane still asks for a folder, while the format switches below follow the
    // permission only.
    const bool isReady = isGranted && access->bookmarkURL().has_value();
    folderReady_->setVisible(isReady);
    folderRequired_->setVisible(!isReady);
    showError(folderRefusal_, access->refusal());
    // The URL is dereferenced only when it is known to exist. Otherwise the label keeps its old
    // text, which is out of sight because its block is hidden.
    if (isReady) {
        location_->setText(
            paneText("channel.files.location.label", "Location", "Label before the export folder.") + ": " +
            QString::fromStdString(folderPathText(*access->bookmarkURL(), QDir::homePath().toStdString())));
    }
    // Without the blockers, showing a stored value would count as a user's choice: if JSONL went
    // from on to off in the config, setChecked(false) would emit toggled and send the same "false"
    // back as a new update.
    const QSignalBlocker jsonlBlocker(jsonl_);
    const QSignalBlocker csvBlocker(csv_);
    jsonl_->setChecked(FilesChannel::isFormatEnabled(instance_->config, FilesChannel::jsonlKey));
    csv_->setChecked(FilesChannel::isFormatEnabled(instance_->config, FilesChannel::csvKey));
    jsonl_->setEnabled(isGranted);
    csv_->setEnabled(isGranted);
    regenerate_->setRunning(regeneration_.isRunning());
    // Available only with folder access and while no rewrite is running, the same condition that
    // regenerate() checks for itself before it starts.
    regenerate_->setEnabled(isGranted && !regeneration_.isRunning());
}

// The rewrite runs off the main queue and to its end, with the pane or without it; its failure is
// shown under the button.
void FilesChannelPane::regenerate() {
    // Without an instance there is nothing to build the channel from, and a second request during
    // a rewrite is dropped rather than queued.
    if (!instance_ || regeneration_.isRunning()) return;
    // Clears the failure of an earlier run, so that it is not taken for the result of this one.
    regenerateFailure_->hide();
    // The work gets a FilesChannel of its own, made now from the instance's ID, name and config,
    // and does not capture the pane. That is what lets it go on after the pane is gone. The stop
    // token is left unnamed because the rewrite is not meant to be cut short halfway.
    regeneration_.start([channel = std::make_shared<FilesChannel>(instance_->instanceID,
                                                                  instance_->displayName, instance_->config)](
                            std::stop_token) { channel->regenerateAllMonthFiles(); },
                        [this](const BackgroundCheck::Outcome& failure) {
                            showError(regenerateFailure_, failure);
                            // Needed to take the button out of its running look, since the end of
                            // a rewrite changes neither the instance nor the folder access.
                            render();
                        },
                        BackgroundCheck::WhenPaneGoes::runToEnd);
    // Shows the progress and disables the button at once, without waiting for the next change from
    // elsewhere.
    render();
}

} // namespace orvell
