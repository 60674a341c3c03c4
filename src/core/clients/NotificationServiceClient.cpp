/*
 * Builds the live and test functions for posting a notification; neither posts anything, and a
 * call reports the operation's name instead.
 */
#include "core/clients/NotificationServiceClient.h"

#include "core/clients/Unwired.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

using UserInfo = std::map<std::string, std::string>;
using Identifier = std::optional<std::string>;

NotificationServiceClient NotificationServiceClientKey::liveValue() {
    // The four types are all argument types: with a name and no placeholder, the overload of
    // unwired that returns void is the one that fits.
    return {.postNotification =
                unwired<const std::string&, const std::string&, const Identifier&, const UserInfo&>(
                    "NotificationServiceClient.postNotification")};
}

NotificationServiceClient NotificationServiceClientKey::testValue() {
    return {.postNotification =
                platform::unimplemented<void(const std::string&, const std::string&, const Identifier&,
                                             const UserInfo&)>("NotificationServiceClient.postNotification")};
}

} // namespace orvell
