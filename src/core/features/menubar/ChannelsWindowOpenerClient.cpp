/*
 * Supplies the window openers in use before the application installs its own, and those a test
 * gets unless it sets others.
 */
#include "core/features/menubar/ChannelsWindowOpenerClient.h"

#include "core/clients/Unwired.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

// The operations return nothing, so no fallback answer is passed along with their names.
ChannelsWindowOpenerClient ChannelsWindowOpenerClientKey::liveValue() {
    return {
        .show = unwired<>("ChannelsWindowOpenerClient.show"),
        .showSettings = unwired<>("ChannelsWindowOpenerClient.showSettings"),
        .showWelcome = unwired<>("ChannelsWindowOpenerClient.showWelcome"),
    };
}

// Each operation carries its own name, so a failing test shows which window was asked for.
ChannelsWindowOpenerClient ChannelsWindowOpenerClientKey::testValue() {
    return {
        .show = platform::unimplemented<void()>("ChannelsWindowOpenerClient.show"),
        .showSettings = platform::unimplemented<void()>("ChannelsWindowOpenerClient.showSettings"),
        .showWelcome = platform::unimplemented<void()>("ChannelsWindowOpenerClient.showWelcome"),
    };
}

} // namespace orvell
