#pragma once

#include "ui/channelpanes/ChannelPaneFrame.h"
#include "ui/channels/ChannelPane.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;

namespace orvell {

// The pane of the Shortcuts channel: which of the user's workflows runs for each new listen, for
// the manual track action and after a like, an unlike or a deletion.
class ShortcutsChannelPane : public ChannelPane {
public:
    explicit ShortcutsChannelPane(Send send, QWidget* parent = nullptr);
    ~ShortcutsChannelPane() override;

    void present(const ChannelInstance& instance, const ChannelsTabFeature::State& state) override;

private:
    struct Picker {
        std::string key;
        QComboBox* box;
    };

    void loadWorkflows();
    void render();

    Send send_;
    ChannelPaneFrame* frame_;
    QCheckBox* autoPublish_;
    std::vector<Picker> pickers_;
    QLabel* listFailure_;
    std::vector<std::string> workflows_;
    std::optional<ChannelInstance> instance_;
    std::jthread listing_;
};

} // namespace orvell
