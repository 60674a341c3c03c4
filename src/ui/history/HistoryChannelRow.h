#pragma once

#include "core/database/ChannelInstance.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QPushButton;

namespace orvell {

// An open-track or post-now action of one channel instance for the inspected listen.
struct HistoryRowAction {
    bool isEnabled = false;
    std::function<void()> perform;
};

// One channel instance in the History inspector: whether the listen reached it, its name, the
// last publish failure for the listen and at most one button, chosen by the channel's kind:
// "Scrobble now" for a scrobbler that lacks the listen, "Open track" for a link, "Post now" for a
// posting channel.
class HistoryChannelRow : public QWidget {
public:
    struct Fields {
        ChannelInstance instance;
        bool isScrobbled = false;
        std::optional<std::string> errorMessage{};
        bool isInFlight = false;
        std::optional<HistoryRowAction> openTrack{};
        std::optional<HistoryRowAction> postNow{};
        std::function<void()> onAction{};
    };

    explicit HistoryChannelRow(Fields fields, QWidget* parent = nullptr);

    // The row's button, if it has one.
    QPushButton* button() const { return button_; }

private:
    QPushButton* button_ = nullptr;
};

} // namespace orvell
