#include "ui/channels/ChannelPane.h"

#include "ui/channels/FilesChannelPane.h"
#include "ui/channels/MalojaChannelPane.h"
#include "ui/channels/ShortcutsChannelPane.h"
#include "ui/channels/SwitchOnlyChannelPane.h"
#include "ui/channels/TokenChannelPane.h"

#include <utility>

namespace orvell {

std::unique_ptr<ChannelPane> makeChannelPane(ChannelType type, ChannelPane::Send send) {
    switch (type) {
    case ChannelType::listenbrainz:
    case ChannelType::lbCompatible:
    case ChannelType::rocksky:
    case ChannelType::customRocksky:
        return std::make_unique<TokenChannelPane>(type, std::move(send));
    case ChannelType::maloja:
        return std::make_unique<MalojaChannelPane>(std::move(send));
    case ChannelType::files:
        return std::make_unique<FilesChannelPane>(std::move(send));
    case ChannelType::shortcuts:
        return std::make_unique<ShortcutsChannelPane>(std::move(send));
    default:
        return std::make_unique<SwitchOnlyChannelPane>(type, std::move(send));
    }
}

} // namespace orvell
