/*
 * Supplies the default values of the update client, one set for live use and one for tests, with
 * each closure built from the name of its operation. The two closures that return a value also get
 * a fallback to return, while the two commands have nothing to give back.
 */
#include "core/features/menubar/TollvaneControllerClient.h"

#include "core/clients/Unwired.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

using platform::StoreObservation;

TollvaneControllerClient TollvaneControllerClientKey::liveValue() {
    // A default MenuBarUpdateStatus has the kind none, no version and both flags false, so it
    // shows no release and offers no check.
    return {
        .updateStatus =
            unwired<MenuBarUpdateStatus>("TollvaneControllerClient.updateStatus", MenuBarUpdateStatus{}),
        .observe = unwired<StoreObservation, StoreObservation::Callback>("TollvaneControllerClient.observe",
                                                                         StoreObservation{}),
        .checkForUpdates = unwired<>("TollvaneControllerClient.checkForUpdates"),
        .showReleaseNotes = unwired<>("TollvaneControllerClient.showReleaseNotes"),
    };
}

TollvaneControllerClient TollvaneControllerClientKey::testValue() {
    return {
        .updateStatus = platform::unimplemented<MenuBarUpdateStatus()>(
            "TollvaneControllerClient.updateStatus", MenuBarUpdateStatus{}),
        .observe = platform::unimplemented<StoreObservation(StoreObservation::Callback)>(
            "TollvaneControllerClient.observe", StoreObservation{}),
        .checkForUpdates = platform::unimplemented<void()>("TollvaneControllerClient.checkForUpdates"),
        .showReleaseNotes = platform::unimplemented<void()>("TollvaneControllerClient.showReleaseNotes"),
    };
}

} // namespace orvell
