#pragma once

#include "ui/accountpanes/BackgroundCheck.h"
#include "ui/channelpanes/ChannelPaneFrame.h"
#include "ui/channels/ChannelPane.h"

#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace orvell {

// The pane of the Shortcuts channel: which of the user's workflows runs for each new listen, for
// the manual track action and after a like, an unlike or a deletion. The workflow list comes from
// the Shortcuts tool each time the pane is shown and on request; while it loads every picker shows
// progress, and a failed load shows its error with Retry in every picker's place.
class ShortcutsChannelPane : public ChannelPane {
public:
    explicit ShortcutsChannelPane(Send send, QWidget* parent = nullptr);
    ~ShortcutsChannelPane() override;

    void present(const ChannelInstance& instance, const ChannelsTabFeature::State& state) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        std::string key;
        QProgressBar* progress = nullptr;
        QWidget* failure = nullptr;
        QLabel* failureText = nullptr;
        QPushButton* retry = nullptr;
        QWidget* ready = nullptr;
        QComboBox* picker = nullptr;
        QWidget* missing = nullptr;
        QLabel* missingText = nullptr;
        QPushButton* refresh = nullptr;
    };

    void addRow(QWidget* section, const std::string& key, const QString& label, bool showsRefreshButton);
    void loadWorkflows();
    void render();
    void renderRow(Row& row);

    Send send_;
    ChannelPaneFrame* frame_;
    QCheckBox* autoPublish_;
    QWidget* automaticWorkflow_;
    std::vector<Row> rows_;
    std::vector<std::string> workflows_;
    bool isLoading_ = true;
    std::optional<std::string> loadError_;
    std::optional<ChannelInstance> instance_;
    // Last, so a running listing ends before the widgets it reports to go away.
    BackgroundCheck listing_;
};

} // namespace orvell
