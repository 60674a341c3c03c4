/*
 * Joins an update service and a release-notes store into one observable state plus a stream of
 * one-off events. Service events are posted to the main queue, drained there, and become either a
 * state change or a broadcast. Release notes are judged by comparing the loaded document's
 * checksum with the stored one, giving unavailable, current, unread or presented. Store calls and
 * observers may call back into the controller, so generation numbers and flags keep an overtaken
 * operation from overwriting a newer result.
 */
#include "core/updates/TollvaneController.h"

#include "platform/concurrency/MainQueue.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"

#include <algorithm>

namespace orvell {

TollvaneController::TollvaneController(TollvaneConfiguration configuration, TollvaneState state,
                                       std::shared_ptr<UpdateService> updateService,
                                       std::shared_ptr<ChangelogStore> changelogStore,
                                       std::shared_ptr<LegacyChangelogSource> legacyChangelogSource,
                                       AccessDiagnostics diagnostics)
    : state_(std::move(state)), configuration_(std::move(configuration)),
      diagnostics_(std::move(diagnostics)), updateService_(std::move(updateService)),
      changelogStore_(std::move(changelogStore)), legacyChangelogSource_(std::move(legacyChangelogSource)) {
    // Reads the members, because the parameters have already been moved from.
    if (!legacyChangelogSource_ && configuration_.changelog)
        legacyChangelogSource_ = std::make_shared<UserDefaultsLegacyChangelogSource>(
            platform::dependency<platform::UserDefaultsKey>());
}

// The controller keeps a weak reference, so the callback stays registered for as long as something
// holds the returned observation.
platform::StoreObservation TollvaneController::observe(platform::StoreObservation::Callback changed) {
    auto callback = std::make_shared<platform::StoreObservation::Callback>(std::move(changed));
    observers_.push_back(callback);
    return platform::StoreObservation(callback);
}

void TollvaneController::notify() {
    std::erase_if(observers_, [](const auto& observer) { return observer.expired(); });
    // Iterates over a copy because a callback may add an observer and so reallocate the list.
    // Locking one by one skips an observer dropped by an earlier callback in the same round.
    const auto current = observers_;
    for (const auto& observer : current)
        if (const auto callback = observer.lock()) (*callback)();
}

void TollvaneController::setState(TollvaneState state, bool notifyAlways) {
    // Compared before the move, which empties the argument.
    const bool changed = state != state_;
    state_ = std::move(state);
    if (changed || notifyAlways) notify();
}

void TollvaneController::setChangelog(ChangelogStatus status) {
    auto state = state_;
    state.changelog = std::move(status);
    setState(std::move(state));
}

void TollvaneController::setChangelogDocument(std::optional<ChangelogDocument> document) {
    // Evaluation sets the document before the status, so an observer called from here can see the
    // new document beside the old status.
    if (document == changelogDocument_) return;
    changelogDocument_ = std::move(document);
    notify();
}

void TollvaneController::start(LaunchContext context) {
    if (didStart_) return;
    // Set before the work, so a call from an observer during launch does not start it again.
    didStart_ = true;
    if (changelogStore_ && legacyChangelogSource_) {
        // Migration must come before the evaluation below, which reads the checksum it may have
        // stored. A failure is recorded and the launch goes on.
        try {
            LegacyChangelogMigration().migrate(*changelogStore_, *legacyChangelogSource_);
        } catch (const std::exception&) {
            diagnostics_.record(AccessDiagnosticEvent::failure("migration.changelog"));
        }
    }
    startUpdates();
    evaluateChangelog(context);
}

void TollvaneController::startUpdates() {
    if (!updateService_ || didStartUpdates_) return;
    didStartUpdates_ = true;
    // Subscribed before the service starts, so that events sent during the start are not missed.
    // The weak pointer is empty unless a shared_ptr owns the controller, and then no event would
    // be handled.
    updateEvents_ = updateService_->events();
    // The loop holds the controller weakly: once it is gone, events are left alone.
    updateEvents_->onEvent([weak = weak_from_this()] {
        platform::MainQueue::shared().post([weak] {
            if (const auto controller = weak.lock()) controller->drainUpdateEvents();
        });
    });
    updateService_->start();
}

void TollvaneController::drainUpdateEvents() {
    // Takes whatever is waiting, so a later posted call may find the stream already empty.
    while (updateEvents_)
        if (const auto event = updateEvents_->next())
            handleUpdateServiceEvent(*event);
        else
            return;
}

void TollvaneController::handleUpdateServiceEvent(const UpdateServiceEvent& event) {
    std::visit(
        [this](const auto& step) {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, UpdateServiceEvent::AvailabilityChanged>) {
                auto state = state_;
                state.updates = step.availability;
                // Notifies even for an equal availability, so observers learn that a check ended
                // with the same result.
                setState(std::move(state), true);
            } else if constexpr (std::is_same_v<Step, UpdateServiceEvent::ScheduledUpdateFound>) {
                eventBroadcaster_.broadcast({TollvaneEvent::ScheduledUpdateFound{step.release}});
            } else if constexpr (std::is_same_v<Step, UpdateServiceEvent::AttentionReceived>) {
                eventBroadcaster_.broadcast({TollvaneEvent::UpdateAttentionReceived{step.id}});
            } else {
                // Whatever alternative is left lands here, so a new kind of service event needs
                // its own branch above.
                eventBroadcaster_.broadcast({TollvaneEvent::UpdateSessionFinished{}});
            }
        },
        event.value);
}

