/*
 * Forwards URL opening to the desktop opener dependency, which the live function looks up at each
 * call and not when the client is built, so an override in force at the call counts.
 */
#include "core/clients/OpenURLClient.h"

#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"
#include "plintha/desktop/UrlOpener.h"

namespace orvell {

OpenURLClient OpenURLClientKey::liveValue() {
    return {
        .open = [](const std::string& url) { return platform::dependency<plintha::UrlOpenerKey>()(url); }};
}

OpenURLClient OpenURLClientKey::testValue() {
    return {.open = platform::unimplemented<bool(const std::string&)>("openURLClient.open", false)};
}

} // namespace orvell
