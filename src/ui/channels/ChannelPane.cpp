#include "ui/channels/ChannelPane.h"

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
    default:
        return std::make_unique<SwitchOnlyChannelPane>(type, std::move(send));
    }
}

} // namespace orvell
