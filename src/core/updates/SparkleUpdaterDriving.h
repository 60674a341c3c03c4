#pragma once

#include "platform/updater/UpdaterDelegates.h"

#include <functional>
#include <memory>

namespace orvell {

// The seam between the update service and the updater.
class SparkleUpdaterDriving {
public:
    virtual ~SparkleUpdaterDriving() = default;
    virtual void startUpdater() = 0;
    // A check whose found update the updater shows in its window; brings an open session forward.
    virtual void checkForUpdates() = 0;
    virtual void checkForUpdatesInBackground() = 0;
    // A check that only reports to the updater delegate.
    virtual void checkForUpdateInformation() = 0;
};

// Makes the driver on first use, reporting to the two delegates.
using SparkleUpdaterDriverFactory = std::function<std::unique_ptr<SparkleUpdaterDriving>(
    platform::UpdaterDelegate& updaterDelegate, platform::UserDriverDelegate& userDriverDelegate)>;

} // namespace orvell
