#include "core/lifecycle/AppScene.h"

#include "platform/concurrency/LockIsolated.h"
#include "platform/dependencies/Unimplemented.h"

#include <optional>

namespace orvell {

namespace {
platform::LockIsolated<std::optional<AppWindowsClient>>& installedClient() {
    static platform::LockIsolated<std::optional<AppWindowsClient>> client;
    return client;
}
} // namespace

void AppWindowsClient::installLive(AppWindowsClient client) {
    installedClient().setValue(std::move(client));
}

AppWindowsClient AppWindowsClientKey::liveValue() {
    return {
        .open =
            [](AppScene scene) {
                const auto client = installedClient().value();
                return client && client->open && client->open(scene);
            },
        .anyAppWindowVisible =
            [] {
                const auto client = installedClient().value();
                return client && client->anyAppWindowVisible && client->anyAppWindowVisible();
            },
    };
}

AppWindowsClient AppWindowsClientKey::testValue() {
    return {
        .open = platform::unimplemented<bool(AppScene)>("AppWindowsClient.open", false),
        .anyAppWindowVisible = platform::unimplemented<bool()>("AppWindowsClient.anyAppWindowVisible", false),
    };
}

} // namespace orvell