void TollvaneController::checkForUpdates() {
    // Lets a check work before the launch entry has run.
    startUpdates();
    if (updateService_) updateService_->checkForUpdates(UpdateCheckOrigin::userInitiated);
}

void TollvaneController::evaluateChangelog(LaunchContext context) {
    if (isMarkingChangelogRead_) return;
    // The newest evaluation wins: after each store call the number is compared again, and an
    // evaluation that finds a higher one stops without touching the state.
    const auto generation = ++changelogOperationGeneration_;
    const auto& changelog = configuration_.changelog;
    if (!changelog || !changelogStore_ || !changelog->documentURL) {
        setChangelogDocument(std::nullopt);
        pendingChangelogPresentationChecksum_.reset();
        presentedChangelogChecksum_.reset();
        setChangelog(ChangelogStatus::unavailable());
        return;
    }
    std::optional<ChangelogDocument> loaded;
    std::optional<std::string> stored;
    try {
        loaded = ChangelogDocument::load(*changelog->documentURL, changelog->version, changelog->title);
        stored = changelogStore_->loadChecksum();
    } catch (const std::exception&) {
        handleChangelogLoadFailure(generation);
        return;
    }
    if (generation != changelogOperationGeneration_) return;
    auto document = std::move(*loaded);
    // `stored` stays empty after the save, which leads into the "current" branch below without a
    // second read.
    if (!stored) {
        // First launch: these notes are the starting point, not news.
        try {
            changelogStore_->saveChecksum(document.checksum);
        } catch (const std::exception&) {
            handleChangelogLoadFailure(generation);
            return;
        }
        if (generation != changelogOperationGeneration_) return;
    }
    if (!stored || *stored == document.checksum) {
        setChangelogDocument(std::move(document));
        pendingChangelogPresentationChecksum_.reset();
        presentedChangelogChecksum_.reset();
        setChangelog(ChangelogStatus::current());
        return;
    }
    const bool shouldPresent = presentsByThemselves(context, changelog->presentsOnRestoredLaunch);
    // Taken before the document is moved away.
    const auto summary = document.summary();
    setChangelogDocument(std::move(document));
    // These notes already opened in this run, so the status is restored without a second event.
    if (presentedChangelogChecksum_ == summary.checksum) {
        pendingChangelogPresentationChecksum_.reset();
        setChangelog(ChangelogStatus::presented(summary));
        return;
    }
    setChangelog(ChangelogStatus::unread(summary));
    // Notes that may not open by themselves stay unread with nothing pending, even once
    // presentation is ready.
    pendingChangelogPresentationChecksum_ = shouldPresent ? std::optional(summary.checksum) : std::nullopt;
    presentPendingChangelogIfReady();
}

void TollvaneController::handleChangelogLoadFailure(std::uint64_t generation) {
    // The failure of an overtaken evaluation must not replace the newer result. The presented
    // checksum is kept below, so the same notes do not open again once they load.
    if (generation != changelogOperationGeneration_) return;
    setChangelogDocument(std::nullopt);
    pendingChangelogPresentationChecksum_.reset();
    setChangelog(ChangelogStatus::unavailable());
    diagnostics_.record(AccessDiagnosticEvent::failure("changelog.load"));
}

void TollvaneController::presentPendingChangelogIfReady() {
    // Reached from both the evaluation and the readiness call, so the two may come in either
    // order; the later one presents.
    if (!isLaunchPresentationReady_ || !changelogDocument_) return;
    const auto& checksum = changelogDocument_->checksum;
    if (pendingChangelogPresentationChecksum_ != checksum || presentedChangelogChecksum_ == checksum) return;
    // Both checksums are updated before observers are called, so a nested call stops at the check
    // above and the event is sent once.
    pendingChangelogPresentationChecksum_.reset();
    presentedChangelogChecksum_ = checksum;
    const auto summary = changelogDocument_->summary();
    setChangelog(ChangelogStatus::presented(summary));
    eventBroadcaster_.broadcast({TollvaneEvent::ChangelogBecameAvailable{summary}});
}

void TollvaneController::markLaunchPresentationReady() {
    isLaunchPresentationReady_ = true;
    presentPendingChangelogIfReady();
}

void TollvaneController::markChangelogRead() {
    if (!changelogDocument_ || !changelogStore_ || isMarkingChangelogRead_) return;
    // Until this is cleared, evaluations return at once, including one requested by an observer of
    // the status change below. Raising the generation also stops an evaluation already waiting on
    // the store.
    isMarkingChangelogRead_ = true;
    ++changelogOperationGeneration_;
    try {
        changelogStore_->saveChecksum(changelogDocument_->checksum);
    } catch (...) {
        // Cleared so the caller can retry; status and checksums are still as they were.
        isMarkingChangelogRead_ = false;
        throw;
    }
    ++changelogOperationGeneration_;
    pendingChangelogPresentationChecksum_.reset();
    presentedChangelogChecksum_.reset();
    setChangelog(ChangelogStatus::current());
    isMarkingChangelogRead_ = false;
}

} // namespace orvell
