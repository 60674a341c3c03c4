#pragma once

#include "core/channels/framework/OutputChannel.h"
#include "core/channels/framework/PublishFailure.h"
#include "core/channels/registry/ChannelRegistry.h"
#include "core/channels/registry/StandardChannels.h"
#include "core/database/ChannelInstanceID.h"
#include "core/database/ChannelOutbox.h"
#include "core/database/ListenEvent.h"
#include "core/database/ListenSource.h"
#include "core/database/Track.h"
#include "core/database/TrackWithContext.h"
#include "core/persistence/ChannelPublicationPersistence.h"
#include "core/persistence/OutboxPersistence.h"
#include "core/persistence/PublishNowClient.h"
#include "core/persistence/RecognitionPersistence.h"
#include "platform/concurrency/Clock.h"
#include "platform/concurrency/Task.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/foundation/UUID.h"
#include "plintha/errortracking/ErrorHandler.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// The outbox worker. Routes each saved listen into the outbox of the instances that should get
// it, and publishes the due entries of every enabled instance through its channel: a cycle at
// start and then one a minute after the previous has ended. Records each outcome on the entry,
// treats each failure as the error classifies itself (a passing fault, a rate limit, a set-up
// the user must complete, a refused request), and announces a listen once all its entries are
// final. A passing fault never stops an entry: the instance's run ends and the cycles leave the
// instance alone for a while, a minute after its first failed run, twice as long after each
// further one, at most an hour, until a publication to it succeeds. Also publishes one listen on
// the user's request. What it knows of a type it asks the type's description
// (ChannelTypeCatalogKey).
//
// Its state is guarded by one mutex; it owns its tasks and stop() (or destruction) cancels and
// joins them. Runs for one instance never overlap, whoever starts them, so a listen cannot be
// taken twice. The other operations may be called from any thread and block until done.
class PublishingService {
public:
    static constexpr std::string_view category = "PublishingService";
    static constexpr std::chrono::seconds pollingInterval{60};
    static constexpr std::chrono::seconds firstRetryDelay{60};
    static constexpr std::chrono::seconds maxRetryDelay{3600};

    // What the service shows the user. Both run on the main queue.
    struct UserInterface {
        std::function<void(const std::string& title, const std::string& body)> postNotification;
        std::function<void()> showChannelsWindow;
    };

    // Reads its clients (registry, outbox, recognition and publication persistence, channel types,
    // clock) from the dependency values now. A listen's context is read from `database`, which must outlive
    // the service.
    PublishingService(platform::DatabaseQueue& database, UserInterface userInterface,
                      std::shared_ptr<plintha::ErrorHandler> errorHandler);

    PublishingService(const PublishingService&) = delete;
    PublishingService& operator=(const PublishingService&) = delete;

    // Starts the polling loop unless it runs. Entries left in flight by an earlier run go back to
    // pending before the first cycle, and before any run that asks in the meantime.
    void start();
    // Cancels the loop and waits for it: an entry being published is finished, no further one
    // is begun.
    void stop();

    // Adds one pending entry for each instance the listen is routed to; throws the database's error.
    void enqueue(const platform::UUID& listenID, ListenSource source);
    // The instances a listen from `source` would be routed to now, in the registry's order.
    std::vector<ChannelInstanceID> routedInstanceIDs(ListenSource source) const;
    // Publishes the instance's due entries now, after a run for it that is under way has ended,
    // even while the cycles leave the instance alone after failed runs. Never throws: failures are
    // recorded on the entries, logged and reported.
    void processInstance(const OutputChannel& channel);

    // Publishes one listen to one instance at once, past the outbox; returns also when the listen
    // was already published there. Throws PublishNowError, the database's error reading the
    // listen, or the channel's error.
    void publishNow(const platform::UUID& listenID, const ChannelInstanceID& instanceID);

    // Publishing now through `service`; once it has gone, publishing throws std::logic_error.
    static PublishNowClient publishNowClient(std::weak_ptr<PublishingService> service);

private:
    class InstanceRun;

    void poll(std::stop_token stop);
    void resetOrphanedEntries();
    void runCycle(std::stop_token stop);
    void runInstance(const OutputChannel& channel, std::stop_token stop);
    // Whether the instance's run may go on.
    bool processEntry(const ChannelOutbox& entry, const ListenEvent& listen, const Track& track,
                      const OutputChannel& channel, std::stop_token stop);
    // Writes the listen through the channel as a "Publish to channel" performance trace.
    static void writeTraced(const OutputChannel& channel, const TrackWithContext& context,
                            std::stop_token stop);
    bool handlePublishFailure(const ChannelOutbox& entry, const OutputChannel& channel,
                              const std::exception& error, std::stop_token stop);
    void releaseEntry(const ChannelOutbox& entry);
    void markPermanentlyFailed(const ChannelOutbox& entry, const std::string& errorMessage);
    // Leaves the instance out of the cycles for longer than after its previous failed run.
    void backOff(const OutputChannel& channel);
    // Whether the user is to be asked about the instance's set-up: once until a publication to it
    // succeeds, however often it is tried meanwhile.
    bool isFirstToAskUser(const ChannelInstanceID& instanceID);
    bool isBackingOff(const ChannelInstanceID& instanceID);
    void clearBackOff(const ChannelInstanceID& instanceID);
    // Selects the instance's type in the Channels window, shows the window and tells the user.
    void promptForSetUp(const OutputChannel& channel, const std::optional<PublishFailureNotice>& notice);
    void checkAndMarkListenPublished(const platform::UUID& listenID);
    TrackWithContext buildTrackContext(const Track& track, const ListenEvent& listen);
    void report(const std::exception& error, const plintha::ErrorMetadata& metadata) const;

    ChannelRegistry registry_;
    OutboxPersistence outbox_;
    RecognitionPersistence persistence_;
    ChannelPublicationPersistence publicationPersistence_;
    ChannelTypeCatalog channelTypes_;
    std::shared_ptr<platform::Clock> clock_;
    platform::DatabaseQueue& database_;
    UserInterface userInterface_;
    std::shared_ptr<plintha::ErrorHandler> errorHandler_;

    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool isRunning_ = false;
    // From start() until the orphaned entries are back to pending; runs wait for it.
    bool isResettingOrphans_ = false;
    // Instances with a run (or a manual publication) under way.
    std::set<ChannelInstanceID> busyInstances_;
    struct BackOff {
        int failedRuns = 0;
        platform::Clock::Instant retryAt{};
        bool hasAskedUser = false;
    };
    // Instances whose latest run ended on a failure, until a publication to them succeeds.
    std::map<ChannelInstanceID, BackOff> backOffs_;
    // Last, so that it is cancelled and joined before anything it uses goes away.
    platform::Task pollingTask_;
};

} // namespace orvell
