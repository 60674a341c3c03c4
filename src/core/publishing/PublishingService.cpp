/*
 * Drives entries from the outbox to their channels. The poll task starts a task for each enabled
 * instance that is not backing off, and that run takes the instance's slot, fetches what is due
 * and hands the entries one by one to the write step. An entry is claimed in the database before
 * its write and ends as completed, failed or pending again; the outcome also decides whether the
 * run goes on. The mutex guards the slots, the back-off records and the start-up flag, and is not
 * held during a write or a join. A manual publication skips the outbox but takes the same slot.
 */
#include "core/publishing/PublishingService.h"

#include "core/channels/framework/PublishFailure.h"
#include "core/database/ChannelCapability.h"
#include "core/database/ListenContext.h"
#include "core/events/AppEvents.h"
#include "core/events/SettingsKeys.h"
#include "core/publishing/PublishNowError.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/events/EventBus.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/errortracking/SentryTransaction.h"
#include "plintha/strings/StringExtensions.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <utility>

namespace orvell {

namespace {

// A missing key gives nullopt and a stored empty text gives "", so callers can choose their own
// meaning for "not set".
std::optional<std::string> configValue(const OutputChannel& channel, const std::string& key) {
    const auto& config = channel.config();
    const auto found = config.find(key);
    if (found == config.end()) return std::nullopt;
    return found->second;
}

// Only the exact text "true" switches automatic publishing on: "TRUE" counts as off, while an
// instance without the key counts as on.
bool isRouted(const OutputChannel& channel, const ChannelTypeDescription& type) {
    if (!type.capabilities.contains(ChannelCapability::publishing)) return false;
    if (configValue(channel, "autoPublish").value_or("true") != "true") return false;
    // A type may name one config key that must be filled in before it can publish by itself.
    // Missing, empty and whitespace-only values all keep the instance out.
    if (type.automaticPublishingNeeds) {
        const auto needed = configValue(channel, *type.automaticPublishingNeeds);
        if (!needed || plintha::isBlank(*needed)) return false;
    }
    return true;
}

std::shared_ptr<platform::UserDefaults> settings() {
    return platform::dependency<platform::UserDefaultsKey>();
}

std::string prefix(const platform::UUID& listenID) {
    return "[" + listenID.toString() + "] ";
}

} // namespace

// Holds the instance's slot while a run or a manual publication for it is under way. Taking it
// waits until the instance's previous holder is done and the orphaned entries have been reset.
class PublishingService::InstanceRun {
public:
    // The slot is not re-entrant: a thread that holds it and asks for the same instance again
    // waits for itself. With a default stop token the wait ends only when the slot comes free.
    InstanceRun(PublishingService& service, ChannelInstanceID instanceID, std::stop_token stop)
        : service_(service), instanceID_(std::move(instanceID)) {
        std::unique_lock lock(service_.mutex_);
        // The wait yields the condition's value at its end, so a stop that finds the slot free
        // still acquires it. That is why the run checks the stop again before each entry.
        acquired_ = service_.changed_.wait(lock, stop, [&] {
            return !service_.isResettingOrphans_ && !service_.busyInstances_.contains(instanceID_);
        });
        // Inserted under the same lock as the check, so two waiters woken together cannot both
        // take the slot.
        if (acquired_) service_.busyInstances_.insert(instanceID_);
    }

    ~InstanceRun() {
        // Without a slot of its own this object must not erase the ID, since that would free the
        // slot of the run that holds it.
        if (!acquired_) return;
        {
            std::lock_guard lock(service_.mutex_);
            service_.busyInstances_.erase(instanceID_);
        }
        // Waiters may be waiting for different instances. Waking just one could pick a waiter
        // whose instance is still busy and leave the right one asleep.
        service_.changed_.notify_all();
    }

    // A copy would erase the slot in its destructor while the first holder still relies on it.
    InstanceRun(const InstanceRun&) = delete;
    InstanceRun& operator=(const InstanceRun&) = delete;

