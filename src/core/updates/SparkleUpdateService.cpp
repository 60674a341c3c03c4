/*
 * Turns update requests into updater cycles, and the updater's callbacks into a published
 * availability and events. A check publishes "checking", and bestValidUpdate then stages the
 * policy's answer. The staged value becomes public only once the updater reports whether it found
 * a valid update; didFinishUpdateCycle clears what is left and may open the window. Two flags
 * steer this path: isDiscoveryActive_ spans a check the service asked for, and
 * isUpdateSessionActive_ a window requested or open, or an update handed to the application.
 */
#include "core/updates/SparkleUpdateService.h"

#include "plintha/diagnosing/Log.h"

#include <vector>

namespace orvell {

using platform::UpdateCheckKind;
using platform::UpdaterErrorCode;

SparkleUpdateService::SparkleUpdateService(std::string currentVersion, std::set<std::string> allowedChannels,
                                           std::function<platform::Date()> now,
                                           SparkleUpdaterDriverFactory makeDriver)
    : currentVersion_(std::move(currentVersion)), now_(std::move(now)),
      allowedChannels_(std::move(allowedChannels)), makeDriver_(std::move(makeDriver)) {}

SparkleUpdaterDriving& SparkleUpdateService::driver() {
    // Built on first use and not in the constructor, because weak_from_this() gives an empty
    // pointer until the shared pointer owns the object. The delegate comes first since the factory
    // takes a reference to it.
    if (!driver_) {
        // Each function holds the service weakly and does nothing once it is gone.
        const std::weak_ptr<SparkleUpdateService> weak = weak_from_this();
        userDriverDelegate_ = std::make_unique<SparkleUserDriverDelegate>(
            [weak](const UpdateRelease& release) {
                const auto service = weak.lock();
                if (!service) return;
                service->isUpdateSessionActive_ = true;
                service->updaterSessionOpen_ = true;
                const auto* announced = service->lastScheduledAvailability_
                                            ? service->lastScheduledAvailability_->release()
                                            : nullptr;
                // A release that handleScheduledOutcome has announced is not announced again: with
                // 300 remembered, handing over 300 sends nothing, while handing over 320 sends an
                // event.
                if (!announced || announced->id != release.id)
                    service->broadcaster_.broadcast({UpdateServiceEvent::ScheduledUpdateFound{release}});
            },
            [weak](const UpdateRelease::ID& id) {
                if (const auto service = weak.lock())
                    service->broadcaster_.broadcast({UpdateServiceEvent::AttentionReceived{id}});
            },
            [weak] {
                if (const auto service = weak.lock()) {
                    service->isUpdateSessionActive_ = false;
                    service->updaterSessionOpen_ = false;
                    service->broadcaster_.broadcast({UpdateServiceEvent::SessionFinished{}});
                }
            },
            [weak] {
                if (const auto service = weak.lock()) {
                    service->isUpdateSessionActive_ = true;
                    service->updaterSessionOpen_ = true;
                }
            });
        driver_ = makeDriver_(*this, *userDriverDelegate_);
    }
    return *driver_;
}

void SparkleUpdateService::start() {
    driver().startUpdater();
}

void SparkleUpdateService::publish(UpdateAvailability availability) {
    availability_ = std::move(availability);
    broadcaster_.broadcast({UpdateServiceEvent::AvailabilityChanged{availability_}});
}

void SparkleUpdateService::checkForUpdates(UpdateCheckOrigin origin) {
    if (isDiscoveryActive_) return;
    if (isUpdateSessionActive_) {
        // A user's request brings the open session forward and a scheduled one is dropped. Neither
        // publishes "checking", so the current availability stays.
        if (origin == UpdateCheckOrigin::userInitiated) driver().checkForUpdates();
        return;
    }
    activeOrigin_ = origin;
    stagedSelection_.reset();
    pendingUserPresentation_ = false;
    isDiscoveryActive_ = true;
    availabilityBeforeCheck_ = availability_;
    publish(UpdateAvailability::checking(origin));
    if (origin == UpdateCheckOrigin::userInitiated)
        driver().checkForUpdateInformation();
    else
        driver().checkForUpdatesInBackground();
}

std::optional<platform::AppcastItem> SparkleUpdateService::bestValidUpdate(const platform::Appcast& appcast) {
    std::vector<UpdateRelease> releases;
    std::map<UpdateRelease::ID, const platform::AppcastItem*> index;
    releases.reserve(appcast.items.size());
    for (const auto& item : appcast.items) {
        releases.push_back(mapper_.map(item));
        // The pointers lead into appcast.items and are used only within this call. emplace keeps
        // the first item when two share an id.
        index.emplace(releases.back().id, &item);
    }
    stagedSelection_ = policy_.select(releases, currentVersion_, allowedChannels_, now_());
    if (const auto* release = stagedSelection_->release()) {
        const auto found = index.find(release->id);
        if (found == index.end()) return std::nullopt;
        return *found->second;
    }
    // No release to offer is answered with an empty item; nullopt is kept for a chosen release
    // whose id is not in the index.
    return platform::AppcastItem::emptyAppcastItem();
}

void SparkleUpdateService::commitStagedSelection() {
    if (!stagedSelection_) return;
    // Moved out and cleared before publishing, so a second call finds nothing staged and publishes
    // nothing.
    auto value = std::move(*stagedSelection_);
    stagedSelection_.reset();
    publishOutcome(value);
}

void SparkleUpdateService::completeDiscoveryWithoutUpdate() {
    // The updater found no valid update. A staged installable release is what it rejected, so
    // it must not be offered: the outcome is the policy's answer for no releases.
    if (stagedSelection_ && !stagedSelection_->isAvailable()) {
        commitStagedSelection();
        return;
    }
    stagedSelection_.reset();
    publishOutcome(policy_.select({}, currentVersion_, allowedChannels_, now_()));
}

void SparkleUpdateService::publishOutcome(const UpdateAvailability& value) {
    publish(value);
    if (activeOrigin_ == UpdateCheckOrigin::userInitiated)
        handleUserInitiatedOutcome(value);
    else
        handleScheduledOutcome(value);
}

void SparkleUpdateService::handleUserInitiatedOutcome(const UpdateAvailability& value) {
    if (!value.isAvailable()) {
        pendingUserPresentation_ = false;
        return;
    }
    if (isUpdateSessionActive_) return;
    // The probe's cycle has not ended yet, so the window waits for didFinishUpdateCycle.
    if (isDiscoveryActive_)
        pendingUserPresentation_ = true;
    else
        presentUpdate();
}

void SparkleUpdateService::handleScheduledOutcome(const UpdateAvailability& value) {
    // An unchanged update is not announced twice. A result without an update empties the memory,
    // so the sequence 310, nothing, 310 announces 310 both times. Critical and information-only
    // releases are remembered too, but not announced.
    if (lastScheduledAvailability_ == value) return;
    lastScheduledAvailability_ = value.isAvailable() ? std::optional(value) : std::nullopt;
    if (const auto* release = value.release(); release && !release->isCritical && !release->isInformationOnly)
        broadcaster_.broadcast({UpdateServiceEvent::ScheduledUpdateFound{*release}});
}

void SparkleUpdateService::presentUpdate() {
    // Raised before the call, so that the outcome of the window's own cycle finds a session active
    // and asks for no second window.
    isUpdateSessionActive_ = true;
    driver().checkForUpdates();
}

void SparkleUpdateService::didFinishUpdateCycle(UpdateCheckKind kind,
                                                const std::optional<platform::UpdaterError>& error) {
    // A refusal leaves before the clearing below, since handleRefusedRequest decides for itself
    // what to undo.
    if (error && error->code == UpdaterErrorCode::checkInProgress) {
        handleRefusedRequest(kind);
        return;
    }
    // Both values are read before the flags behind them are reset. An error is a failure only
    // while the check has no outcome: noUpdateFound comes after the outcome was published, so it
    // changes nothing here.
    const bool failing = availability_.isChecking() && error && isDiscoveryActive_;
    const bool presentNow = pendingUserPresentation_;
    stagedSelection_.reset();
    pendingUserPresentation_ = false;
    isDiscoveryActive_ = false;
    if (failing) {
        publish(UpdateAvailability::failed(UpdateCheckFailure::unavailable));
        return;
    }
    if (presentNow && !isUpdateSessionActive_) presentUpdate();
}

void SparkleUpdateService::handleRefusedRequest(UpdateCheckKind kind) {
    // The updater was busy with a cycle of its own and never started ours.
    if (kind == UpdateCheckKind::updates) {
        // The window the service asked for will not open, but the busy cycle may have opened a
        // session of its own meanwhile: that one stays, or a later request could never reach it.
        isUpdateSessionActive_ = updaterSessionOpen_;
        return;
    }
    // Only a check still without an outcome is rolled back; a published outcome stands.
    if (!isDiscoveryActive_ || !availability_.isChecking()) return;
    isDiscoveryActive_ = false;
    stagedSelection_.reset();
    pendingUserPresentation_ = false;
    publish(availabilityBeforeCheck_);
}

void SparkleUpdateService::didRefuseInstallPage(const std::string& url) {
    plintha::logWarning("Updates", "Not opening the update's address, which is not a web address: " + url);
}

} // namespace orvell
