#pragma once

#include "core/features/channelstab/ChannelsTabFeature.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace orvell {

// The configuration pane of one channel type in the Channels window's detail area. The window
// keeps the pane while the selection moves between instances of the same type and hands it each
// new instance value; the pane sends its edits as the window's actions.
class ChannelPane : public QWidget {
public:
    using Send = std::function<void(const ChannelsTabFeature::Action&)>;

    explicit ChannelPane(QWidget* parent = nullptr) : QWidget(parent) {}

    // The selected instance as the window's state holds it, with the window's field messages.
    virtual void present(const ChannelInstance& instance, const ChannelsTabFeature::State& state) = 0;
};

// The pane for `type`.
std::unique_ptr<ChannelPane> makeChannelPane(ChannelType type, ChannelPane::Send send);

} // namespace orvell