    // False when the stop was requested before the slot came free.
    bool acquired() const { return acquired_; }

private:
    PublishingService& service_;
    ChannelInstanceID instanceID_;
    bool acquired_ = false;
};

PublishingService::PublishingService(platform::DatabaseQueue& database, UserInterface userInterface,
                                     std::shared_ptr<plintha::ErrorHandler> errorHandler)
    : registry_(platform::dependency<ChannelRegistryKey>()),
      outbox_(platform::dependency<OutboxPersistenceKey>()),
      persistence_(platform::dependency<RecognitionPersistenceKey>()),
      publicationPersistence_(platform::dependency<ChannelPublicationPersistenceKey>()),
      channelTypes_(platform::dependency<ChannelTypeCatalogKey>()),
      clock_(platform::dependency<platform::ClockKey>()), database_(database),
      userInterface_(std::move(userInterface)), errorHandler_(std::move(errorHandler)) {}

void PublishingService::start() {
    std::lock_guard lock(mutex_);
    if (isRunning_) return;
    plintha::log(category, "Starting PublishingService");
    isRunning_ = true;
    // Set here, under the lock, and not by the poll task, so that a processInstance() called right
    // after start() already waits for the reset.
    isResettingOrphans_ = true;
    pollingTask_ = platform::Task([this](std::stop_token stop) { poll(stop); });
}

void PublishingService::stop() {
    // The task is moved out under the lock but joined after it is released: the poll task and its
    // runs lock the same mutex to finish, so joining with the lock held would deadlock.
    platform::Task polling;
    {
        std::lock_guard lock(mutex_);
        plintha::log(category, "Stopping PublishingService");
        polling = std::move(pollingTask_);
        isRunning_ = false;
    }
    polling.cancel();
    polling.join();
}

void PublishingService::poll(std::stop_token stop) {
    // Done before the first cycle: an entry that this run put in flight must not be set back to
    // pending while it is being published, or the next cycle would publish it again.
    resetOrphanedEntries();
    while (!stop.stop_requested()) {
        runCycle(stop);
        try {
            // A stop during the wait arrives as CancellationError. A stop during a cycle is seen
            // by the loop condition once runCycle() has joined its runs.
            clock_->sleepFor(pollingInterval, stop);
        } catch (const platform::CancellationError&) {
            return;
        }
    }
}

// Finding nothing to reset is the normal case and stays out of the log. A database error is logged
// and reported but does not keep the poll loop from starting.
void PublishingService::resetOrphanedEntries() {
    try {
        const int count = outbox_.resetOrphanedInFlight();
        if (count >= 1)
            plintha::log(category, "Reset " + std::to_string(count) + " orphaned in-flight entries");
    } catch (const std::exception& error) {
        plintha::logWarning(category, std::string("Failed to reset orphaned entries: ") + error.what());
        report(error, {{"operation", "resetOrphanedInFlight"}});
    }
    {
        // Reached after a failed reset too. Runs wait for this flag to fall, so leaving it set
        // would block every later run and manual publication.
        std::lock_guard lock(mutex_);
        isResettingOrphans_ = false;
    }
    changed_.notify_all();
}

void PublishingService::runCycle(std::stop_token stop) {
    std::vector<platform::Task> runs;
    for (const auto& channel : registry_.enabledInstances()) {
        // Back-off is checked here and nowhere else, which is why processInstance() still gets
        // through to an instance the cycles pass over.
        if (isBackingOff(channel->instanceID())) continue;
        // The run listens to the poll loop's token, the one stop() cancels, and ignores the token
        // of its own task. The loop variable is captured by copy because it ends with the
        // iteration.
        runs.emplace_back([this, channel, stop](std::stop_token) { runInstance(*channel, stop); });
    }
    // The cycle lasts as long as its slowest run, so one slow channel puts off the next cycle for
    // the other instances too.
    for (auto& run : runs) {
        run.join();
    }
}

void PublishingService::processInstance(const OutputChannel& channel) {
    // A default token never reports a stop, so stop() does not cut this run short.
    runInstance(channel, {});
}

void PublishingService::runInstance(const OutputChannel& channel, std::stop_token stop) {
    // The slot comes before the fetch, so the list already reflects what the previous run did.
    // Held to the end of the function, it covers every write of the run.
    const InstanceRun run(*this, channel.instanceID(), stop);
    if (!run.acquired()) return;

    const auto& instanceID = channel.instanceID();
    const double publishDelay = SettingsKeys::publishDelaySeconds(*settings());
    std::vector<OutboxWithListenAndTrack> entries;
    try {
        entries = outbox_.fetchPendingForInstance(instanceID, publishDelay);
    } catch (const std::exception& error) {
        plintha::logWarning(category, "Failed to fetch pending entries for " + instanceID.rawValue + ": " +
                                          error.what());
        report(error, {{"instanceID", instanceID.rawValue}});
        // No back-off is recorded for a failed fetch, so the next cycle tries this instance again.
        return;
    }

    // cmp_less compares the signed limit with the unsigned size by value. A limit of -1 therefore
    // counts as smaller and becomes 0, where a plain comparison would turn it into a huge number.
    // With a limit of 25 and 30 entries, the last 5 stay pending for a later run.
    if (const auto limit = channel.publishBatchLimit(); limit && std::cmp_less(*limit, entries.size())) {
        entries.resize(static_cast<std::size_t>(std::max(*limit, 0)));
    }

    for (const auto& [entry, listen, track] : entries) {
        if (stop.stop_requested()) return;
        if (!processEntry(entry, listen, track, channel, stop)) return;
    }
}

// Takes one entry through four steps: look for an existing publication, claim the entry, read the
// listen's context, then write and complete. Trouble with this entry alone returns true so that
// the run moves on; only handlePublishFailure() can end the run.
bool PublishingService::processEntry(const ChannelOutbox& entry, const ListenEvent& listen,
                                     const Track& track, const OutputChannel& channel, std::stop_token stop) {
    const auto linePrefix = prefix(listen.id);
    const plintha::ErrorMetadata entryMetadata{{"listenID", listen.id.toString()},
                                               {"entryID", entry.id.toString()}};

    // A publication without a completed entry arises when the write went through but completing
    // the entry failed. Checking first lets the second attempt finish the entry without publishing
    // twice.
    std::optional<ChannelPublication> publication;
    try {
        publication = publicationPersistence_.fetch(listen.id, channel.instanceID());
    } catch (const std::exception&) {
        // Counts as not published; marking the entry in flight meets the same fault and says so.
    }
    if (publication) {
        plintha::log(category, linePrefix + "Skipping outbox entry — already published to " +
                                   channel.displayName() + " (publication " + publication->id.toString() +
                                   ")");
        try {
            outbox_.markCompleted(entry.id);
        } catch (const std::exception& error) {
            plintha::logWarning(
                category, linePrefix + "Failed to mark already-published entry completed: " + error.what());
            auto metadata = entryMetadata;
            metadata["operation"] = "markCompletedAfterShortCircuit";
            report(error, metadata);
            // The entry is not known to be final here, so the listen is not checked for its
            // announcement.
            return true;
        }
        checkAndMarkListenPublished(listen.id);
        return true;
    }

    try {
        // This is the claim against other programs on the same database; the slot only keeps runs
        // of this service object apart. False means that the entry changed after it was fetched.
        if (!outbox_.markInFlight(entry.id)) {
            plintha::log(category, linePrefix + "Skipping outbox entry — no longer pending");
            return true;
        }
    } catch (const std::exception& error) {
        plintha::logWarning(category, linePrefix + "Failed to mark entry in-flight: " + error.what());
        report(error, entryMetadata);
        return true;
    }

    TrackWithContext context;
    try {
        context = buildTrackContext(track, listen);
    } catch (const std::exception& error) {
        plintha::logWarning(category, linePrefix + "Failed to build track context: " + error.what());
        report(error, {{"listenID", listen.id.toString()}});
        // The entry is already claimed, so it has to be put back or later fetches of pending
        // entries would miss it. This counts an attempt but starts no back-off, as the channel was
        // not involved.
        try {
            outbox_.markForRetry(entry.id, error.what());
        } catch (const std::exception&) {
            // The entry stays in flight and goes back to pending at the next start.
        }
        return true;
    }

    // Completing the entry shares the try block with the write. If it throws after a successful
    // write, the entry is treated as a failed publication, and the next attempt finds the
    // publication and only completes it.
    try {
        writeTraced(channel, context, stop);
        outbox_.markCompleted(entry.id);
    } catch (const std::exception& error) {
        return handlePublishFailure(entry, channel, error, stop);
    }
    plintha::log(category, linePrefix + "Published to " + channel.displayName());
    // One success forgets the failed runs and also that the user was asked, so a later set-up
    // fault asks again.
    clearBackOff(channel.instanceID());
    checkAndMarkListenPublished(listen.id);
    return true;
}

void PublishingService::writeTraced(const OutputChannel& channel, const TrackWithContext& context,
                                    std::stop_token stop) {
    plintha::SentryTransaction transaction("Publish to channel", "publish");
    transaction.setTag("instanceID", channel.instanceID().rawValue);
    try {
        channel.write(context, stop);
    } catch (...) {
        transaction.setFailed();
        // Rethrown as it is, so that the caller still sees the concrete error type when it
        // classifies the failure.
        throw;
    }
}

// Decides by the failure's kind, with two checks first: a rate limit and a requested stop both put
// the entry back without an attempt. The result tells the run whether to take the next entry.
bool PublishingService::handlePublishFailure(const ChannelOutbox& entry, const OutputChannel& channel,
                                             const std::exception& error, std::stop_token stop) {
    const auto linePrefix = prefix(entry.listenID);
    const auto failure = publishFailureOf(error);
    if (failure.kind == PublishFailureKind::rateLimited) {
        plintha::logWarning(category, linePrefix + "Rate-limited by " + channel.displayName() +
                                          "; halting cycle and re-queuing entry");
        // No back-off here: the next cycle tries the instance again after the usual interval.
        releaseEntry(entry);
        return false;
    }
    // Stopping the service broke the exchange off; that says nothing about the service, so it
    // costs the entry no attempt.
    if (stop.stop_requested()) {
        plintha::logWarning(category, linePrefix + "Publishing to " + channel.displayName() +
                                          " stopped; re-queuing entry");
        releaseEntry(entry);
        return false;
    }

    plintha::logWarning(category,
                        linePrefix + failure.logLine.value_or("Failed to publish to " +
                                                              channel.displayName() + ": " + error.what()));
    // The stored message and the log line may be worded differently by the error; each falls back
    // on the error's own text.
    const auto entryMessage = failure.entryMessage.value_or(error.what());
    // A fault of the service or of the instance's set-up meets every other entry as well, so the
    // run ends there; a refused request concerns this entry alone.
    bool goesOn = false;
    try {
        switch (failure.kind) {
        // The back-off comes before the entry is marked, so it holds even if marking throws.
        // isFirstToAskUser() also sets its flag, so it must be called once per failure.
        case PublishFailureKind::needsUser:
            backOff(channel);
            if (isFirstToAskUser(channel.instanceID())) promptForSetUp(channel, failure.notice);
            markPermanentlyFailed(entry, entryMessage);
            break;
        case PublishFailureKind::permanent:
            if (failure.notice) {
                // The main queue runs this after the function may have returned, so the callback
                // and the notice are copied into it.
                platform::MainQueue::shared().post(
                    [post = userInterface_.postNotification, notice = *failure.notice] {
                        post(notice.title, notice.body);
                    });
            }
            // goesOn is set after the marking: if the database refuses the mark, the run ends
            // although the failure concerned one entry.
            markPermanentlyFailed(entry, entryMessage);
            goesOn = true;
            break;
        // The entry is pending again, so its listen cannot be final and the check below is
        // skipped.
        default:
            backOff(channel);
            outbox_.markForRetry(entry.id, entryMessage);
            return false;
        }
    } catch (const std::exception& recordingError) {
        plintha::logWarning(category,
                            linePrefix + "Failed to mark entry as failed: " + recordingError.what());
        report(recordingError, {{"listenID", entry.listenID.toString()}, {"entryID", entry.id.toString()}});
        return goesOn;
    }
    // The entry has failed for good and may have been the last open one of its listen; a failed
    // entry counts as final just like a completed one.
    checkAndMarkListenPublished(entry.listenID);
    return goesOn;
}

// Undoes the claim without counting an attempt. If that fails, the entry stays in flight until
// resetOrphanedEntries() runs at the next start.
void PublishingService::releaseEntry(const ChannelOutbox& entry) {
    try {
        outbox_.releasePending(entry.id);
    } catch (const std::exception& error) {
        plintha::logWarning(category,
                            prefix(entry.listenID) + "Failed to release in-flight entry: " + error.what());
        report(error, {{"listenID", entry.listenID.toString()}, {"entryID", entry.id.toString()}});
    }
}

// Counts failed runs, not entries, because both callers end the run after it. The delay is copied
// out so that logging happens without the lock.
void PublishingService::backOff(const OutputChannel& channel) {
    std::chrono::seconds delay{};
    {
        std::lock_guard lock(mutex_);
        auto& backOff = backOffs_[channel.instanceID()];
        // Doubling stops at the ceiling, long before the shift could overflow.
        const int doublings = std::min(backOff.failedRuns, 12);
        // The first failed run gives 60 s, the second 120 s and the sixth 1920 s. The seventh
        // would give 60 * 64 = 3840 s and is held at 3600 s.
        delay = std::min(maxRetryDelay, firstRetryDelay * (1 << doublings));
        ++backOff.failedRuns;
        backOff.retryAt = clock_->now() + delay;
    }
    plintha::log(category,
                 "Trying " + channel.displayName() + " again in " + std::to_string(delay.count()) + " s");
}

bool PublishingService::isFirstToAskUser(const ChannelInstanceID& instanceID) {
    std::lock_guard lock(mutex_);
    auto& backOff = backOffs_[instanceID];
    // exchange() hands back the old flag and sets it in one step under the lock, so a single
    // caller gets true until clearBackOff() drops the record.
    return !std::exchange(backOff.hasAskedUser, true);
}

bool PublishingService::isBackingOff(const ChannelInstanceID& instanceID) {
    std::lock_guard lock(mutex_);
    const auto found = backOffs_.find(instanceID);
    // Uses find() so that asking creates no record for a healthy instance. The instance is due
    // again at retryAt itself: after a 60 s delay, a cycle exactly 60 s later runs.
    return found != backOffs_.end() && clock_->now() < found->second.retryAt;
}

void PublishingService::clearBackOff(const ChannelInstanceID& instanceID) {
    std::lock_guard lock(mutex_);
    backOffs_.erase(instanceID);
}

void PublishingService::markPermanentlyFailed(const ChannelOutbox& entry, const std::string& errorMessage) {
    // The database comes first: if it throws, no failure is announced and handlePublishFailure()
    // records the error.
    outbox_.markPermanentlyFailed(entry.id, errorMessage);
    platform::EventBus::shared().post(AppEvents::channelPublishFailed(), entry.channelID);
}

void PublishingService::promptForSetUp(const OutputChannel& channel,
                                       const std::optional<PublishFailureNotice>& notice) {
    // Stored before the window is asked for, so the selection is in place when it opens. The value
    // is the type, not the instance: "files:0001" selects "files".
    platform::dependency<platform::SharedValuesKey>()->set("selectedChannel",
                                                           std::string(rawValue(channel.channelType())));
    // Copies the callbacks instead of capturing this, so the posted work does not depend on the
    // service still existing.
    platform::MainQueue::shared().post([userInterface = userInterface_, notice] {
        if (notice) userInterface.postNotification(notice->title, notice->body);
        userInterface.showChannelsWindow();
    });
}

// Called whenever an entry has become final; does nothing while another entry of the listen is
// open. An error skips the announcement, so listeners hear of a listen only after it was marked as
// published.
void PublishingService::checkAndMarkListenPublished(const platform::UUID& listenID) {
    try {
        if (!outbox_.allEntriesTerminal(listenID)) return;
        persistence_.markPublished(listenID);
    } catch (const std::exception& error) {
        plintha::logWarning(category,
                            prefix(listenID) + "Failed to check/mark listen as published: " + error.what());
        report(error, {{"listenID", listenID.toString()}});
        return;
    }
    platform::MainQueue::shared().post(
        [listenID] { platform::EventBus::shared().post(AppEvents::trackPublished(), listenID); });
}

TrackWithContext PublishingService::buildTrackContext(const Track& track, const ListenEvent& listen) {
    auto contexts =
        database_.read([&](platform::Database& database) { return buildTrackContexts(database, {listen}); });
    // One listen went in, so an empty result means that its stored data is incomplete, for example
    // because the track was deleted after the entries were fetched.
    if (contexts.empty())
        throw std::runtime_error("The track of listen " + listen.id.toString() + " is not stored");
    auto context = std::move(contexts.front());
    // Keeps the track that was read together with the entry rather than the one from this later
    // read.
    context.track = track;
    return context;
}

void PublishingService::report(const std::exception& error, const plintha::ErrorMetadata& metadata) const {
    errorHandler_->handle(error, metadata);
}

std::vector<ChannelInstanceID> PublishingService::routedInstanceIDs(ListenSource source) const {
    // Imported listens must pass two more tests than others: the user's setting, which counts as
    // off when absent, and the type's own flag. The ordinary routing rules apply to them as well.
    const bool isImport = source == ListenSource::shazamLibraryImport;
    if (isImport && !settings()->boolValue("scrobbleImportedTracks").value_or(false)) return {};

    std::vector<ChannelInstanceID> routed;
    for (const auto& channel : registry_.enabledInstances()) {
        const auto& type = channelTypes_.description(channel->channelType());
        if (!isRouted(*channel, type)) continue;
        if (isImport && !type.publishesImportedListens) continue;
        routed.push_back(channel->instanceID());
    }
    return routed;
}

void PublishingService::enqueue(const platform::UUID& listenID, ListenSource source) {
    const auto instanceIDs = routedInstanceIDs(source);
    // A listen routed nowhere gets no entries, so no run will announce it as published.
    if (instanceIDs.empty()) return;
    outbox_.enqueueForInstances(listenID, instanceIDs);
}

// Leaves the outbox alone. If the listen also has a pending entry for this instance, the next run
// finds the publication and completes that entry without writing. Back-off is neither checked nor
// changed.
void PublishingService::publishNow(const platform::UUID& listenID, const ChannelInstanceID& instanceID) {
    const auto channel = registry_.instance(instanceID);
    if (!channel) throw PublishNowError(PublishNowError::InstanceNotFound{instanceID});
    const auto& type = channelTypes_.description(channel->channelType());
    // Unlike autoPublish, a switch that is not set counts as off here, because nullopt differs
    // from "true". The check comes before the wait for the slot, so such a request fails at once.
    if (type.publishNowSwitch && configValue(*channel, *type.publishNowSwitch) != "true") {
        throw PublishNowError(PublishNowError::AutoPostingDisabled{instanceID});
    }
    const auto context = persistence_.fetchListenWithContext(listenID);
    if (!context) throw PublishNowError(PublishNowError::ListenNotFound{listenID});

    // A run of the instance may be publishing this very listen; waiting for it lets the check
    // below see its publication.
    const InstanceRun run(*this, instanceID, {});
    const auto linePrefix = prefix(listenID);
    std::optional<ChannelPublication> publication;
    try {
        publication = publicationPersistence_.fetch(listenID, instanceID);
    } catch (const std::exception&) {
        // Counts as not published.
    }
    if (publication) {
        plintha::log(category, linePrefix + "Manual publish to " + channel->displayName() +
                                   " skipped — publication already exists");
        return;
    }
    // Errors of the channel pass straight to the caller; there is no retry and no entry to record
    // them on.
    writeTraced(*channel, *context, {});
    plintha::log(category, linePrefix + "Manual publish to " + channel->displayName() + " succeeded");
}

// The client holds a weak reference so that it does not keep the service alive. The lock in the
// callback does so just for the length of one publication.
PublishNowClient PublishingService::publishNowClient(std::weak_ptr<PublishingService> service) {
    return {.publish = [service](const platform::UUID& listenID, const ChannelInstanceID& instanceID) {
        const auto running = service.lock();
        if (!running) throw std::logic_error("PublishNowClient: the publishing service is not running");
        running->publishNow(listenID, instanceID);
    }};
}

} // namespace orvell
