#pragma once

#include "core/updates/SparkleReleaseMapper.h"
#include "core/updates/SparkleUpdaterDriving.h"
#include "core/updates/SparkleUserDriverDelegate.h"
#include "core/updates/UpdatePolicyEngine.h"
#include "core/updates/UpdateService.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace orvell {

// The update service over the updater: maps the feed's items to releases, lets the policy engine
// choose the one to offer, tells the updater which item that is, and publishes the outcome as the
// availability and as events. A user's check starts as a silent probe; the updater's window opens
// only when it found an update. Lives on the main queue; create it with std::make_shared.
class SparkleUpdateService final : public UpdateService,
                                   public platform::UpdaterDelegate,
                                   public std::enable_shared_from_this<SparkleUpdateService> {
public:
    SparkleUpdateService(std::string currentVersion, std::set<std::string> allowedChannels,
                         std::function<platform::Date()> now, SparkleUpdaterDriverFactory makeDriver);

    UpdateAvailability availability() const override { return availability_; }
    bool isDiscoveryActive() const override { return isDiscoveryActive_; }
    bool isUpdateSessionActive() const override { return isUpdateSessionActive_; }
    void start() override;
    void checkForUpdates(UpdateCheckOrigin origin) override;
    EventStream<UpdateServiceEvent> events() override { return broadcaster_.stream(); }

    // platform::UpdaterDelegate
    std::set<std::string> allowedChannels() override { return allowedChannels_; }
    std::optional<platform::AppcastItem> bestValidUpdate(const platform::Appcast& appcast) override;
    void didFindValidUpdate(const platform::AppcastItem&) override { commitStagedSelection(); }
    void didNotFindUpdate(const platform::UpdaterError&) override { completeDiscoveryWithoutUpdate(); }
    void didRefuseInstallPage(const std::string& url) override;
    void didFinishUpdateCycle(platform::UpdateCheckKind kind,
                              const std::optional<platform::UpdaterError>& error) override;

private:
    SparkleUpdaterDriving& driver();
    void publish(UpdateAvailability availability);
    void commitStagedSelection();
    void completeDiscoveryWithoutUpdate();
    void publishOutcome(const UpdateAvailability& value);
    void handleUserInitiatedOutcome(const UpdateAvailability& value);
    void handleScheduledOutcome(const UpdateAvailability& value);
    void handleRefusedRequest(platform::UpdateCheckKind kind);
    void presentUpdate();

    UpdateAvailability availability_{};
    bool isDiscoveryActive_ = false;
    bool isUpdateSessionActive_ = false;
    // Whether the updater itself holds a session open, as its user-driver calls tell; a refused
    // request to show an update falls back to this.
    bool updaterSessionOpen_ = false;
    const std::string currentVersion_;
    const std::function<platform::Date()> now_;
    const SparkleReleaseMapper mapper_{};
    const UpdatePolicyEngine policy_{};
    const std::set<std::string> allowedChannels_;
    UpdateCheckOrigin activeOrigin_ = UpdateCheckOrigin::scheduled;
    std::optional<UpdateAvailability> stagedSelection_;
    bool pendingUserPresentation_ = false;
    std::optional<UpdateAvailability> lastScheduledAvailability_;
    // What was published before the running check began; a refused request returns to it.
    UpdateAvailability availabilityBeforeCheck_{};
    EventBroadcaster<UpdateServiceEvent> broadcaster_;
    SparkleUpdaterDriverFactory makeDriver_;
    std::unique_ptr<SparkleUserDriverDelegate> userDriverDelegate_;
    std::unique_ptr<SparkleUpdaterDriving> driver_;
};

} // namespace orvell
