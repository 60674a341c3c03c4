#pragma once

#include "core/updates/EventBroadcaster.h"
#include "core/updates/UpdateModel.h"

namespace orvell {

// What the update controller drives. All members are used on the main queue. The controller asks
// for events() first and then calls start() once, so no event of the first check is missed.
class UpdateService {
public:
    virtual ~UpdateService() = default;

    virtual UpdateAvailability availability() const = 0;
    // True while a check the service started runs, until its cycle ends.
    virtual bool isDiscoveryActive() const = 0;
    // True while an update is presented to the user.
    virtual bool isUpdateSessionActive() const = 0;
    // Starts the updater and its own scheduled checks.
    virtual void start() = 0;
    virtual void checkForUpdates(UpdateCheckOrigin origin) = 0;
    // A new stream of every event from now on, none dropped.
    virtual EventStream<UpdateServiceEvent> events() = 0;
};

} // namespace orvell
