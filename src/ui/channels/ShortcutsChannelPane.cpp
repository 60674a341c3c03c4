/*
 * Runs a pane of workflow pickers that share one list of names. addRow builds each picker with its
 * progress, failure and ready blocks and keeps the pointers in rows_; renderRow later chooses the
 * block to show and refills the picker. Two inputs arrive independently: present brings the stored
 * choices, and loadWorkflows brings the names or an error from a background listing. Both end in
 * render, which waits for an instance, so they may come in either order. Choices go out through
 * send_ as UpdateConfig under the row's key.
 */
#include "ui/channels/ShortcutsChannelPane.h"

#include "core/channels/shortcuts/ShortcutsListFetcher.h"
#include "core/features/channelpanes/WorkflowPicker.h"
#include "ui/channelpanes/SymbolLabel.h"
#include "ui/channels/PaneText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace orvell {

namespace {

// The English text holds a {} where the link's origin belongs; documentationOrigin is passed as
// its argument, so callers write only the path.
std::string learnMore(std::string_view key, std::string_view english, std::string_view comment) {
    return platform::localized(key, english, comment, documentationOrigin);
}

// Returns the row and hands its label back through text, so the caller can fill it later. Both
// labels are children of the row and are deleted with it.
QWidget* makeSymbolRow(const QString& symbol, const QColor& color, QLabel*& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeSymbolLabel(symbol, color, row));
    text = new QLabel(row);
    // The text can be an error message or contain a workflow name chosen by the user. Plain text
    // keeps characters such as < from being read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    return row;
}

} // namespace

