#include "ui/channels/ShortcutsChannelPane.h"

#include "core/channels/shortcuts/ShortcutsListFetcher.h"
#include "platform/concurrency/MainQueue.h"
#include "ui/channels/PaneText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

namespace orvell {

ShortcutsChannelPane::ShortcutsChannelPane(Send send, QWidget* parent)
    : ChannelPane(parent), send_(std::move(send)) {
    frame_ = new ChannelPaneFrame(
        {QString::fromStdString(localizedLabel(ChannelType::shortcuts)),
         paneText("channel.configuration.shortcuts.enable", "Enable Shortcuts workflows",
                  "Switch in the Shortcuts pane."),
         platform::localized(
             "channel.configuration.shortcuts.description",
             "Runs your own workflows with each recognized track. Workflows are the programs in "
             "Orvell's shortcuts folder.",
             "Hint in the Shortcuts pane.")},
        {}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    frame_->onEnabledChanged([this](bool isOn) { send_(ChannelsTabFeature::SetEnabled{isOn}); });

    auto* automatic = frame_->addSection(
        paneText("channel.configuration.shortcuts.automatic", "Automatic", "Section heading."));
    auto* automaticLayout = new QFormLayout(automatic);
    autoPublish_ = new QCheckBox(
        paneText("channel.configuration.shortcuts.autoSend", "Run a workflow for each new track", "Switch."),
        automatic);
    automaticLayout->addRow(autoPublish_);
    auto* actions = frame_->addSection(
        paneText("channel.configuration.shortcuts.actions", "Workflows", "Section heading."));
    auto* actionsLayout = new QFormLayout(actions);
    const std::vector<std::pair<std::string, QString>> rows{
        {"autoWorkflow",
         paneText("channel.configuration.shortcuts.autoWorkflow", "For each new track", "Picker label.")},
        {"manualWorkflow",
         paneText("channel.configuration.shortcuts.manualWorkflow", "Track menu action", "Picker label.")},
        {"onLikeWorkflow",
         paneText("channel.configuration.shortcuts.onLikeWorkflow", "After a like", "Picker label.")},
        {"onUnlikeWorkflow",
         paneText("channel.configuration.shortcuts.onUnlikeWorkflow", "After an unlike", "Picker label.")},
        {"onForgetWorkflow",
         paneText("channel.configuration.shortcuts.onForgetWorkflow", "After a deletion", "Picker label.")},
    };
    for (const auto& [key, label] : rows) {
        auto* box = new QComboBox(key == "autoWorkflow" ? static_cast<QWidget*>(automatic) : actions);
        box->setAccessibleName(label);
        (key == "autoWorkflow" ? automaticLayout : actionsLayout)->addRow(label, box);
        pickers_.push_back({key, box});
        connect(box, &QComboBox::activated, this, [this, key, box](int index) {
            send_(ChannelsTabFeature::UpdateConfig{key, index == 0 ? std::string()
                                                                   : box->itemText(index).toStdString()});
        });
    }
    listFailure_ = makeErrorLabel(actions);
    actionsLayout->addRow(listFailure_);
    connect(autoPublish_, &QCheckBox::toggled, this, [this](bool isOn) {
        send_(ChannelsTabFeature::UpdateConfig{"autoPublish", isOn ? "true" : "false"});
    });
    loadWorkflows();
}

ShortcutsChannelPane::~ShortcutsChannelPane() = default;

// The tool runs off the main queue; the names arrive there.
void ShortcutsChannelPane::loadWorkflows() {
    listing_ = std::jthread([this, pane = QPointer<ShortcutsChannelPane>(this)](std::stop_token) {
        std::vector<std::string> names;
        std::optional<std::string> failure;
        try {
            names = ShortcutsListFetcher::fetchWorkflowNames();
        } catch (const std::exception& error) {
            failure = error.what();
        }
        platform::MainQueue::shared().post([this, pane, names = std::move(names), failure] {
            if (!pane) return;
            workflows_ = names;
            showError(listFailure_, failure);
            render();
        });
    });
}

void ShortcutsChannelPane::present(const ChannelInstance& instance, const ChannelsTabFeature::State&) {
    instance_ = instance;
    frame_->setInstance(instance);
    render();
}

void ShortcutsChannelPane::render() {
    if (!instance_) return;
    const auto value = [this](const std::string& key) {
        const auto found = instance_->config.find(key);
        return found == instance_->config.end() ? std::string() : found->second;
    };
    {
        const QSignalBlocker blocker(autoPublish_);
        autoPublish_->setChecked(value("autoPublish") == "true");
    }
    for (const auto& picker : pickers_) {
        const QSignalBlocker blocker(picker.box);
        picker.box->clear();
        picker.box->addItem(
            paneText("channel.configuration.shortcuts.none", "None", "Picker entry for no workflow."));
        for (const auto& name : workflows_)
            picker.box->addItem(QString::fromStdString(name));
        const auto selected = value(picker.key);
        // A stored workflow that the tool no longer lists stays chosen and visible.
        if (!selected.empty() && std::ranges::find(workflows_, selected) == workflows_.end())
            picker.box->addItem(QString::fromStdString(selected));
        picker.box->setCurrentIndex(
            selected.empty() ? 0 : picker.box->findText(QString::fromStdString(selected)));
    }
}

} // namespace orvell
