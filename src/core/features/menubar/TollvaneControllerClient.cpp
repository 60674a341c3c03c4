#include "core/features/menubar/TollvaneControllerClient.h"

#include "core/clients/Unwired.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

using platform::StoreObservation;
using Version = std::optional<std::string>;

TollvaneControllerClient TollvaneControllerClientKey::liveValue() {
    return {
        .installableVersion = unwired<Version>("TollvaneControllerClient.installableVersion", std::nullopt),
        .observe = unwired<StoreObservation, StoreObservation::Callback>("TollvaneControllerClient.observe",
                                                                         StoreObservation{}),
        .checkForUpdates = unwired<>("TollvaneControllerClient.checkForUpdates"),
    };
}

TollvaneControllerClient TollvaneControllerClientKey::testValue() {
    return {
        .installableVersion =
            platform::unimplemented<Version()>("TollvaneControllerClient.installableVersion", std::nullopt),
        .observe = platform::unimplemented<StoreObservation(StoreObservation::Callback)>(
            "TollvaneControllerClient.observe", StoreObservation{}),
        .checkForUpdates = platform::unimplemented<void()>("TollvaneControllerClient.checkForUpdates"),
    };
}

} // namespace orvell