ShortcutsChannelPane::ShortcutsChannelPane(Send send, QWidget* parent)
    : ChannelPane(parent), send_(std::move(send)) {
    frame_ = new ChannelPaneFrame(
        {paneText("channel.type.shortcuts", "Shortcuts", "Title of the Shortcuts channel's pane."),
         paneText("channel.configuration.shortcuts.enable", "Enable Shortcuts channel",
                  "Toggle at the top of the Shortcuts configuration that enables or disables this channel."),
         learnMore(
             "channel.configuration.shortcuts.workflowTriggers.description",
             "Trigger macOS Shortcuts workflows and pass data for recognized tracks (title, artist, URLs, "
             "etc.) to your automations. [Learn more…]({}/orvell/channel-shortcuts/)",
             "Help below the Shortcuts enable toggle. Preserve the Markdown documentation URL.")},
        {}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    frame_->onEnabledChanged([this](bool isOn) { send_(ChannelsTabFeature::SetEnabled{isOn}); });

    const auto workflowLabel =
        paneText("channel.configuration.shortcuts.workflow", "Workflow", "Label of a workflow picker.");
    auto* automatic = frame_->addSection(
        paneText("channel.configuration.shortcuts.automatic", "Automatic", "Section heading."));
    auto* automaticLayout = new QVBoxLayout(automatic);
    autoPublish_ =
        new QCheckBox(paneText("channel.configuration.shortcuts.automaticPosting.description",
                               "Automatically run a workflow on new tracks",
                               "Toggle that runs the chosen workflow for each newly published track."),
                      automatic);
    automaticLayout->addWidget(autoPublish_);
    // Wraps the picker and its help so that render can hide both together when automatic runs are
    // off.
    automaticWorkflow_ = new QWidget(automatic);
    auto* automaticWorkflowLayout = new QVBoxLayout(automaticWorkflow_);
    automaticWorkflowLayout->setContentsMargins(0, 0, 0, 0);
    // The key is both where renderRow looks up the stored workflow and what the picker sends on a
    // change, so the two cannot drift apart.
    addRow(automaticWorkflow_, "autoWorkflow", workflowLabel, true);
    automaticWorkflowLayout->addWidget(makeHint(
        learnMore("channel.configuration.shortcuts.workflowDelay.help",
                  "This workflow runs after the publish delay passes, like the other active scrobblers, and "
                  "receives a **File** input containing a dictionary that holds all track information. "
                  "[Learn more…]({}/orvell/channel-shortcuts/#automatic)",
                  "Help under the automatic workflow picker. Keep the Markdown bold and link."),
        automaticWorkflow_));
    automaticLayout->addWidget(automaticWorkflow_);

    auto* manual = frame_->addSection(
        paneText("channel.configuration.shortcuts.manualRuns", "Manual runs", "Section heading."));
    // addRow appends to section->layout(), so a section needs its layout before the first row is
    // added. The widget takes ownership of it.
    new QVBoxLayout(manual);
    addRow(manual, "manualWorkflow", workflowLabel, true);
    manual->layout()->addWidget(makeHint(
        learnMore(
            "channel.configuration.shortcuts.trackAction.description",
            "Adds \"Send track to…\" to the track menu which can be called as needed. The workflow receives "
            "a **File** input containing a dictionary that holds all track information. "
            "[Learn more…]({}/orvell/channel-shortcuts/#manual)",
            "Help under the manual workflow picker. Keep the quoted menu item, the Markdown bold and "
            "link."),
        manual));

    auto* triggers = frame_->addSection(paneText("channel.configuration.shortcuts.workflowTriggers",
                                                 "Workflow Triggers", "Section heading."));
    new QVBoxLayout(triggers);
    addRow(triggers, "onLikeWorkflow",
           paneText("channel.configuration.shortcuts.like", "On Like", "Label of the like workflow picker."),
           false);
    addRow(triggers, "onUnlikeWorkflow",
           paneText("channel.configuration.shortcuts.unlike", "On Unlike",
                    "Label of the unlike workflow picker."),
           false);
    // The last of the three trigger rows carries the refresh button for the group. One is enough,
    // because a reload replaces the list that all rows use.
    addRow(triggers, "onForgetWorkflow",
           paneText("channel.configuration.shortcuts.forget", "On Forget",
                    "Label of the picker of the workflow run after a track is deleted from the history."),
           true);
    triggers->layout()->addWidget(makeHint(
        learnMore("channel.configuration.shortcuts.workflowTriggers.help",
                  "Trigger workflows when you like, unlike, or delete a track. Like/unlike triggers have a "
                  "5-second delay to allow undoing accidental taps. "
                  "[Learn more…]({}/orvell/channel-shortcuts/#triggers)",
                  "Help under the trigger workflow pickers. Keep the Markdown link."),
        triggers));

    // toggled also fires on changes made by code; render blocks it while it copies the stored
    // value into the box.
    connect(autoPublish_, &QCheckBox::toggled, this, [this](bool isOn) {
        send_(ChannelsTabFeature::UpdateConfig{"autoPublish", isOn ? "true" : "false"});
    });
}

ShortcutsChannelPane::~ShortcutsChannelPane() = default;

// Builds the three alternative blocks of a row in one container, in the same place in the section.
// All of them exist from the start, and renderRow only switches their visibility.
void ShortcutsChannelPane::addRow(QWidget* section, const std::string& key, const QString& label,
                                  bool showsRefreshButton) {
    auto* container = new QWidget(section);
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    Row row{.key = key};

    row.progress = new QProgressBar(container);
    // A range of 0 to 0 makes Qt draw a busy indicator, since the listing reports no measurable
    // progress.
    row.progress->setRange(0, 0);
    row.progress->setMaximumWidth(120);
    row.progress->setAccessibleName(label);
    layout->addWidget(row.progress);

    row.failure = new QWidget(container);
    auto* failureLayout = new QVBoxLayout(row.failure);
    failureLayout->setContentsMargins(0, 0, 0, 0);
    failureLayout->addWidget(makeSymbolRow("exclamationmark.triangle.fill",
                                           palette().color(QPalette::PlaceholderText), row.failureText,
                                           row.failure));
    row.failureText->setForegroundRole(QPalette::PlaceholderText);
    row.retry = new QPushButton(paneText("channel.configuration.shortcuts.retry", "Retry",
                                         "Button after the workflow list failed to load."),
                                row.failure);
    failureLayout->addWidget(row.retry, 0, Qt::AlignLeft);
    layout->addWidget(row.failure);

    row.ready = new QWidget(container);
    auto* readyLayout = new QVBoxLayout(row.ready);
    readyLayout->setContentsMargins(0, 0, 0, 0);
    readyLayout->setSpacing(8);
    auto* pickerForm = new QFormLayout;
    row.picker = new QComboBox(row.ready);
    row.picker->setAccessibleName(label);
    pickerForm->addRow(label, row.picker);
    readyLayout->addLayout(pickerForm);
    row.missing = makeSymbolRow("exclamationmark.triangle.fill", QColor("red"), row.missingText, row.ready);
    row.missingText->setStyleSheet("color: red;");
    readyLayout->addWidget(row.missing);
    // Rows without the button keep refresh null, so code that uses the pointer has to check it
    // first.
    if (showsRefreshButton) {
        row.refresh =
            new QPushButton(paneText("channel.configuration.shortcuts.refreshWorkflows",
                                     "Refresh list of workflows", "Button that lists the workflows again."),
                            row.ready);
        readyLayout->addWidget(row.refresh, 0, Qt::AlignRight);
        connect(row.refresh, &QPushButton::clicked, this, [this] { loadWorkflows(); });
    }
    layout->addWidget(row.ready);
    section->layout()->addWidget(container);

    // Retry reloads the list for the whole pane, so one click replaces the failure in each row.
    connect(row.retry, &QPushButton::clicked, this, [this] { loadWorkflows(); });
    auto* picker = row.picker;
    // activated comes only from a user's choice, so refilling the picker in renderRow sends
    // nothing. The key and the picker pointer are captured by value, because the local row goes
    // out of scope and the copies in rows_ can move as the vector grows.
    connect(picker, &QComboBox::activated, this, [this, key, picker](int index) {
        // Sends the item's data and not its visible text. "None" carries an empty QString as data,
        // so choosing it stores an empty name and not the translated word.
        send_(ChannelsTabFeature::UpdateConfig{key, picker->itemData(index).toString().toStdString()});
    });
    rows_.push_back(row);
}

void ShortcutsChannelPane::showEvent(QShowEvent* event) {
    ChannelPane::showEvent(event);
    loadWorkflows();
}

// The tool runs off the main queue; the names or the failure arrive there. A showing while a
// listing runs takes that listing's answer.
void ShortcutsChannelPane::loadWorkflows() {
    // Keeps to one listing at a time: a second click or showing does not start the tool again.
    if (listing_.isRunning()) return;
    isLoading_ = true;
    loadError_.reset();
    // Drawn before the work starts, so progress replaces the pickers or an earlier error at once.
    render();
    // The worker fills this shared list and not workflows_, which render reads on the main thread.
    // Both callbacks hold the pointer, so the list lives until the second has used it.
    auto names = std::make_shared<std::vector<std::string>>();
    listing_.start([names](std::stop_token) { *names = ShortcutsListFetcher::fetchWorkflowNames(); },
                   [this, names](const BackgroundCheck::Outcome& failure) {
                       // A failed listing keeps the earlier names, although the pickers stay
                       // hidden behind the error until a later load succeeds.
                       if (!failure) workflows_ = *names;
                       loadError_ = failure;
                       isLoading_ = false;
                       render();
                   });
}

void ShortcutsChannelPane::present(const ChannelInstance& instance, const ChannelsTabFeature::State&) {
    instance_ = instance;
    frame_->setInstance(instance);
    render();
}

void ShortcutsChannelPane::render() {
    // A listing can finish before the first present. Its result stays in workflows_ or loadError_
    // and is drawn once an instance arrives.
    if (!instance_) return;
    const auto autoPublish = instance_->config.find("autoPublish");
    // Automatic runs are off unless chosen: only the exact text "true" turns them on, and a
    // missing entry counts as off.
    const bool isAutomatic = autoPublish != instance_->config.end() && autoPublish->second == "true";
    {
        // Stops setChecked from sending the stored value back as a change by the user.
        const QSignalBlocker blocker(autoPublish_);
        autoPublish_->setChecked(isAutomatic);
    }
    automaticWorkflow_->setVisible(isAutomatic);
    for (auto& row : rows_)
        renderRow(row);
}

// Relies on render having checked instance_, which is dereferenced here without a test.
void ShortcutsChannelPane::renderRow(Row& row) {
    // The three conditions exclude each other, so exactly one block shows: progress while loading,
    // then the failure if there is an error, otherwise the picker. The picker is refilled in each
    // case, but it and its warning stay unseen until a list has loaded.
    row.progress->setVisible(isLoading_);
    row.failure->setVisible(!isLoading_ && loadError_.has_value());
    row.ready->setVisible(!isLoading_ && !loadError_);
    if (loadError_) row.failureText->setText(QString::fromStdString(*loadError_));
    const auto found = instance_->config.find(row.key);
    const auto stored = found == instance_->config.end() ? std::string() : found->second;
    const auto picker = WorkflowPicker::make(stored, workflows_);
    const QSignalBlocker blocker(row.picker);
    row.picker->clear();
    // Takes index 0, so the names start at 1 and selectedIndex has to count this entry: with "A"
    // and "B" in the list, "B" is index 2.
    row.picker->addItem(
        paneText("channel.configuration.shortcuts.none", "None", "Picker entry for no workflow."), QString());
    for (const auto& name : picker.names)
        row.picker->addItem(QString::fromStdString(name), QString::fromStdString(name));
    // The missing stored workflow is shown as the selection but hidden from the list it offers.
    if (picker.isMissing) {
        // Relies on the missing name being the last one in picker.names. With "None", "A", "B" and
        // the missing "Old", count is 4 and row 3 is hidden. setRowHidden belongs to QListView, so
        // with another kind of view the entry simply stays in the list.
        if (auto* view = qobject_cast<QListView*>(row.picker->view()))
            view->setRowHidden(row.picker->count() - 1, true);
    }
    // Comes after the items are added, since an index can be selected only once it exists.
    row.picker->setCurrentIndex(picker.selectedIndex);
    row.missing->setVisible(picker.isMissing);
    row.missingText->setText(
        paneText("channel.shortcuts.workflow.missing", "Workflow \"{}\" not found",
                 "Warning under a workflow picker whose stored workflow is not in the list. "
                 "The argument is the stored workflow's name.",
                 stored));
}

} // namespace orvell
