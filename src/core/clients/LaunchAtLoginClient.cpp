/*
 * Builds the live and test values of the launch-at-login client; neither reaches a desktop
 * setting, and a call reports the operation's name instead.
 */
#include "core/clients/LaunchAtLoginClient.h"

#include "core/clients/Unwired.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

LaunchAtLoginClient LaunchAtLoginClientKey::liveValue() {
    // A placeholder follows the first name, so its bool is the result type; without one the other
    // overload is chosen, where bool is the argument type and the result is void.
    return {.isEnabled = unwired<bool>("LaunchAtLoginClient.isEnabled", false),
            .setEnabled = unwired<bool>("LaunchAtLoginClient.setEnabled")};
}

LaunchAtLoginClient LaunchAtLoginClientKey::testValue() {
    return {.isEnabled = platform::unimplemented<bool()>("LaunchAtLoginClient.isEnabled", false),
            .setEnabled = platform::unimplemented<void(bool)>("LaunchAtLoginClient.setEnabled")};
}

} // namespace orvell
