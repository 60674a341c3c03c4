/*
 * Shows a pane whose only control is the channel's on/off switch. textsFor picks the title, switch
 * label and description for the channel type once, at construction, and ChannelPaneFrame displays
 * them. A change of the switch goes out through send_ as SetEnabled, and present passes the
 * current instance back to the frame.
 */
#include "ui/channels/SwitchOnlyChannelPane.h"

#include "ui/channels/PaneText.h"

#include <QVBoxLayout>

#include <utility>

namespace orvell {

namespace {

ChannelPaneFrame::Texts textsFor(ChannelType type) {
    // Used only by the default case; the two named cases spell out their titles, because those
    // names must not be translated.
    const auto title = QString::fromStdString(localizedLabel(type));
    switch (type) {
    case ChannelType::appleMusic:
        return {"Apple Music",
                paneText("channel.configuration.appleMusic.enable", "Enable Apple Music actions",
                         "Toggle at the top of the Apple Music configuration that enables or disables the "
                         "Open in Apple Music track action. Apple Music must remain verbatim."),
                platform::localized(
                    "channel.configuration.appleMusic.description",
                    "When enabled, recognized tracks will show an *Open in Apple Music* action in "
                    "their menu (if the track is known to Apple Music). "
                    "[Learn more…]({}/orvell/channel-apple-music/)",
                    "Help below the Apple Music enable toggle. Keep the Markdown emphasis and the "
                    "documentation URL. Apple Music must remain verbatim.",
                    documentationOrigin)};
    case ChannelType::deezer:
        return {"Deezer",
                paneText("channel.configuration.deezer.enable", "Enable Deezer actions",
                         "Toggle at the top of the Deezer configuration that enables or disables the Open in "
                         "Deezer track action. Deezer must remain verbatim."),
                platform::localized(
                    "channel.configuration.deezer.description",
                    "When enabled, recognized tracks will show an *Open in Deezer* action in their "
                    "menu (if the track is found on Deezer). No Deezer account required."
                    "[Learn more…]({}/orvell/channel-deezer/)\n\n"
                    "Track details from Deezer are only fetched and stored while this channel is "
                    "active.",
                    "Help below the Deezer enable toggle. Keep the Markdown emphasis, the "
                    "documentation URL and the paragraph break. Deezer must remain verbatim.",
                    documentationOrigin)};
    // Any other type gets a generic label built from its localised name, so a title "Example"
    // gives "Enable Example". The description stays empty, so a type that needs help text or a
    // link needs its own case.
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

// The frame takes this as its parent, so Qt deletes it together with the pane. The type is not
// kept, so a pane serves one channel type for its whole life.
SwitchOnlyChannelPane::SwitchOnlyChannelPane(ChannelType type, Send send, QWidget* parent)
    : ChannelPane(parent), send_(std::move(send)), frame_(new ChannelPaneFrame(textsFor(type), {}, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    frame_->onEnabledChanged([this](bool isOn) { send_(ChannelsTabFeature::SetEnabled{isOn}); });
}

// The state is ignored because nothing on this pane depends on it; the instance alone decides what
// the frame shows.
void SwitchOnlyChannelPane::present(const ChannelInstance& instance, const ChannelsTabFeature::State&) {
    frame_->setInstance(instance);
}

} // namespace orvell
