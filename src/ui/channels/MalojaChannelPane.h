#pragma once

#include "ui/channelpanes/ChannelPaneFrame.h"
#include "ui/channels/ChannelPane.h"

#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvell {

// The pane of a Maloja server: its address, its API key (stored as given, checked only when
// listens are sent) and automatic scrobbling.
class MalojaChannelPane : public ChannelPane {
public:
    explicit MalojaChannelPane(Send send, QWidget* parent = nullptr);

    void present(const ChannelInstance& instance, const ChannelsTabFeature::State& state) override;

private:
    void render();
    void commitBaseURL();
    void saveKey();
    void disconnect();
    void showFailure(const std::optional<std::string>& message);

    Send send_;
    ChannelPaneFrame* frame_;
    QLineEdit* baseURLField_;
    QLabel* baseURLError_;
    QGroupBox* authorization_;
    QWidget* keyEntry_;
    QLineEdit* keyField_;
    QPushButton* saveButton_;
    QWidget* keyStored_;
    QLabel* failure_;
    QGroupBox* automatic_;
    QCheckBox* autoPublish_;
    bool hasStoredKey_ = false;
    std::optional<ChannelInstance> instance_;
};

} // namespace orvell
