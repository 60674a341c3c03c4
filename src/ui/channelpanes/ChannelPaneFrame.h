#pragma once

#include "core/database/ChannelInstance.h"
#include "core/features/menubar/ChannelHealthServiceClient.h"
#include "platform/store/StoreObservation.h"
#include "ui/channelpanes/ChannelHealthBanner.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QVBoxLayout;

namespace orvell {

// What every channel configuration pane shares, top to bottom: the title, the health banner while
// the instance fails to publish, the enable switch with its hint, then the pane's own sections,
// which show only while the instance is enabled (unless the pane keeps them always on).
class ChannelPaneFrame : public QWidget {
public:
    struct Texts {
        QString title;
        QString enableLabel;
        // Markdown, shown while hints are on.
        std::string hint;
    };

    ChannelPaneFrame(Texts texts, ChannelHealthBanner::Verify verify, QWidget* parent = nullptr);

    // Called with the switch's new value.
    void onEnabledChanged(std::function<void(bool)> changed);

    // A new section under `heading` (none when empty) at the end of the form.
    QGroupBox* addSection(const QString& heading = {});
    // The frame of the title line; panes that show the instance's name change it.
    void setTitle(const QString& title);

    // Shows the instance's enabled state and its health.
    void setInstance(const ChannelInstance& instance);
    const std::optional<ChannelInstance>& instance() const { return instance_; }

    QCheckBox* enableSwitch() const { return enableSwitch_; }
    ChannelHealthBanner* healthBanner() const { return banner_; }
    QLabel* titleLabel() const { return title_; }

private:
    void refreshHealth();

    QLabel* title_;
    ChannelHealthBanner* banner_;
    QCheckBox* enableSwitch_;
    QVBoxLayout* form_;
    QWidget* sections_;
    std::optional<ChannelInstance> instance_;
    std::function<void(bool)> enabledChanged_;
    ChannelHealthServiceClient health_;
    platform::StoreObservation healthObservation_;
};

// The hint under a pane's enable switch: Markdown with live links, hidden while the user has
// switched hints off ("showHints").
QWidget* makeHint(const std::string& markdown, QWidget* parent);

// A failure message of a pane: red, plain text, wrapping, hidden until it has something to say.
QLabel* makeErrorLabel(QWidget* parent);
// Shows `message` in a label of makeErrorLabel, or hides it.
void showError(QLabel* label, const std::optional<std::string>& message);

} // namespace orvell
