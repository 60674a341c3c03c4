#pragma once

#include "ui/channelpanes/ChannelPaneFrame.h"
#include "ui/channels/ChannelPane.h"

namespace orvell {

// A pane that only switches its instance on or off: the link channels (Apple Music, Deezer), and
// the account channels whose sign-in lives elsewhere, which show their name and switch alone.
class SwitchOnlyChannelPane : public ChannelPane {
public:
    SwitchOnlyChannelPane(ChannelType type, Send send, QWidget* parent = nullptr);

    void present(const ChannelInstance& instance, const ChannelsTabFeature::State& state) override;

private:
    Send send_;
    ChannelPaneFrame* frame_;
};

} // namespace orvell
