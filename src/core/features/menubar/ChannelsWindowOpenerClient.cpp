#include "core/features/menubar/ChannelsWindowOpenerClient.h"

#include "core/clients/Unwired.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

ChannelsWindowOpenerClient ChannelsWindowOpenerClientKey::liveValue() {
    return {
        .show = unwired<>("ChannelsWindowOpenerClient.show"),
        .showSettings = unwired<>("ChannelsWindowOpenerClient.showSettings"),
    };
}

ChannelsWindowOpenerClient ChannelsWindowOpenerClientKey::testValue() {
    return {
        .show = platform::unimplemented<void()>("ChannelsWindowOpenerClient.show"),
        .showSettings = platform::unimplemented<void()>("ChannelsWindowOpenerClient.showSettings"),
    };
}

} // namespace orvell
