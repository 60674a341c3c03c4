#pragma once

#include "core/updates/ChangelogStore.h"
#include "core/updates/EventBroadcaster.h"
#include "core/updates/TollvaneConfiguration.h"
#include "core/updates/TollvaneState.h"
#include "core/updates/UpdateService.h"
#include "platform/store/StoreObservation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvell {

// The one object through which the application reaches software updates and release notes: the
// observable update availability and release-notes status, the loaded release notes, and the
// controller's events. Lives on the main queue for the whole process.
class TollvaneController : public std::enable_shared_from_this<TollvaneController> {
public:
    // Each subscriber of events() keeps at most this many undelivered events, the newest.
    static constexpr std::size_t eventBufferSize = 32;

    // Without a legacy source, one over the program's settings is made when there are release
    // notes. Starts nothing.
    TollvaneController(TollvaneConfiguration configuration, TollvaneState state,
                       std::shared_ptr<UpdateService> updateService,
                       std::shared_ptr<ChangelogStore> changelogStore,
                       std::shared_ptr<LegacyChangelogSource> legacyChangelogSource,
                       AccessDiagnostics diagnostics);

    const TollvaneState& state() const { return state_; }
    const std::optional<ChangelogDocument>& changelogDocument() const { return changelogDocument_; }
    const TollvaneConfiguration& configuration() const { return configuration_; }

    // Calls `changed` after each write of the state or change of the release notes document.
    [[nodiscard]] platform::StoreObservation observe(platform::StoreObservation::Callback changed);

    // The launch entry, once per controller: migrates the old read state, starts updates and
    // evaluates the release notes.
    void start(LaunchContext context);
    // Subscribes to the update service and starts it, once per controller.
    void startUpdates();
    // A check the user asked for; the result arrives later as a change of state().updates.
    void checkForUpdates();
    EventStream<TollvaneEvent> events() { return eventBroadcaster_.stream(); }

    void evaluateChangelog(LaunchContext context);
    // From now on unread notes that should open by themselves are presented.
    void markLaunchPresentationReady();
    // Stores the loaded notes' checksum as read; the store's error propagates.
    void markChangelogRead();

private:
    void handleUpdateServiceEvent(const UpdateServiceEvent& event);
    void drainUpdateEvents();
    void presentPendingChangelogIfReady();
    void handleChangelogLoadFailure(std::uint64_t generation);
    void setState(TollvaneState state, bool notifyAlways = false);
    void setChangelogDocument(std::optional<ChangelogDocument> document);
    void setChangelog(ChangelogStatus status);
    void notify();

    TollvaneState state_;
    std::optional<ChangelogDocument> changelogDocument_;
    TollvaneConfiguration configuration_;
    bool isLaunchPresentationReady_ = false;
    std::optional<std::string> pendingChangelogPresentationChecksum_;
    std::optional<std::string> presentedChangelogChecksum_;
    AccessDiagnostics diagnostics_;
    std::shared_ptr<UpdateService> updateService_;
    std::shared_ptr<ChangelogStore> changelogStore_;
    std::shared_ptr<LegacyChangelogSource> legacyChangelogSource_;
    bool didStart_ = false;
    std::uint64_t changelogOperationGeneration_ = 0;
    bool isMarkingChangelogRead_ = false;
    EventBroadcaster<TollvaneEvent> eventBroadcaster_{eventBufferSize};
    std::optional<EventStream<UpdateServiceEvent>> updateEvents_;
    bool didStartUpdates_ = false;
    std::vector<std::weak_ptr<platform::StoreObservation::Callback>> observers_;
};

} // namespace orvell
