#include "ui/channels/SwitchOnlyChannelPane.h"

#include "ui/channels/PaneText.h"

#include <QVBoxLayout>

#include <utility>

namespace orvell {

namespace {

ChannelPaneFrame::Texts textsFor(ChannelType type) {
    const auto title = QString::fromStdString(localizedLabel(type));
    switch (type) {
    case ChannelType::appleMusic:
        return {"Apple Music",
                paneText("channel.configuration.appleMusic.enable", "Enable Apple Music links",
                         "Switch in the Apple Music channel pane."),
                platform::localized("channel.configuration.appleMusic.description",
                                    "Recognized tracks offer an action that opens them in Apple Music.",
                                    "Hint in the Apple Music channel pane.")};
    case ChannelType::deezer:
        return {"Deezer",
                paneText("channel.configuration.deezer.enable", "Enable Deezer links",
                         "Switch in the Deezer channel pane."),
                platform::localized("channel.configuration.deezer.description",
                                    "Recognized tracks offer an action that opens them in Deezer, and Orvell "
                                    "fetches track details from Deezer.",
                                    "Hint in the Deezer channel pane.")};
    default:
        return {
            title,
            QString::fromStdString(platform::localized("channel.configuration.account.enable", "Enable {}",
                                                       "Switch in an account channel's pane. The argument is "
                                                       "the channel's name.",
                                                       title.toStdString())),
            {}};
    }
}

} // namespace

SwitchOnlyChannelPane::SwitchOnlyChannelPane(ChannelType type, Send send, QWidget* parent)
    : ChannelPane(parent), send_(std::move(send)), frame_(new ChannelPaneFrame(textsFor(type), {}, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    frame_->onEnabledChanged([this](bool isOn) { send_(ChannelsTabFeature::SetEnabled{isOn}); });
}

void SwitchOnlyChannelPane::present(const ChannelInstance& instance, const ChannelsTabFeature::State&) {
    frame_->setInstance(instance);
}

} // namespace orvell
