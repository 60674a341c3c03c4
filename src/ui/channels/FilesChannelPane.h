#pragma once

#include "platform/store/StoreObservation.h"
#include "ui/accountpanes/BackgroundCheck.h"
#include "ui/channelpanes/ChannelPaneFrame.h"
#include "ui/shared/ProgressButton.h"
#include "ui/channels/ChannelPane.h"

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace orvell {

// The pane of the Files channel: the shared export folder, with the reason when a chosen folder
// was refused, the two formats and a full rewrite of the export files, whose failure the pane
// shows.
class FilesChannelPane : public ChannelPane {
public:
    explicit FilesChannelPane(Send send, QWidget* parent = nullptr);
    ~FilesChannelPane() override;

    void present(const ChannelInstance& instance, const ChannelsTabFeature::State& state) override;

private:
    void render();
    void regenerate();

    Send send_;
    ChannelPaneFrame* frame_;
    QWidget* folderReady_;
    QLabel* location_;
    QWidget* folderRequired_;
    QLabel* folderRefusal_;
    QCheckBox* jsonl_;
    QCheckBox* csv_;
    plintha::ProgressButton* regenerate_;
    QLabel* regenerateFailure_;
    std::optional<ChannelInstance> instance_;
    platform::StoreObservation folderObservation_;
    BackgroundCheck regeneration_;
};

} // namespace orvell
