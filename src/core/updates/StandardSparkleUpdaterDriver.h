/*
 * Forwards the driving calls one to one to an owned platform updater, adding no state or checks of
 * its own. The static factory fixes the settings, network client, clock, window and page opener
 * early, while the two delegates are supplied later, when the returned function is called and
 * builds the updater.
 */
#pragma once

#include "core/updates/SparkleUpdaterDriving.h"
#include "platform/updater/Updater.h"

#include <memory>

namespace orvell {

// The live driver: the updater itself.
class StandardSparkleUpdaterDriver final : public SparkleUpdaterDriving {
public:
    // Takes ownership. The pointer must not be null, since the forwarding methods dereference it
    // unchecked.
    explicit StandardSparkleUpdaterDriver(std::unique_ptr<platform::Updater> updater)
        : updater_(std::move(updater)) {}

    void startUpdater() override { updater_->startUpdater(); }
    void checkForUpdates() override { updater_->checkForUpdates(); }
    void checkForUpdatesInBackground() override { updater_->checkForUpdatesInBackground(); }
    void checkForUpdateInformation() override { updater_->checkForUpdateInformation(); }

    // Makes an updater over `settings` that reports to the service's delegates and shows found
    // updates in `window`, which must outlive the service.
    static SparkleUpdaterDriverFactory factory(platform::UpdaterSettings settings,
                                               std::shared_ptr<platform::HttpClient> http,
                                               std::shared_ptr<platform::Clock> clock,
                                               platform::UserDriver& window,
                                               platform::Updater::PageOpener openPage) {
        // Everything but the window is captured by copy, so the function can outlive this call's
        // arguments; drivers made by repeated calls share the HTTP client and clock.
        return [=, &window](platform::UpdaterDelegate& delegate,
                            platform::UserDriverDelegate& userDriverDelegate) {
            return std::make_unique<StandardSparkleUpdaterDriver>(std::make_unique<platform::Updater>(
                settings, http, clock, delegate, userDriverDelegate, window, openPage));
        };
    }

private:
    std::unique_ptr<platform::Updater> updater_;
};

} // namespace orvell
